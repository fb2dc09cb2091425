/*
 * Tracks which bytes of a message body are filled, using one bitmap of covered bytes, one of the
 * pieces' last bytes and a start offset per fragment number. A piece's length is not stored but
 * found again from its end bit. The two bitmaps are cleared block by block on first use, so a
 * large claimed total costs little clearing until bytes arrive.
 */
#include "tq/photon/piece_index.hpp"

#include <algorithm>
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
        // A shift by 64 is undefined, hence the case for a full word. For [60, 70) the words are 0
        // with bits 60 to 63 and 1 with bits 0 to 5.
        std::uint64_t mask = count == 64 ? all_ones : ((std::uint64_t{1} << count) - 1) << first;
        if (!f(word, mask)) return false;
        from += count;
    }
    return true;
}

std::uint64_t words_for(std::uint64_t bits) noexcept {
    return (bits + 63) / 64;
}

}  // namespace

// Bytes that `reset` allocates for the same arguments, so the two must change together. With
// 16-word blocks, total 1000 and count 10 give 8 * (32 + 1 + 1) + 40 = 312.
std::uint64_t PieceIndex::footprint(std::uint64_t total, std::uint64_t count) noexcept {
    std::uint64_t words = words_for(total);
    std::uint64_t blocks = (words + block_words - 1) / block_words;
    return 8 * (2 * words + words_for(blocks) + words_for(count)) + 4 * count;
}

void PieceIndex::reset(std::uint64_t total, std::uint64_t count) {
    words_ = words_for(total);
    count_ = count;
    std::uint64_t blocks = (words_ + block_words - 1) / block_words;
    covered_ = std::make_unique_for_overwrite<std::uint64_t[]>(words_);
    ends_ = std::make_unique_for_overwrite<std::uint64_t[]>(words_);
    offsets_ = std::make_unique_for_overwrite<std::uint32_t[]>(count);
    // The two small tables are cleared whole: a bit per 1024 body bytes, and a bit per fragment.
    blocks_ready_ = std::make_unique<std::uint64_t[]>(words_for(blocks));
    numbers_seen_ = std::make_unique<std::uint64_t[]>(words_for(count));
    cleared_bytes_ = 8 * (words_for(blocks) + words_for(count));
    pieces_ = 0;
}

// `last` is included. Must run over a piece's blocks before their words are read, since `reset`
// leaves both bitmaps uninitialised.
void PieceIndex::prepare_blocks(std::uint64_t first, std::uint64_t last) noexcept {
    for (std::uint64_t block = first; block <= last; ++block) {
        std::uint64_t& ready = blocks_ready_[block / 64];
        const std::uint64_t bit = std::uint64_t{1} << (block % 64);
        if (ready & bit) continue;
        ready |= bit;
        std::uint64_t from = block * block_words;
        std::uint64_t n = std::min(block_words, words_ - from);
        std::fill_n(covered_.get() + from, n, 0);
        std::fill_n(ends_.get() + from, n, 0);
        cleared_bytes_ += 16 * n;
    }
}

PieceIndex::Piece PieceIndex::recorded_piece(std::uint64_t number) const noexcept {
    std::uint64_t offset = offsets_[number];
    // Pieces do not overlap, so the first piece end at or after a piece's start is its own.
    std::uint64_t last = offset;
    // A piece at 100 with 50 bytes has its end bit at 149, in word 2 bit 21, giving 149 - 100 + 1
    // = 50.
    for_each_word(offset, words_ * 64, [&](std::uint64_t word, std::uint64_t mask) {
        std::uint64_t bits = ends_[word] & mask;
        if (bits == 0) return true;
        last = word * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
        return false;
    });
    return Piece{offset, last - offset + 1};
}

bool PieceIndex::insert_spanning(std::uint64_t offset, std::uint64_t end, std::uint64_t number) {
    bool free = for_each_word(
        offset, end, [&](std::uint64_t word, std::uint64_t mask) { return (covered_[word] & mask) == 0; });
    // Testing the whole range before marking any of it leaves the index unchanged when a piece is
    // refused.
    if (!free) return false;
    for_each_word(offset, end, [&](std::uint64_t word, std::uint64_t mask) {
        covered_[word] |= mask;
        return true;
    });
    record(offset, end - 1, number);
    return true;
}

}  // namespace tq::photon
