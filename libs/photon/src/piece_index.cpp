#include "tq/photon/piece_index.hpp"

#include <algorithm>

namespace tq::photon {

std::optional<PieceIndex::Piece> PieceIndex::find_at(std::uint64_t offset) const noexcept {
    std::uint16_t n = root_;
    while (n != none) {
        const Node& node = nodes_[n];
        if (offset == node.offset) return Piece{node.offset, node.length, node.number};
        n = offset < node.offset ? node.left : node.right;
    }
    return std::nullopt;
}

void PieceIndex::update(std::uint16_t n) noexcept {
    Node& node = nodes_[n];
    node.height = static_cast<std::uint8_t>(1 + std::max(height(node.left), height(node.right)));
}

std::uint16_t PieceIndex::rotate_left(std::uint16_t n) noexcept {
    std::uint16_t r = nodes_[n].right;
    nodes_[n].right = nodes_[r].left;
    nodes_[r].left = n;
    update(n);
    update(r);
    return r;
}

std::uint16_t PieceIndex::rotate_right(std::uint16_t n) noexcept {
    std::uint16_t l = nodes_[n].left;
    nodes_[n].left = nodes_[l].right;
    nodes_[l].right = n;
    update(n);
    update(l);
    return l;
}

std::uint16_t PieceIndex::rebalance(std::uint16_t n) noexcept {
    update(n);
    int balance = int{height(nodes_[n].left)} - int{height(nodes_[n].right)};
    if (balance > 1) {
        std::uint16_t l = nodes_[n].left;
        if (height(nodes_[l].left) < height(nodes_[l].right)) nodes_[n].left = rotate_left(l);
        return rotate_right(n);
    }
    if (balance < -1) {
        std::uint16_t r = nodes_[n].right;
        if (height(nodes_[r].right) < height(nodes_[r].left)) nodes_[n].right = rotate_right(r);
        return rotate_left(n);
    }
    return n;
}

bool PieceIndex::insert_if_disjoint(std::uint32_t offset, std::uint32_t length, std::uint16_t number) {
    // Pieces never overlap one another, so of all pieces only the nearest one starting at or before the new
    // range and the nearest one starting after it can touch it; both lie on the search path for `offset`.
    const std::uint64_t end = std::uint64_t{offset} + length;
    std::uint16_t path[max_height];
    std::size_t depth = 0;
    for (std::uint16_t n = root_; n != none;) {
        const Node& node = nodes_[n];
        if (node.offset < end && offset < std::uint64_t{node.offset} + node.length) return false;
        path[depth++] = n;
        n = offset < node.offset ? node.left : node.right;
    }

    auto fresh = static_cast<std::uint16_t>(nodes_.size());
    nodes_.push_back(Node{offset, length, number});
    if (depth == 0) {
        root_ = fresh;
        return true;
    }
    Node& parent = nodes_[path[depth - 1]];
    (offset < parent.offset ? parent.left : parent.right) = fresh;

    // Retrace towards the root; an insertion is settled by the first rotation or unchanged height.
    for (std::size_t i = depth; i-- > 0;) {
        std::uint16_t n = path[i];
        std::uint8_t before = nodes_[n].height;
        std::uint16_t top = rebalance(n);
        if (top != n) {
            if (i == 0) {
                root_ = top;
            } else {
                Node& above = nodes_[path[i - 1]];
                (above.left == n ? above.left : above.right) = top;
            }
            break;
        }
        if (nodes_[n].height == before) break;
    }
    return true;
}

}  // namespace tq::photon
