// Counts heap allocations while datagrams are walked: the walk itself allocates nothing, so what a
// datagram costs is what the messages handed on own.

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "tq/core/testing/allocation_counter.hpp"
#include "tq/photon/decoder.hpp"

namespace tq::photon {
namespace {

using namespace tq::photon::testing;

std::size_t allocations_while_feeding(PhotonDecoder& decoder, const Bytes& payload, std::uint64_t at) {
    std::size_t before = tq::core::testing::allocation_count();
    std::size_t kept = 0;
    decoder.feed_datagram(PacketView{"192.0.2.7:5056>10.0.0.2:51000", payload, at},
                          [&](PhotonMessage&& m) { kept += m.parameters.size(); });
    return tq::core::testing::allocation_count() - before;
}

TEST(Allocation, AWalkAllocatesOnlyWhatTheMessagesOwn) {
    PhotonDecoder decoder;
    auto event = [](std::int32_t v) {
        return encode_body(make_message(MessageKind::Event, 1,
                                        {{0, PhotonValue::make_int(v)},
                                         {1, PhotonValue::make_long(v)},
                                         {2, PhotonValue::make_float(1.5f)}}));
    };
    // The first datagram of a connection makes its duplicate-filter window.
    allocations_while_feeding(decoder, datagram({reliable_command(0, 1, event(1))}), 1000);

    // Three messages of numbers: one parameter table each.
    Bytes three = datagram({reliable_command(0, 2, event(2)), reliable_command(0, 3, event(3)),
                            unreliable_command(0, 0, 1, event(4))},
                           [] {
                               DatagramOptions o;
                               o.with_crc = true;
                               return o;
                           }());
    EXPECT_EQ(allocations_while_feeding(decoder, three, 1001), 3u);

    // Duplicates, an encrypted datagram, encrypted responses and errors: nothing at all.
    Bytes nothing_new = datagram({reliable_command(0, 2, event(2)), reliable_command(0, 4, hex("F3 83 00")),
                                  reliable_command(0, 5, hex("F2 02"))});
    EXPECT_EQ(allocations_while_feeding(decoder, nothing_new, 1002), 0u);
    DatagramOptions encrypted;
    encrypted.flags = 1;
    EXPECT_EQ(
        allocations_while_feeding(decoder, datagram({reliable_command(0, 6, event(5))}, encrypted), 1003),
        0u);
    EXPECT_EQ(decoder.counters().messages, 4u);
}

}  // namespace
}  // namespace tq::photon
