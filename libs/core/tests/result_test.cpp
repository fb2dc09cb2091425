/*
 * Checks that Result holds either a value or an error and tells them apart even when both have the
 * same type.
 */
#include "tq/core/result.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tq::core {
namespace {

enum class Fault { too_short, bad_value };

// Both returns convert implicitly to Result: err() marks the error side, a plain int the value
// side.
Result<int, Fault> parse_digit(char c) {
    if (c < '0' || c > '9') return err(Fault::bad_value);
    return c - '0';
}

TEST(Result, CarriesValueOrError) {
    auto good = parse_digit('7');
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);
    auto bad = parse_digit('x');
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), Fault::bad_value);
    EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, SameTypeOnBothSidesStaysUnambiguous) {
    // A bare string becomes the value; only the err() wrapper selects the error.
    Result<std::string, std::string> ok_side = std::string("value");
    Result<std::string, std::string> err_side = err(std::string("failure"));
    EXPECT_TRUE(ok_side.ok());
    EXPECT_EQ(err_side.error(), "failure");
}

TEST(Result, VoidResult) {
    // With no value to give, a default-made Result<void> means success.
    Result<void, Fault> fine;
    Result<void, Fault> broken = err(Fault::too_short);
    EXPECT_TRUE(fine.ok());
    EXPECT_EQ(broken.error(), Fault::too_short);
}

}  // namespace
}  // namespace tq::core
