#pragma once
// Equipment-like item objects and the crafts that made them: a craft's object ids are resolved into the
// items and quantities made.

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/game/game_event.hpp"

namespace tq::game {

struct EquipmentObject {
    /// The quantity this object had when it was seen before with the same item.
    std::optional<std::int64_t> previous_quantity;
    std::uint64_t seen_at = 0;
    std::int64_t item = 0;
    std::int64_t quantity = 0;
    std::optional<std::uint8_t> quality;
};

struct CraftItem {
    std::int64_t item = 0;
    std::int64_t quantity = 0;
    std::optional<std::uint8_t> quality;
};

struct CraftRecord {
    std::optional<std::int64_t> building;
    /// One row per distinct item and quality, in order of first appearance.
    std::vector<CraftItem> items;
    std::vector<ItemCount> returned;
    std::uint64_t seq = 0;
    std::uint64_t at = 0;
    /// Made object ids that could not be resolved.
    std::uint32_t unresolved = 0;
};

class CraftStore {
  public:
    static constexpr std::size_t max_objects = 4096;
    static constexpr std::size_t max_crafts = 100;
    /// A made object is announced at most this long before its craft.
    static constexpr std::uint64_t craft_window_ms = 50;

    /// `equipmentItem`, paused or not.
    void see_equipment_item(const EquipmentItem& event);
    /// `craftFinished` of the own character, paused or not.
    void record_craft(const CraftFinished& event);
    /// The zone reset.
    void clear_objects();

    const std::deque<CraftRecord>& crafts() const noexcept { return crafts_; }
    std::uint64_t craft_count() const noexcept { return craft_count_; }
    std::size_t object_count() const noexcept { return objects_.size(); }

    /// The snapshot's "crafts": every stored craft, newest first.
    void write_crafts(core::JsonWriter& writer, const data::Catalog& catalog,
                      std::size_t cap = SIZE_MAX) const;

  private:
    std::unordered_map<std::int64_t, EquipmentObject> objects_;
    std::deque<std::int64_t> order_;
    std::deque<CraftRecord> crafts_;
    std::uint64_t craft_count_ = 0;
};

}  // namespace tq::game
