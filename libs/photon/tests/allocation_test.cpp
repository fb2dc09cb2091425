// Counts heap allocations while datagrams are walked: the walk itself allocates nothing, so what a
// datagram costs is what the messages handed on own.

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "tq/core/testing/allocation_counter.hpp"
#include "tq/photon/decoder.hpp"
#include "tq/photon/message_decoder.hpp"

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

// An event body of exactly `size` bytes whose one parameter starts with `head` and announces `count`
// elements, followed by 0xFF bytes that no element can be read from.
Bytes announcing_body(std::size_t size, std::initializer_list<std::uint8_t> head, std::uint32_t count) {
    Writer w;
    w.u8(message_signature).u8(4).u8(1).u8(1).u8(0);
    for (std::uint8_t b : head)
        w.u8(b);
    w.count(count);
    w.bytes.resize(size, 0xFF);
    return w.bytes;
}

TEST(Allocation, AnnouncedCountsCostWhatIsReadNotWhatIsClaimed) {
    // Bodies of 1 MiB that announce as many elements as the checks allow and hold none: the decoder
    // fails on the first element, and what it held on the way stays far below the body's own size.
    constexpr std::size_t size = 1 << 20;
    const auto budget = static_cast<std::uint32_t>(2 * (size - 2) + 1024 - 1);  // after the value itself
    const auto bytes_left = static_cast<std::uint32_t>(size - 16);
    struct Case {
        const char* name;
        Bytes body;
    };
    const Case cases[] = {
        {"dictionary", announcing_body(size, {20, 0, 0}, budget)},
        {"dictionary of typed keys", announcing_body(size, {20, 7, 0}, budget)},
        {"hashtable", announcing_body(size, {21}, bytes_left / 2)},
        {"object array", announcing_body(size, {23}, bytes_left)},
        {"array of texts", announcing_body(size, {71}, bytes_left)},
        {"array of compressed integers", announcing_body(size, {73}, bytes_left)},
        {"array of hashtables", announcing_body(size, {85}, bytes_left)},
        {"array of dictionaries", announcing_body(size, {84, 0, 0}, bytes_left)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t encrypted = 0;
        std::size_t delivered = 0;
        std::size_t held_before = tq::core::testing::live_bytes();
        tq::core::testing::reset_peak_bytes();
        auto error = decode_message(
            c.body, [&](PhotonMessage&&) { ++delivered; }, encrypted);
        std::size_t peak = tq::core::testing::peak_bytes() - held_before;
        EXPECT_TRUE(error.has_value());
        EXPECT_EQ(delivered, 0u);
        EXPECT_LT(peak, size / 8);
    }
}

}  // namespace
}  // namespace tq::photon
