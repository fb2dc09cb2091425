#pragma once
// Lets each reliable command through once: per connection and (peer id, challenge, channel) a window of
// the last 8192 reliable sequence numbers, at most 64 windows, idle windows dropped after 120000 ms.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    /// The filter for the commands of one datagram, which share `connection`, `peer_id` and `challenge`.
    /// Use it only while `connection` lives.
    DatagramScope for_datagram(std::string_view connection, std::uint16_t peer_id, std::uint32_t challenge);
    /// Drops windows idle for 120000 ms or more at `now`.
    void expire_windows(std::uint64_t now);

    std::size_t window_count() const noexcept { return window_count_; }

  private:
    struct Window {
        std::array<std::uint64_t, window_span / 64> received{};
        std::uint64_t last_seen = 0;
        std::uint64_t created = 0;  // order of making, for a deterministic eviction
        std::uint32_t challenge = 0;
        std::uint32_t highest = 0;
        std::uint16_t peer_id = 0;
        std::uint8_t channel = 0;
        bool in_use = false;
        std::string connection;
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using SlotList = std::vector<std::uint8_t>;  // indexes into slots_, in order of making

    bool admit(Window& w, std::uint32_t sequence, std::uint64_t now);
    bool accept_new_or_found(std::string_view connection, std::uint16_t peer_id, std::uint32_t challenge,
                             std::uint8_t channel, std::uint32_t sequence, std::uint64_t now,
                             std::size_t& slot);
    SlotList* find_connection(std::string_view connection);
    void evict_least_recent();
    void remove_slot(std::size_t slot);
    std::size_t free_slot();

    std::vector<Window> slots_;  // at most max_windows, reused
    std::unordered_map<std::string, SlotList, TextHash, std::equal_to<>> windows_;
    std::size_t window_count_ = 0;
    std::uint64_t made_ = 0;
    std::uint64_t oldest_seen_ = 0;   // no window was seen before this time: expiry can skip its scan
    SlotList* last_slots_ = nullptr;  // the connection found last; cleared when any entry goes
    std::string last_connection_;
    std::uint64_t removals_ = 0;  // windows removed so far: a slot kept by a scope is valid while this holds
};

/// Remembers the window its last command used, so the run of commands of one channel in a datagram skips
/// the connection look-up and the window search. accept behaves exactly as ReliableFilter::accept.
class ReliableFilter::DatagramScope {
  public:
    bool accept(std::uint8_t channel, std::uint32_t sequence, std::uint64_t now) {
        // Windows never change their key and slots only go free by removal, so the slot stays this window's.
        if (slot_ != no_slot && channel == channel_ && removals_ == filter_->removals_)
            return filter_->admit(filter_->slots_[slot_], sequence, now);
        return accept_and_keep(channel, sequence, now);
    }

  private:
    friend class ReliableFilter;
    bool accept_and_keep(std::uint8_t channel, std::uint32_t sequence, std::uint64_t now);
    DatagramScope(ReliableFilter& filter, std::string_view connection, std::uint16_t peer_id,
                  std::uint32_t challenge) noexcept
        : filter_(&filter), connection_(connection), challenge_(challenge), peer_id_(peer_id) {}

    static constexpr std::size_t no_slot = ~std::size_t{0};
    ReliableFilter* filter_;
    std::string_view connection_;
    std::uint32_t challenge_;
    std::uint16_t peer_id_;
    std::uint8_t channel_ = 0;
    std::size_t slot_ = no_slot;  // the window of channel_, while no window was removed since
    std::uint64_t removals_ = 0;
};

}  // namespace tq::photon
