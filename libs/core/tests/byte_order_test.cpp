/*
 * Checks that storing and loading integers in either byte order gives back the same value,
 * negative ones included, and that a double is read from its big-endian bits.
 */
#include "tq/core/byte_order.hpp"

#include <gtest/gtest.h>

namespace tq::core {
namespace {

TEST(ByteOrder, BigAndLittleEndianRoundTrip) {
    std::uint8_t buf[8];
    store_be<std::uint32_t>(buf, 0x01020304u);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[3], 4);
    EXPECT_EQ(load_be<std::uint32_t>(buf), 0x01020304u);
    // The same four bytes read in the opposite order.
    EXPECT_EQ(load_le<std::uint32_t>(buf), 0x04030201u);
    store_be<std::int16_t>(buf, -2);
    EXPECT_EQ(load_be<std::int16_t>(buf), -2);
    store_le<std::int64_t>(buf, -1234567890123LL);
    EXPECT_EQ(load_le<std::int64_t>(buf), -1234567890123LL);
    store_be<std::uint64_t>(buf, 0x400921FB54442D18ull);
    EXPECT_DOUBLE_EQ(load_be_f64(buf), 3.141592653589793);
}

}  // namespace
}  // namespace tq::core
