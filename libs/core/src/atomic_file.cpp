/*
 * Replaces a file by filling a temporary one and renaming it over the target, so opening the
 * target by name finds the old content or the new, not a partial write. Failures before the rename
 * leave the target untouched and come back as system error text. The separate move function
 * returns 0 or an errno value.
 */
#include "tq/core/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

namespace tq::core {

Result<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                const AtomicWriteOptions& options) {
    // Writers of the same target queue on one of a few locks, picked by the target's name.
    static std::array<std::mutex, 16> locks;
    std::lock_guard lock(locks[std::hash<std::string>{}(target.string()) % locks.size()]);

    std::filesystem::path temporary = options.temporary;
    // "/d/a.json" becomes "/d/a.json.tmp": the same folder, since rename cannot cross file
    // systems.
    if (temporary.empty()) temporary = target.string() + ".tmp";
    auto fail = [&](int code) -> Result<void, std::string> {
        ::unlink(temporary.c_str());
        return err(std::string(std::strerror(code)));
    };

    // What an interrupted write left is removed first; the exclusive creation then never follows a link.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return err(std::string(std::strerror(errno)));
    int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(options.mode));
    if (fd < 0) return err(std::string(std::strerror(errno)));
    // The umask trims the mode given to open (0666 under 022 gives 0644); fchmod ignores it.
    if (options.exact_mode && ::fchmod(fd, static_cast<mode_t>(options.mode)) != 0) {
        // Saved first, because close may overwrite errno.
        int code = errno;
        ::close(fd);
        return fail(code);
    }
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so EIO stands in.
            int code = n < 0 ? errno : EIO;
            ::close(fd);
            return fail(code);
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so the new name never precedes its data on disk.
    if (options.sync && ::fsync(fd) != 0) {
        int code = errno;
        ::close(fd);
        return fail(code);
    }
    if (::close(fd) != 0) return fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
    return {};
}

int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // Where the flag is unsupported, link still refuses an existing destination with EEXIST.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace tq::core
