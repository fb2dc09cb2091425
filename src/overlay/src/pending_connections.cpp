#include "pending_connections.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "tq/overlay/request_head.hpp"

namespace tq::overlay::detail {

using std::chrono::milliseconds;

namespace {

milliseconds time_left(Clock::time_point until, Clock::time_point now) {
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(until - now));
}

// A few reads a turn, so a peer that keeps sending cannot hold the loop.
constexpr int reads_per_turn = 16;

}  // namespace

void HeadReaders::add(Fd fd, Clock::time_point until, std::vector<CompleteHead>& complete,
                      std::vector<Fd>& failed) {
    Entry entry{std::move(fd), until, {}, 0};
    // A client that sends its head with the connection is served without waiting behind slow ones.
    switch (read_available(entry)) {
        case Progress::complete:
            complete.push_back({std::move(entry.fd), std::move(entry.bytes)});
            return;
        case Progress::failed:
            failed.push_back(std::move(entry.fd));
            return;
        case Progress::waiting:
            break;
    }
    while (entries_.size() >= capacity_ && !entries_.empty()) {
        // A connection that has sent nothing gives way before one whose head is under way: a flood of
        // idle connections then cannot push out a slow but fair head, only each other.
        auto idle = std::ranges::find_if(entries_, [](const Entry& e) { return e.bytes.empty(); });
        auto leaving = idle != entries_.end() ? idle : entries_.begin();
        failed.push_back(std::move(leaving->fd));
        entries_.erase(leaving);
    }
    entries_.push_back(std::move(entry));
}

void HeadReaders::poll_entries(std::vector<pollfd>& fds) const {
    for (const Entry& e : entries_)
        fds.push_back({e.fd.get(), POLLIN, 0});
}

milliseconds HeadReaders::next_timeout(milliseconds cap) const {
    // The entries are in the order they came, so the first one's time runs out first.
    return entries_.empty() ? cap : std::min(cap, time_left(entries_.front().until, Clock::now()));
}

HeadReaders::Progress HeadReaders::read_available(Entry& entry) {
    char buffer[max_request_head];
    for (int reads = 0; reads < reads_per_turn; ++reads) {
        const std::size_t room = max_request_head - entry.bytes.size();
        const ssize_t got = ::recv(entry.fd.get(), buffer, room, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::waiting;
        if (got <= 0) return Progress::failed;
        entry.bytes.append(buffer, static_cast<std::size_t>(got));
        if (auto length = find_head_end(entry.bytes, entry.scanned)) {
            entry.bytes.resize(*length);
            return Progress::complete;
        }
        // The limit counts as the end of the input.
        if (entry.bytes.size() >= max_request_head) return Progress::failed;
    }
    return Progress::waiting;
}

void HeadReaders::service(const std::vector<pollfd>& fds, std::size_t first,
                          std::vector<CompleteHead>& complete, std::vector<Fd>& failed) {
    const auto now = Clock::now();
    std::size_t i = first;
    for (auto it = entries_.begin(); it != entries_.end(); ++i) {
        Progress progress = Progress::waiting;
        if (i < fds.size() && fds[i].revents != 0) progress = read_available(*it);
        if (progress == Progress::waiting && now >= it->until) progress = Progress::failed;
        if (progress == Progress::waiting) {
            ++it;
            continue;
        }
        if (progress == Progress::complete)
            complete.push_back({std::move(it->fd), std::move(it->bytes)});
        else
            failed.push_back(std::move(it->fd));
        it = entries_.erase(it);
    }
}

void Lingering::add(Fd fd, Clock::time_point until) {
    ::shutdown(fd.get(), SHUT_WR);
    if (entries_.size() >= capacity_) entries_.pop_front();
    entries_.push_back({std::move(fd), until});
}

void Lingering::poll_entries(std::vector<pollfd>& fds) const {
    for (const Entry& e : entries_)
        fds.push_back({e.fd.get(), POLLIN, 0});
}

milliseconds Lingering::next_timeout(milliseconds cap) const {
    const auto now = Clock::now();
    for (const Entry& e : entries_)
        cap = std::min(cap, time_left(e.until, now));
    return cap;
}

void Lingering::service(const std::vector<pollfd>& fds, std::size_t first) {
    const auto now = Clock::now();
    char scratch[4096];
    std::size_t i = first;
    for (auto it = entries_.begin(); it != entries_.end(); ++i) {
        bool done = now >= it->until;
        if (!done && i < fds.size() && fds[i].revents != 0) {
            for (int reads = 0; reads < reads_per_turn; ++reads) {
                const ssize_t got = ::recv(it->fd.get(), scratch, sizeof scratch, MSG_DONTWAIT);
                if (got > 0) continue;
                done = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
                break;
            }
        }
        it = done ? entries_.erase(it) : std::next(it);
    }
}

}  // namespace tq::overlay::detail
