#pragma once
// Fights against mobs: a stretch of combat of the own character that begins with the first hit dealt to
// or taken from a mob and ends when no such hit came for 5001 ms. The tracker keeps the open fight, the
// 500 most recent past fights, the running totals and the combat spans waiting for the activity store.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tq/game/store/activity.hpp"

namespace tq::game {

class EntitiesInSight;

/// One health change as the combat rules see it.
struct CombatChange {
    std::optional<std::int64_t> source;
    std::optional<std::int64_t> spell;
    std::uint64_t t = 0;
    std::int64_t target = 0;
    /// Negative for damage, positive for healing.
    double delta = 0;
    /// The target's health after the change.
    double health = 0;
};

struct MobTarget {
    std::int64_t type_id = 0;
    bool operator==(const MobTarget&) const = default;
};
struct PlayerTarget {
    std::string name;
    std::optional<std::string> guild;
    std::optional<std::string> alliance;
    bool operator==(const PlayerTarget&) const = default;
};
/// What a fight knew about a target it damaged.
using TargetInfo = std::variant<MobTarget, PlayerTarget>;

struct Fight {
    /// Targets the own character brought to 0 health, each once.
    std::vector<std::int64_t> killed;
    std::uint64_t started_at = 0;
    std::uint64_t last_at = 0;
    double damage_done = 0;
    double damage_taken = 0;
    std::map<std::int64_t, double> spell_damage;
    std::map<std::int64_t, double> target_damage;
    std::map<std::int64_t, TargetInfo> target_info;
    double fame = 0;
    double fame_credits = 0;
    std::uint64_t zone_generation = 0;
    bool died = false;
    bool instanced = false;
};

struct FightTotals {
    std::uint64_t fights = 0;
    std::uint64_t kills = 0;
    std::uint64_t deaths = 0;
    double damage = 0;
    double best_dps = 0;
    std::map<std::int64_t, double> spell_damage;
};

/// Seconds from start to last hit (saturating), at least 1.
double fight_seconds(const Fight& fight) noexcept;
void add_fight(FightTotals& totals, const Fight& fight);
FightTotals merge_totals(const FightTotals& a, const FightTotals& b);

class FightTracker {
  public:
    static constexpr std::size_t max_past = 500;
    /// Bounds of what one fight keeps, so that a fight that never closes stays bounded: the damage of
    /// targets and spells beyond them counts in the fight's totals only, kills beyond the bound are not
    /// counted.
    static constexpr std::size_t max_fight_targets = 1000;
    static constexpr std::size_t max_fight_spells = 256;
    static constexpr std::size_t max_fight_kills = 2000;
    /// Spells kept in the running fight totals.
    static constexpr std::size_t max_total_spells = 1024;
    /// A fight whose last hit lies this long or longer before an event is over.
    static constexpr std::uint64_t idle_close_ms = 5001;

    /// One health change while the own character is known (`own_id`).
    void update_fight(std::int64_t own_id, const CombatChange& change, const EntitiesInSight& entities);
    /// Keeps what is known about a target the open fight has damaged.
    void note_fight_target(std::int64_t target, std::optional<TargetInfo> info);
    void close_current_fight();
    /// Closes the open fight when its last hit lies 5001 ms or more before `t`; true when it did.
    bool close_if_idle(std::uint64_t t);
    /// The reset of the fights scope: everything goes but the zone generation.
    void reset();

    std::optional<Fight>& current() noexcept { return current_; }
    const std::optional<Fight>& current() const noexcept { return current_; }
    const std::deque<Fight>& past() const noexcept { return past_; }
    const FightTotals& totals() const noexcept { return totals_; }
    std::vector<CombatSpan> take_queued_spans() { return std::exchange(queued_gains_, {}); }

    std::uint64_t zone_generation = 0;
    bool zone_instanced = false;

  private:
    std::deque<Fight> past_;
    std::vector<CombatSpan> queued_gains_;
    std::optional<Fight> current_;
    FightTotals totals_;
};

}  // namespace tq::game
