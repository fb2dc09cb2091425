/*
 * Socket calls with the retries and deadlines that raw POSIX calls leave to the caller. Sends loop
 * until each byte is handed to the kernel, start over when a signal interrupts them, and give back
 * other failures as an error code instead of raising SIGPIPE. Waits are measured against a fixed
 * end time on the steady clock, so interruptions don't lengthen them. No function here closes the
 * descriptor it is given; that stays with its owner.
 */
#include "socket.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace tq::overlay::detail {

// Reads errno, so call it straight after the failed call, before another one can overwrite the
// value.
std::error_code last_error() noexcept {
    return {errno, std::system_category()};
}

std::error_code send_all(int fd, std::string_view bytes, int flags) noexcept {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), flags | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
}

// Works through the caller's array in place: after a partial write the entries themselves are
// changed, so the array can't be sent a second time.
std::error_code send_all_vectored(int fd, std::span<iovec> pieces) noexcept {
    while (!pieces.empty()) {
        msghdr message{};
        message.msg_iov = pieces.data();
        // The system refuses a message of more than IOV_MAX pieces; a longer list goes out over
        // several rounds.
        message.msg_iovlen = std::min<std::size_t>(pieces.size(), IOV_MAX);
        ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        // Step past what went out: whole pieces first, then the front of a piece sent in part.
        auto left = static_cast<std::size_t>(sent);
        // With pieces of 10 and 20 bytes and 15 sent, the first is dropped and the second moves on
        // by 5, leaving 15. The >= also drops empty pieces when nothing is left over, so they
        // can't keep the outer loop running.
        while (!pieces.empty() && left >= pieces.front().iov_len) {
            left -= pieces.front().iov_len;
            pieces = pieces.subspan(1);
        }
        if (left > 0) {
            pieces.front().iov_base = static_cast<char*>(pieces.front().iov_base) + left;
            pieces.front().iov_len -= left;
        }
    }
    return {};
}

bool wait_readable(int fd, std::chrono::milliseconds timeout) noexcept {
    pollfd entry{fd, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Clamped at 0 because a negative time-out would make poll wait without end.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (ready > 0) return true;
        // errno means something only after a negative result, so the time-out is tested first.
        if (ready == 0 || errno != EINTR) return false;
    }
}

// 1500 ms becomes 1 s and 500000 µs. Zero means no time-out to the system. A send that runs out of
// time fails with EAGAIN, which the send loops return as an error.
std::error_code set_send_timeout(int fd, std::chrono::milliseconds timeout) noexcept {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return last_error();
    return {};
}

bool has_unread_input(int fd) noexcept {
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

// Closing a TCP socket with input still unread makes Linux send a reset, which can cost the peer
// the end of the answer; reading the input off first avoids that.
void drain(int fd, std::chrono::milliseconds time) noexcept {
    ::shutdown(fd, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + time;
    char scratch[4096];
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_readable(fd, left)) return;
        // Doesn't block even if the reported input has gone, so the deadline holds; the EAGAIN
        // that follows just leads to another wait.
        const ssize_t got = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got == 0) return;
        if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return;
    }
}

}  // namespace tq::overlay::detail
