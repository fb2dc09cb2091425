#include "tq/photon/reliable_filter.hpp"

#include <algorithm>

namespace tq::photon {

namespace {

constexpr std::uint32_t ring_mask = ReliableFilter::window_span - 1;

bool test_bit(const std::array<std::uint64_t, 128>& bits, std::uint32_t s) noexcept {
    return (bits[(s >> 6) & 127] >> (s & 63)) & 1u;
}

void set_bit(std::array<std::uint64_t, 128>& bits, std::uint32_t s) noexcept {
    bits[(s >> 6) & 127] |= std::uint64_t{1} << (s & 63);
}

// Clears `count` bits of the ring starting at sequence number `from`, a word at a time.
void clear_bits(std::array<std::uint64_t, 128>& bits, std::uint64_t from, std::uint64_t count) noexcept {
    while (count > 0) {
        std::uint64_t index = from & ring_mask;
        std::uint64_t bit = index & 63;
        std::uint64_t take = std::min<std::uint64_t>(64 - bit, count);
        std::uint64_t mask = take == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << take) - 1) << bit;
        bits[index >> 6] &= ~mask;
        from += take;
        count -= take;
    }
}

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

bool ReliableFilter::DatagramScope::accept_and_keep(std::uint8_t channel, std::uint32_t sequence,
                                                    std::uint64_t now) {
    bool accepted =
        filter_->accept_new_or_found(connection_, peer_id_, challenge_, channel, sequence, now, slot_);
    channel_ = channel;
    removals_ = filter_->removals_;
    return accepted;
}

bool ReliableFilter::admit(Window& w, std::uint32_t sequence, std::uint64_t now) {
    w.last_seen = now;  // a duplicate keeps its window alive too
    oldest_seen_ = std::min(oldest_seen_, now);
    std::uint32_t h = w.highest;
    if (sequence < h) {
        if (h - sequence > window_span - 1) return true;  // older than the window can tell
        if (test_bit(w.received, sequence)) return false;
        set_bit(w.received, sequence);
        return true;
    }
    if (sequence == h) return false;
    std::uint64_t gap = std::uint64_t{sequence} - h;
    if (gap > window_span - 1) {
        w.received.fill(0);
    } else {
        clear_bits(w.received, std::uint64_t{h} + 1, gap - 1);
    }
    w.highest = sequence;
    set_bit(w.received, sequence);
    return true;
}

// Finds the window of the key, or makes it, and says in `slot` which one it is.
bool ReliableFilter::accept_new_or_found(std::string_view connection, std::uint16_t peer_id,
                                         std::uint32_t challenge, std::uint8_t channel,
                                         std::uint32_t sequence, std::uint64_t now, std::size_t& slot) {
    SlotList* slots = find_connection(connection);
    if (slots) {
        for (std::uint8_t s : *slots) {
            Window& w = slots_[s];
            if (w.peer_id != peer_id || w.challenge != challenge || w.channel != channel) continue;
            slot = s;
            return admit(w, sequence, now);
        }
    }

    if (window_count_ >= max_windows) {
        evict_least_recent();
        slots = find_connection(connection);  // eviction may have removed the entry
    }
    slot = free_slot();
    Window& w = slots_[slot];
    w.received.fill(0);
    set_bit(w.received, sequence);
    w.highest = sequence;
    w.last_seen = now;
    w.created = made_++;
    w.challenge = challenge;
    w.peer_id = peer_id;
    w.channel = channel;
    w.in_use = true;
    w.connection.assign(connection);
    if (!slots) {
        slots = &windows_.emplace(std::string(connection), SlotList{}).first->second;
        last_connection_.assign(connection);
        last_slots_ = slots;
    }
    slots->push_back(static_cast<std::uint8_t>(slot));
    oldest_seen_ = window_count_ == 0 ? now : std::min(oldest_seen_, now);
    ++window_count_;
    return true;
}

ReliableFilter::SlotList* ReliableFilter::find_connection(std::string_view connection) {
    // Datagrams of one connection tend to come in runs; the last one found saves hashing its text.
    if (last_slots_ && connection == last_connection_) return last_slots_;
    auto it = windows_.find(connection);
    if (it == windows_.end()) return nullptr;
    last_connection_.assign(connection);
    last_slots_ = &it->second;
    return last_slots_;
}

std::size_t ReliableFilter::free_slot() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i].in_use) return i;
    }
    slots_.emplace_back();
    return slots_.size() - 1;
}

void ReliableFilter::evict_least_recent() {
    // Least recently seen; on a tie the one made first, so the choice never depends on hash order.
    std::size_t victim = slots_.size();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Window& w = slots_[i];
        if (!w.in_use) continue;
        if (victim == slots_.size() || w.last_seen < slots_[victim].last_seen ||
            (w.last_seen == slots_[victim].last_seen && w.created < slots_[victim].created)) {
            victim = i;
        }
    }
    if (victim != slots_.size()) remove_slot(victim);
}

void ReliableFilter::remove_slot(std::size_t slot) {
    ++removals_;
    Window& w = slots_[slot];
    auto list = windows_.find(w.connection);
    if (list != windows_.end()) {
        SlotList& slots = list->second;
        auto pos = std::find(slots.begin(), slots.end(), static_cast<std::uint8_t>(slot));
        if (pos != slots.end()) {
            *pos = slots.back();  // the list's last window takes the removed one's place
            slots.pop_back();
        }
        if (slots.empty()) {
            last_slots_ = nullptr;
            windows_.erase(list);
        }
    }
    w.in_use = false;
    if (window_count_ > 0) --window_count_;
}

void ReliableFilter::expire_windows(std::uint64_t now) {
    if (window_count_ == 0) return;
    if (idle_time(now, oldest_seen_) < idle_expiry_ms) return;  // nothing can be old enough yet
    std::size_t kept = 0;
    std::uint64_t oldest = now;
    last_slots_ = nullptr;
    ++removals_;
    for (auto it = windows_.begin(); it != windows_.end();) {
        SlotList& slots = it->second;
        std::erase_if(slots, [&](std::uint8_t slot) {
            Window& w = slots_[slot];
            if (idle_time(now, w.last_seen) >= idle_expiry_ms) {
                w.in_use = false;
                return true;
            }
            oldest = std::min(oldest, w.last_seen);
            return false;
        });
        kept += slots.size();
        it = slots.empty() ? windows_.erase(it) : std::next(it);
    }
    window_count_ = kept;
    oldest_seen_ = oldest;
}

}  // namespace tq::photon
