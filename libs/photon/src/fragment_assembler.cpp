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

std::size_t combine(std::size_t seed, std::uint64_t v) noexcept {
    return seed ^ (std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

template <typename Key>
std::size_t hash_key(const Key& k) noexcept {
    std::size_t h = std::hash<std::string_view>{}(std::string_view(k.connection));
    h = combine(h, (std::uint64_t{k.challenge} << 32) | k.start_sequence);
    return combine(h, (std::uint64_t{k.peer_id} << 8) | k.channel);
}

}  // namespace

std::size_t FragmentAssembler::KeyHash::operator()(const KeyView& k) const noexcept {
    return hash_key(k);
}
std::size_t FragmentAssembler::KeyHash::operator()(const FragmentKey& k) const noexcept {
    return hash_key(k);
}

void FragmentAssembler::forget_last() noexcept {
    last_ = nullptr;
    ++removals_;
}

void FragmentAssembler::remove_partial(Partials::iterator it) {
    buffered_bytes_ -= it->second.total;
    forget_last();
    partials_.erase(it);
}

FragmentAssembler::PartialMessage* FragmentAssembler::find_partial(const KeyView& key) {
    // Fragments of one message usually come in a row: the last one found saves the hash lookup.
    if (last_ && KeyEqual{}(last_->first, key)) return &last_->second;
    auto it = partials_.find(key);
    if (it == partials_.end()) return nullptr;
    last_ = &*it;
    return &it->second;
}

bool FragmentAssembler::make_room(std::uint64_t total) {
    while (partials_.size() >= max_partials || buffered_bytes_ + total > max_buffered_bytes) {
        if (partials_.empty()) return false;
        auto oldest = std::min_element(partials_.begin(), partials_.end(), [](const auto& a, const auto& b) {
            return a.second.created_seq < b.second.created_seq;
        });
        remove_partial(oldest);
    }
    return true;
}

PhotonResult<std::optional<std::vector<std::uint8_t>>> FragmentAssembler::add_fragment(
    std::span<const std::uint8_t> payload, std::string_view connection, std::uint32_t challenge,
    std::uint16_t peer_id, std::uint8_t channel, std::uint64_t now) {
    return for_datagram(connection, challenge, peer_id).add_fragment(payload, channel, now);
}

FragmentAssembler::DatagramScope FragmentAssembler::for_datagram(std::string_view connection,
                                                                 std::uint32_t challenge,
                                                                 std::uint16_t peer_id) {
    return DatagramScope(*this, connection, challenge, peer_id);
}

PhotonResult<std::optional<std::vector<std::uint8_t>>> FragmentAssembler::add_in(
    DatagramScope& scope, std::span<const std::uint8_t> payload, std::uint8_t channel, std::uint64_t now) {
    using Body = std::optional<std::vector<std::uint8_t>>;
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

    // Made only where a look-up needs it, so a fragment of the scope's message does without.
    const auto key = [&] {
        return KeyView{scope.connection_, scope.challenge_, start_sequence, scope.peer_id_, channel};
    };
    // A key with a partial message is never among the completed ones (completing removes the partial
    // message, and a completed key makes none), so the partial messages can be looked at first. The
    // scope's partial message shares its connection, challenge and peer id with this fragment already.
    const bool cached = scope.partial_ && scope.removals_ == removals_ &&
                        scope.partial_->first.start_sequence == start_sequence &&
                        scope.partial_->first.channel == channel;
    PartialMessage* found = cached ? &scope.partial_->second : find_partial(key());
    if (!found && completed_.find(key()) != completed_.end())
        return Body{};  // a late copy of a finished message
    if (found && (found->total != total || found->count != count)) {
        remove_partial(partials_.find(key()));
        return err(invalid(FragmentReason::IncompatibleHeaders));
    }
    if (!found) {
        if (!make_room(total)) return err(invalid(FragmentReason::MemoryLimit));
        found = start_message(key(), total, count, now);
    }
    if (!cached) {
        scope.partial_ = last_;  // found or made just now: last_ holds it
        scope.removals_ = removals_;
    }

    PartialMessage& partial = *found;
    if (auto held = partial.pieces.piece_of(number)) {
        // Only an exact copy of the piece already held is harmless.
        if (held->offset == offset && held->length == length &&
            std::memcmp(partial.buffer.data() + offset, data.data(), length) == 0) {
            partial.last_activity = now;
            oldest_activity_ = std::min(oldest_activity_, now);
            return Body{};
        }
        remove_partial(partials_.find(key()));
        return err(invalid(FragmentReason::ConflictingDuplicate));
    }
    if (!partial.pieces.insert_if_disjoint(offset, length, number)) {
        remove_partial(partials_.find(key()));
        return err(invalid(FragmentReason::Overlapping));
    }
    std::memcpy(partial.buffer.data() + offset, data.data(), length);
    partial.received_bytes += length;
    partial.last_activity = now;
    oldest_activity_ = std::min(oldest_activity_, now);

    if (partial.pieces.size() != partial.count || partial.received_bytes != partial.total) return Body{};

    return Body{finish_message(key(), now)};
}

FragmentAssembler::PartialMessage* FragmentAssembler::start_message(const KeyView& key, std::uint64_t total,
                                                                    std::uint64_t count, std::uint64_t now) {
    ++sequence_;
    PartialMessage fresh;
    fresh.buffer.assign(total, 0);
    fresh.pieces.reset(total, count);
    fresh.total = total;
    fresh.count = count;
    fresh.last_activity = now;
    fresh.created_seq = sequence_;
    oldest_activity_ = partials_.empty() ? now : std::min(oldest_activity_, now);
    auto it = partials_
                  .emplace(FragmentKey{std::string(key.connection), key.challenge, key.start_sequence,
                                       key.peer_id, key.channel},
                           std::move(fresh))
                  .first;
    buffered_bytes_ += total;
    last_ = &*it;
    return &it->second;
}

std::vector<std::uint8_t> FragmentAssembler::finish_message(const KeyView& key, std::uint64_t now) {
    // Move the buffer out and remember the key so late copies are ignored.
    forget_last();
    auto node = partials_.extract(partials_.find(key));
    buffered_bytes_ -= node.mapped().total;
    std::vector<std::uint8_t> body = std::move(node.mapped().buffer);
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
        forget_last();
        std::uint64_t oldest = now;
        for (auto it = partials_.begin(); it != partials_.end();) {
            if (elapsed(now, it->second.last_activity) >= expiry_ms) {
                buffered_bytes_ -= it->second.total;
                it = partials_.erase(it);
            } else {
                oldest = std::min(oldest, it->second.last_activity);
                ++it;
            }
        }
        oldest_activity_ = oldest;
    }
    if (!completed_.empty() && elapsed(now, oldest_completion_) >= expiry_ms) {
        std::uint64_t oldest = now;
        for (auto it = completed_.begin(); it != completed_.end();) {
            if (elapsed(now, it->second.completed_at) >= expiry_ms) {
                it = completed_.erase(it);
            } else {
                oldest = std::min(oldest, it->second.completed_at);
                ++it;
            }
        }
        oldest_completion_ = oldest;
    }
}

}  // namespace tq::photon
