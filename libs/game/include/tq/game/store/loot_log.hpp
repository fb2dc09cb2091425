#pragma once
// Who looted what, for every player in sight. The player's own containers can report a pick-up a second
// time; such a repeat is recognised and dropped.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/game/store/loot_entry.hpp"

namespace tq::game {

/// The guild and alliance known for a player name (the own character's, or a player seen).
struct LooterIdentity {
    std::optional<std::string_view> guild;
    std::optional<std::string_view> alliance;
};
using LooterLookup = std::function<LooterIdentity(std::string_view name)>;

class LootLog {
  public:
    static constexpr std::size_t max_entries = 2000;
    /// Two reports of one pick-up lie at most this far apart.
    static constexpr std::uint64_t repeat_window_ms = 5000;

    /// Stores the record with the next `seq`, or drops it as a repeat (nothing is returned then).
    std::optional<LootRecord> push_loot(LootRecord record);
    /// A looter's placeholder name became known.
    void replace_looter(std::string_view old_name, std::string_view new_name);
    /// The "loot" reset scope; sequence numbers keep counting.
    void clear() { entries_.clear(); }

    const std::deque<LootRecord>& entries() const noexcept { return entries_; }
    std::uint64_t counter() const noexcept { return counter_; }

    /// The snapshot's "lootLog": at most `cap` entries, newest first.
    void write_log(core::JsonWriter& writer, const data::Catalog& catalog, std::string_view locale,
                   const LooterLookup& identity, std::size_t cap = 500) const;

  private:
    bool is_repeat(const LootRecord& record) const;

    std::deque<LootRecord> entries_;
    std::uint64_t counter_ = 0;
};

/// One `LootLogEntry` row (also the lost loot of a death row).
void write_loot_log_row(core::JsonWriter& writer, const LootRecord& record, const data::Catalog& catalog,
                        std::string_view locale, const LooterIdentity& identity);

}  // namespace tq::game
