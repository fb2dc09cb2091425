#pragma once
// Joins the slices of fragmented message bodies, within fixed bounds: at most 256 partial messages and
// 8 MiB of buffers, idle partial messages dropped after 15000 ms, completed messages remembered for
// 15000 ms (at most 256) so late copies of their fragments are ignored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tq/photon/byte_reader.hpp"
#include "tq/photon/piece_index.hpp"

namespace tq::photon {

/// Identifies one fragmented message.
struct FragmentKey {
    std::string connection;
    std::uint32_t challenge = 0;
    std::uint32_t start_sequence = 0;
    std::uint16_t peer_id = 0;
    std::uint8_t channel = 0;
};

class FragmentAssembler {
  public:
    static constexpr std::size_t header_size = 20;
    static constexpr std::size_t max_partials = 256;
    static constexpr std::size_t max_completed = 256;
    static constexpr std::uint64_t max_buffered_bytes = 8388608;
    static constexpr std::uint64_t max_total = 2097152;
    static constexpr std::uint64_t max_fragment_count = 16384;
    static constexpr std::uint64_t expiry_ms = 15000;

    /// Takes one type-8 command payload (20-byte header, then data). Returns the complete body when this
    /// fragment completes its message, nothing when it was stored, ignored or confirmed, or
    /// InvalidFragment with its reason.
    PhotonResult<std::optional<std::vector<std::uint8_t>>> add_fragment(
        std::span<const std::uint8_t> payload, std::string_view connection, std::uint32_t challenge,
        std::uint16_t peer_id, std::uint8_t channel, std::uint64_t now);
    class DatagramScope;
    /// The assembler for the fragments of one datagram, which share `connection`, `challenge` and
    /// `peer_id`. Use it only while `connection` lives.
    DatagramScope for_datagram(std::string_view connection, std::uint32_t challenge, std::uint16_t peer_id);
    /// Drops partial messages idle, and completed keys older than, 15000 ms at `now`.
    void expire_fragments(std::uint64_t now);

    std::size_t partial_count() const noexcept { return partials_.size(); }
    std::size_t completed_count() const noexcept { return completed_.size(); }
    std::uint64_t buffered_bytes() const noexcept { return buffered_bytes_; }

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
                   std::string_view(a.connection) == std::string_view(b.connection);
        }
    };
    struct PartialMessage {
        std::vector<std::uint8_t> buffer;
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
    using Partials = std::unordered_map<FragmentKey, PartialMessage, KeyHash, KeyEqual>;
    using CompletedKeys = std::unordered_map<FragmentKey, Completed, KeyHash, KeyEqual>;

    PhotonResult<std::optional<std::vector<std::uint8_t>>> add_in(DatagramScope& scope,
                                                                  std::span<const std::uint8_t> payload,
                                                                  std::uint8_t channel, std::uint64_t now);
    /// Makes the partial message of `key`, which has none, in the room make_room made.
    PartialMessage* start_message(const KeyView& key, std::uint64_t total, std::uint64_t count,
                                  std::uint64_t now);
    /// Takes the complete body of `key` out and remembers the key as completed.
    std::vector<std::uint8_t> finish_message(const KeyView& key, std::uint64_t now);
    void forget_last() noexcept;
    void remove_partial(Partials::iterator it);
    PartialMessage* find_partial(const KeyView& key);
    bool make_room(std::uint64_t total);

    Partials partials_;
    CompletedKeys completed_;
    std::uint64_t buffered_bytes_ = 0;
    std::uint64_t sequence_ = 0;
    std::uint64_t oldest_activity_ = 0;     // lower bound of every partial's last activity
    std::uint64_t oldest_completion_ = 0;   // lower bound of every completed key's time
    Partials::value_type* last_ = nullptr;  // the partial message found last; cleared by every removal
    std::uint64_t removals_ = 0;            // partial messages removed so far, completed ones included
};

/// Remembers the partial message its last fragment went to, so the run of fragments of one message in a
/// datagram skips the look-up and the comparison of the connection text. add_fragment behaves exactly as
/// FragmentAssembler::add_fragment.
class FragmentAssembler::DatagramScope {
  public:
    PhotonResult<std::optional<std::vector<std::uint8_t>>> add_fragment(std::span<const std::uint8_t> payload,
                                                                        std::uint8_t channel,
                                                                        std::uint64_t now) {
        return assembler_->add_in(*this, payload, channel, now);
    }

  private:
    friend class FragmentAssembler;
    DatagramScope(FragmentAssembler& assembler, std::string_view connection, std::uint32_t challenge,
                  std::uint16_t peer_id) noexcept
        : assembler_(&assembler), connection_(connection), challenge_(challenge), peer_id_(peer_id) {}

    FragmentAssembler* assembler_;
    std::string_view connection_;
    std::uint32_t challenge_;
    std::uint16_t peer_id_;
    Partials::value_type* partial_ = nullptr;  // this scope's last partial message, while none was removed
    std::uint64_t removals_ = 0;
};

}  // namespace tq::photon
