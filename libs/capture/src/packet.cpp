/*
 * Cuts a captured frame down to its UDP datagram and turns that into a packet with direction, game
 * port and connection text. parse_udp_frame finds the IP header from the link type, then the IPv4
 * or IPv6 routine checks that header and passes the rest to the common UDP step. A frame that
 * fails a check on the way yields no result instead of an error. The parsed payload is still a
 * view into the frame; make_packet copies it, so the packet can outlive the capture buffer.
 */
#include "tq/capture/packet.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tq::capture {
namespace {

// The caller must have checked that at + 1 lies inside the span. The bytes 08 00 give 0x0800.
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// The loopback link header stores the address family in the capturing host's byte order, so it is
// copied unswapped. Needs at least four bytes.
std::uint32_t host_order32(std::span<const std::uint8_t> b) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data(), sizeof v);
    return v;
}

enum class Layer3 { ipv4, ipv6, unknown };

Layer3 from_ethertype(std::uint16_t type) {
    if (type == 0x0800) return Layer3::ipv4;
    if (type == 0x86DD) return Layer3::ipv6;
    return Layer3::unknown;
}

// Where the IP header starts, and which IP it is, for one link type.
struct Start {
    std::size_t offset = 0;
    Layer3 layer = Layer3::unknown;
};

// No result means a frame shorter than its link header, an unhandled link type or an unknown
// loopback family. An unknown ethertype or IP version still gives a start, which parse_udp_frame
// then turns down.
std::optional<Start> link_header(int type, std::span<const std::uint8_t> frame) {
    switch (type) {
        case link_type::null_loopback: {
            if (frame.size() < 4) return std::nullopt;
            std::uint32_t family = host_order32(frame);
            if (family == AF_INET) return Start{4, Layer3::ipv4};
            // The BSDs disagree on the IPv6 family number; a capture written there may carry any of them.
            if (family == AF_INET6 || family == 24 || family == 28 || family == 30)
                return Start{4, Layer3::ipv6};
            return std::nullopt;
        }
        case link_type::ethernet: {
            if (frame.size() < 14) return std::nullopt;
            std::uint16_t ethertype = be16(frame, 12);
            // A VLAN tag puts four bytes before the real ethertype, moving it from offset 12 to 16
            // and the IP header from 14 to 18. Only one tag is skipped; a second one ends as an
            // unknown layer.
            if (ethertype == 0x8100) {
                if (frame.size() < 18) return std::nullopt;
                return Start{18, from_ethertype(be16(frame, 16))};
            }
            return Start{14, from_ethertype(ethertype)};
        }
        case link_type::raw_ip:
        case link_type::raw_ip_linktype: {
            if (frame.empty()) return std::nullopt;
            // There is no link header here, so the IP version comes from the high half of the
            // first byte: 0x45 gives 4.
            std::uint8_t version = frame[0] >> 4;
            return Start{0, version == 4 ? Layer3::ipv4 : version == 6 ? Layer3::ipv6 : Layer3::unknown};
        }
        case link_type::linux_cooked:
            if (frame.size() < 16) return std::nullopt;
            return Start{16, from_ethertype(be16(frame, 14))};
        case link_type::linux_cooked_v2:
            if (frame.size() < 20) return std::nullopt;
            return Start{20, from_ethertype(be16(frame, 0))};
        default:
            return std::nullopt;
    }
}

// The UDP header and payload that follow an IP header; `available` bytes belong to the IP payload.
std::optional<UdpFrame> udp_part(std::span<const std::uint8_t> udp, std::size_t available) {
    if (available < 8 || udp.size() < 8) return std::nullopt;
    std::size_t length = be16(udp, 4);
    // The length counts the 8-byte UDP header, so 8 means an empty payload. A length of 100 with
    // 60 bytes available is refused, which drops datagrams the capture cut short. Cutting by this
    // field also keeps link padding out of the payload.
    if (length < 8 || length > available) return std::nullopt;
    UdpFrame out;
    out.source_port = be16(udp, 0);
    out.destination_port = be16(udp, 2);
    out.payload = udp.subspan(8, length - 8);
    return out;
}

