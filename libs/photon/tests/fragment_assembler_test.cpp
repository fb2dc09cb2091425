#include "tq/photon/fragment_assembler.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>

#include "test_support.hpp"
#include "tq/core/testing/allocation_counter.hpp"

namespace tq::photon {
namespace {

using testing::FragmentHeader;
constexpr std::string_view assembler_conn = "10.0.0.1:5056>10.0.0.2:50000";

testing::Bytes body_of(std::size_t n, std::uint8_t seed = 1) {
    testing::Bytes b(n);
    std::iota(b.begin(), b.end(), seed);
    return b;
}

struct Assembler {
    FragmentAssembler a;
    FragmentAssembler::Added add(const FragmentHeader& h, std::span<const std::uint8_t> data,
                                 std::uint64_t now = 1000, std::uint8_t channel = 0) {
        return a.add_fragment(testing::fragment_payload(h, data), assembler_conn, 7, 1, channel, now);
    }
    // Slice `index` of a body cut into `count` slices of `slice` bytes.
    FragmentAssembler::Added add_slice(std::uint32_t start, const testing::Bytes& body, std::uint32_t slice,
                                       std::uint32_t index, std::uint64_t now = 1000) {
        auto count = static_cast<std::uint32_t>((body.size() + slice - 1) / slice);
        std::uint32_t offset = index * slice;
        auto data = std::span(body).subspan(offset, std::min<std::size_t>(slice, body.size() - offset));
        return add({start, count, index, static_cast<std::uint32_t>(body.size()), offset}, data, now);
    }
};

PhotonError reason(FragmentReason r) {
    return PhotonError::invalid_fragment(r);
}

TEST(FragmentAssembler, OneFragmentMessageCompletesAtOnce) {
    Assembler as;
    testing::Bytes body = body_of(5);
    auto r = as.add({1, 1, 0, 5, 0}, body);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ(**r, body);
    EXPECT_EQ(as.a.partial_count(), 0u);
    EXPECT_EQ(as.a.buffered_bytes(), 0u);
}

TEST(FragmentAssembler, ReverseOrderCompletesOnTheLastArrival) {
    Assembler as;
    testing::Bytes body = body_of(10);
    for (std::uint32_t i = 3; i-- > 1;) {
        auto r = as.add_slice(1, body, 3, i);
        ASSERT_TRUE(r.ok());
        EXPECT_FALSE(r->has_value());
    }
    EXPECT_EQ(as.a.buffered_bytes(), 10u);
    // Fragment 3 (one byte) is still missing; 0 then 3.
    auto r0 = as.add_slice(1, body, 3, 0);
    ASSERT_TRUE(r0.ok());
    EXPECT_FALSE(r0->has_value());
    auto r3 = as.add_slice(1, body, 3, 3);
    ASSERT_TRUE(r3.ok());
    ASSERT_TRUE(r3->has_value());
    EXPECT_EQ(**r3, body);
}

TEST(FragmentAssembler, HeadersOutOfRange) {
    const std::uint8_t one[] = {9};
    struct Case {
        const char* name;
        FragmentHeader header;
        std::size_t data_length;
    };
    const Case cases[] = {
        {"total 0", {1, 1, 0, 0, 0}, 1},
        {"total above 2 MiB", {1, 1, 0, 2097153, 0}, 1},
        {"count 0", {1, 0, 0, 5, 0}, 1},
        {"count above 16384", {1, 16385, 0, 20000, 0}, 1},
        {"count above total", {1, 6, 0, 5, 0}, 1},
        {"number equal to count", {1, 2, 2, 5, 0}, 1},
        {"offset beyond total", {1, 2, 0, 5, 6}, 1},
        {"data past the end", {1, 2, 0, 5, 4}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Assembler as;
        testing::Bytes data(c.data_length, 1);
        auto r = as.add(c.header, data);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), reason(FragmentReason::Range));
        EXPECT_EQ(as.a.partial_count(), 0u);
    }
    Assembler as;
    EXPECT_TRUE(as.add({1, 16384, 0, 2097152, 2097151}, one).ok());  // the largest allowed
}

TEST(FragmentAssembler, PayloadOfOnlyAHeaderIsACommandLengthError) {
    FragmentAssembler a;
    auto payload = testing::fragment_payload({1, 1, 0, 1, 0}, {});
    ASSERT_EQ(payload.size(), 20u);
    auto r = a.add_fragment(payload, assembler_conn, 7, 1, 0, 0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), reason(FragmentReason::CommandLength));
}

