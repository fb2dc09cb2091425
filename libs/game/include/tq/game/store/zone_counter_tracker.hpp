#pragma once
// Follows the player from zone to zone on the session's active clock and charges each zone with the
// counters gained while in it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tq/game/store/activity.hpp"

namespace tq::game {

/// The session's running totals at one moment, or what was gained within a zone or an activity.
using CounterTotals = ActivityTally;

struct ZoneCounterEntry {
    std::string zone;
    CounterTotals counters;
    std::uint64_t duration = 0;
};

/// Follows the player from zone to zone and charges each zone with what was gained while in it.
class ZoneCounterTracker {
  public:
    static constexpr std::size_t max_entries = 200;

    /// The current zone changes at active time `now` with the session totals `totals`.
    void zone_counter_switch(std::string_view zone, std::uint64_t now, const CounterTotals& totals);
    /// The entries with the open interval of the current zone added.
    std::vector<ZoneCounterEntry> zone_counter_view(std::uint64_t now, const CounterTotals& totals) const;

    const std::vector<ZoneCounterEntry>& entries() const noexcept { return entries_; }
    const std::string& zone() const noexcept { return zone_; }

  private:
    std::string zone_;
    std::uint64_t entered_at_ = 0;
    CounterTotals baseline_;
    std::vector<ZoneCounterEntry> entries_;
};

}  // namespace tq::game
