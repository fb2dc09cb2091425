#pragma once
// Might, favor and faction standing gained during the capture, in total and per zone, with the time
// spent in each zone. The game often repeats an event with the same running total; a gain counts only
// when the total moved. While paused, totals are remembered but no gain is counted.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq::game {

struct ZoneStandingRecord {
    std::string zone;
    double might = 0;
    double favor = 0;
    double standing = 0;
    double smugglers_standing = 0;
    /// Milliseconds of active time closed in the zone.
    std::uint64_t duration = 0;
};

class StandingStats {
  public:
    static constexpr std::size_t max_zones = 200;
    static constexpr std::size_t max_other_factions = 16;

    /// Closes the time of the current zone at active time `now` and makes `zone` current.
    void switch_standing_zone(std::string_view zone, std::uint64_t now);
    void record_might_and_favor(bool counting, std::int64_t category, double might, double favor,
                                std::optional<double> favor_total);
    void record_standing(bool counting, std::int64_t faction, double gained, std::optional<double> total);

    double might() const noexcept { return might_; }
    double favor() const noexcept { return favor_; }
    double rewards_favor() const noexcept { return rewards_favor_; }
    double standing() const noexcept { return standing_; }
    double smugglers_standing() const noexcept { return smugglers_standing_; }
    const std::map<std::int64_t, double>& other_standing() const noexcept { return other_standing_; }
    const std::vector<ZoneStandingRecord>& zones() const noexcept { return zones_; }
    const std::optional<std::string>& zone() const noexcept { return zone_; }
    std::uint64_t entered_at() const noexcept { return entered_at_; }

  private:
    ZoneStandingRecord* zone_record(std::string_view zone);
    ZoneStandingRecord* current_record() { return zone_record(zone_ ? std::string_view(*zone_) : ""); }

    std::optional<double> last_favor_total_;
    std::vector<ZoneStandingRecord> zones_;
    std::optional<std::string> zone_;
    std::uint64_t entered_at_ = 0;
    double might_ = 0;
    double favor_ = 0;
    double rewards_favor_ = 0;
    double standing_ = 0;
    double smugglers_standing_ = 0;
    std::map<std::int64_t, double> other_standing_;
    std::map<std::int64_t, double> last_standing_totals_;
};

}  // namespace tq::game
