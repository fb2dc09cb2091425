#include "tq/photon/piece_index.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>

namespace tq::photon {
namespace {

// Nearest-member queries agree with an ordered set, across all summary levels of a 2 MiB range.
TEST(OffsetSet, NearestMembersMatchAnOrderedSet) {
    for (std::uint64_t size : {1ull, 64ull, 65ull, 4097ull, 2097152ull}) {
        SCOPED_TRACE(size);
        std::mt19937_64 random(size);
        OffsetSet set;
        set.reset(size);
        std::set<std::uint64_t> reference;
        auto check = [&](std::uint64_t at) {
            auto next = reference.lower_bound(at);
            auto expected_next = next == reference.end() ? std::nullopt : std::optional(*next);
            EXPECT_EQ(set.next_at_or_after(at), expected_next) << at;
            auto after = reference.upper_bound(at);
            auto expected_previous =
                after == reference.begin() ? std::nullopt : std::optional(*std::prev(after));
            EXPECT_EQ(set.previous_at_or_before(at), expected_previous) << at;
        };
        check(0);
        check(size - 1);
        for (int i = 0; i < 200; ++i) {
            std::uint64_t member = random() % size;
            set.insert(member);
            reference.insert(member);
            for (int q = 0; q < 5; ++q)
                check(random() % size);
            check(member);
        }
        check(0);
        check(size - 1);
    }
}

TEST(PieceIndex, RecordsPiecesByNumberAndRefusesOverlaps) {
    PieceIndex index;
    index.reset(100, 10);
    EXPECT_TRUE(index.insert_if_disjoint(10, 5, 3));  // [10, 15)
    EXPECT_TRUE(index.insert_if_disjoint(15, 1, 4));  // touches
    EXPECT_TRUE(index.insert_if_disjoint(9, 1, 2));   // touches on the other side
    EXPECT_FALSE(index.insert_if_disjoint(14, 1, 5));
    EXPECT_FALSE(index.insert_if_disjoint(0, 100, 5));
    EXPECT_FALSE(index.insert_if_disjoint(12, 10, 5));
    EXPECT_FALSE(index.insert_if_disjoint(5, 5, 5));
    EXPECT_TRUE(index.insert_if_disjoint(99, 1, 9));
    EXPECT_EQ(index.size(), 4u);
    ASSERT_TRUE(index.piece_of(3).has_value());
    EXPECT_EQ(index.piece_of(3)->offset, 10u);
    EXPECT_EQ(index.piece_of(3)->length, 5u);
    EXPECT_EQ(index.piece_of(4)->length, 1u);
    EXPECT_EQ(index.piece_of(5), std::nullopt);
    EXPECT_EQ(index.piece_of(10), std::nullopt);
}

}  // namespace
}  // namespace tq::photon
