#include "tq/shell/xdg.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "scoped_env.hpp"

namespace {

using tq::shell::testing::ScopedEnv;

TEST(Xdg, AnAbsoluteFolderFromTheEnvironmentWinsAndARelativeOneFallsBackToHome) {
    struct Case {
        const char* variable;
        std::function<std::optional<std::filesystem::path>()> folder;
        const char* below_home;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", tq::shell::xdg::data_home, ".local/share"},
        {"XDG_STATE_HOME", tq::shell::xdg::state_home, ".local/state"},
        {"XDG_CONFIG_HOME", tq::shell::xdg::config_home, ".config"},
    };
    ScopedEnv home("HOME", "/home/player");
    for (const auto& c : cases) {
        {
            ScopedEnv set(c.variable, "/elsewhere/folder");
            EXPECT_EQ(c.folder(), std::filesystem::path("/elsewhere/folder")) << c.variable;
        }
        ScopedEnv relative(c.variable, "relative/ignored");
        EXPECT_EQ(c.folder(), std::filesystem::path("/home/player") / c.below_home) << c.variable;
    }
}

}  // namespace
