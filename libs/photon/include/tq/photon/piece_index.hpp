#pragma once
// The pieces of one message under reassembly, ordered by offset so that the overlap test and the lookup
// of a repeated piece are logarithmic. A piece costs 16 bytes: an AVL tree whose nodes live in one vector
// and link by index.

#include <cstdint>
#include <optional>
#include <vector>

namespace tq::photon {

class PieceIndex {
  public:
    struct Piece {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint16_t number;
    };

    /// The piece that starts at `offset`, if any.
    std::optional<Piece> find_at(std::uint64_t offset) const noexcept;
    /// Records [offset, offset + length) as piece `number` unless it shares a byte with a recorded piece;
    /// false (and nothing recorded) when it does. One descent serves both the test and the insertion.
    bool insert_if_disjoint(std::uint32_t offset, std::uint32_t length, std::uint16_t number);
    std::size_t size() const noexcept { return nodes_.size(); }

  private:
    static constexpr std::uint16_t none = 0xFFFF;
    // An AVL tree of fewer than 65535 nodes is at most 23 levels high.
    static constexpr std::size_t max_height = 32;
    struct Node {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint16_t number;
        std::uint16_t left = none;
        std::uint16_t right = none;
        std::uint8_t height = 1;
    };
    static_assert(sizeof(Node) == 16);

    std::uint8_t height(std::uint16_t n) const noexcept { return n == none ? 0 : nodes_[n].height; }
    void update(std::uint16_t n) noexcept;
    std::uint16_t rotate_left(std::uint16_t n) noexcept;
    std::uint16_t rotate_right(std::uint16_t n) noexcept;
    std::uint16_t rebalance(std::uint16_t n) noexcept;

    std::vector<Node> nodes_;
    std::uint16_t root_ = none;
};

}  // namespace tq::photon