std::optional<UdpFrame> ipv4(std::span<const std::uint8_t> ip) {
    if (ip.size() < 20) return std::nullopt;
    if ((ip[0] >> 4) != 4 || ip[9] != 17) return std::nullopt;
    // The low half of the first byte counts 32-bit words: 5 means 20 bytes, and more means
    // options, which are skipped.
    std::size_t header = static_cast<std::size_t>(ip[0] & 0x0F) * 4;
    std::size_t total = std::min<std::size_t>(ip.size(), be16(ip, 2));
    // Without this the subtraction below would wrap around. As total never exceeds the captured
    // bytes, it also keeps the subspan in range.
    if (total < header) return std::nullopt;
    auto frame = udp_part(ip.subspan(header), total - header);
    if (!frame) return std::nullopt;
    std::copy_n(ip.begin() + 12, 4, frame->source.bytes.begin());
    std::copy_n(ip.begin() + 16, 4, frame->destination.bytes.begin());
    return frame;
}

std::optional<UdpFrame> ipv6(std::span<const std::uint8_t> ip) {
    constexpr std::size_t header = 40;
    if (ip.size() < header) return std::nullopt;
    // The game's datagrams carry no extension headers; only UDP directly after the fixed header is cut.
    if ((ip[0] >> 4) != 6 || ip[6] != 17) return std::nullopt;
    // Unlike IPv4's total length, this field leaves out the 40-byte fixed header, so nothing is
    // subtracted from it.
    std::size_t available = std::min<std::size_t>(ip.size() - header, be16(ip, 4));
    auto frame = udp_part(ip.subspan(header), available);
    if (!frame) return std::nullopt;
    frame->source.v6 = frame->destination.v6 = true;
    std::copy_n(ip.begin() + 8, 16, frame->source.bytes.begin());
    std::copy_n(ip.begin() + 24, 16, frame->destination.bytes.begin());
    return frame;
}

bool is_game_port(std::uint16_t port) {
    return std::find(game_ports.begin(), game_ports.end(), port) != game_ports.end();
}

// Brackets keep the colons of an IPv6 address apart from the one before the port, as in
// [::1]:5000.
void append_endpoint(std::string& out, const IpAddress& address, std::uint16_t port) {
    if (address.v6) {
        out += '[';
        out += address_text(address);
        out += ']';
    } else {
        out += address_text(address);
    }
    out += ':';
    out += std::to_string(port);
}

}  // namespace

std::optional<UdpFrame> parse_udp_frame(int type, std::span<const std::uint8_t> frame) {
    auto start = link_header(type, frame);
    if (!start || start->offset > frame.size()) return std::nullopt;
    auto ip = frame.subspan(start->offset);
    switch (start->layer) {
        case Layer3::ipv4:
            return ipv4(ip);
        case Layer3::ipv6:
            return ipv6(ip);
        case Layer3::unknown:
            break;
    }
    return std::nullopt;
}

std::string address_text(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text)) return {};
    return text;
}

// A game port as the source means incoming, even if the destination is one too. Everything else
// counts as outgoing under its destination port, which is not checked here. The connection text
// runs from source to destination, so the two directions of one exchange have different texts.
CapturedPacket make_packet(const UdpFrame& frame, std::uint64_t at) {
    CapturedPacket packet;
    if (is_game_port(frame.source_port)) {
        packet.direction = Direction::in;
        packet.port = frame.source_port;
    } else {
        packet.direction = Direction::out;
        packet.port = frame.destination_port;
    }
    // Two IPv4 endpoints need at most 21 characters each, 43 with the separator; long IPv6 pairs
    // make the string grow.
    packet.connection.reserve(48);
    append_endpoint(packet.connection, frame.source, frame.source_port);
    packet.connection += '>';
    append_endpoint(packet.connection, frame.destination, frame.destination_port);
    packet.payload.assign(frame.payload.begin(), frame.payload.end());
    packet.at = at;
    return packet;
}

}  // namespace tq::capture
