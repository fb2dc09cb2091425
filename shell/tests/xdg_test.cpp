#include "tq/shell/xdg.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace {

/// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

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
