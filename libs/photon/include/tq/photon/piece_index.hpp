#pragma once
// The pieces of one message under reassembly, ordered by offset. Piece starts and piece ends are kept as
// two sets of offsets, each a bit per body byte under 64-way summary levels, so finding the nearest
// piece before or after an offset takes one step per level (at most four for a 2 MiB body) and the
// overlap test of a new piece is constant work however many pieces there are. Each fragment number keeps
// only its offset. Bookkeeping: 4 bytes per announced fragment and about 2 bits per body byte.

#include <cstdint>
#include <optional>
#include <vector>

namespace tq::photon {

/// A set of offsets in [0, size) with nearest-neighbour queries.
class OffsetSet {
  public:
    void reset(std::uint64_t size);
    void insert(std::uint64_t offset) noexcept;
    /// The smallest member at or after `offset`.
    std::optional<std::uint64_t> next_at_or_after(std::uint64_t offset) const noexcept {
        return next(0, offset);
    }
    /// The largest member at or before `offset`.
    std::optional<std::uint64_t> previous_at_or_before(std::uint64_t offset) const noexcept {
        return previous(0, offset);
    }

  private:
    std::optional<std::uint64_t> next(std::size_t level, std::uint64_t position) const noexcept;
    std::optional<std::uint64_t> previous(std::size_t level, std::uint64_t position) const noexcept;

    // levels_[0] has a bit per offset; a bit of levels_[k + 1] says whether word i of levels_[k] has any.
    // The top level is one word.
    std::vector<std::vector<std::uint64_t>> levels_;
    std::vector<std::uint64_t> positions_;  // positions per level
};

class PieceIndex {
  public:
    struct Piece {
        std::uint64_t offset;
        std::uint64_t length;
    };

    /// Prepares for a body of `total` bytes in `count` fragments, with no pieces.
    void reset(std::uint64_t total, std::uint64_t count);
    /// The piece recorded for fragment `number`, if any.
    std::optional<Piece> piece_of(std::uint64_t number) const noexcept;
    /// Records [offset, offset + length) (length at least 1) as fragment `number`, which has no piece yet,
    /// unless it shares a byte with a recorded piece; false (and nothing recorded) when it does.
    bool insert_if_disjoint(std::uint64_t offset, std::uint64_t length, std::uint64_t number);
    std::uint64_t size() const noexcept { return pieces_; }

  private:
    OffsetSet starts_;
    OffsetSet ends_;                           // the last byte of each piece
    std::vector<std::uint32_t> offsets_;       // by fragment number
    std::vector<std::uint64_t> numbers_seen_;  // a bit per fragment number
    std::uint64_t pieces_ = 0;
};

}  // namespace tq::photon
