/*
 * Assembles frames from the inside out: the UDP header goes before the payload, an IP header
 * before that datagram, and a link header before the packet. Each layer works out its length field
 * from the bytes it is given, so a case that wants a wrong length patches the finished vector.
 * Checksums stay zero, so the frames only suit a reader that does not verify them.
 */
#pragma once
// Builds link-layer frames around a UDP datagram for the cutter's cases.

#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/socket.h>

namespace tq::capture::testing {

using Bytes = std::vector<std::uint8_t>;

struct Udp {
    std::uint8_t source[4] = {10, 0, 0, 2};
    std::uint8_t destination[4] = {192, 0, 2, 7};
    std::uint16_t source_port = 51000;
    std::uint16_t destination_port = 5056;
    Bytes payload;

    // Built in the constructor: GCC's -O2 flow analysis misreads a braced default here.
    Udp() {
        payload.push_back(0x01);
        payload.push_back(0xAB);
    }
};

// Writes the low 16 bits of v, high byte first, over bytes that must already exist: 5056 (0x13C0)
// is stored as 13 C0.
inline void put16(Bytes& b, std::size_t at, std::size_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

inline Bytes udp_header(const Udp& udp) {
    Bytes b(8);
    put16(b, 0, udp.source_port);
    put16(b, 2, udp.destination_port);
    // The UDP length counts its own header, so the default two-byte payload gives 10.
    put16(b, 4, 8 + udp.payload.size());
    b.insert(b.end(), udp.payload.begin(), udp.payload.end());
    return b;
}

/// IPv4 header (20 bytes plus `options`), then UDP.
inline Bytes ipv4(const Udp& udp, std::uint8_t protocol = 17, std::size_t options = 0) {
    Bytes datagram = udp_header(udp);
    Bytes b(20 + options, 0);
    // The low nibble holds the header length in 32-bit words: 0x45 without options, 0x47 with 8
    // bytes of them. Options must therefore be a multiple of 4 and at most 40.
    b[0] = static_cast<std::uint8_t>(0x40 | ((20 + options) / 4));
    put16(b, 2, b.size() + datagram.size());
    b[8] = 64;
    b[9] = protocol;
    std::memcpy(&b[12], udp.source, 4);
    std::memcpy(&b[16], udp.destination, 4);
    b.insert(b.end(), datagram.begin(), datagram.end());
    return b;
}

/// IPv6 fixed header from ::1 to ::2, then UDP.
inline Bytes ipv6(const Udp& udp) {
    Bytes datagram = udp_header(udp);
    Bytes b(40, 0);
    b[0] = 0x60;
    // Unlike the IPv4 total length, this field leaves out the 40 header bytes.
    put16(b, 4, datagram.size());
    b[6] = 17;
    b[7] = 64;
    b[23] = 1;
    b[39] = 2;
    b.insert(b.end(), datagram.begin(), datagram.end());
    return b;
}

inline Bytes concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

inline Bytes ethernet(const Bytes& ip, std::uint16_t ethertype = 0x0800) {
    Bytes head(14, 0);
    put16(head, 12, ethertype);
    return concat(head, ip);
}

inline Bytes null_loopback(const Bytes& ip, std::uint32_t family = AF_INET) {
    Bytes head(4);
    std::memcpy(head.data(), &family, 4);  // the capturing machine's byte order
    return concat(head, ip);
}

inline Bytes linux_cooked(const Bytes& ip, std::uint16_t protocol = 0x0800) {
    Bytes head(16, 0);
    put16(head, 14, protocol);
    return concat(head, ip);
}

inline Bytes linux_cooked_v2(const Bytes& ip, std::uint16_t protocol = 0x0800) {
    Bytes head(20, 0);
    put16(head, 0, protocol);
    return concat(head, ip);
}

}  // namespace tq::capture::testing
