/*
 * Builds frames with the testing helpers, cuts them with parse_udp_frame and turns the result into
 * packets with make_packet. A table covers the link types and the ways a frame can be too short or
 * of the wrong kind. Separate cases patch the UDP length to test its bounds. The last case checks
 * how ports decide a packet's direction and how the connection text is written.
 */
#include "tq/capture/packet.hpp"

#include <gtest/gtest.h>

#include "tq/capture/testing/frame_builder.hpp"

namespace tq::capture {
namespace {

using testing::Bytes;
using testing::Udp;

// One row of the table: cut tells whether the parser must return a datagram for this frame and
// link type.
struct FrameCase {
    const char* name;
    int link;
    Bytes frame;
    bool cut;
};

std::vector<FrameCase> frame_cases() {
    Udp udp;
    Bytes v4 = testing::ipv4(udp);
    // An Ethernet header with one VLAN tag: 14 + 4 bytes, with 0x8100 at offset 12 and the type of
    // the inner packet at offset 16.
    Bytes vlan(18, 0);
    testing::put16(vlan, 12, 0x8100);
    testing::put16(vlan, 16, 0x0800);
    // Put before an IPv4 packet further down, this header must lead to a refusal: the inner type
    // decides how the packet is read, not the version nibble in the packet itself.
    Bytes vlan_v6 = vlan;
    testing::put16(vlan_v6, 16, 0x86DD);
    // The short rows stop one byte before a complete header: 3 of 4 for loopback, 13 of 14 for
    // Ethernet, 17 of 18 with a VLAN tag, 19 of 20 for cooked v2 and for IPv4. They catch a bounds
    // check that is off by one.
    return {
        {"loopback IPv4", link_type::null_loopback, testing::null_loopback(v4), true},
        {"loopback IPv6", link_type::null_loopback, testing::null_loopback(testing::ipv6(udp), AF_INET6),
         true},
        {"loopback BSD IPv6 family", link_type::null_loopback, testing::null_loopback(testing::ipv6(udp), 24),
         true},
        {"loopback unknown family", link_type::null_loopback, testing::null_loopback(v4, 99), false},
        {"loopback short", link_type::null_loopback, Bytes{2, 0, 0}, false},
        {"ethernet IPv4", link_type::ethernet, testing::ethernet(v4), true},
        {"ethernet IPv6", link_type::ethernet, testing::ethernet(testing::ipv6(udp), 0x86DD), true},
        {"ethernet 13 bytes", link_type::ethernet, Bytes(13, 0), false},
        {"ethernet ARP", link_type::ethernet, testing::ethernet(v4, 0x0806), false},
        {"VLAN IPv4", link_type::ethernet, testing::concat(vlan, v4), true},
        {"VLAN IPv6 cut as IPv6", link_type::ethernet, testing::concat(vlan_v6, v4), false},
        {"VLAN short", link_type::ethernet, Bytes(vlan.begin(), vlan.begin() + 17), false},
        {"raw IPv4 (12)", link_type::raw_ip, v4, true},
        {"raw IPv4 (101)", link_type::raw_ip_linktype, v4, true},
        {"raw IPv6", link_type::raw_ip, testing::ipv6(udp), true},
        {"cooked v1", link_type::linux_cooked, testing::linux_cooked(v4), true},
        {"cooked v1 IPv6", link_type::linux_cooked, testing::linux_cooked(testing::ipv6(udp), 0x86DD), true},
        {"cooked v2", link_type::linux_cooked_v2, testing::linux_cooked_v2(v4), true},
        {"cooked v2 short", link_type::linux_cooked_v2, Bytes(19, 0), false},
        {"unknown link type", 147, v4, false},
        {"TCP", link_type::raw_ip, testing::ipv4(udp, 6), false},
        {"IPv4 with options", link_type::raw_ip, testing::ipv4(udp, 17, 8), true},
        {"truncated IP header", link_type::raw_ip, Bytes(v4.begin(), v4.begin() + 19), false},
        {"empty", link_type::raw_ip, Bytes{}, false},
    };
}

TEST(ParseUdpFrame, CutsEveryLinkTypeItKnows) {
    for (const auto& c : frame_cases()) {
        SCOPED_TRACE(c.name);
        auto frame = parse_udp_frame(c.link, c.frame);
        // An assertion, since the checks below need a frame exactly when the row promises one.
        ASSERT_EQ(frame.has_value(), c.cut);
        if (!frame) continue;
        // The options row passes only if the IPv4 header length is honoured; a fixed 20 bytes
        // would put the UDP header 8 bytes too early.
        EXPECT_EQ(Bytes(frame->payload.begin(), frame->payload.end()), (Bytes{0x01, 0xAB}));
        EXPECT_EQ(frame->source_port, 51000);
        EXPECT_EQ(frame->destination_port, 5056);
    }
}

TEST(ParseUdpFrame, UdpLengthRules) {
    Udp udp;
    // A UDP length of 8, the header alone, is the smallest valid one and yields an empty payload,
    // not a refusal.
    udp.payload = {};
    Bytes empty = testing::ipv4(udp);
    auto frame = parse_udp_frame(link_type::raw_ip, empty);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->payload.empty());

