#include "tq/photon/piece_index.hpp"

#include <bit>

namespace tq::photon {

void OffsetSet::reset(std::uint64_t size) {
    levels_.clear();
    positions_.clear();
    std::uint64_t positions = size;
    do {
        std::uint64_t words = (positions + 63) / 64;
        if (words == 0) words = 1;
        levels_.emplace_back(words, 0);
        positions_.push_back(positions);
        positions = words;
    } while (levels_.back().size() > 1);
}

void OffsetSet::insert(std::uint64_t offset) noexcept {
    for (auto& level : levels_) {
        level[offset / 64] |= std::uint64_t{1} << (offset % 64);
        offset /= 64;
    }
}

std::optional<std::uint64_t> OffsetSet::next(std::size_t level, std::uint64_t position) const noexcept {
    if (position >= positions_[level]) return std::nullopt;
    const std::vector<std::uint64_t>& words = levels_[level];
    std::uint64_t w = position / 64;
    std::uint64_t bits = words[w] & (~std::uint64_t{0} << (position % 64));
    if (bits) return w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
    if (level + 1 == levels_.size()) return std::nullopt;
    auto word = next(level + 1, w + 1);  // the next word that has a member
    if (!word) return std::nullopt;
    return *word * 64 + static_cast<std::uint64_t>(std::countr_zero(words[*word]));
}

std::optional<std::uint64_t> OffsetSet::previous(std::size_t level, std::uint64_t position) const noexcept {
    if (positions_[level] == 0) return std::nullopt;
    if (position >= positions_[level]) position = positions_[level] - 1;
    const std::vector<std::uint64_t>& words = levels_[level];
    std::uint64_t w = position / 64;
    std::uint64_t bit = position % 64;
    std::uint64_t bits = words[w] & (bit == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << bit) - 1);
    if (bits) return w * 64 + 63 - static_cast<std::uint64_t>(std::countl_zero(bits));
    if (w == 0 || level + 1 == levels_.size()) return std::nullopt;
    auto word = previous(level + 1, w - 1);  // the previous word that has a member
    if (!word) return std::nullopt;
    return *word * 64 + 63 - static_cast<std::uint64_t>(std::countl_zero(words[*word]));
}

void PieceIndex::reset(std::uint64_t total, std::uint64_t count) {
    starts_.reset(total);
    ends_.reset(total);
    offsets_.assign(count, 0);
    numbers_seen_.assign((count + 63) / 64, 0);
    pieces_ = 0;
}

std::optional<PieceIndex::Piece> PieceIndex::piece_of(std::uint64_t number) const noexcept {
    if (number >= offsets_.size() || !((numbers_seen_[number / 64] >> (number % 64)) & 1u))
        return std::nullopt;
    std::uint64_t offset = offsets_[number];
    // Pieces do not overlap, so the first piece end at or after a piece's start is its own.
    std::uint64_t last = ends_.next_at_or_after(offset).value_or(offset);
    return Piece{offset, last - offset + 1};
}

bool PieceIndex::insert_if_disjoint(std::uint64_t offset, std::uint64_t length, std::uint64_t number) {
    const std::uint64_t end = offset + length;
    // A piece starting inside the new range overlaps it ...
    if (auto start = starts_.next_at_or_after(offset); start && *start < end) return false;
    // ... and so does the nearest piece starting before it, when that one reaches the range.
    if (auto before = starts_.previous_at_or_before(offset)) {
        auto its_last = ends_.next_at_or_after(*before);
        if (its_last && *its_last >= offset) return false;
    }
    starts_.insert(offset);
    ends_.insert(end - 1);
    offsets_[number] = static_cast<std::uint32_t>(offset);
    numbers_seen_[number / 64] |= std::uint64_t{1} << (number % 64);
    ++pieces_;
    return true;
}

}  // namespace tq::photon
