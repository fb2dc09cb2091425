#pragma once
// Who gathered what, for every player in sight: the last harvests and the totals per harvester and item.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"

namespace tq::game {

struct HarvestRecord {
    std::uint64_t seq = 0;
    std::uint64_t at = 0;
    std::string harvester;
    std::optional<std::string> harvester_guild;
    std::optional<std::string> harvester_alliance;
    bool own = false;
    std::int64_t item = 0;
    std::int64_t quantity = 0;
};

struct HarvestTotalRecord {
    std::optional<std::string> harvester_guild;
    std::optional<std::string> harvester_alliance;
    /// Set once any harvest of this key was the own character's.
    bool own = false;
    std::uint64_t actions = 0;
    std::int64_t quantity = 0;
};

/// Sums over every harvest total, whatever the snapshot lists of them.
struct HarvestTotalsSum {
    std::uint64_t actions = 0;
    std::int64_t quantity = 0;
    std::uint64_t rows = 0;
};

class HarvestLog {
  public:
    static constexpr std::size_t max_entries = 200;
    static constexpr std::size_t max_totals = 5000;
    using TotalKey = std::pair<std::string, std::int64_t>;

    /// Logs and totals one harvest; the record's `seq` is assigned here.
    void record_harvest(HarvestRecord record);
    /// Takes back carried harvest lost at a death; the total never goes below 0.
    void subtract_harvest(std::string_view harvester, std::int64_t item, std::int64_t quantity);
    /// The "harvest" reset scope; sequence numbers keep counting.
    void clear();

    const std::deque<HarvestRecord>& entries() const noexcept { return entries_; }
    const std::map<TotalKey, HarvestTotalRecord>& totals() const noexcept { return totals_; }
    std::uint64_t counter() const noexcept { return counter_; }

    /// The snapshot's "harvestLog": every entry, newest first.
    void write_log(core::JsonWriter& writer, const data::Catalog& catalog, std::string_view locale,
                   std::size_t cap = SIZE_MAX) const;
    /// The snapshot's "harvestTotals": at most `limit` totals, the own character's first and then those
    /// with the largest quantity, written in key order; gives the sums over every total.
    HarvestTotalsSum write_totals(core::JsonWriter& writer, const data::Catalog& catalog,
                                  std::string_view locale, std::size_t limit = SIZE_MAX) const;

  private:
    std::deque<HarvestRecord> entries_;
    std::map<TotalKey, HarvestTotalRecord> totals_;
    std::uint64_t counter_ = 0;
};

}  // namespace tq::game
