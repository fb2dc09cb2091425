/*
 * Checks that epoch_ms turns times before the epoch into 0 and drops part milliseconds:
 * 1,234,567,890 microseconds give 1,234,567.
 */
#include "tq/core/clock.hpp"

#include <gtest/gtest.h>

namespace tq::core {
namespace {

TEST(Clock, WallTimeIsWholeMillisecondsSinceTheEpochAndNeverBeforeIt) {
    using namespace std::chrono;
    EXPECT_EQ(epoch_ms(system_clock::time_point(seconds(-5))), 0u);
    EXPECT_EQ(epoch_ms(system_clock::time_point(microseconds(1'234'567'890))), 1'234'567u);
    EXPECT_GT(now_ms(), 1'600'000'000'000u);
}

}  // namespace
}  // namespace tq::core
