#pragma once
// The running duels: each opponent maps to the other, so a lookup answers in one step whether two ids
// duel each other. Fights, kills and deaths between duel opponents are kept apart from open-world PvP.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace tq::game {

class DuelMap {
  public:
    /// Entries (two per duel) held at most; further duels are ignored until some end.
    static constexpr std::size_t max_entries = 1000;

    /// A new duel between `a` and `b`, ending any duel either was in. Ignored for `a` == `b` or a full map.
    void start_duel(std::int64_t a, std::int64_t b);
    /// Ends the duel of `id`, removing its opponent's entry when that still points back.
    void end_duel(std::int64_t id);
    /// `x` duels `y`.
    bool is_duel_pair(std::int64_t x, std::int64_t y) const;
    bool not_dueling(std::int64_t x, std::int64_t y) const { return !is_duel_pair(x, y); }
    std::optional<std::int64_t> opponent(std::int64_t x) const;
    bool empty() const noexcept { return pairs_.empty(); }
    std::size_t size() const noexcept { return pairs_.size(); }
    void clear() noexcept { pairs_.clear(); }

  private:
    std::unordered_map<std::int64_t, std::int64_t> pairs_;
};

}  // namespace tq::game