TEST(FragmentAssembler, RepeatedFragmentNumber) {
    testing::Bytes body = body_of(9);
    {
        Assembler as;
        ASSERT_TRUE(as.add_slice(1, body, 3, 1, 1000).ok());
        // An exact copy refreshes the message's idle time.
        auto copy = as.add_slice(1, body, 3, 1, 10000);
        ASSERT_TRUE(copy.ok());
        EXPECT_FALSE(copy->has_value());
        as.a.expire_fragments(1000 + 15000);
        EXPECT_EQ(as.a.partial_count(), 1u);
        as.a.expire_fragments(10000 + 15000);
        EXPECT_EQ(as.a.partial_count(), 0u);
    }
    {
        Assembler as;
        ASSERT_TRUE(as.add_slice(1, body, 3, 1).ok());
        testing::Bytes changed = body;
        changed[4] ^= 0xFF;
        auto r = as.add_slice(1, changed, 3, 1);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), reason(FragmentReason::ConflictingDuplicate));
        EXPECT_EQ(as.a.partial_count(), 0u);
        EXPECT_EQ(as.a.buffered_bytes(), 0u);
    }
    {
        // Same number at another place is a conflict, not an overlap.
        Assembler as;
        const std::uint8_t data[] = {1, 2};
        ASSERT_TRUE(as.add({1, 3, 1, 9, 3}, data).ok());
        auto r = as.add({1, 3, 1, 9, 6}, data);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), reason(FragmentReason::ConflictingDuplicate));
    }
}

TEST(FragmentAssembler, OverlapsAreRefusedButTouchingIsFine) {
    const std::uint8_t three[] = {1, 2, 3};
    {
        Assembler as;
        ASSERT_TRUE(as.add({1, 4, 0, 12, 3}, three).ok());  // [3, 6)
        EXPECT_TRUE(as.add({1, 4, 1, 12, 6}, three).ok());  // [6, 9) touches
        EXPECT_TRUE(as.add({1, 4, 2, 12, 0}, three).ok());  // [0, 3) touches
        auto r = as.add({1, 4, 3, 12, 8}, three);           // [8, 11) shares byte 8
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), reason(FragmentReason::Overlapping));
        EXPECT_EQ(as.a.partial_count(), 0u);
    }
    {
        // A slice inside another, and one covering others, overlap too.
        Assembler as;
        const std::uint8_t one[] = {7};
        ASSERT_TRUE(as.add({1, 4, 0, 12, 3}, three).ok());
        EXPECT_EQ(as.add({1, 4, 1, 12, 4}, one).error(), reason(FragmentReason::Overlapping));
        ASSERT_TRUE(as.add({1, 4, 0, 12, 3}, three).ok());
        ASSERT_TRUE(as.add({1, 4, 1, 12, 7}, one).ok());
        const std::uint8_t wide[] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(as.add({1, 4, 2, 12, 2}, wide).error(), reason(FragmentReason::Overlapping));
    }
}

TEST(FragmentAssembler, IncompatibleHeadersDropThePartialMessage) {
    Assembler as;
    const std::uint8_t two[] = {1, 2};
    ASSERT_TRUE(as.add({1, 3, 0, 6, 0}, two).ok());
    auto r = as.add({1, 3, 1, 8, 2}, two);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), reason(FragmentReason::IncompatibleHeaders));
    EXPECT_EQ(as.a.partial_count(), 0u);
    // The next fragment of that key starts anew.
    ASSERT_TRUE(as.add({1, 4, 1, 8, 2}, two).ok());
    EXPECT_EQ(as.a.partial_count(), 1u);
    EXPECT_EQ(as.a.buffered_bytes(), 8u);
    EXPECT_EQ(as.add({1, 3, 0, 8, 0}, two).error(), reason(FragmentReason::IncompatibleHeaders));
}

