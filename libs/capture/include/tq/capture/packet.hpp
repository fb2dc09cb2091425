#pragma once
// The stamped datagram that travels from the capture thread to the session worker, the cutter that finds
// a UDP payload inside a link-layer frame, and the capture side's wall clock.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tq::capture {

/// The game's UDP ports, in the order the filter lists them.
inline constexpr std::array<std::uint16_t, 3> game_ports = {5055, 5056, 4535};

/// Link types the cutter understands (the values libpcap's pcap_datalink answers on this platform).
namespace link_type {
inline constexpr int null_loopback = 0;      // 4-byte address family in the capturing machine's order
inline constexpr int ethernet = 1;           // Linux "lo" and every Ethernet device
inline constexpr int raw_ip = 12;            // DLT_RAW
inline constexpr int raw_ip_linktype = 101;  // LINKTYPE_RAW, as some captures report it
inline constexpr int linux_cooked = 113;     // Linux "any" device, version 1
inline constexpr int linux_cooked_v2 = 276;  // Linux "any" device, version 2
}  // namespace link_type

/// One IP address of a frame: 4 bytes for IPv4, 16 for IPv6.
struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};
};

/// What the cutter finds in a frame; the payload views the frame's own bytes.
struct UdpFrame {
    std::span<const std::uint8_t> payload;
    IpAddress source;
    IpAddress destination;
    std::uint16_t source_port = 0;
    std::uint16_t destination_port = 0;
};

enum class Direction : std::uint8_t { in, out };

struct CapturedPacket {
    /// Source address ":" source port ">" destination address ":" destination port; IPv6 addresses are
    /// written in brackets ("[::1]:5056").
    std::string connection;
    std::vector<std::uint8_t> payload;
    /// Capture time, milliseconds since the Unix epoch.
    std::uint64_t at = 0;
    /// The game side's port.
    std::uint16_t port = 0;
    /// in: sent by the game server (its source port is a game port).
    Direction direction = Direction::out;
};

/// The UDP datagram inside one frame of the given link type, or none when the frame holds no whole UDP
/// datagram over IPv4 or IPv6. Checksums and fragmentation are not looked at.
std::optional<UdpFrame> parse_udp_frame(int link_type, std::span<const std::uint8_t> frame);

/// Stamps a cut frame: direction and game port from the ports, the connection text, a copy of the payload.
CapturedPacket make_packet(const UdpFrame& frame, std::uint64_t at);

/// Text form of an address: dotted decimal, or the standard compressed IPv6 form.
std::string address_text(const IpAddress& address);

}  // namespace tq::capture
