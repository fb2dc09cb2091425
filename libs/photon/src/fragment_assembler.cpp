/*
 * Joins the fragments of a message into one body, held under connection, challenge, start
 * sequence, peer id and channel. A fragment enters through a datagram scope: `enter` finds or
 * starts its partial message, a repeat is compared with the bytes already held, and `complete`
 * hands the finished body to the scope while its key moves to the completed ones. Partial messages
 * are limited in number and bytes, and both tables lose entries by age. The byte totals and the
 * `oldest_` bounds are shared by these steps and must change together with the entries.
 */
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

// A time earlier than the stored one counts as no time passed; plain unsigned subtraction would
// wrap to a huge age and expire the entry at once.
std::uint64_t elapsed(std::uint64_t now, std::uint64_t then) noexcept {
    return now > then ? now - then : 0;
}

// One hash for both the borrowed view and the stored key, so a lookup by view lands where the
// owning key was put. Peer id 5 on channel 1 packs to 5 * 256 + 1 = 1281.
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

// The key must have a partial message: the lookup is used without a check. Releasing comes first,
// since it reads sizes from the entry about to be erased.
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

// Evicts by age of creation, not by last activity, until both limits hold. False means that even
// an empty table has no room for a message of this size.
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

// `held` has two meanings here, told apart by `partial`: null for a late copy that needs no
// storing, set when the fragment's message is at hand.
FragmentAssembler::Stored FragmentAssembler::enter(DatagramScope& scope, const KeyView& key,
                                                   std::uint64_t total, std::uint64_t count,
                                                   std::uint64_t now, PartialMessage*& partial) {
    partial = nullptr;
    // A key with a partial message is never among the completed ones (completing removes the partial
    // message, and a completed key makes none), so the partial messages can be looked at first.
    Partials::value_type* entry = find_partial(key);
    if (!entry && completed_.find(key) != completed_.end()) return Stored::held;  // a late copy
    // Fragments of one message must agree on total and count, as the buffer and the index were
    // sized from the first.
    if (entry && (entry->second.total != total || entry->second.count != count))
        return condemn(scope, key, FragmentReason::IncompatibleHeaders);
    if (!entry) {
        if (!make_room(held_by(total, count))) return fail(scope, FragmentReason::MemoryLimit);
        entry = &start_message(scope, key, total, count, now);
    }
    scope.partial_ = partials_.remember(*entry);
    partial = &entry->second;
    return Stored::held;
}

FragmentAssembler::Stored FragmentAssembler::repeated(DatagramScope& scope, const KeyView& key,
                                                      PartialMessage& partial, std::uint64_t number,
                                                      std::uint64_t offset,
                                                      std::span<const std::uint8_t> data, std::uint64_t now) {
    const auto held = partial.pieces.piece_of(number);
    // An exact copy is harmless and only renews the activity time; the same number with another
    // place, length or content discards the whole message.
    if (held && held->offset == offset && held->length == data.size() &&
        std::memcmp(partial.buffer.get() + offset, data.data(), data.size()) == 0) {
        partial.last_activity = now;
        // The bound has to stay at or below the activity times held, even when `now` runs
        // backwards.
        oldest_activity_ = std::min(oldest_activity_, now);
        return Stored::held;
    }
    return condemn(scope, key, FragmentReason::ConflictingDuplicate);
}

FragmentAssembler::Stored FragmentAssembler::fail(DatagramScope& scope, FragmentReason reason) {
    scope.error_ = invalid(reason);
    return Stored::failed;
}

FragmentAssembler::Stored FragmentAssembler::condemn(DatagramScope& scope, const KeyView& key,
                                                     FragmentReason reason) {
    remove_partial(key);
    return fail(scope, reason);
}

FragmentAssembler::Stored FragmentAssembler::complete(DatagramScope& scope, const KeyView& key,
                                                      std::uint64_t now) {
    scope.body_ = finish_message(key, now);
    return Stored::complete;
}

FragmentAssembler::Partials::value_type& FragmentAssembler::start_message(
    DatagramScope& scope, const KeyView& key, std::uint64_t total, std::uint64_t count, std::uint64_t now) {
    ++sequence_;
    PartialMessage fresh;
    // Left uninitialised: the piece index records which bytes have been filled.
    fresh.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(total);
    fresh.pieces.reset(total, count);
    fresh.total = total;
    fresh.count = count;
    fresh.last_activity = now;
    fresh.created_seq = sequence_;
    oldest_activity_ = partials_.empty() ? now : std::min(oldest_activity_, now);
    // The text is shared once per scope and only when a message starts, so the scope's other new
    // keys reuse it.
    if (!scope.text_) scope.text_ = texts_.share(key.connection);
    auto& entry = partials_.emplace(
        FragmentKey{scope.text_, key.challenge, key.start_sequence, key.peer_id, key.channel},
        std::move(fresh));
    buffered_bytes_ += total;
    held_bytes_ += held_by(total, count);
    last_ = partials_.remember(entry);
    return entry;
}

// Needs a key that has a partial message. Extracting the node lets the key be moved into the
// completed table.
AssembledBody FragmentAssembler::finish_message(const KeyView& key, std::uint64_t now) {
    // Move the buffer out and remember the key so late copies are ignored.
    auto node = partials_.extract(key);
    release(node.mapped());
    AssembledBody body(std::move(node.mapped().buffer), node.mapped().total);
    ++sequence_;
    oldest_completion_ = completed_.empty() ? now : std::min(oldest_completion_, now);
    completed_.emplace(std::move(node.key()), Completed{now, sequence_});
    // One key at most is added per call, so dropping the oldest once keeps the limit.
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
        // The scan raises the bound to the oldest survivor. Between scans it may lag, as with
        // activities 100 and 200 when the first is renewed at 300: that costs a needless scan, not
        // a missed expiry.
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
