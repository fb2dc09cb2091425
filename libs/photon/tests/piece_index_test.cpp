/*
 * Checks that a PieceIndex accepts a piece exactly when its bytes overlap no piece accepted
 * before, and that it returns the piece by number afterwards. reset comes first and fixes the
 * total length and how many piece numbers exist. Two tests use hand-picked ranges around
 * neighbours and 64-bit word limits; the last compares the index with a plain per-byte array on
 * seeded random pieces.
 */
#include "tq/photon/piece_index.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tq::photon {
namespace {

TEST(PieceIndex, RecordsPiecesByNumberAndRefusesOverlaps) {
    PieceIndex index;
    index.reset(100, 10);
    EXPECT_TRUE(index.insert_if_disjoint(10, 5, 3));  // [10, 15)
    EXPECT_TRUE(index.insert_if_disjoint(15, 1, 4));  // touches
    EXPECT_TRUE(index.insert_if_disjoint(9, 1, 2));   // touches on the other side
    // Each refused range shares a byte with an accepted piece: 14 is the last byte of [10, 15),
    // and [5, 10) runs into byte 9. A refusal must record nothing, which is why piece 5 is still
    // absent below.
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
    EXPECT_EQ(index.piece_of(9)->length, 1u);
    EXPECT_EQ(index.piece_of(5), std::nullopt);
    // After reset(100, 10) the numbers run from 0 to 9, so 10 is out of range and must give
    // nullopt.
    EXPECT_EQ(index.piece_of(10), std::nullopt);
}

// Pieces inside one word take a shorter path; its mask must hold at both ends of the word.
TEST(PieceIndex, PiecesAtTheEdgesOfAWord) {
    PieceIndex index;
    index.reset(200, 10);
    EXPECT_TRUE(index.insert_if_disjoint(60, 4, 0));    // [60, 64): ends on the word's last bit
    EXPECT_TRUE(index.insert_if_disjoint(64, 1, 1));    // [64, 65): the next word's first bit
    EXPECT_TRUE(index.insert_if_disjoint(0, 1, 2));     // bit 0
    EXPECT_TRUE(index.insert_if_disjoint(128, 64, 3));  // a whole word
    EXPECT_FALSE(index.insert_if_disjoint(63, 1, 4));
    EXPECT_FALSE(index.insert_if_disjoint(191, 1, 4));
    EXPECT_FALSE(index.insert_if_disjoint(59, 2, 4));
    // Number 4 was refused three times above and must still be usable here.
    EXPECT_TRUE(index.insert_if_disjoint(1, 59, 4));  // fills the gap exactly
    EXPECT_EQ(index.piece_of(0)->length, 4u);
    EXPECT_EQ(index.piece_of(3)->offset, 128u);
    EXPECT_EQ(index.piece_of(3)->length, 64u);
    EXPECT_EQ(index.piece_of(4)->length, 59u);
    EXPECT_EQ(index.size(), 5u);
}

// Random pieces over bodies that cross many words: the index agrees with a byte-by-byte reference.
TEST(PieceIndex, AgreesWithAByteMap) {
    std::mt19937_64 random(99);
    for (std::uint64_t total : {1ull, 63ull, 64ull, 65ull, 1000ull, 70000ull}) {
        SCOPED_TRACE(total);
        const std::uint64_t count = std::min<std::uint64_t>(total, 400);
        PieceIndex index;
        index.reset(total, count);
        std::vector<int> owner(total, -1);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> recorded(count, {0, 0});
        for (std::uint64_t number = 0; number < count; ++number) {
            std::uint64_t offset = random() % total;
            // offset is below total, so this bound is at least 1 and the modulus on the next line
            // is never zero. With total 65 and offset 64 the length can only be 1. The cap of 300
            // lets pieces cross several words, while 3 keeps many inside one.
            std::uint64_t max_length = std::min<std::uint64_t>(total - offset, random() % 2 ? 3 : 300);
            std::uint64_t length = 1 + random() % max_length;
            bool disjoint = true;
            for (std::uint64_t i = offset; i < offset + length; ++i)
                disjoint = disjoint && owner[i] < 0;
            ASSERT_EQ(index.insert_if_disjoint(offset, length, number), disjoint) << offset << "+" << length;
            if (!disjoint) continue;
            for (std::uint64_t i = offset; i < offset + length; ++i)
                owner[i] = static_cast<int>(number);
            recorded[number] = {offset, length};
        }
        for (std::uint64_t number = 0; number < count; ++number) {
            auto piece = index.piece_of(number);
            // Accepted lengths are at least 1, so a recorded length of 0 means the number was
            // refused.
            if (recorded[number].second == 0) {
                EXPECT_EQ(piece, std::nullopt);
            } else {
                ASSERT_TRUE(piece.has_value());
                EXPECT_EQ(piece->offset, recorded[number].first);
                EXPECT_EQ(piece->length, recorded[number].second);
            }
        }
    }
}

}  // namespace
}  // namespace tq::photon
