#pragma once
// The last specialization board seen. Some boards carry the list of node indexes their levels belong
// to; later boards without one are read against the last list received.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/game/game_event.hpp"

namespace tq::game {

struct StoredSpecBoard {
    /// (node, level) for every node whose level is not 0, in the event's order.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> nodes;
    std::vector<std::uint16_t> completed;
    /// The own character's name when the board is known to be the player's own.
    std::optional<std::string> player;
    std::uint64_t seen_at = 0;
};

/// The (node id, level) pairs of the nodes with a level above 0, in list order; the lists have equal
/// lengths.
std::vector<std::pair<std::uint16_t, std::uint16_t>> spec_levels(const std::vector<std::uint16_t>& nodes,
                                                                 const std::vector<std::uint8_t>& levels);

class SpecBoardStore {
  public:
    /// `player` is the own name when the event's player id is the own id (and the name is known).
    void store_spec_board(const SpecBoard& event, std::optional<std::string_view> player);

    /// A character joined: a stored board that names no player becomes that character's.
    void on_joined(std::string_view name) {
        if (board_ && !board_->player) board_->player = std::string(name);
    }

    const std::optional<StoredSpecBoard>& board() const noexcept { return board_; }

    /// The answer of `capture_spec_board`: {seenAt, player, levels, completed}, or null without a board.
    void write_reply(core::JsonWriter& writer) const;
    /// The snapshot's "specBoard": {seenAt, player, nodes}, or null.
    void write_view(core::JsonWriter& writer) const;

  private:
    std::optional<StoredSpecBoard> board_;
    std::optional<std::vector<std::uint16_t>> node_indexes_;
};

}  // namespace tq::game
