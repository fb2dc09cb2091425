#include "tq/core/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tq::core {

Result<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                const AtomicWriteOptions& options) {
    std::filesystem::path temporary = options.temporary;
    if (temporary.empty()) temporary = target.string() + ".tmp";
    auto fail = [&](int code) -> Result<void, std::string> { return err(std::string(std::strerror(code))); };

    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return fail(errno);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(options.mode));
    if (fd < 0) return fail(errno);
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int code = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temporary.c_str());
            return fail(code);
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(code);
    }
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return fail(code);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return fail(code);
    }
    return {};
}

}  // namespace tq::core
