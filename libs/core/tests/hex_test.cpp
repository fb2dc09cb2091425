/*
 * Checks that hex is written in lower case, read in either case, and refused as a whole on bad
 * input.
 */
#include "tq/core/hex.hpp"

#include <gtest/gtest.h>

namespace tq::core {
namespace {

TEST(Hex, EncodesLowerCaseAndDecodesEitherCase) {
    const std::uint8_t bytes[] = {0x01, 0xAB, 0x00, 0xFF};
    EXPECT_EQ(hex_encode(bytes), "01ab00ff");
    EXPECT_EQ(hex_encode({}), "");
    EXPECT_EQ(hex_decode("01AB00ff"), (std::vector<std::uint8_t>{0x01, 0xAB, 0x00, 0xFF}));
    EXPECT_EQ(hex_decode(""), std::vector<std::uint8_t>{});
    // Three digits leave half a byte over, so nothing is decoded.
    EXPECT_EQ(hex_decode("abc"), std::nullopt);
    EXPECT_EQ(hex_decode("0g"), std::nullopt);
    EXPECT_EQ(hex_decode("0 "), std::nullopt);
}

}  // namespace
}  // namespace tq::core
