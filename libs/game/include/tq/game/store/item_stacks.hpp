#pragma once
// The item objects of the player's inventory: new stacks and stack growth become item gains, and gains
// that belong to the own character's last harvest count as harvest.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "tq/game/game_event.hpp"

namespace tq::game {

struct StackRecord {
    std::uint64_t at = 0;
    std::int64_t object_id = 0;
    std::int64_t item = 0;
    std::int64_t quantity = 0;
};

struct ItemGain {
    std::uint64_t at = 0;
    std::int64_t item = 0;
    std::int64_t quantity = 0;
    /// Not yet counted as harvest; a later own harvest may still claim it.
    bool loose = true;
};

struct HarvestByItem {
    std::uint64_t actions = 0;
    std::int64_t quantity = 0;
};

struct LastHarvest {
    std::uint64_t at = 0;
    std::int64_t item = 0;
};

class ItemStackStore {
  public:
    static constexpr std::size_t max_stacks = 10000;
    static constexpr std::size_t max_new_stacks = 64;
    static constexpr std::size_t max_moved_stacks = 16;
    static constexpr std::size_t max_gains = 500;
    /// Distinct items in the own harvest totals; items beyond it are not totalled.
    static constexpr std::size_t max_harvest_items = 1000;
    /// A stack growth this soon after a harvest of the same item is that harvest's yield.
    static constexpr std::uint64_t harvest_window_ms = 2000;
    /// A new stack put away this soon after it appeared is a gain.
    static constexpr std::uint64_t put_window_ms = 100;

    /// `itemStack` while capture runs.
    void see_item_stack(const ItemStack& event);
    /// `itemStack` while paused: the stack is remembered, no gain is counted.
    void remember_item_stack(const ItemStack& event);
    /// `itemPut` while capture runs; the event's `item` is the moved object's id.
    void note_item_put(const ItemPut& event);
    /// The item-stack part of an own harvest at `at`: counts the action, claims loose gains and moved
    /// stacks of the item within the harvest window and notes the harvest as the last one. The fame
    /// pairing of the harvest is the activity store's.
    void note_own_harvest(std::uint64_t at, std::int64_t item);

    /// Carried harvest lost at a death: the item's own total is lowered, never below 0; an item not
    /// harvested is skipped.
    void lose_harvest(std::int64_t item, std::int64_t quantity);

    /// The zone reset: object ids are only valid inside one zone.
    void clear_zone();
    /// The "harvest" reset scope.
    void clear_harvest();

    const std::deque<ItemGain>& item_gains() const noexcept { return gains_; }
    const std::map<std::int64_t, HarvestByItem>& harvest_by_item() const noexcept { return harvest_by_item_; }
    const std::optional<LastHarvest>& last_harvest() const noexcept { return last_harvest_; }
    const std::deque<StackRecord>& new_stacks() const noexcept { return new_stacks_; }
    const std::deque<StackRecord>& moved_stacks() const noexcept { return moved_stacks_; }
    std::size_t stack_count() const noexcept { return stacks_.size(); }

  private:
    bool within_last_harvest(std::int64_t item, std::uint64_t at) const;
    void push_gain(ItemGain gain);
    void add_harvest_quantity(std::int64_t item, std::int64_t quantity);
    /// The item's own harvest total, or nullptr when the totals are full and the item is new.
    HarvestByItem* harvest_entry(std::int64_t item);

    std::unordered_map<std::int64_t, std::pair<std::int64_t, std::int64_t>> stacks_;
    std::deque<StackRecord> new_stacks_;
    std::deque<StackRecord> moved_stacks_;
    std::deque<ItemGain> gains_;
    std::optional<LastHarvest> last_harvest_;
    std::map<std::int64_t, HarvestByItem> harvest_by_item_;
};

}  // namespace tq::game
