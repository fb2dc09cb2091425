/*
 * Checks duplicate detection for reliable commands: a filter answers true for a sequence number it
 * takes as new and false for a repeat. Its memory is a set of windows, one for each combination of
 * connection text, peer id, challenge and channel. The tests pin how far back a window remembers,
 * when idle windows expire and which one is evicted once 64 exist. The last tests cover the shared
 * connection text and the per-datagram scope, which must answer exactly as direct calls on the
 * filter do.
 */
#include "tq/photon/reliable_filter.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tq/core/testing/allocation_counter.hpp"

namespace tq::photon {
namespace {

constexpr std::string_view conn = "10.0.0.1:5056>10.0.0.2:50000";

struct Filter {
    ReliableFilter filter;
    std::vector<bool> feed(std::initializer_list<std::uint32_t> sequences, std::uint64_t now = 1000) {
        std::vector<bool> answers;
        for (std::uint32_t s : sequences)
            answers.push_back(filter.accept(conn, 1, 7, 0, s, now));
        return answers;
    }
};

TEST(ReliableFilter, WindowArithmetic) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> sequences;
        std::vector<bool> answers;
    };
    // A number is remembered while it is at most 8191 below the highest seen; anything lower is
    // accepted every time. With 10000 as the highest, 1809 is 8191 below and its repeat is
    // refused, while 1808 is 8192 below and stays unmarked. Moving forward must also clear the
    // numbers skipped: after 10 then 15, the late 11 to 14 count as new once, yet 10 is still
    // known.
    const Case cases[] = {
        {"new then repeat", {5, 5}, {true, false}},
        {"highest is always a duplicate", {10, 9, 10}, {true, true, false}},
        {"out of order", {10, 12, 11, 11}, {true, true, true, false}},
        {"far below is never marked",
         {10000, 1000, 1000, 1808, 1809, 1809},
         {true, true, true, true, true, false}},
        {"a big jump clears the window",
         {10, 20000, 15000, 15000, 11, 11},
         {true, true, true, false, true, true}},
        {"a small jump clears the gap",
         {10, 15, 11, 12, 13, 14, 11, 14, 10},
         {true, true, true, true, true, true, false, false, false}},
        {"jump of exactly 8191 keeps the old number", {1, 8192, 1}, {true, true, false}},
        {"jump of 8192 clears it", {1, 8193, 1}, {true, true, true}},
        {"ring reuse after a jump", {100, 8292, 100}, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh filter for each case, since all cases use the same key and would otherwise
        // inherit the previous highest number.
        ReliableFilter filter;
        std::vector<bool> answers;
        for (std::uint32_t s : c.sequences)
            answers.push_back(filter.accept(conn, 1, 7, 0, s, 1000));
        EXPECT_EQ(answers, c.answers);
    }
}

TEST(ReliableFilter, KeysAreSeparate) {
    ReliableFilter filter;
    EXPECT_TRUE(filter.accept(conn, 1, 7, 0, 5, 0));
    EXPECT_TRUE(filter.accept(conn, 1, 7, 1, 5, 0));                            // channel
    EXPECT_TRUE(filter.accept(conn, 1, 8, 0, 5, 0));                            // challenge
    EXPECT_TRUE(filter.accept(conn, 2, 7, 0, 5, 0));                            // peer id
    EXPECT_TRUE(filter.accept("10.0.0.2:50000>10.0.0.1:5056", 1, 7, 0, 5, 0));  // other direction
    EXPECT_EQ(filter.window_count(), 5u);
    // Sequence 5 is refused only within its own key, so the windows added after this one have not
    // disturbed it.
    EXPECT_FALSE(filter.accept(conn, 1, 7, 1, 5, 0));
}

TEST(ReliableFilter, IdleWindowsExpireAt120000) {
    ReliableFilter filter;
    ASSERT_TRUE(filter.accept(conn, 1, 7, 0, 5, 1000));
    filter.expire_windows(1000 + 119999);
    EXPECT_EQ(filter.window_count(), 1u);
    EXPECT_FALSE(filter.accept(conn, 1, 7, 0, 5, 1000 + 119999));  // a duplicate refreshes the window
    // The duplicate moved the last-seen time to 120999, so the age here is 119999 and the window
    // stays; one millisecond more reaches the limit and drops it.
    filter.expire_windows(1000 + 119999 + 119999);
    EXPECT_EQ(filter.window_count(), 1u);
    filter.expire_windows(1000 + 119999 + 120000);
    EXPECT_EQ(filter.window_count(), 0u);
    EXPECT_TRUE(filter.accept(conn, 1, 7, 0, 5, 1000 + 119999 + 120000));
}

TEST(ReliableFilter, PacketsFromThePastDoNotExpireWindows) {
    ReliableFilter filter;
    ASSERT_TRUE(filter.accept(conn, 1, 7, 0, 5, 500000));
    // The clock passed in is behind the last-seen time of 500000. A plain unsigned subtraction
    // would wrap to a huge age and drop the window.
    filter.expire_windows(0);
    EXPECT_EQ(filter.window_count(), 1u);
    // A window refreshed by an older packet ages from that older time.
    EXPECT_FALSE(filter.accept(conn, 1, 7, 0, 5, 100));
    filter.expire_windows(120100);
    EXPECT_EQ(filter.window_count(), 0u);
}

TEST(ReliableFilter, The65thWindowEvictsTheLeastRecentlySeen) {
    ReliableFilter filter;
    for (std::uint8_t channel = 0; channel < 64; ++channel) {
        ASSERT_TRUE(filter.accept(conn, 1, 7, channel, 1, 100 + channel));
    }
    // Channel 0 is refreshed, so channel 1 is now the least recently seen.
    EXPECT_FALSE(filter.accept(conn, 1, 7, 0, 1, 500));
    EXPECT_TRUE(filter.accept("other", 1, 7, 0, 1, 600));
    EXPECT_EQ(filter.window_count(), 64u);
    EXPECT_FALSE(filter.accept(conn, 1, 7, 0, 1, 601));  // kept
    EXPECT_TRUE(filter.accept(conn, 1, 7, 1, 1, 602));   // evicted: seen as new, evicting channel 2
    EXPECT_FALSE(filter.accept(conn, 1, 7, 3, 1, 603));  // kept
    // Channel 2 comes back as new and pushes out channel 4, last seen at 104, because channel 3
    // was refreshed just above. Every accepted newcomer costs one window, so the count stays at
    // 64.
    EXPECT_TRUE(filter.accept(conn, 1, 7, 2, 1, 604));
    EXPECT_EQ(filter.window_count(), 64u);
}

TEST(ReliableFilter, EvictionTieGoesToTheOldestMade) {
    // All 64 windows seen at the same time, over several connections: the first made goes first,
    // whatever order the connections are stored in.
    ReliableFilter filter;
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(filter.accept("c" + std::to_string(i % 7), 1, 7, static_cast<std::uint8_t>(i), 1, 42));
    }
    EXPECT_TRUE(filter.accept("fresh", 1, 7, 0, 1, 42));
    EXPECT_TRUE(filter.accept("c0", 1, 7, 0, 1, 42));   // window 0 was evicted ...
    // Must run before the c1 check below: bringing window 1 back evicts the next oldest made,
    // which is window 2.
    EXPECT_FALSE(filter.accept("c2", 1, 7, 2, 1, 42));  // ... window 2 is still there (window 1 went for c0)
    EXPECT_TRUE(filter.accept("c1", 1, 7, 1, 1, 42));
}

