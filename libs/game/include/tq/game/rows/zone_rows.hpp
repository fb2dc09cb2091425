#pragma once
// The per-zone figures of the activity summary: might and favor, standing and smugglers' standing by
// zone, and the counters that follow the player from zone to zone. Durations are active time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/game/saturating.hpp"
#include "tq/game/store/zone_counter_tracker.hpp"

namespace tq::game {

struct ZoneConqueror {
    std::string zone;
    double might = 0;
    double favor = 0;
    double duration_s = 0;
};

struct ZoneStanding {
    std::string zone;
    double standing = 0;
    double duration_s = 0;
};

struct ZoneCounters {
    std::string zone;
    double duration_s = 0;
    CounterTotals counters;
};

/// Zone counter entries as rows (durations in seconds), leaving out the entries that show nothing.
std::vector<ZoneCounters> zone_counter_rows(const std::vector<ZoneCounterEntry>& entries);

/// The closed duration of a zone record plus, for the current zone, the time since it was entered.
inline double zone_duration_s(std::string_view zone, std::uint64_t closed,
                              std::optional<std::string_view> current, std::uint64_t entered_at,
                              std::uint64_t now) {
    std::uint64_t open = 0;
    if (current && *current == zone && now > entered_at) open = now - entered_at;
    return static_cast<double>(sat_add(closed, open)) / 1000.0;
}

/// Might and favor by zone from the standing records (`zone`, `might`, `favor`, `duration` fields), the
/// current zone's open time included; records with neither are left out.
template <typename Records>
std::vector<ZoneConqueror> zone_conqueror_rows(const Records& records,
                                               std::optional<std::string_view> current,
                                               std::uint64_t entered_at, std::uint64_t now) {
    std::vector<ZoneConqueror> rows;
    for (const auto& r : records) {
        if (!(r.might > 0) && !(r.favor > 0)) continue;
        rows.push_back(ZoneConqueror{r.zone, r.might, r.favor,
                                     zone_duration_s(r.zone, r.duration, current, entered_at, now)});
    }
    return rows;
}

/// Standing (or, with `smugglers`, smugglers' standing) by zone; records without any are left out.
template <typename Records>
std::vector<ZoneStanding> zone_standing_rows(const Records& records, std::optional<std::string_view> current,
                                             std::uint64_t entered_at, std::uint64_t now, bool smugglers) {
    std::vector<ZoneStanding> rows;
    for (const auto& r : records) {
        const double value = smugglers ? r.smugglers_standing : r.standing;
        if (!(value > 0)) continue;
        rows.push_back(
            ZoneStanding{r.zone, value, zone_duration_s(r.zone, r.duration, current, entered_at, now)});
    }
    return rows;
}

/// Each zone id replaced by its map name where the catalog knows it, rows of one name summed in place
/// of the first.
std::vector<ZoneConqueror> zone_name_merge(std::vector<ZoneConqueror> rows, const data::Catalog& catalog);
std::vector<ZoneStanding> zone_name_merge(std::vector<ZoneStanding> rows, const data::Catalog& catalog);
std::vector<ZoneCounters> zone_name_merge(std::vector<ZoneCounters> rows, const data::Catalog& catalog);

/// Writes "fame", "fameCredits", "gatherFame", "silver", "kills", "deaths" and "damageDone".
void write_counter_fields(core::JsonWriter& writer, const CounterTotals& totals);

void write_zone_rows(core::JsonWriter& writer, const std::vector<ZoneConqueror>& rows);
void write_zone_rows(core::JsonWriter& writer, const std::vector<ZoneStanding>& rows);
void write_zone_rows(core::JsonWriter& writer, const std::vector<ZoneCounters>& rows);

}  // namespace tq::game
