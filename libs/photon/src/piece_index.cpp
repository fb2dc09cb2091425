#include "tq/photon/piece_index.hpp"

#include <bit>

namespace tq::photon {

namespace {

constexpr std::uint64_t all_ones = ~std::uint64_t{0};

// The bits [from, to) of word-sized chunks, one word at a time: f(word index, mask) for each word touched.
template <typename F>
bool for_each_word(std::uint64_t from, std::uint64_t to, F f) {
    while (from < to) {
        std::uint64_t word = from / 64;
        std::uint64_t first = from % 64;
        std::uint64_t count = to - from < 64 - first ? to - from : 64 - first;
        std::uint64_t mask = count == 64 ? all_ones : ((std::uint64_t{1} << count) - 1) << first;
        if (!f(word, mask)) return false;
        from += count;
    }
    return true;
}

}  // namespace

void PieceIndex::reset(std::uint64_t total, std::uint64_t count) {
    covered_.assign((total + 63) / 64, 0);
    ends_.assign((total + 63) / 64, 0);
    offsets_.assign(count, 0);
    numbers_seen_.assign((count + 63) / 64, 0);
    pieces_ = 0;
}

PieceIndex::Piece PieceIndex::recorded_piece(std::uint64_t number) const noexcept {
    std::uint64_t offset = offsets_[number];
    // Pieces do not overlap, so the first piece end at or after a piece's start is its own.
    std::uint64_t last = offset;
    for_each_word(offset, ends_.size() * 64, [&](std::uint64_t word, std::uint64_t mask) {
        std::uint64_t bits = ends_[word] & mask;
        if (bits == 0) return true;
        last = word * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
        return false;
    });
    return Piece{offset, last - offset + 1};
}

bool PieceIndex::insert_if_disjoint(std::uint64_t offset, std::uint64_t length, std::uint64_t number) {
    const std::uint64_t last = offset + length - 1;
    // Small pieces, the hostile case among them, lie in one word: one test and one store, and a call
    // without register saves, which is why longer pieces go apart.
    if (offset / 64 != last / 64) return insert_spanning(offset, offset + length, number);
    std::uint64_t& word = covered_[offset / 64];
    const std::uint64_t mask = (std::uint64_t{2} << (last % 64)) - (std::uint64_t{1} << (offset % 64));
    if ((word & mask) != 0) return false;
    word |= mask;
    record(offset, last, number);
    return true;
}

bool PieceIndex::insert_spanning(std::uint64_t offset, std::uint64_t end, std::uint64_t number) {
    bool free = for_each_word(
        offset, end, [&](std::uint64_t word, std::uint64_t mask) { return (covered_[word] & mask) == 0; });
    if (!free) return false;
    for_each_word(offset, end, [&](std::uint64_t word, std::uint64_t mask) {
        covered_[word] |= mask;
        return true;
    });
    record(offset, end - 1, number);
    return true;
}

}  // namespace tq::photon