TEST(ReliableFilter, DatagramScopeForgetsAWindowEvictedUnderIt) {
    ReliableFilter filter;
    auto scope = filter.for_datagram(conn, 1, 7);
    ASSERT_TRUE(scope.accept(0, 1, 10));
    // Together with the scope's channel 0 these fill all 64 places. Channel 0 was seen at 10 and
    // the others at 20, so it is the next to go.
    for (std::uint8_t channel = 1; channel < 64; ++channel) {
        ASSERT_TRUE(filter.accept(conn, 1, 7, channel, 1, 20));
    }
    ASSERT_TRUE(filter.accept("other", 1, 7, 0, 1, 30));  // evicts channel 0, the scope's window
    EXPECT_TRUE(scope.accept(0, 1, 40));                  // so 1 is new again
    EXPECT_FALSE(scope.accept(0, 1, 40));
    EXPECT_EQ(filter.window_count(), 64u);
}

TEST(ReliableFilter, WindowsShareTheirConnectionText) {
    // 64 windows of one connection keep one copy of its text, however long it is.
    const std::string long_connection(65536, 'c');
    ReliableFilter filter;
    // Taken after the text and the filter exist, so only what the windows add is counted. The
    // bound is 196608 bytes, whereas a copy of the text per window would need 64 * 65536, about 4
    // MiB.
    std::size_t held_before = tq::core::testing::live_bytes();
    for (std::uint8_t channel = 0; channel < 64; ++channel)
        ASSERT_TRUE(filter.accept(long_connection, 1, 7, channel, 1, 100));
    EXPECT_EQ(filter.connection_texts(), 1u);
    EXPECT_LT(tq::core::testing::live_bytes() - held_before, 65536u + 64 * 2048);
}

TEST(ReliableFilter, DatagramScopeAnswersAsSingleCalls) {
    // The same commands through one scope per datagram and through single calls, with channel changes,
    // evictions (more keys than windows) and expiry between datagrams: every answer must agree.
    std::mt19937 random(5);
    auto draw = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    ReliableFilter scoped;
    ReliableFilter single;
    const std::string connections[] = {"a:1>b:2", "a:3>b:2"};
    std::uint64_t now = 1000;
    for (int d = 0; d < 3000; ++d) {
        // About one datagram in three jumps past the 120000 limit, which empties both filters; the
        // rest advance by less than 2000, so windows build up between the jumps.
        now += draw(3) == 0 ? 130000 : draw(2000);
        scoped.expire_windows(now);
        single.expire_windows(now);
        const std::string& connection = connections[draw(2)];
        auto peer = static_cast<std::uint16_t>(draw(2));
        std::uint32_t challenge = draw(2);
        auto scope = scoped.for_datagram(connection, peer, challenge);
        std::uint8_t channel = 0;
        for (int c = 0, n = static_cast<int>(draw(40)); c < n; ++c) {
            // The channel usually carries over, so the scope meets both runs on one window and
            // switches. With 2 connections, 2 peers, 2 challenges and 24 channels there are 192
            // possible keys for 64 windows.
            if (draw(4) == 0) channel = static_cast<std::uint8_t>(draw(24));
            std::uint32_t sequence = draw(200);
            ASSERT_EQ(scope.accept(channel, sequence, now),
                      single.accept(connection, peer, challenge, channel, sequence, now))
                << "datagram " << d << " command " << c;
        }
        ASSERT_EQ(scoped.window_count(), single.window_count());
    }
}

}  // namespace
}  // namespace tq::photon
