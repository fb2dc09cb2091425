/*
 * Checks how the XDG folder lookups treat their environment variables. The data, state and config
 * folders take an absolute value and replace a relative one with a folder below HOME. The runtime
 * folder must be a real directory, owned by the user, with no access for others; the instance lock
 * follows it, or goes to the state folder when it is refused.
 */
#include "tq/shell/xdg.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scoped_env.hpp"
#include "tq/shell/single_instance.hpp"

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
            // The inner block ends this override before the relative one begins.
            ScopedEnv set(c.variable, "/elsewhere/folder");
            EXPECT_EQ(c.folder(), std::filesystem::path("/elsewhere/folder")) << c.variable;
        }
        ScopedEnv relative(c.variable, "relative/ignored");
        EXPECT_EQ(c.folder(), std::filesystem::path("/home/player") / c.below_home) << c.variable;
    }
}

TEST(Xdg, TheRuntimeFolderIsUsedOnlyWhenItIsThisUsersAndPrivate) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("tq-xdg-runtime-" + std::to_string(::getpid()));
    fs::create_directories(root);
    // The mode is set by chmod because create_directory leaves it to the umask.
    auto folder = [&](const char* name, mode_t mode) {
        const fs::path path = root / name;
        fs::create_directory(path);
        ::chmod(path.c_str(), mode);
        return path;
    };
    const fs::path own = folder("own", 0700);
    const fs::path shared = folder("shared", 01777);
    const fs::path readable = folder("readable", 0750);
    // The link leads to the accepted folder, so refusing it shows that the link itself is
    // examined, not just its target.
    fs::create_directory_symlink(own, root / "link");
    struct Case {
        fs::path folder;
        bool used;
    };
    std::vector<Case> cases = {
        {own, true}, {shared, false}, {readable, false}, {root / "link", false}, {root / "missing", false}};
    // Giving a folder away needs root. Its mode stays 0700, so the owner is the only reason left
    // to refuse it.
    if (::geteuid() == 0) {
        const fs::path foreign = folder("foreign", 0700);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        cases.push_back({foreign, false});
    }
    ScopedEnv state("XDG_STATE_HOME", (root / "state").c_str());
    for (const auto& c : cases) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.folder.c_str());
        EXPECT_EQ(tq::shell::xdg::runtime_dir(), c.used ? std::optional(c.folder) : std::nullopt) << c.folder;
        // The lock and socket then live where they would without the variable: in the state folder.
        EXPECT_EQ(tq::shell::instance_lock_path("id").parent_path(),
                  c.used ? c.folder : root / "state" / "id")
            << c.folder;
    }
    fs::remove_all(root);
}

}  // namespace
