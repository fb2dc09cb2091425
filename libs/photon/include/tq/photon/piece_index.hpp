#pragma once
// The pieces of one message under reassembly. Two bitmaps over the body, ordered by offset, say which
// bytes are covered and where each piece ends; each fragment number keeps its offset. The overlap test,
// the recording of a piece and the look-up of a repeated fragment cost a few word operations plus one per
// 64 bytes of the piece itself, however many pieces there are, so a message of 16384 one-byte fragments
// costs linear time. Bookkeeping: 4 bytes per announced fragment and 2 bits per body byte.
//
// Nothing is zero-filled for the size announced: the bitmaps are cleared a block at a time when a piece
// first reaches the block, and an offset is only read for a number recorded, so the cost of a message
// follows the pieces it receives.

#include <cstdint>
#include <memory>
#include <optional>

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
        if (number >= count_ || ((numbers_seen_[number / 64] >> (number % 64)) & 1u) == 0)
            return std::nullopt;
        return recorded_piece(number);
    }
    /// Records [offset, offset + length) (length at least 1, inside the body) as fragment `number`, which has
    /// no piece yet, unless it shares a byte with a recorded piece; false (and nothing recorded) when it
    /// does.
    [[gnu::always_inline]] bool insert_if_disjoint(std::uint64_t offset, std::uint64_t length,
                                                   std::uint64_t number) {
        const std::uint64_t last = offset + length - 1;
        // Small pieces, the hostile case among them, lie in one word: one test and one store, inline in
        // the caller; longer pieces go apart.
        prepare(offset, offset + length);
        if (offset / 64 != last / 64) return insert_spanning(offset, offset + length, number);
        return insert_in_word(offset, last, number);
    }
    /// insert_if_disjoint for the common case alone: fragment `number`, below the count, is new, and its
    /// piece lies in one word of a block reached before and shares no byte with a recorded piece. False,
    /// with nothing changed, when any of that does not hold; insert_if_disjoint then decides.
    [[gnu::always_inline]] bool insert_new_in_word(std::uint64_t offset, std::uint64_t length,
                                                   std::uint64_t number) noexcept {
        const std::uint64_t last = offset + length - 1;
        if (((numbers_seen_[number / 64] >> (number % 64)) & 1u) != 0 || offset / 64 != last / 64)
            return false;
        const std::uint64_t block = offset / block_bits;
        if (((blocks_ready_[block / 64] >> (block % 64)) & 1u) == 0) return false;
        return insert_in_word(offset, last, number);
    }
    /// insert_new_in_word for a piece of one byte, the hostile flood's shape.
    [[gnu::always_inline]] bool insert_new_byte(std::uint64_t offset, std::uint64_t number) noexcept {
        const std::uint64_t block = offset / block_bits;
        if (((numbers_seen_[number / 64] >> (number % 64)) & 1u) != 0 ||
            ((blocks_ready_[block / 64] >> (block % 64)) & 1u) == 0)
            return false;
        const std::uint64_t bit = std::uint64_t{1} << (offset % 64);
        std::uint64_t& word = covered_[offset / 64];
        if ((word & bit) != 0) return false;
        word |= bit;
        // What record does, with the bit at hand: a one-byte piece ends where it starts.
        ends_[offset / 64] |= bit;
        offsets_[number] = static_cast<std::uint32_t>(offset);
        numbers_seen_[number / 64] |= std::uint64_t{1} << (number % 64);
        ++pieces_;
        return true;
    }
    std::uint64_t size() const noexcept { return pieces_; }

    /// Bytes of bookkeeping zero-filled since the last reset.
    std::uint64_t cleared_bytes() const noexcept { return cleared_bytes_; }
    /// Bytes of bookkeeping a message of `total` bytes in `count` fragments holds.
    static std::uint64_t footprint(std::uint64_t total, std::uint64_t count) noexcept;

  private:
    Piece recorded_piece(std::uint64_t number) const noexcept;
    /// insert_if_disjoint for a piece [offset, end) over more than one word.
    bool insert_spanning(std::uint64_t offset, std::uint64_t end, std::uint64_t number);
    /// Makes the bitmap words of [offset, end) readable: blocks not reached before are cleared.
    void prepare(std::uint64_t offset, std::uint64_t end) noexcept {
        std::uint64_t first = offset / block_bits, last = (end - 1) / block_bits;
        if (first == last && ((blocks_ready_[first / 64] >> (first % 64)) & 1u)) return;
        prepare_blocks(first, last);
    }
    void prepare_blocks(std::uint64_t first, std::uint64_t last) noexcept;
    /// Records [offset, last], inside one word, as fragment `number` unless it shares a byte with a
    /// recorded piece.
    [[gnu::always_inline]] bool insert_in_word(std::uint64_t offset, std::uint64_t last,
                                               std::uint64_t number) noexcept {
        std::uint64_t& word = covered_[offset / 64];
        const std::uint64_t mask = (std::uint64_t{2} << (last % 64)) - (std::uint64_t{1} << (offset % 64));
        if ((word & mask) != 0) return false;
        word |= mask;
        record(offset, last, number);
        return true;
    }
    /// Notes the end, the offset and the number of a piece already marked covered.
    void record(std::uint64_t offset, std::uint64_t last, std::uint64_t number) noexcept {
        ends_[last / 64] |= std::uint64_t{1} << (last % 64);
        offsets_[number] = static_cast<std::uint32_t>(offset);
        numbers_seen_[number / 64] |= std::uint64_t{1} << (number % 64);
        ++pieces_;
    }

    // A block is 16 words of each bitmap, 1024 body bytes.
    static constexpr std::uint64_t block_words = 16;
    static constexpr std::uint64_t block_bits = block_words * 64;

    std::unique_ptr<std::uint64_t[]> covered_;       // a bit per body byte held
    std::unique_ptr<std::uint64_t[]> ends_;          // a bit at the last byte of each piece
    std::unique_ptr<std::uint64_t[]> blocks_ready_;  // a bit per block whose words are cleared
    std::unique_ptr<std::uint32_t[]> offsets_;       // by fragment number, valid where numbers_seen_ says
    std::unique_ptr<std::uint64_t[]> numbers_seen_;  // a bit per fragment number
    std::uint64_t words_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t pieces_ = 0;
    std::uint64_t cleared_bytes_ = 0;
};

}  // namespace tq::photon
