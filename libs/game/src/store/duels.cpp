/*
 * Keeps the running duels as a symmetric map: each duelist's id leads to the other's, so a duel
 * takes two entries and can be looked up from either side. Starting a duel first ends the ones
 * both players still had.
 */
#include "tq/game/store/duels.hpp"

namespace tq::game {

void DuelMap::start_duel(std::int64_t a, std::int64_t b) {
    if (a == b || pairs_.size() >= max_entries) return;
    end_duel(a);
    end_duel(b);
    pairs_[a] = b;
    pairs_[b] = a;
}

void DuelMap::end_duel(std::int64_t id) {
    auto it = pairs_.find(id);
    if (it == pairs_.end()) return;
    const std::int64_t other = it->second;
    pairs_.erase(it);
    auto back = pairs_.find(other);
    // The partner's entry goes only if it still points back to this id.
    if (back != pairs_.end() && back->second == id) pairs_.erase(back);
}

bool DuelMap::is_duel_pair(std::int64_t x, std::int64_t y) const {
    if (pairs_.empty()) return false;
    auto it = pairs_.find(x);
    return it != pairs_.end() && it->second == y;
}

std::optional<std::int64_t> DuelMap::opponent(std::int64_t x) const {
    auto it = pairs_.find(x);
    if (it == pairs_.end()) return std::nullopt;
    return it->second;
}

}  // namespace tq::game
