/*
 * Checks that close_web_inspector(false) removes both WebKit inspector server variables from the
 * process environment, that close_web_inspector(true) leaves them set, and that an unrelated
 * WebKit variable survives either call.
 */
#include "tq/shell/web_inspector.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "scoped_env.hpp"

namespace {

using tq::shell::testing::ScopedEnv;

TEST(WebInspector, ItsServersAreClearedOutsideTheAutomationAndKeptForIt) {
    for (const bool automation : {false, true}) {
        // Set afresh in each pass, because the first pass, with automation false, is expected to
        // clear them.
        ScopedEnv http("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9222");
        ScopedEnv server("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9223");
        ScopedEnv other("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
        tq::shell::close_web_inspector(automation);
        EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER") != nullptr, automation) << automation;
        EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr, automation) << automation;
        EXPECT_NE(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), nullptr)
            << "only the inspector's are cleared";
    }
}

}  // namespace
