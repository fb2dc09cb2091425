#pragma once
// The connections the overlay's accept thread looks after itself, on its one poll loop, without a client
// thread or one of the places of the requests in service: those whose request head is still arriving, and
// those already answered whose input is being dropped before the close.

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "socket.hpp"

namespace tq::overlay::detail {

using Clock = std::chrono::steady_clock;

/// A connection whose request head arrived whole (`head` holds it, its empty line included).
struct CompleteHead {
    Fd fd;
    std::string head;
};

/// Non-blocking connections whose request head is still arriving, each with the time by which it must be
/// whole. At most `capacity` at once: a further one pushes the oldest that has sent nothing out (the oldest
/// of all when every one has sent something), so idle connections cannot keep a new request from being read
/// nor push out a head that is under way.
class HeadReaders {
  public:
    explicit HeadReaders(std::size_t capacity) : capacity_(capacity) {}

    /// Takes a new connection, reading at once what has already arrived: a head already whole goes to
    /// `complete` without entering the set, one that can no longer come whole to `failed`. When the set is
    /// full one leaves it for `failed`, as the class says.
    void add(Fd fd, Clock::time_point until, std::vector<CompleteHead>& complete, std::vector<Fd>& failed);

    /// Adds one poll entry per connection after the entries already in `fds`.
    void poll_entries(std::vector<pollfd>& fds) const;
    /// The time until the next head's time runs out, at most `cap`.
    std::chrono::milliseconds next_timeout(std::chrono::milliseconds cap) const;

    /// Reads what arrived on the entries polled from position `first` on. Heads that came whole go to
    /// `complete`; connections whose head can no longer come whole (time over, end of input, a read error,
    /// more than the head's limit of bytes) go to `failed`.
    void service(const std::vector<pollfd>& fds, std::size_t first, std::vector<CompleteHead>& complete,
                 std::vector<Fd>& failed);

    std::size_t size() const noexcept { return entries_.size(); }

  private:
    struct Entry {
        Fd fd;
        Clock::time_point until;
        std::string bytes;
        /// Where `find_head_end` stopped in `bytes`.
        std::size_t scanned = 0;
    };
    enum class Progress { waiting, complete, failed };
    static Progress read_available(Entry& entry);

    std::size_t capacity_;
    std::deque<Entry> entries_;
};

/// Answered connections closed for writing whose input is read and dropped without blocking, until the
/// peer closes or the drain time is over, so the peer reads the answer rather than a reset. At most
/// `capacity` at once: a further one closes the oldest at once.
class Lingering {
  public:
    explicit Lingering(std::size_t capacity) : capacity_(capacity) {}

    /// Shuts the write side of `fd` and keeps it until `until`.
    void add(Fd fd, Clock::time_point until);

    void poll_entries(std::vector<pollfd>& fds) const;
    std::chrono::milliseconds next_timeout(std::chrono::milliseconds cap) const;
    /// Reads what arrived on the entries polled from position `first` on, and closes the finished ones.
    void service(const std::vector<pollfd>& fds, std::size_t first);
    bool empty() const noexcept { return entries_.empty(); }

  private:
    struct Entry {
        Fd fd;
        Clock::time_point until;
    };
    std::size_t capacity_;
    std::deque<Entry> entries_;
};

}  // namespace tq::overlay::detail
