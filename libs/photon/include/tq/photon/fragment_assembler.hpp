#pragma once
// Joins the slices of fragmented message bodies, within fixed bounds: at most 256 partial messages and
// 8 MiB held by their buffers and bookkeeping together, idle partial messages dropped after 15000 ms,
// completed messages remembered for 15000 ms (at most 256) so late copies of their fragments are ignored.
// A new message costs what its fragments bring, not what its header announces: its buffer is not
// zero-filled (a message completes only once its pieces cover every byte), and its piece index clears
// its bitmaps a block at a time as pieces reach them.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "tq/photon/byte_reader.hpp"
#include "tq/photon/piece_index.hpp"
#include "tq/photon/remembering_map.hpp"
#include "tq/photon/text_pool.hpp"

namespace tq::photon {

/// Identifies one fragmented message.
struct FragmentKey {
    SharedText connection;
    std::uint32_t challenge = 0;
    std::uint32_t start_sequence = 0;
    std::uint16_t peer_id = 0;
    std::uint8_t channel = 0;
};

/// A reassembled message body, handed on without a copy.
class AssembledBody {
  public:
    AssembledBody(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size) noexcept
        : bytes_(std::move(bytes)), size_(size) {}

    std::span<const std::uint8_t> bytes() const noexcept { return {bytes_.get(), size_}; }
    operator std::span<const std::uint8_t>() const noexcept { return bytes(); }  // NOLINT: a view

    friend bool operator==(const AssembledBody& a, std::span<const std::uint8_t> b) noexcept {
        return std::ranges::equal(a.bytes(), b);
    }
    friend bool operator==(const AssembledBody& a, const AssembledBody& b) noexcept {
        return std::ranges::equal(a.bytes(), b.bytes());
    }

  private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_;
};

class FragmentAssembler {
  public:
    static constexpr std::size_t header_size = 20;
    static constexpr std::size_t max_partials = 256;
    static constexpr std::size_t max_completed = 256;
    static constexpr std::uint64_t max_held_bytes = 8388608;
    static constexpr std::uint64_t max_total = 2097152;
    static constexpr std::uint64_t max_fragment_count = 16384;
    static constexpr std::uint64_t expiry_ms = 15000;

    using Added = PhotonResult<std::optional<AssembledBody>>;
    /// What became of one fragment stored by the datagram walk: held (stored, confirmed or ignored),
    /// complete (its message's body is ready) or failed.
    enum class Stored : std::uint8_t { held, complete, failed };

    /// Takes one type-8 command payload (20-byte header, then data). Returns the complete body when this
    /// fragment completes its message, nothing when it was stored, ignored or confirmed, or
    /// InvalidFragment with its reason.
    Added add_fragment(std::span<const std::uint8_t> payload, std::string_view connection,
                       std::uint32_t challenge, std::uint16_t peer_id, std::uint8_t channel,
                       std::uint64_t now);
    class DatagramScope;
    class MessageRun;
    /// The assembler for the fragments of one datagram, which share `connection`, `challenge` and
    /// `peer_id`. Use it only while `connection` lives.
    DatagramScope for_datagram(std::string_view connection, std::uint32_t challenge, std::uint16_t peer_id);
    /// Drops partial messages idle, and completed keys older than, 15000 ms at `now`.
    void expire_fragments(std::uint64_t now);

    /// What a partial message of `total` bytes in `count` fragments holds: its buffer and bookkeeping.
    static std::uint64_t held_by(std::uint64_t total, std::uint64_t count) noexcept {
        return total + PieceIndex::footprint(total, count);
    }

    std::size_t partial_count() const noexcept { return partials_.size(); }
    std::size_t completed_count() const noexcept { return completed_.size(); }
    /// Sum of the announced totals of the partial messages.
    std::uint64_t buffered_bytes() const noexcept { return buffered_bytes_; }
    /// Sum of held_by over the partial messages; at most max_held_bytes.
    std::uint64_t held_bytes() const noexcept { return held_bytes_; }
    /// Distinct connection texts kept.
    std::size_t connection_texts() const noexcept { return texts_.size(); }

