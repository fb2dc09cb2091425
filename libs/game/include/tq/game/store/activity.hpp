#pragma once
// What the session's gains and combat time belong to: gathering, open-world PvE, dungeons or PvP. The
// store follows the running activity on the session's active clock (unpaused milliseconds), keeps the
// figures of each activity, the time spent in each, and the combat time of closed fights (overlapping
// instanced fights counted once).

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "tq/game/saturating.hpp"

namespace tq::game {

/// The activities, as indexes of the per-activity arrays.
namespace activity {
inline constexpr std::uint8_t gathering = 0;
inline constexpr std::uint8_t pve = 1;
inline constexpr std::uint8_t dungeons = 2;
inline constexpr std::uint8_t pvp = 3;
/// A gain that belongs to no activity.
inline constexpr std::uint8_t none = 255;
/// The running activity before anything was marked.
inline constexpr std::uint8_t not_started = 254;
}  // namespace activity

struct ActivityTally {
    double fame = 0;
    double fame_credits = 0;
    double gather_fame = 0;
    double silver = 0;
    std::uint64_t kills = 0;
    std::uint64_t deaths = 0;
    double damage_done = 0;
};

struct RecentGain {
    std::uint64_t at = 0;
    double value = 0;
    std::uint8_t kind = activity::none;
    bool gather = false;
};

/// A closed stretch of combat queued by the fight trackers.
struct CombatSpan {
    static constexpr std::uint8_t fight = 0;
    static constexpr std::uint8_t pvp_fight = 1;
    static constexpr std::uint8_t duel = 2;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint8_t kind = fight;
    bool instanced = false;
};

class ActivityStore {
  public:
    static constexpr std::size_t max_recent_gains = 16;
    static constexpr std::size_t max_intervals = 32;
    static constexpr std::size_t max_full_journals = 200;
    /// A gap between two marks longer than this is not activity time.
    static constexpr std::uint64_t max_gap_ms = 300000;
    /// The game reports a craft's fame at most this long before the craft.
    static constexpr std::uint64_t craft_window_ms = 50;

    /// The running activity becomes `kind` at active time `now`; the time since the last mark goes to the
    /// activity that ran.
    void mark_activity(std::uint8_t kind, std::uint64_t now);
    void add_fame(std::uint64_t at, double value, bool gather, std::uint8_t kind, std::uint64_t now);
    /// An own harvest claims a fame gain: it moves to gathering (once).
    void reattribute_to_gathering(std::uint64_t at, double value);
    /// The fame of an own PvP kill moves to pvp when a matching gain came at most 50 ms before.
    void reattribute_to_pvp(std::uint64_t at, double value, bool instanced);
    void record_span(const CombatSpan& span);
    /// The fame of a craft at `t` leaves the activity figures: up to max(`items`, 1) of the newest gains
    /// made at most `craft_window_ms` before it are taken back. No activity is marked.
    void credit_craft(std::uint64_t t, std::uint32_t items);
    /// The store's part of a zone change; `totals` are the session totals now.
    void note_zone_change(bool instanced, bool bank, const ActivityTally& totals, std::uint64_t now);
    void credit_fame_credits(std::uint8_t kind, std::uint64_t now, double amount);
    void credit_silver(std::uint8_t kind, std::uint64_t now, double amount);
    void credit_full_journal(std::int64_t item, bool instanced);
    /// An own PvP kill or death outside instances counts in the pvp tally.
    void count_pvp_kill() {
        tallies_[activity::pvp].kills = sat_add(tallies_[activity::pvp].kills, std::uint64_t{1});
    }
    void count_pvp_death() {
        tallies_[activity::pvp].deaths = sat_add(tallies_[activity::pvp].deaths, std::uint64_t{1});
    }

    /// The tallies with the kills, deaths and damage since the last zone change added to that zone's
    /// activity, as the next zone change will add them; `totals` are the session totals now.
    std::array<ActivityTally, 4> tallies_at(const ActivityTally& totals) const;

    std::uint8_t current() const noexcept { return current_; }
    std::uint64_t current_since() const noexcept { return current_since_; }
    std::uint8_t last_kind() const noexcept { return last_kind_; }
    bool zone_instanced() const noexcept { return zone_instanced_; }
    const std::array<ActivityTally, 4>& tallies() const noexcept { return tallies_; }
    const std::array<std::uint64_t, 4>& duration_ms() const noexcept { return duration_ms_; }
    const std::array<std::uint64_t, 4>& combat_ms() const noexcept { return combat_ms_; }
    std::uint64_t duel_ms() const noexcept { return duel_ms_; }
    const std::deque<RecentGain>& recent_gains() const noexcept { return recent_gains_; }
    const std::deque<std::pair<std::uint64_t, std::uint64_t>>& instanced_intervals() const noexcept {
        return instanced_intervals_;
    }
    const std::map<std::pair<std::int64_t, bool>, std::uint64_t>& full_journals() const noexcept {
        return full_journals_;
    }

  private:
    void close_running(std::uint64_t now);

    std::deque<RecentGain> recent_gains_;
    std::deque<std::pair<std::uint64_t, std::uint64_t>> instanced_intervals_;
    std::array<std::uint64_t, 4> combat_ms_{};
    std::uint64_t duel_ms_ = 0;
    std::uint8_t current_ = activity::not_started;
    std::uint64_t current_since_ = 0;
    std::array<ActivityTally, 4> tallies_{};
    std::array<std::uint64_t, 4> duration_ms_{};
    struct ZoneMark {
        std::uint64_t kills = 0;
        std::uint64_t deaths = 0;
        double damage_done = 0;
    } zone_mark_;
    std::map<std::pair<std::int64_t, bool>, std::uint64_t> full_journals_;
    bool zone_instanced_ = false;
    std::uint8_t last_kind_ = activity::none;
};

}  // namespace tq::game
