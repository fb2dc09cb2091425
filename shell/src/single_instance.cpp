/*
 * Settles which start becomes the running instance and lets the others pass their arguments to it.
 * A file lock elects the instance and a Unix socket carries the message: claim_instance tries the
 * lock, and connects to the socket only when it does not get it. The message is one line of JSON,
 * built by hand_over_text, sent by hand_over_to_running_instance and taken apart by read_hand_over
 * and parse_hand_over. Deadlines are points on the steady clock, so a change of the wall clock
 * neither shortens nor extends them.
 */
#include "tq/shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "tq/core/utf8.hpp"
#include "tq/shell/xdg.hpp"

namespace tq::shell {

// On Linux sun_path holds 108 bytes, which makes max_socket_path 107. The copy of the path with
// its zero in hand_over_to_running_instance relies on this.
static_assert(max_socket_path + 1 == sizeof(sockaddr_un::sun_path), "the path and its terminating zero");

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll would take a negative time as "wait for ever". Parts of a millisecond
// are cut off: 0.9 ms left gives 0.
std::chrono::milliseconds left_until(Clock::time_point until) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
}

// Waits for `events` on `fd` until `until`; false on time-out or error.
bool wait_for(int fd, short events, Clock::time_point until) {
    for (;;) {
        pollfd entry{fd, events, 0};
        // The rest is worked out anew each round, so a signal does not start the full wait again.
        const int ready = ::poll(&entry, 1, static_cast<int>(left_until(until).count()));
        // A hang-up or an error on the descriptor counts as ready too; the caller's recv then
        // tells which it is.
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// The connect and every send give up with the wait (the connect too: a listener whose backlog is full
// makes it block).
void set_time_limits(int fd, std::chrono::milliseconds wait) {
    // 1500 ms becomes 1 s and 500000 µs; tv_usec has to stay below one million.
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

}  // namespace

// The kernel records these credentials itself, so nothing the peer sends can change them. A failed
// query or an answer of another size counts as a different user.
bool peer_is_this_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

namespace {

bool is_utf8(const std::string& text) {
    return core::is_valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

std::filesystem::path instance_socket_path(const std::string& identifier) {
    if (auto dir = xdg::runtime_dir()) return *dir / (identifier + ".instance");
    auto state = xdg::state_home().value_or("/tmp");
    return state / identifier / "instance.socket";
}

// Lies beside the socket, with the ending added and not replaced: app.instance gives
// app.instance.lock.
std::filesystem::path instance_lock_path(const std::string& identifier) {
    auto socket = instance_socket_path(identifier);
    return socket.replace_filename(socket.filename().string() + ".lock");
}

// Closing the descriptor lets the lock go. The file itself stays: were it removed, one start could
// hold the old file while another locks a new one of the same name.
InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so just one object closes the descriptor.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    // Without this check a self-move would close the descriptor and go on holding its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// `out` changes only on taken, and `why` is written only on unavailable. Held_elsewhere is kept
// apart from unavailable because only then is there a holder worth waiting for.
InstanceLock::Attempt InstanceLock::try_take(const std::filesystem::path& path, InstanceLock& out,
                                             std::string* why) {
    auto fail = [why](std::string text) {
        if (why) *why = std::move(text);
        return Attempt::unavailable;
    };
    if (!xdg::create_private_folder(path.parent_path()))
        return fail("cannot create " + path.parent_path().string());
    // Close-on-exec: a program this one starts (the update's installer) does not inherit the lock. A link
    // at the path is not followed, and a file there that another account made is not taken as the lock.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) return fail(path.string() + ": " + std::strerror(errno));
    struct stat st;
    // Checks the opened descriptor and not the path, so the file examined is the very one that
    // gets locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return fail(path.string() + ": not a file of this user's");
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        // The lock belongs to the open file description, so a second try in the same process ends
        // here too while the first lock lives.
        if (error == EWOULDBLOCK) return Attempt::held_elsewhere;
        return fail(path.string() + ": " + std::strerror(error));
    }
    // Lets go of a lock `out` may have held before it takes the new one.
    out = InstanceLock();
    out.fd_ = fd;
    return Attempt::taken;
}

// Ends with the lock taken, with the outcome of a hand-over, or with no_answer once `wait` is
// spent. Each round tries the lock again, so when its holder dies while starting, this start takes
// its place instead of waiting out the time.
Claim claim_instance(const std::filesystem::path& lock, const std::filesystem::path& socket,
                     const std::string& text, std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    for (;;) {
        // New each round, so no outcome of an earlier round is left in the result.
        Claim claim;
        switch (InstanceLock::try_take(lock, claim.lock, &claim.why)) {
            case InstanceLock::Attempt::taken:
                return claim;
            case InstanceLock::Attempt::unavailable:
                // Without a usable lock the socket is the one way left to find a running instance,
                // and there is no holder to wait for, so it is tried once.
                claim.hand_over = hand_over_to_running_instance(socket, text, wait);
                // No instance listens on a path too long for it: this start runs.
                if (claim.hand_over == HandOver::path_too_long) claim.hand_over = HandOver::no_instance;
                return claim;
            case InstanceLock::Attempt::held_elsewhere:
                break;
        }
        const auto left = left_until(until);
        // Also keeps a zero wait from the socket's time limits, where zero would mean no limit.
        if (left.count() <= 0) {
            claim.hand_over = HandOver::no_answer;
            return claim;
        }
        claim.hand_over = hand_over_to_running_instance(socket, text, left);
        // A path too long is so at once and stays so: the holder can never listen on it.
        if (claim.hand_over != HandOver::no_instance) return claim;
        // The lock's holder is still starting and not listening yet.
        std::this_thread::sleep_for(std::min(left_until(until), std::chrono::milliseconds(20)));
    }
}

// Arguments can be any bytes, but dump throws on invalid UTF-8, so those are counted and not sent:
// "a" and a lone byte 0xff give ["a"] with left_out at 1. dump escapes line breaks inside strings,
// so the only raw one is the end mark that read_hand_over looks for.
std::string hand_over_text(const std::vector<std::string>& arguments, std::size_t& left_out) {
    left_out = 0;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& argument : arguments) {
        if (is_utf8(argument))
            list.push_back(argument);
        else
            ++left_out;
    }
    return list.dump() + "\n";
}

// In claim_instance's waiting loop, no_instance leads to another round and every other outcome
// ends it. So no_answer is kept for a listener that exists but did not finish in time or broke
// off.
HandOver hand_over_to_running_instance(const std::filesystem::path& socket, const std::string& text,
                                       std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = socket.string();
    if (path.size() > max_socket_path) return HandOver::path_too_long;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return HandOver::no_instance;
    set_time_limits(fd, wait);
    int connected;
    do {
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (connected != 0 && errno == EINTR && Clock::now() < until);
    if (connected != 0) {
        // Refused or missing: nobody listens. A connect that timed out found a listener that takes nothing.
        const bool busy = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS;
        ::close(fd);
        return busy ? HandOver::no_answer : HandOver::no_instance;
    }
    if (!peer_is_this_user(fd)) {
        // Another account listens where the running window would: it is told nothing.
        ::close(fd);
        return HandOver::no_instance;
    }
    // Checked only after the connect, so with nobody listening even a text that is too long gives
    // no_instance.
    if (text.size() > max_hand_over) {
        ::close(fd);
        return HandOver::too_long;
    }
    HandOver outcome = HandOver::no_answer;
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0 && Clock::now() < until) {
        // With MSG_NOSIGNAL a peer that has already closed gives an error here instead of a
        // SIGPIPE that would end this process.
        ssize_t n = ::send(fd, at, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A send that ran into the socket's time limit ends here as well, and the outcome stays
        // no_answer.
        if (n <= 0) break;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    if (left == 0) {
        // The hand-over counts once the running instance has read everything and closed.
        ::shutdown(fd, SHUT_WR);
        char buffer[256];
        while (wait_for(fd, POLLIN, until)) {
            // What arrives is thrown away; only the end of the stream counts. MSG_DONTWAIT leaves
            // the waiting to wait_for, which keeps to `until`.
            ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) {
                outcome = HandOver::accepted;
                break;
            }
            if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) break;
        }
    }
    ::close(fd);
    return outcome;
}

// Answers the text before the first line break and drops what follows it. A peer that closes
// without one still gets its text taken, so a silent close gives an empty string, while time-out,
// error and excess length give nullopt.
std::optional<std::string> read_hand_over(int fd, std::chrono::milliseconds time) {
    const auto until = Clock::now() + time;
    std::string text;
    char buffer[4096];
    while (text.find('\n') == std::string::npos) {
        // Checked before each read, so the text grows past max_hand_over by one buffer at most.
        if (text.size() > max_hand_over || !wait_for(fd, POLLIN, until)) return std::nullopt;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // The read that brought the line break may also have passed the limit, and the loop then ends
    // without checking it.
    if (text.size() > max_hand_over) return std::nullopt;
    return text.substr(0, text.find('\n'));
}

// Never throws on malformed text: what is not a JSON array gives an empty list, and items that are
// not strings are skipped, so ["a", 1, "b"] gives a and b.
std::vector<std::string> parse_hand_over(const std::string& text) {
    auto doc = nlohmann::json::parse(text, nullptr, false);
    std::vector<std::string> out;
    if (doc.is_discarded() || !doc.is_array()) return out;
    for (const auto& v : doc) {
        if (v.is_string()) out.push_back(v.get<std::string>());
    }
    return out;
}

}  // namespace tq::shell
