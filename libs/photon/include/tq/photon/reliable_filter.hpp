#pragma once
// Lets each reliable command through once: per connection and (peer id, challenge, channel) a window of
// the last 8192 reliable sequence numbers, at most 64 windows, idle windows dropped after 120000 ms.

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tq/photon/remembering_map.hpp"
#include "tq/photon/text_pool.hpp"

namespace tq::photon {

class ReliableFilter {
  public:
    static constexpr std::size_t max_windows = 64;
    static constexpr std::uint64_t idle_expiry_ms = 120000;
    static constexpr std::uint32_t window_span = 8192;

    /// True when the command is new and is to be decoded, false for a duplicate. Refreshes the window's
    /// last use either way; a new key may evict the least recently used window (oldest made on a tie).
    bool accept(std::string_view connection, std::uint16_t peer_id, std::uint32_t challenge,
                std::uint8_t channel, std::uint32_t sequence, std::uint64_t now);
    class DatagramScope;
    class ChannelRun;
    /// The filter for the commands of one datagram, which share `connection`, `peer_id` and `challenge`.
    /// Use it only while `connection` lives.
    DatagramScope for_datagram(std::string_view connection, std::uint16_t peer_id, std::uint32_t challenge);
    /// Drops windows idle for 120000 ms or more at `now`.
    void expire_windows(std::uint64_t now);

    std::size_t window_count() const noexcept { return windows_.size(); }
    /// Distinct connection texts kept.
    std::size_t connection_texts() const noexcept { return texts_.size(); }

  private:
    struct Window {
        std::array<std::uint64_t, window_span / 64> received{};
        std::uint64_t last_seen = 0;
        std::uint64_t created = 0;  // order of making, for a deterministic eviction
        std::uint32_t highest = 0;
    };
    struct WindowKey {
        SharedText connection;
        std::uint32_t challenge = 0;
        std::uint16_t peer_id = 0;
        std::uint8_t channel = 0;
    };
    struct KeyView {
        std::string_view connection;
        std::uint32_t challenge;
        std::uint16_t peer_id;
        std::uint8_t channel;
    };
    struct KeyHash {
        using is_transparent = void;
        template <typename Key>
        std::size_t operator()(const Key& k) const noexcept {
            return hash_with_text(text_of(k.connection), k.challenge,
                                  (std::uint64_t{k.peer_id} << 8) | k.channel);
        }
    };
    struct KeyEqual {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            return a.challenge == b.challenge && a.peer_id == b.peer_id && a.channel == b.channel &&
                   text_of(a.connection) == text_of(b.connection);
        }
    };
    using Windows = RememberingMap<WindowKey, Window, KeyHash, KeyEqual>;

    /// Inline, as every reliable command passes here: a number inside the window costs a bit test.
    bool admit(Window& w, std::uint32_t sequence, std::uint64_t now) {
        w.last_seen = now;  // a duplicate keeps its window alive too
        oldest_seen_ = oldest_seen_ < now ? oldest_seen_ : now;
        return admit_number(w, sequence);
    }
    /// admit without the refresh of the window's last use.
    static bool admit_number(Window& w, std::uint32_t sequence) {
        const std::uint32_t h = w.highest;
        if (sequence > h) return advance(w, sequence);
        if (sequence == h) return false;
        // Without a branch on the number's age: hostile traffic sends numbers in and out of the window in
        // an order no predictor follows. A number older than the window can tell is let through unmarked.
        const std::uint64_t inside = h - sequence <= window_span - 1;
        std::uint64_t& word = w.received[(sequence >> 6) % w.received.size()];
        const std::uint64_t bit = (std::uint64_t{1} << (sequence & 63)) * inside;
        const bool seen = (word & bit) != 0;
        word |= bit;
        return !seen;
    }
    /// admit for a number above the window's highest: the window moves up to it.
    static bool advance(Window& w, std::uint32_t sequence) noexcept;
    /// accept for a command the scope's remembered window does not take.
    bool accept_in(DatagramScope& scope, std::uint8_t channel, std::uint32_t sequence, std::uint64_t now);
    void evict_least_recent();

    TextPool texts_;
    Windows windows_;
    std::uint64_t made_ = 0;
    std::uint64_t oldest_seen_ = 0;  // no window was seen before this time: expiry can skip its scan
    Windows::Mark last_;             // the window found last
};

/// Remembers the window its last command used, so the run of commands of one channel in a datagram skips
/// the look-up. accept behaves exactly as ReliableFilter::accept.
class ReliableFilter::DatagramScope {
  public:
    bool accept(std::uint8_t channel, std::uint32_t sequence, std::uint64_t now) {
        // The remembered window shares connection, peer id and challenge with this command already.
        if (auto* entry = filter_->windows_.recall(window_); entry && entry->first.channel == channel)
            return filter_->admit(entry->second, sequence, now);
        return filter_->accept_in(*this, channel, sequence, now);
    }
    /// The window of the last command when it is of `channel`, for the commands of that channel after it;
    /// valid until the next accept.
    ChannelRun run(std::uint8_t channel) const noexcept;

  private:
    friend class ReliableFilter;
    DatagramScope(ReliableFilter& filter, std::string_view connection, std::uint16_t peer_id,
                  std::uint32_t challenge) noexcept
        : filter_(&filter), connection_(connection), challenge_(challenge), peer_id_(peer_id) {}

    ReliableFilter* filter_;
    std::string_view connection_;
    std::uint32_t challenge_;
    std::uint16_t peer_id_;
    Windows::Mark window_;  // the window of the last command
    SharedText text_;       // the pool's copy of connection_, once a window of this scope was made
};

/// A window kept at hand for the commands of its channel in a datagram: accept behaves exactly as
/// DatagramScope::accept for that channel would.
class ReliableFilter::ChannelRun {
  public:
    ChannelRun() = default;  // of no window
    explicit operator bool() const noexcept { return window_ != nullptr; }
    bool accept(std::uint32_t sequence, [[maybe_unused]] std::uint64_t now) {
        // The accept that found the window refreshed its last use to this datagram's time already.
        assert(window_->last_seen == now);
        return admit_number(*window_, sequence);
    }

  private:
    friend class ReliableFilter;
    explicit ChannelRun(Window& window) noexcept : window_(&window) {}

    Window* window_ = nullptr;
};

inline ReliableFilter::ChannelRun ReliableFilter::DatagramScope::run(std::uint8_t channel) const noexcept {
    // The window accept looks at first, on the same condition.
    if (auto* entry = filter_->windows_.recall(window_); entry && entry->first.channel == channel)
        return ChannelRun(entry->second);
    return {};
}

}  // namespace tq::photon
