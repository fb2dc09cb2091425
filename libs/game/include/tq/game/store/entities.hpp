#pragma once
// The players and mobs in sight, keyed by object id, as the game announced them; the per-type count of
// mobs seen; and the ids announced since the last zone change began (the ones that belong to the zone
// being entered). Combat events carry bare ids; this table turns them into players and mobs.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tq::game {

enum class EntityKind : std::uint8_t { player, mob };

struct EntityInSight {
    EntityKind kind = EntityKind::player;
    /// Players: the weapon's catalog item index when announced.
    std::optional<std::int64_t> weapon;
    /// Mobs: the game's mob type number.
    std::int64_t type_id = 0;
    std::optional<std::string> guild;
    std::optional<std::string> alliance;
    /// Players: the character name (possibly a placeholder); mobs: none.
    std::optional<std::string> name;
    /// The object left sight; it stays readable until evicted or replaced.
    bool gone = false;

    bool is_player() const noexcept { return kind == EntityKind::player; }
    bool is_mob() const noexcept { return kind == EntityKind::mob; }
};

class EntitiesInSight {
  public:
    /// At this size an insertion first drops the records marked gone ...
    static constexpr std::size_t evict_at = 50000;
    /// ... and empties the table when this many still remain.
    static constexpr std::size_t clear_at = 25000;
    static constexpr std::size_t max_zone_change_ids = 50000;
    static constexpr std::size_t max_mob_types = 1000;

    /// Stores the record under `id`, replacing any earlier one, after the size rule; notes the id while a
    /// zone change is under way.
    void insert(std::int64_t id, EntityInSight entity);
    /// A mob announcement: the record and its type's count (at most 1000 types are counted).
    void see_mob(std::int64_t id, std::int64_t type_id);
    void mark_gone(std::int64_t id);
    void erase(std::int64_t id) { records_.erase(id); }

    const EntityInSight* find(std::int64_t id) const;
    EntityInSight* find(std::int64_t id);
    bool is_player(std::int64_t id) const {
        const auto* e = find(id);
        return e && e->is_player();
    }
    bool is_mob(std::int64_t id) const {
        const auto* e = find(id);
        return e && e->is_mob();
    }

    /// A zone change starts: a new, empty list of announced ids.
    void begin_zone_change() {
        zone_change_ids_.emplace();
        zone_change_set_.clear();
    }
    /// The list ends without a reset (the same zone was joined again).
    void end_zone_change() noexcept {
        zone_change_ids_.reset();
        zone_change_set_.clear();
    }
    const std::optional<std::vector<std::int64_t>>& zone_change_ids() const noexcept {
        return zone_change_ids_;
    }
    /// A zone change is under way and `id` was announced since it began.
    bool announced_since_zone_change(std::int64_t id) const { return zone_change_set_.contains(id); }
    /// The zone reset: keeps only the records announced since the zone change began (none without a
    /// list), ends the list and counts the mobs that remain again.
    void keep_announced_since_zone_change();

    const std::unordered_map<std::int64_t, std::uint32_t>& mob_counts() const noexcept { return mob_counts_; }
    const std::pmr::unordered_map<std::int64_t, EntityInSight>& records() const noexcept { return records_; }
    std::size_t size() const noexcept { return records_.size(); }

  private:
    /// The records' nodes come from a pool of their own: a snapshot looks up the record of every meter
    /// row, and records side by side keep those look-ups in the cache.
    std::pmr::unsynchronized_pool_resource record_nodes_;
    std::pmr::unordered_map<std::int64_t, EntityInSight> records_{&record_nodes_};
    std::optional<std::vector<std::int64_t>> zone_change_ids_;
    std::unordered_set<std::int64_t> zone_change_set_;
    std::unordered_map<std::int64_t, std::uint32_t> mob_counts_;
};

}  // namespace tq::game
