#pragma once
// Joins the pieces in which the game reports looting (bags and chests in sight, item objects, opened
// containers, take-all requests, moves and content updates) so that an object leaving an open loot
// container for the player's own one is known by its item, quantity and source.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tq/game/game_event.hpp"

namespace tq::game {

/// An item that left a loot container for one of the player's own.
struct PutRecord {
    std::string from;
    std::int64_t item = 0;
    std::int64_t quantity = 0;
    bool operator==(const PutRecord&) const = default;
};

struct OpenContainer {
    std::string name;
    /// The container's slots in the game's order; 0 for an empty slot.
    std::vector<std::int64_t> objects;
    /// What the last take-all asked for: object id to quantity.
    std::unordered_map<std::int64_t, std::int64_t> requested;
};

class LootStore {
  public:
    static constexpr std::size_t max_names = 2000;
    static constexpr std::size_t max_objects = 20000;
    static constexpr std::size_t max_open = 100;

    /// `lootBag` (the owner) and `lootChest` (the chest's name).
    void see_loot_container(std::int64_t id, const std::string& name);
    void see_loot_bag(const LootBag& event) { see_loot_container(event.id, event.owner); }
    void see_loot_chest(const LootChest& event) { see_loot_container(event.id, event.name); }
    /// `itemStack` and `equipmentItem`.
    void note_loot_object(std::int64_t object_id, std::int64_t item, std::int64_t quantity);
    void open_container(const ContainerOpened& event);
    void close_container(const ContainerClosed& event) { open_.erase(event.guid); }
    void take_all(const TakeAllRequested& event);
    /// `itemPut`: the event's `item` is the moved object's id.
    std::optional<PutRecord> put_item(const ItemPut& event);
    /// `containerContent`: the requested objects that left the container.
    std::vector<PutRecord> fill_container(const ContainerContent& event);
    /// The zone reset.
    void clear_loot_store();

    const std::unordered_map<std::string, OpenContainer>& open_containers() const noexcept { return open_; }
    std::size_t name_count() const noexcept { return names_.size(); }
    std::size_t object_count() const noexcept { return objects_.size(); }

  private:
    PutRecord record_for(const OpenContainer& container, const std::pair<std::int64_t, std::int64_t>& object,
                         std::optional<std::int64_t> requested) const;

    std::unordered_map<std::int64_t, std::string> names_;
    std::unordered_map<std::int64_t, std::pair<std::int64_t, std::int64_t>> objects_;
    std::unordered_map<std::string, OpenContainer> open_;
};

}  // namespace tq::game
