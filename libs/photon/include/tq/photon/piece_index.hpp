#pragma once
// The pieces of one message under reassembly. Two bitmaps over the body, ordered by offset, say which
// bytes are covered and where each piece ends; each fragment number keeps its offset. The overlap test,
// the recording of a piece and the look-up of a repeated fragment cost a few word operations plus one per
// 64 bytes of the piece itself, however many pieces there are, so a message of 16384 one-byte fragments
// costs linear time. Bookkeeping: 4 bytes per announced fragment and 2 bits per body byte.

#include <cstdint>
#include <optional>
#include <vector>

namespace tq::photon {

class PieceIndex {
  public:
    struct Piece {
        std::uint64_t offset;
        std::uint64_t length;
    };

    /// Prepares for a body of `total` bytes in `count` fragments, with no pieces.
    void reset(std::uint64_t total, std::uint64_t count);
    /// The piece recorded for fragment `number`, if any.
    std::optional<Piece> piece_of(std::uint64_t number) const noexcept {
        // Inline: most numbers asked about are new, and saying so takes one bit test.
        if (number >= offsets_.size() || ((numbers_seen_[number / 64] >> (number % 64)) & 1u) == 0)
            return std::nullopt;
        return recorded_piece(number);
    }
    /// Records [offset, offset + length) (length at least 1, inside the body) as fragment `number`, which has
    /// no piece yet, unless it shares a byte with a recorded piece; false (and nothing recorded) when it
    /// does.
    bool insert_if_disjoint(std::uint64_t offset, std::uint64_t length, std::uint64_t number);
    std::uint64_t size() const noexcept { return pieces_; }

  private:
    Piece recorded_piece(std::uint64_t number) const noexcept;
    /// insert_if_disjoint for a piece [offset, end) over more than one word.
    bool insert_spanning(std::uint64_t offset, std::uint64_t end, std::uint64_t number);
    /// Notes the end, the offset and the number of a piece already marked covered.
    void record(std::uint64_t offset, std::uint64_t last, std::uint64_t number) noexcept {
        ends_[last / 64] |= std::uint64_t{1} << (last % 64);
        offsets_[number] = static_cast<std::uint32_t>(offset);
        numbers_seen_[number / 64] |= std::uint64_t{1} << (number % 64);
        ++pieces_;
    }

    std::vector<std::uint64_t> covered_;       // a bit per body byte held
    std::vector<std::uint64_t> ends_;          // a bit at the last byte of each piece
    std::vector<std::uint32_t> offsets_;       // by fragment number
    std::vector<std::uint64_t> numbers_seen_;  // a bit per fragment number
    std::uint64_t pieces_ = 0;
};

}  // namespace tq::photon