TEST(FragmentAssembler, GapsNeverComplete) {
    // All numbers present but bytes short of the total: the message waits until it expires.
    Assembler as;
    const std::uint8_t two[] = {1, 2};
    ASSERT_TRUE(as.add({1, 2, 0, 6, 0}, two).ok());
    auto r = as.add({1, 2, 1, 6, 4}, two);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->has_value());
    EXPECT_EQ(as.a.partial_count(), 1u);
}

TEST(FragmentAssembler, CompletedMessagesAreRememberedFor15000) {
    Assembler as;
    testing::Bytes body = body_of(6);
    ASSERT_TRUE(as.add_slice(1, body, 3, 0, 1000).ok());
    auto done = as.add_slice(1, body, 3, 1, 2000);
    ASSERT_TRUE(done.ok() && done->has_value());
    EXPECT_EQ(as.a.completed_count(), 1u);
    // Late copies, even with other headers that pass the range test, are ignored without an error.
    const std::uint8_t one[] = {5};
    for (FragmentHeader h : {FragmentHeader{1, 2, 0, 6, 0}, FragmentHeader{1, 5, 4, 100, 50}}) {
        auto late = as.add(h, one, 2000 + 14999);
        ASSERT_TRUE(late.ok());
        EXPECT_FALSE(late->has_value());
    }
    EXPECT_EQ(as.a.partial_count(), 0u);
    as.a.expire_fragments(2000 + 14999);
    EXPECT_EQ(as.a.completed_count(), 1u);
    as.a.expire_fragments(2000 + 15000);
    EXPECT_EQ(as.a.completed_count(), 0u);
    ASSERT_TRUE(as.add_slice(1, body, 3, 0, 2000 + 15000).ok());
    EXPECT_EQ(as.a.partial_count(), 1u);
}

TEST(FragmentAssembler, AfterTheLimitTheOldestCompletedKeyIsForgotten) {
    Assembler as;
    const std::uint8_t one[] = {1};
    for (std::uint32_t start = 0; start < 257; ++start) {
        auto r = as.add({start, 1, 0, 1, 0}, one);
        ASSERT_TRUE(r.ok() && r->has_value());
    }
    EXPECT_EQ(as.a.completed_count(), 256u);
    auto first_again = as.add({0, 1, 0, 1, 0}, one);
    ASSERT_TRUE(first_again.ok());
    EXPECT_TRUE(first_again->has_value());  // forgotten, so it completes again
    auto second_again = as.add({1, 1, 0, 1, 0}, one);
    ASSERT_TRUE(second_again.ok());
    EXPECT_TRUE(second_again->has_value());  // the re-completion of 0 pushed out 1
    auto last_again = as.add({256, 1, 0, 1, 0}, one);
    ASSERT_TRUE(last_again.ok());
    EXPECT_FALSE(last_again->has_value());
}

TEST(FragmentAssembler, PartialMessagesExpireAfter15000Idle) {
    Assembler as;
    const std::uint8_t two[] = {1, 2};
    ASSERT_TRUE(as.add({1, 2, 0, 4, 0}, two, 5000).ok());
    as.a.expire_fragments(5000 + 14999);
    EXPECT_EQ(as.a.partial_count(), 1u);
    as.a.expire_fragments(5000 + 15000);
    EXPECT_EQ(as.a.partial_count(), 0u);
    EXPECT_EQ(as.a.buffered_bytes(), 0u);
}

TEST(FragmentAssembler, The257thMessageEvictsTheOldestMade) {
    Assembler as;
    const std::uint8_t one[] = {1};
    for (std::uint32_t start = 0; start < 256; ++start)
        ASSERT_TRUE(as.add({start, 2, 0, 2, 0}, one).ok());
    EXPECT_EQ(as.a.partial_count(), 256u);
    ASSERT_TRUE(as.add({1000, 2, 0, 2, 0}, one).ok());
    EXPECT_EQ(as.a.partial_count(), 256u);
    // Message 0 is gone: its second fragment starts a new partial message rather than completing.
    auto r = as.add({0, 2, 1, 2, 1}, one);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->has_value());
    // Message 2 is still whole-able (message 1 made room for the new message 0).
    auto r2 = as.add({2, 2, 1, 2, 1}, one);
    ASSERT_TRUE(r2.ok());
    EXPECT_TRUE(r2->has_value());
}

