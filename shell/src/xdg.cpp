#include "tq/shell/xdg.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "tq/core/private_folder.hpp"

namespace tq::shell::xdg {

namespace {

std::optional<std::filesystem::path> from_env(const char* name, const char* home_relative) {
    if (const char* v = std::getenv(name); v && v[0] == '/') return std::filesystem::path(v);
    auto h = home();
    if (!h) return std::nullopt;
    return *h / home_relative;
}

}  // namespace

std::optional<std::filesystem::path> home() {
    if (const char* v = std::getenv("HOME"); v && v[0] == '/') return std::filesystem::path(v);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        return std::filesystem::path(pw->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> data_home() {
    return from_env("XDG_DATA_HOME", ".local/share");
}
std::optional<std::filesystem::path> state_home() {
    return from_env("XDG_STATE_HOME", ".local/state");
}
std::optional<std::filesystem::path> config_home() {
    return from_env("XDG_CONFIG_HOME", ".config");
}
std::optional<std::filesystem::path> cache_home() {
    return from_env("XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> runtime_dir() {
    const char* v = std::getenv("XDG_RUNTIME_DIR");
    if (!v || v[0] != '/') return std::nullopt;
    // What lives there (the single-instance lock and socket) is trusted as this user's: a folder that is
    // a link, another account's or open to others (a mis-set session's shared folder) is not used.
    struct stat st;
    if (::lstat(v, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return std::nullopt;
    return std::filesystem::path(v);
}

bool create_private_folder(const std::filesystem::path& folder) {
    return core::create_private_folder(folder).ok();
}

}  // namespace tq::shell::xdg
