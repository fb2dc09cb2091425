/*
 * Keeps the last usable spec board and writes it as JSON, in full or as a short summary. Levels
 * come as a bare list whose node ids arrive separately and not with each event, so the latest id
 * list is remembered and paired with the levels by position. Both writers give null until a board
 * has been stored.
 */
#include "tq/game/store/spec_board.hpp"

#include "tq/game/rows/item_rows.hpp"

namespace tq::game {

std::vector<std::pair<std::uint16_t, std::uint16_t>> spec_levels(const std::vector<std::uint16_t>& nodes,
                                                                 const std::vector<std::uint8_t>& levels) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
    // Stops at the shorter list and leaves out level zero: nodes 5, 8, 9 with levels 3, 0, 1 give
    // (5, 3) and (9, 1).
    for (std::size_t i = 0; i < nodes.size() && i < levels.size(); ++i) {
        if (levels[i] != 0) pairs.emplace_back(nodes[i], levels[i]);
    }
    return pairs;
}

void SpecBoardStore::store_spec_board(const SpecBoard& event, std::optional<std::string_view> player) {
    // The list is remembered even from a board that is then refused.
    if (event.indexes) node_indexes_ = *event.indexes;
    // With lists of different length the positions would not line up, so the board is refused and
    // the earlier one stays.
    if (!node_indexes_ || node_indexes_->size() != event.levels.size()) return;
    board_ = StoredSpecBoard{spec_levels(*node_indexes_, event.levels), event.completed,
                             player ? std::optional<std::string>(*player) : std::nullopt, event.at};
}

void SpecBoardStore::write_reply(core::JsonWriter& w) const {
    if (!board_) {
        w.null();
        return;
    }
    w.begin_object().field("seenAt", board_->seen_at).key("player");
    write_optional_text(w, board_->player);
    w.key("levels").begin_array();
    for (const auto& [node, level] : board_->nodes)
        w.begin_array().number(node).number(level).end_array();
    w.end_array().key("completed").begin_array();
    for (const auto node : board_->completed)
        w.number(node);
    w.end_array().end_object();
}

void SpecBoardStore::write_view(core::JsonWriter& w) const {
    if (!board_) {
        w.null();
        return;
    }
    w.begin_object().field("seenAt", board_->seen_at).key("player");
    write_optional_text(w, board_->player);
    // The count covers nodes with a level above zero plus the completed ones.
    w.field("nodes", static_cast<std::uint64_t>(board_->nodes.size() + board_->completed.size()))
        .end_object();
}

}  // namespace tq::game