  private:
    struct KeyView {
        std::string_view connection;
        std::uint32_t challenge;
        std::uint32_t start_sequence;
        std::uint16_t peer_id;
        std::uint8_t channel;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const KeyView& k) const noexcept;
        std::size_t operator()(const FragmentKey& k) const noexcept;
    };
    struct KeyEqual {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            return a.challenge == b.challenge && a.start_sequence == b.start_sequence &&
                   a.peer_id == b.peer_id && a.channel == b.channel &&
                   text_of(a.connection) == text_of(b.connection);
        }
    };
    struct PartialMessage {
        std::unique_ptr<std::uint8_t[]> buffer;  // written only where pieces are
        PieceIndex pieces;
        std::uint64_t total = 0;
        std::uint64_t count = 0;
        std::uint64_t received_bytes = 0;
        std::uint64_t last_activity = 0;
        std::uint64_t created_seq = 0;
    };
    struct Completed {
        std::uint64_t completed_at = 0;
        std::uint64_t seq = 0;
    };
    using Partials = RememberingMap<FragmentKey, PartialMessage, KeyHash, KeyEqual>;
    using CompletedKeys = std::unordered_map<FragmentKey, Completed, KeyHash, KeyEqual>;

    /// add_fragment itself, without the wrapping of its result. Inline: the hostile shape is thousands of
    /// tiny fragments, whose cost is the walk from header to stored byte; everything rarer goes out of line.
    Stored store_in(DatagramScope& scope, std::span<const std::uint8_t> payload, std::uint8_t channel,
                    std::uint64_t now);
    /// The partial message a fragment in range goes to, made when there is none: in `partial`, nullptr for
    /// a late copy of a completed message; failed (the scope's error set) for incompatible headers or the
    /// memory limit.
    Stored enter(DatagramScope& scope, const KeyView& key, std::uint64_t total, std::uint64_t count,
                 std::uint64_t now, PartialMessage*& partial);
    /// A fragment whose number the message holds already: harmless only as an exact copy.
    Stored repeated(DatagramScope& scope, const KeyView& key, PartialMessage& partial, std::uint64_t number,
                    std::uint64_t offset, std::span<const std::uint8_t> data, std::uint64_t now);
    /// Fails with `reason`, which the scope keeps for the walk.
    static Stored fail(DatagramScope& scope, FragmentReason reason);
    /// Drops the message of `key`, which a fragment condemned, and fails with `reason`.
    Stored condemn(DatagramScope& scope, const KeyView& key, FragmentReason reason);
    /// Completes the message of `key`: its body waits in the scope.
    Stored complete(DatagramScope& scope, const KeyView& key, std::uint64_t now);
    /// Makes the partial message of `key`, which has none, in the room make_room made.
    Partials::value_type& start_message(DatagramScope& scope, const KeyView& key, std::uint64_t total,
                                        std::uint64_t count, std::uint64_t now);
    /// Takes the complete body of `key` out and remembers the key as completed.
    AssembledBody finish_message(const KeyView& key, std::uint64_t now);
    void remove_partial(const KeyView& key);
    void release(const PartialMessage& partial) noexcept;
    Partials::value_type* find_partial(const KeyView& key);
    bool make_room(std::uint64_t held);

    TextPool texts_;
    Partials partials_;
    CompletedKeys completed_;
    std::uint64_t buffered_bytes_ = 0;
    std::uint64_t held_bytes_ = 0;
    std::uint64_t sequence_ = 0;
    std::uint64_t oldest_activity_ = 0;    // lower bound of every partial's last activity
    std::uint64_t oldest_completion_ = 0;  // lower bound of every completed key's time
    Partials::Mark last_;                  // the partial message found last
};

/// Remembers the partial message its last fragment went to, so the run of fragments of one message in a
/// datagram skips the look-up and the comparison of the connection text. add_fragment behaves exactly as
/// FragmentAssembler::add_fragment.
class FragmentAssembler::DatagramScope {
  public:
    Added add_fragment(std::span<const std::uint8_t> payload, std::uint8_t channel, std::uint64_t now) {
        switch (store(payload, channel, now)) {
            case Stored::held:
                return std::optional<AssembledBody>{};
            case Stored::complete:
                return std::optional<AssembledBody>{take_body()};
            case Stored::failed:
                break;
        }
        return tq::core::err(error_);
    }

    /// add_fragment for the datagram walk, which meets thousands of fragments in a hostile flood: held
    /// (stored, confirmed or ignored), complete (take_body() gives the body) or failed (error() says why).
    [[gnu::always_inline]] Stored store(std::span<const std::uint8_t> payload, std::uint8_t channel,
                                        std::uint64_t now) {
        return assembler_->store_in(*this, payload, channel, now);
    }
    AssembledBody take_body() { return std::move(body_); }
    /// The partial message the last fragment went to when it is of `channel`, for the fragments of that
    /// channel after it; valid until the next store.
    MessageRun run(std::uint8_t channel) const noexcept;
    const PhotonError& error() const noexcept { return error_; }

  private:
    friend class FragmentAssembler;
    DatagramScope(FragmentAssembler& assembler, std::string_view connection, std::uint32_t challenge,
                  std::uint16_t peer_id) noexcept
        : assembler_(&assembler), connection_(connection), challenge_(challenge), peer_id_(peer_id) {}

    FragmentAssembler* assembler_;
    std::string_view connection_;
    std::uint32_t challenge_;
    std::uint16_t peer_id_;
    Partials::Mark partial_;          // this scope's last partial message
    SharedText text_;                 // the pool's copy of connection_, once a message of this scope was made
    AssembledBody body_{nullptr, 0};  // of the last complete message
    PhotonError error_ = PhotonError::invalid_fragment(FragmentReason::Range);  // of the last failure
};

/// A partial message kept at hand for the fragments of a datagram that continue it: a slice that is new,
/// lies in one word of the message's bookkeeping, shares no byte with its pieces and does not complete it
/// is stored at the cost of its header's checks. Any other fragment is left, with nothing changed, to
/// DatagramScope::store, which alone fails, condemns or completes.
class FragmentAssembler::MessageRun {
  public:
    MessageRun() = default;  // of no message
    explicit operator bool() const noexcept { return partial_ != nullptr; }

