/*
 * Moves an unusable file and its companions to a free name beside it and logs the move. The name
 * carries the UTC time, and a number is added when that name is taken; the log's mutex lets
 * several threads use it.
 */
#include "tq/shell/set_aside.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "tq/core/atomic_file.hpp"

namespace tq::shell {

namespace fs = std::filesystem;
using tq::core::err;

void SetAsideLog::record(SetAsideFile file) {
    std::lock_guard lock(mutex_);
    files_.push_back(std::move(file));
}

std::vector<SetAsideFile> SetAsideLog::files() const {
    std::lock_guard lock(mutex_);
    return files_;
}

SetAsideLog& program_set_aside_log() {
    static SetAsideLog log;
    return log;
}

std::string corrupt_suffix(std::chrono::system_clock::time_point now) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, ".corrupt-%Y%m%dT%H%M%SZ", &utc);
    return text;
}

namespace {

// lstat also sees a dangling link, and a path that cannot be examined counts as taken.
bool taken(const fs::path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

tq::core::Result<std::string, std::string> set_aside(const fs::path& file,
                                                     std::chrono::system_clock::time_point now,
                                                     SetAsideLog& log,
                                                     const std::vector<std::string>& companions) {
    const std::string original = file.filename().string();
    const std::string base = original + corrupt_suffix(now);
    // The first try has no number and the second ends in `-2`, up to `-100`.
    for (int n = 1; n <= 100; ++n) {
        std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        fs::path target = file.parent_path() / name;
        bool free = true;
        // The companions' names are checked before the main file moves, since after that move no
        // other name is tried.
        for (const auto& suffix : companions)
            free = free && !taken(target.string() + suffix);
        if (!free) continue;
        int code = tq::core::rename_without_replacing(file, target);
        if (code == EEXIST) continue;
        if (code != 0) return err(file.string() + ": " + std::strerror(code));
        // Recorded before the companions move, so the log has the main file even when one of them
        // fails.
        log.record({name, original});
        // A companion left behind would be read as part of the new file (a journal replayed into a new
        // database), so failing to move one is an error of the whole step.
        for (const auto& suffix : companions) {
            fs::path from = file.string() + suffix;
            if (!taken(from)) continue;
            // ENOENT is accepted because a companion may vanish between the check and the rename.
            if (int c = tq::core::rename_without_replacing(from, target.string() + suffix);
                c != 0 && c != ENOENT) {
                return err(from.string() + ": " + std::strerror(c));
            }
        }
        return name;
    }
    return err(file.string() + ": no free name to set it aside");
}

}  // namespace tq::shell