TEST(FragmentAssembler, HeldBoundEvictsOldestUntilTheNewMessageFits) {
    // Buffers and their bookkeeping count together against the 8 MiB.
    Assembler as;
    const std::uint8_t one[] = {1};
    constexpr std::uint32_t mib = 1048576;
    const std::uint64_t small = FragmentAssembler::held_by(mib, 2);
    const std::uint64_t big = FragmentAssembler::held_by(2 * mib, 2);
    const std::uint64_t fit = FragmentAssembler::max_held_bytes / small;
    for (std::uint32_t start = 0; start < fit; ++start)
        ASSERT_TRUE(as.add({start, 2, 0, mib, 0}, one).ok());
    EXPECT_EQ(as.a.held_bytes(), fit * small);
    EXPECT_EQ(as.a.buffered_bytes(), fit * mib);
    ASSERT_TRUE(as.add({100, 2, 0, 2 * mib, 0}, one).ok());
    const std::uint64_t kept = (FragmentAssembler::max_held_bytes - big) / small;
    EXPECT_EQ(as.a.partial_count(), kept + 1);  // the oldest evicted until the new one fits
    EXPECT_EQ(as.a.held_bytes(), kept * small + big);
    auto r = as.add({0, 2, 1, mib, 1}, one);  // message 0 was evicted first, so this starts anew
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->has_value());
    EXPECT_EQ(as.a.partial_count(), kept + 1);
    EXPECT_LE(as.a.held_bytes(), FragmentAssembler::max_held_bytes);
}

TEST(FragmentAssembler, EverythingHeldStaysWithinTheBound) {
    // 256 messages of 16384 one-byte fragments each have 64 KiB of offsets besides their 16 KiB buffer.
    // Counted in the bound, the whole assembler, connection texts included, stays near 8 MiB; the texts
    // are one copy however many messages name the connection.
    const std::string long_connection(65536, 'c');
    std::size_t held_before = tq::core::testing::live_bytes();
    tq::core::testing::reset_peak_bytes();
    {
        FragmentAssembler a;
        const std::uint8_t one[] = {1};
        for (std::uint32_t start = 0; start < 600; ++start) {
            auto payload = testing::fragment_payload({start, 16384, 0, 16384, 0}, one);
            ASSERT_TRUE(a.add_fragment(payload, long_connection, 7, 1, 0, 1000).ok());
        }
        EXPECT_LE(a.held_bytes(), FragmentAssembler::max_held_bytes);
        EXPECT_EQ(a.connection_texts(), 1u);
        for (std::uint32_t start = 0; start < 300; ++start) {  // completed keys share the text too
            auto payload = testing::fragment_payload({100000 + start, 1, 0, 1, 0}, one);
            ASSERT_TRUE(a.add_fragment(payload, long_connection, 7, 1, 0, 1000).ok());
        }
        EXPECT_EQ(a.completed_count(), FragmentAssembler::max_completed);
        EXPECT_EQ(a.connection_texts(), 1u);
    }
    EXPECT_LT(tq::core::testing::peak_bytes() - held_before, 9u * 1048576);
}

TEST(FragmentAssembler, ConnectionTextsNoLongerHeldAreDropped) {
    FragmentAssembler a;
    const std::uint8_t one[] = {1};
    for (std::uint32_t i = 0; i < 5000; ++i) {
        auto payload = testing::fragment_payload({i, 1, 0, 1, 0}, one);
        ASSERT_TRUE(a.add_fragment(payload, "peer " + std::to_string(i), 7, 1, 0, 1000).ok());
    }
    // Only the 256 remembered completed keys still name a connection.
    EXPECT_LE(a.connection_texts(), 2 * FragmentAssembler::max_completed + 64);
}

