/*
 * Checks the bounds, byte order and budget of ByteReader. A read that does not fit reports the
 * wanted and the available byte counts and leaves the position alone, so later reads go on from
 * there.
 */
#include "tq/photon/byte_reader.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tq::photon {
namespace {

TEST(ByteReader, ShortReadsAreTruncatedAndLeaveThePosition) {
    testing::Bytes bytes = hex("01 02 03");
    ByteReader reader(bytes);
    auto too_many = reader.read_bytes(10);
    ASSERT_FALSE(too_many.ok());
    EXPECT_EQ(too_many.error(), PhotonError::truncated(10, 3));
    EXPECT_EQ(reader.position(), 0u);

    EXPECT_EQ(reader.read_u32_be().error(), PhotonError::truncated(4, 3));
    EXPECT_EQ(reader.read_f32_le().error(), PhotonError::truncated(4, 3));
    EXPECT_EQ(reader.read_f64_le().error(), PhotonError::truncated(8, 3));
    // The failed reads took nothing, so this gets 01 02, low byte first: 0x0201.
    EXPECT_EQ(*reader.read_u16_le(), 0x0201);
    EXPECT_EQ(reader.read_u16_le().error(), PhotonError::truncated(2, 1));
    EXPECT_EQ(*reader.read_u8(), 3);
    EXPECT_EQ(reader.read_u8().error(), PhotonError::truncated(1, 0));
    auto empty = reader.read_bytes(0);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(ByteReader, ByteOrderOfEachRead) {
    testing::Bytes bytes = hex("12 34 56 78 00 00 C0 3F 00 00 00 00 00 00 F8 BF");
    ByteReader reader(bytes);
    EXPECT_EQ(*reader.read_u32_be(), 0x12345678u);
    EXPECT_EQ(*reader.read_f32_le(), 1.5f);
    EXPECT_EQ(*reader.read_f64_le(), -1.5);
}

TEST(ByteReader, BudgetIsTwiceTheLengthPlus1024) {
    testing::Bytes hundred(100);
    ByteReader reader(hundred);
    // 2 * 100 + 1024 = 1224; a request for one more is refused and takes nothing.
    EXPECT_EQ(reader.budget(), 1224u);
    EXPECT_FALSE(reader.take_budget(1225));
    EXPECT_EQ(reader.budget(), 1224u);
    EXPECT_TRUE(reader.take_budget(1224));
    EXPECT_EQ(reader.budget(), 0u);
    // Doubling this length gives 2^64 - 2, so adding 1024 would wrap; the result stops at the
    // maximum instead.
    EXPECT_EQ(ByteReader::initial_budget(~std::uint64_t{0} / 2), ~std::uint64_t{0});
}

}  // namespace
}  // namespace tq::photon