    /// For a fragment of the run's channel: true when it was stored, exactly as DatagramScope::store would
    /// have stored it.
    [[gnu::always_inline]] bool store(std::span<const std::uint8_t> payload,
                                      [[maybe_unused]] std::uint64_t now) {
        if (payload.size() <= header_size) return false;
        const std::uint8_t* p = payload.data();
        PartialMessage& partial = *partial_;
        const std::uint64_t count = wire::load_u32_be(p + 4);
        const std::uint64_t number = wire::load_u32_be(p + 8);
        const std::uint64_t total = wire::load_u32_be(p + 12);
        const std::uint64_t offset = wire::load_u32_be(p + 16);
        const std::uint64_t length = payload.size() - header_size;
        if (wire::load_u32_be(p) != start_sequence_ || total != partial.total || count != partial.count ||
            number >= count || offset > total || length > total - offset)
            return false;
        // The fragment that completes the message goes the general way, which hands its body on.
        if (partial.pieces.size() + 1 == count && partial.received_bytes + length == total) return false;
        if (length == 1) {
            if (!partial.pieces.insert_new_byte(offset, number)) return false;
            partial.buffer[offset] = p[header_size];
        } else {
            if (!partial.pieces.insert_new_in_word(offset, length, number)) return false;
            std::memcpy(partial.buffer.get() + offset, p + header_size, length);
        }
        partial.received_bytes += length;
        // Its last activity is this datagram's time already, set by the store that made or found the
        // message, as is the assembler's oldest activity bound.
        assert(partial.last_activity == now);
        return true;
    }

  private:
    friend class FragmentAssembler;
    explicit MessageRun(Partials::value_type& entry) noexcept
        : partial_(&entry.second), start_sequence_(entry.first.start_sequence) {}

    PartialMessage* partial_ = nullptr;
    std::uint32_t start_sequence_ = 0;
};

inline FragmentAssembler::MessageRun FragmentAssembler::DatagramScope::run(
    std::uint8_t channel) const noexcept {
    // The scope's partial message is the one store looks at first, with the same checks.
    if (auto* entry = assembler_->partials_.recall(partial_); entry && entry->first.channel == channel)
        return MessageRun(*entry);
    return {};
}

[[gnu::always_inline]] inline FragmentAssembler::Stored FragmentAssembler::store_in(
    DatagramScope& scope, std::span<const std::uint8_t> payload, std::uint8_t channel, std::uint64_t now) {
    // A fragment must carry at least one byte of data.
    if (payload.size() <= header_size) return fail(scope, FragmentReason::CommandLength);

    const std::uint8_t* p = payload.data();
    const std::uint32_t start_sequence = wire::load_u32_be(p);
    const std::uint64_t count = wire::load_u32_be(p + 4);
    const std::uint64_t number = wire::load_u32_be(p + 8);
    const std::uint64_t total = wire::load_u32_be(p + 12);
    const std::uint64_t offset = wire::load_u32_be(p + 16);
    const std::span<const std::uint8_t> data = payload.subspan(header_size);
    const std::uint64_t length = data.size();

    // Where the slice goes; the total and the count are checked too unless they are those of the scope's
    // partial message, which passed the same checks.
    const bool slice_in_range = number < count && offset <= total && length <= total - offset;
    const KeyView key{scope.connection_, scope.challenge_, start_sequence, scope.peer_id_, channel};
    // The scope's partial message shares its connection, challenge and peer id with this fragment already.
    PartialMessage* partial = nullptr;
    if (auto* entry = partials_.recall(scope.partial_);
        entry && entry->first.start_sequence == start_sequence && entry->first.channel == channel &&
        entry->second.total == total && entry->second.count == count) {
        if (!slice_in_range) return fail(scope, FragmentReason::Range);
        partial = &entry->second;
    } else {
        const bool in_range = total >= 1 && total <= max_total && count >= 1 && count <= max_fragment_count &&
                              count <= total && slice_in_range;
        if (!in_range) return fail(scope, FragmentReason::Range);
        if (Stored entered = enter(scope, key, total, count, now, partial); !partial)
            return entered;  // a late copy, or a failure
    }

    if (partial->pieces.piece_of(number)) return repeated(scope, key, *partial, number, offset, data, now);
    if (!partial->pieces.insert_if_disjoint(offset, length, number))
        return condemn(scope, key, FragmentReason::Overlapping);
    std::uint8_t* into = partial->buffer.get() + offset;
    // One byte, the hostile shape, is stored in place rather than through a call.
    if (length == 1) {
        *into = data[0];
    } else {
        std::memcpy(into, data.data(), length);
    }
    partial->received_bytes += length;
    partial->last_activity = now;
    oldest_activity_ = oldest_activity_ < now ? oldest_activity_ : now;

    // Disjoint pieces inside the body whose lengths add up to its total cover every byte of it.
    if (partial->pieces.size() != partial->count || partial->received_bytes != partial->total)
        return Stored::held;
    return complete(scope, key, now);
}

}  // namespace tq::photon