TEST(FragmentAssembler, AMessageCostsWhatItsFragmentsBringNotWhatItAnnounces) {
    // The same one-byte piece in a message announcing 16 KiB and one announcing 2 MiB clears the same
    // bookkeeping but for its small per-message tables; the buffer is never cleared at all.
    auto cleared = [](std::uint64_t total) {
        PieceIndex index;
        index.reset(total, 2);
        EXPECT_TRUE(index.insert_if_disjoint(total / 2, 1, 0));
        return index.cleared_bytes();
    };
    EXPECT_LE(cleared(2097152), cleared(16384) + 256);
    EXPECT_LE(cleared(2097152), 1024u);

    // A flood of fragments each announcing 2 MiB: every one is held (evicting older ones) and nothing
    // breaks; what the process holds stays within the bound.
    std::size_t held_before = tq::core::testing::live_bytes();
    tq::core::testing::reset_peak_bytes();
    {
        Assembler as;
        const std::uint8_t one[] = {0x5A};
        for (std::uint32_t start = 0; start < 2000; ++start) {
            auto r = as.add({start, 2, 0, 2097152, 0}, one);
            ASSERT_TRUE(r.ok());
            EXPECT_FALSE(r->has_value());
        }
        EXPECT_EQ(as.a.partial_count(),
                  FragmentAssembler::max_held_bytes / FragmentAssembler::held_by(2097152, 2));
    }
    EXPECT_LT(tq::core::testing::peak_bytes() - held_before, 9u * 1048576);
}

TEST(FragmentAssembler, SixteenThousandOneByteFragments) {
    // The hostile shape: every piece one byte, out of order. It completes, and nothing is left behind.
    Assembler as;
    constexpr std::uint32_t n = 16384;
    testing::Bytes body = body_of(n);
    std::optional<AssembledBody> result;
    for (std::uint32_t k = 0; k < n; ++k) {
        std::uint32_t i = (k * 7919u) % n;  // a permutation of 0 .. n-1
        auto r = as.add({1, n, i, n, i}, std::span(body).subspan(i, 1));
        ASSERT_TRUE(r.ok()) << k;
        if (r->has_value()) result = std::move(**r);
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, body);
    EXPECT_EQ(as.a.partial_count(), 0u);
}

TEST(FragmentAssembler, DatagramScopeAnswersAsSingleCalls) {
    // The same fragments through one scope per datagram and through single calls: runs of one message,
    // message changes, completions, late copies, errors that drop a message, evictions past 256 partial
    // messages and expiry between datagrams. Every result and every count must agree.
    std::mt19937 random(3);
    auto draw = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    FragmentAssembler scoped;
    FragmentAssembler single;
    const std::string connections[] = {"a:1>b:2", "a:3>b:2"};
    std::uint64_t now = 1000;
    std::uint32_t start = 0;
    std::uint8_t channel = 0;
    std::size_t most_partials = 0;
    std::uint64_t completed = 0;
    for (int d = 0; d < 1000; ++d) {
        now += draw(100) == 0 ? 16000 : draw(100);
        scoped.expire_fragments(now);
        single.expire_fragments(now);
        const std::string& connection = connections[draw(2)];
        std::uint32_t challenge = draw(2);
        auto peer = static_cast<std::uint16_t>(draw(2));
        auto scope = scoped.for_datagram(connection, challenge, peer);
        for (int c = 0, n = static_cast<int>(draw(40)); c < n; ++c) {
            if (draw(4) == 0) {
                start = draw(300);
                channel = static_cast<std::uint8_t>(draw(2));
            }
            std::uint32_t number = draw(4);
            std::uint32_t total = draw(50) == 0 ? 5 : 4;  // now and then incompatible
            std::uint8_t byte = static_cast<std::uint8_t>(draw(30) == 0 ? 0xEE : number);
            testing::Bytes payload = testing::fragment_payload({start, 4, number, total, number}, {&byte, 1});
            auto a = scope.add_fragment(payload, channel, now);
            auto b = single.add_fragment(payload, connection, challenge, peer, channel, now);
            SCOPED_TRACE(::testing::Message() << "datagram " << d << " fragment " << c);
            ASSERT_EQ(a.ok(), b.ok());
            if (a.ok()) {
                ASSERT_EQ(*a, *b);
                if (a->has_value()) ++completed;
            } else {
                ASSERT_EQ(a.error(), b.error());
            }
        }
        ASSERT_EQ(scoped.partial_count(), single.partial_count());
        ASSERT_EQ(scoped.completed_count(), single.completed_count());
        ASSERT_EQ(scoped.buffered_bytes(), single.buffered_bytes());
        most_partials = std::max(most_partials, scoped.partial_count());
    }
    EXPECT_EQ(most_partials, FragmentAssembler::max_partials);  // the walk did reach the eviction
    EXPECT_GT(completed, 100u);
}

}  // namespace
}  // namespace tq::photon
