#include "tq/photon/fragment_assembler.hpp"

#include <algorithm>
#include <cstring>

#include "tq/photon/byte_reader.hpp"

namespace tq::photon {

namespace {

using tq::core::err;

PhotonError invalid(FragmentReason reason) {
    return PhotonError::invalid_fragment(reason);
}

std::uint64_t elapsed(std::uint64_t now, std::uint64_t then) noexcept {
    return now > then ? now - then : 0;
}

template <typename Key>
std::size_t hash_key(const Key& k) noexcept {
    return hash_with_text(text_of(k.connection), (std::uint64_t{k.challenge} << 32) | k.start_sequence,
                          (std::uint64_t{k.peer_id} << 8) | k.channel);
}

}  // namespace

std::size_t FragmentAssembler::KeyHash::operator()(const KeyView& k) const noexcept {
    return hash_key(k);
}
std::size_t FragmentAssembler::KeyHash::operator()(const FragmentKey& k) const noexcept {
    return hash_key(k);
}

void FragmentAssembler::release(const PartialMessage& partial) noexcept {
    buffered_bytes_ -= partial.total;
    held_bytes_ -= held_by(partial.total, partial.count);
}

void FragmentAssembler::remove_partial(const KeyView& key) {
    release(partials_.find(key)->second);
    partials_.erase(key);
}

FragmentAssembler::Partials::value_type* FragmentAssembler::find_partial(const KeyView& key) {
    // Fragments of one message usually come in a row: the last one found saves the hash lookup.
    if (auto* last = partials_.recall(last_); last && KeyEqual{}(last->first, key)) return last;
    auto* found = partials_.find(key);
    if (found) last_ = partials_.remember(*found);
    return found;
}

bool FragmentAssembler::make_room(std::uint64_t held) {
    while (partials_.size() >= max_partials || held_bytes_ + held > max_held_bytes) {
        if (partials_.empty()) return false;
        auto oldest = std::min_element(partials_.begin(), partials_.end(), [](const auto& a, const auto& b) {
            return a.second.created_seq < b.second.created_seq;
        });
        release(oldest->second);
        partials_.erase(oldest);
    }
    return true;
}

FragmentAssembler::Added FragmentAssembler::add_fragment(std::span<const std::uint8_t> payload,
                                                         std::string_view connection, std::uint32_t challenge,
                                                         std::uint16_t peer_id, std::uint8_t channel,
                                                         std::uint64_t now) {
    return for_datagram(connection, challenge, peer_id).add_fragment(payload, channel, now);
}

FragmentAssembler::DatagramScope FragmentAssembler::for_datagram(std::string_view connection,
                                                                 std::uint32_t challenge,
                                                                 std::uint16_t peer_id) {
    return DatagramScope(*this, connection, challenge, peer_id);
}

FragmentAssembler::Added FragmentAssembler::add_in(DatagramScope& scope,
                                                   std::span<const std::uint8_t> payload,
                                                   std::uint8_t channel, std::uint64_t now) {
    using Body = std::optional<AssembledBody>;
    // A fragment must carry at least one byte of data.
    if (payload.size() <= header_size) return err(invalid(FragmentReason::CommandLength));

    const std::uint8_t* p = payload.data();
    std::uint32_t start_sequence = wire::load_u32_be(p);
    std::uint64_t count = wire::load_u32_be(p + 4);
    std::uint64_t number = wire::load_u32_be(p + 8);
    std::uint64_t total = wire::load_u32_be(p + 12);
    std::uint64_t offset = wire::load_u32_be(p + 16);
    std::span<const std::uint8_t> data = payload.subspan(header_size);
    std::uint64_t length = data.size();

    bool in_range = total >= 1 && total <= max_total && count >= 1 && count <= max_fragment_count &&
                    count <= total && number < count && offset <= total && length <= total - offset;
    if (!in_range) return err(invalid(FragmentReason::Range));

    const KeyView key{scope.connection_, scope.challenge_, start_sequence, scope.peer_id_, channel};
    // A key with a partial message is never among the completed ones (completing removes the partial
    // message, and a completed key makes none), so the partial messages can be looked at first. The
    // scope's partial message shares its connection, challenge and peer id with this fragment already.
    Partials::value_type* entry = partials_.recall(scope.partial_);
    if (!entry || entry->first.start_sequence != start_sequence || entry->first.channel != channel) {
        entry = find_partial(key);
        if (!entry && completed_.find(key) != completed_.end()) return Body{};  // a late copy
    }
    if (entry && (entry->second.total != total || entry->second.count != count)) {
        remove_partial(key);
        return err(invalid(FragmentReason::IncompatibleHeaders));
    }
    if (!entry) {
        if (!make_room(held_by(total, count))) return err(invalid(FragmentReason::MemoryLimit));
        entry = &start_message(scope, key, total, count, now);
    }
    scope.partial_ = partials_.remember(*entry);

    PartialMessage& partial = entry->second;
    if (auto held = partial.pieces.piece_of(number)) {
        // Only an exact copy of the piece already held is harmless.
        if (held->offset == offset && held->length == length &&
            std::memcmp(partial.buffer.get() + offset, data.data(), length) == 0) {
            partial.last_activity = now;
            oldest_activity_ = std::min(oldest_activity_, now);
            return Body{};
        }
        remove_partial(key);
        return err(invalid(FragmentReason::ConflictingDuplicate));
    }
    if (!partial.pieces.insert_if_disjoint(offset, length, number)) {
        remove_partial(key);
        return err(invalid(FragmentReason::Overlapping));
    }
    std::memcpy(partial.buffer.get() + offset, data.data(), length);
    partial.received_bytes += length;
    partial.last_activity = now;
    oldest_activity_ = std::min(oldest_activity_, now);

    // Disjoint pieces inside the body whose lengths add up to its total cover every byte of it.
    if (partial.pieces.size() != partial.count || partial.received_bytes != partial.total) return Body{};

    return Body{finish_message(key, now)};
}

FragmentAssembler::Partials::value_type& FragmentAssembler::start_message(
    DatagramScope& scope, const KeyView& key, std::uint64_t total, std::uint64_t count, std::uint64_t now) {
    ++sequence_;
    PartialMessage fresh;
    fresh.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(total);
    fresh.pieces.reset(total, count);
    fresh.total = total;
    fresh.count = count;
    fresh.last_activity = now;
    fresh.created_seq = sequence_;
    oldest_activity_ = partials_.empty() ? now : std::min(oldest_activity_, now);
    if (!scope.text_) scope.text_ = texts_.share(key.connection);
    auto& entry = partials_.emplace(
        FragmentKey{scope.text_, key.challenge, key.start_sequence, key.peer_id, key.channel},
        std::move(fresh));
    buffered_bytes_ += total;
    held_bytes_ += held_by(total, count);
    last_ = partials_.remember(entry);
    return entry;
}

AssembledBody FragmentAssembler::finish_message(const KeyView& key, std::uint64_t now) {
    // Move the buffer out and remember the key so late copies are ignored.
    auto node = partials_.extract(key);
    release(node.mapped());
    AssembledBody body(std::move(node.mapped().buffer), node.mapped().total);
    ++sequence_;
    oldest_completion_ = completed_.empty() ? now : std::min(oldest_completion_, now);
    completed_.emplace(std::move(node.key()), Completed{now, sequence_});
    if (completed_.size() > max_completed) {
        auto oldest =
            std::min_element(completed_.begin(), completed_.end(),
                             [](const auto& a, const auto& b) { return a.second.seq < b.second.seq; });
        completed_.erase(oldest);
    }
    return body;
}

void FragmentAssembler::expire_fragments(std::uint64_t now) {
    // The lower bounds let a datagram skip both scans until something can actually have expired.
    if (!partials_.empty() && elapsed(now, oldest_activity_) >= expiry_ms) {
        std::uint64_t oldest = now;
        partials_.erase_if([&](const Partials::value_type& entry) {
            if (elapsed(now, entry.second.last_activity) >= expiry_ms) {
                release(entry.second);
                return true;
            }
            oldest = std::min(oldest, entry.second.last_activity);
            return false;
        });
        oldest_activity_ = oldest;
    }
    if (!completed_.empty() && elapsed(now, oldest_completion_) >= expiry_ms) {
        std::uint64_t oldest = now;
        std::erase_if(completed_, [&](const CompletedKeys::value_type& entry) {
            if (elapsed(now, entry.second.completed_at) >= expiry_ms) return true;
            oldest = std::min(oldest, entry.second.completed_at);
            return false;
        });
        oldest_completion_ = oldest;
    }
}

}  // namespace tq::photon
