/*
 * Tracks which sequence numbers have been seen, with one bit-ring window per connection text,
 * challenge, peer id and channel. accept_in() reaches the window through the handle kept in last_
 * or by a hash look-up, and hands a known one to admit(). An unknown key gets a new window, whose
 * first number is accepted whatever its value. Memory stays bounded because a full table evicts
 * one window before adding another, and expire_windows() drops the idle ones.
 */
#include "tq/photon/reliable_filter.hpp"

#include <algorithm>

namespace tq::photon {

namespace {

constexpr std::uint32_t ring_mask = ReliableFilter::window_span - 1;

void set_bit(std::array<std::uint64_t, 128>& bits, std::uint32_t s) noexcept {
    bits[(s >> 6) & 127] |= std::uint64_t{1} << (s & 63);
}

// Clears `count` bits of the ring starting at sequence number `from`, a word at a time.
void clear_bits(std::array<std::uint64_t, 128>& bits, std::uint64_t from, std::uint64_t count) noexcept {
    while (count > 0) {
        std::uint64_t index = from & ring_mask;
        std::uint64_t bit = index & 63;
        std::uint64_t take = std::min<std::uint64_t>(64 - bit, count);
        // Shifting by 64 is undefined, so a whole word gets its own mask. From 62 with count 5,
        // the first pass clears bits 62 and 63, the second bits 0 to 2 of the next word.
        std::uint64_t mask = take == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << take) - 1) << bit;
        bits[index >> 6] &= ~mask;
        from += take;
        count -= take;
    }
}

// A clock reading behind last_seen counts as zero idle time instead of wrapping to a huge value.
std::uint64_t idle_time(std::uint64_t now, std::uint64_t last_seen) noexcept {
    return now > last_seen ? now - last_seen : 0;
}

}  // namespace

bool ReliableFilter::accept(std::string_view connection, std::uint16_t peer_id, std::uint32_t challenge,
                            std::uint8_t channel, std::uint32_t sequence, std::uint64_t now) {
    return for_datagram(connection, peer_id, challenge).accept(channel, sequence, now);
}

ReliableFilter::DatagramScope ReliableFilter::for_datagram(std::string_view connection, std::uint16_t peer_id,
                                                           std::uint32_t challenge) {
    return DatagramScope(*this, connection, peer_id, challenge);
}

// Requires sequence to be above w.highest, since gap - 1 would wrap on an equal one.
bool ReliableFilter::advance(Window& w, std::uint32_t sequence) noexcept {
    const std::uint32_t h = w.highest;
    std::uint64_t gap = std::uint64_t{sequence} - h;
    if (gap > window_span - 1) {
        w.received.fill(0);
    } else {
        // Skipped numbers must read as unseen, but their bits may be left from one turn of the
        // ring earlier. Moving from 100 to 103 clears 101 and 102.
        clear_bits(w.received, std::uint64_t{h} + 1, gap - 1);
    }
    w.highest = sequence;
    set_bit(w.received, sequence);
    return true;
}

bool ReliableFilter::accept_in(DatagramScope& scope, std::uint8_t channel, std::uint32_t sequence,
                               std::uint64_t now) {
    const KeyView key{scope.connection_, scope.challenge_, scope.peer_id_, channel};
    // Datagrams of one connection tend to come in runs; the window found last saves the hash look-up.
    Windows::value_type* entry = windows_.recall(last_);
    // The remembered window may belong to another key, so its key is compared before use.
    if (!entry || !KeyEqual{}(entry->first, key)) entry = windows_.find(key);
    if (entry) {
        last_ = scope.window_ = windows_.remember(*entry);
        return admit(entry->second, sequence, now);
    }

    if (windows_.size() >= max_windows) evict_least_recent();
    if (!scope.text_) scope.text_ = texts_.share(scope.connection_);
    Window fresh;
    set_bit(fresh.received, sequence);
    fresh.highest = sequence;
    fresh.last_seen = now;
    fresh.created = made_++;
    // A lower bound on last_seen across the table. Eviction leaves it alone, which at worst costs
    // expire_windows() a needless scan.
    oldest_seen_ = windows_.empty() ? now : std::min(oldest_seen_, now);
    auto& made = windows_.emplace(WindowKey{scope.text_, key.challenge, key.peer_id, key.channel}, fresh);
    last_ = scope.window_ = windows_.remember(made);
    return true;
}

void ReliableFilter::evict_least_recent() {
    // Least recently seen; on a tie the one made first, so the choice never depends on hash order.
    auto victim = std::min_element(windows_.begin(), windows_.end(), [](const auto& a, const auto& b) {
        return a.second.last_seen < b.second.last_seen ||
               (a.second.last_seen == b.second.last_seen && a.second.created < b.second.created);
    });
    if (victim != windows_.end()) windows_.erase(victim);
}

void ReliableFilter::expire_windows(std::uint64_t now) {
    if (windows_.empty()) return;
    if (idle_time(now, oldest_seen_) < idle_expiry_ms) return;  // nothing can be old enough yet
    std::uint64_t oldest = now;
    windows_.erase_if([&](const Windows::value_type& entry) {
        if (idle_time(now, entry.second.last_seen) >= idle_expiry_ms) return true;
        oldest = std::min(oldest, entry.second.last_seen);
        return false;
    });
    // The scan visited every survivor, so the bound is exact again.
    oldest_seen_ = oldest;
}

}  // namespace tq::photon