    Bytes seven = empty;
    // Offset 24 is the UDP length: 20 bytes of IPv4 header plus 4. A value of 7 cannot even cover
    // the UDP header.
    testing::put16(seven, 24, 7);
    EXPECT_FALSE(parse_udp_frame(link_type::raw_ip, seven));

    Bytes longer = testing::ipv4(Udp{});
    testing::put16(longer, 24, 11);  // one byte more than the frame holds
    EXPECT_FALSE(parse_udp_frame(link_type::raw_ip, longer));
}

TEST(ParseUdpFrame, TrailingBytesBeyondTheIpLengthAreNotPayload) {
    Bytes padded = testing::ipv4(Udp{});
    testing::put16(padded, 24, 8 + 2);
    // The IP total length stays at 30 (20 + 8 + 2), so these four bytes lie outside the packet, as
    // Ethernet padding does.
    padded.insert(padded.end(), {0xEE, 0xEE, 0xEE, 0xEE});
    auto frame = parse_udp_frame(link_type::ethernet, testing::ethernet(padded));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->payload.size(), 2u);

    // A UDP length that reaches into the padding is refused: the IP total length bounds it.
    testing::put16(padded, 24, 8 + 4);
    EXPECT_FALSE(parse_udp_frame(link_type::raw_ip, padded));
}

TEST(MakePacket, DirectionPortAndConnection) {
    struct Case {
        std::uint16_t source, destination;
        Direction direction;
        std::uint16_t port;
    };
    // The first row has game ports on both sides: the source is looked at first, so it counts as
    // incoming on 5056. In the other rows the game port is on one side only and gives both
    // direction and port.
    for (auto c : {Case{5056, 5055, Direction::in, 5056}, Case{51000, 4535, Direction::out, 4535},
                   Case{4535, 51000, Direction::in, 4535}}) {
        Udp udp;
        udp.source_port = c.source;
        udp.destination_port = c.destination;
        Bytes ip = testing::ipv4(udp);
        auto frame = parse_udp_frame(link_type::raw_ip, ip);
        ASSERT_TRUE(frame);
        CapturedPacket packet = make_packet(*frame, 1234);
        EXPECT_EQ(packet.direction, c.direction);
        EXPECT_EQ(packet.port, c.port);
        EXPECT_EQ(packet.at, 1234u);
        EXPECT_EQ(packet.payload, (Bytes{0x01, 0xAB}));
    }
    Udp udp;
    udp.destination_port = 4535;
    Bytes ip = testing::ipv4(udp);
    EXPECT_EQ(make_packet(*parse_udp_frame(link_type::raw_ip, ip), 0).connection,
              "10.0.0.2:51000>192.0.2.7:4535");
    // IPv6 addresses go in brackets, so their own colons stay apart from the one before the port.
    Bytes v6 = testing::ipv6(udp);
    EXPECT_EQ(make_packet(*parse_udp_frame(link_type::raw_ip, v6), 0).connection, "[::1]:51000>[::2]:4535");
}

}  // namespace
}  // namespace tq::capture
