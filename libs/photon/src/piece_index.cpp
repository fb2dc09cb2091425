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

bool PieceIndex::overlaps(std::uint64_t offset, std::uint64_t length) const noexcept {
    // Pieces never overlap one another, so only the nearest piece starting at or before the new range,
    // and the nearest one starting after its first byte, can touch it.
    std::uint64_t end = offset + length;
    std::uint16_t n = root_;
    while (n != none) {
        const Node& node = nodes_[n];
        std::uint64_t node_end = std::uint64_t{node.offset} + node.length;
        if (node.offset < end && offset < node_end) return true;
        n = offset < node.offset ? node.left : node.right;
    }
    return false;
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

std::uint16_t PieceIndex::insert_at(std::uint16_t n, std::uint16_t fresh) noexcept {
    if (n == none) return fresh;
    if (nodes_[fresh].offset < nodes_[n].offset) {
        std::uint16_t child = insert_at(nodes_[n].left, fresh);
        nodes_[n].left = child;
    } else {
        std::uint16_t child = insert_at(nodes_[n].right, fresh);
        nodes_[n].right = child;
    }
    return rebalance(n);
}

void PieceIndex::insert(std::uint32_t offset, std::uint32_t length, std::uint16_t number) {
    auto fresh = static_cast<std::uint16_t>(nodes_.size());
    nodes_.push_back(Node{offset, length, number});
    root_ = insert_at(root_, fresh);
}

}  // namespace tq::photon
