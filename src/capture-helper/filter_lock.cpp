/*
 * Goes through the process's open descriptors, picks out the packet sockets and sets
 * SO_LOCK_FILTER on each, after which the kernel refuses to replace or detach the filter. The
 * filter must therefore be attached before this runs.
 */
#include "capture-helper/filter_lock.hpp"

#include <dirent.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tq::capture_helper {

core::Result<void, std::string> lock_packet_filters() {
    // The capture library keeps the device's socket to itself: find it among this process's descriptors.
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return core::err(std::string("/proc/self/fd: ") + std::strerror(errno));
    int locked = 0;
    std::string failure;
    while (dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        // Passes over "." and "..", which are no numbers, and the descriptor this walk itself
        // opened.
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(folder)) continue;
        int domain = 0;
        socklen_t size = sizeof domain;
        // getsockopt fails on files and pipes, which are skipped like sockets of another domain.
        if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 ||
            domain != AF_PACKET)
            continue;
        int on = 1;
        if (::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LOCK_FILTER, &on, sizeof on) != 0) {
            failure = std::string("SO_LOCK_FILTER: ") + std::strerror(errno);
            break;
        }
        ++locked;
    }
    ::closedir(folder);
    if (!failure.empty()) return core::err(failure);
    if (locked == 0) return core::err(std::string("the device has no packet socket"));
    return {};
}

}  // namespace tq::capture_helper
