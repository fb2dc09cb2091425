#pragma once
// The own character's deaths and what they cost: the death rules of the current location, since when the
// character carries goods, the pending record of a knock-down or death and the settled costly deaths;
// and the loot bags seen.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tq/data/zones.hpp"
#include "tq/game/game_event.hpp"
#include "tq/game/store/carried_loot.hpp"
#include "tq/game/store/loot_entry.hpp"

namespace tq::game {

using ItemQuantities = std::map<std::int64_t, std::int64_t>;

struct DeathRecord {
    std::uint64_t at = 0;
    std::optional<std::string> zone;
    data::DeathOutcome outcome = data::DeathOutcome::none;
    std::optional<std::uint64_t> carried_since;
    std::vector<std::pair<std::int64_t, std::int64_t>> lost_harvest;
    std::vector<LootRecord> lost_loot;
    std::vector<std::int64_t> equipment;
};

struct DeathSettlement {
    std::vector<std::pair<std::int64_t, std::int64_t>> losses;
    std::uint64_t at = 0;
    data::DeathOutcome outcome = data::DeathOutcome::none;
};

struct LootBagSighting {
    std::uint64_t at = 0;
    std::string owner;
    std::optional<Position> position;
};

class DeathTracker {
  public:
    static constexpr std::size_t max_deaths = 200;
    static constexpr std::size_t max_lost_loot = 500;
    static constexpr std::size_t max_equipment = 10;
    static constexpr std::size_t max_loot_bags = 200;

    DeathTracker(std::shared_ptr<const data::ZoneDeaths> rules,
                 std::map<std::string, std::string, std::less<>> map_kinds)
        : rules_(std::move(rules)), map_kinds_(std::move(map_kinds)) {}

    /// The cluster type of a location: the death rules' zone table, else the catalog's map kind.
    std::optional<std::string_view> location_cluster_type(std::string_view location) const;
    /// The bank flag and outcome of a location under the current lethal selector.
    data::DeathRule location_rule(std::string_view location) const;
    /// A zone was entered: its lethal selector and bank flag.
    void note_zone_death_rules(std::string_view location);
    /// The carried-loot side of a zone entry.
    void update_bank_zone(std::uint64_t t, std::string_view location, CarriedLoot& carried) const;
    /// A join into another zone settles the pending record: a costly one is kept and its losses returned.
    std::optional<DeathSettlement> settle_pending_death(std::uint64_t t, std::string_view location,
                                                        const ItemQuantities& carried_harvest);
    void record_knockdown(std::uint64_t t, std::optional<std::string_view> location,
                          const std::vector<std::int64_t>& equipment, bool killed_by_player,
                          const ItemQuantities& carried_harvest, const CarriedLoot& carried);
    /// The own character got up again: the pending record goes unless a player dealt the death.
    void note_respawn();
    void note_loot_bag(std::uint64_t t, std::string owner, std::optional<Position> position);
    /// The "loot" reset: bag sightings and their count.
    void clear_loot_bags() noexcept;
    /// The "harvest" reset forgets the harvest copy taken at departure.
    void clear_harvest_at_departure() noexcept { harvest_at_departure_.clear(); }

    const std::optional<DeathRecord>& pending() const noexcept { return pending_; }
    bool keep_pending() const noexcept { return keep_pending_; }
    const std::deque<DeathRecord>& deaths() const noexcept { return deaths_; }
    std::optional<std::uint64_t> left_bank_at() const noexcept { return left_bank_at_; }
    std::optional<std::uint64_t> last_loss_at() const noexcept { return last_loss_at_; }
    bool lethal() const noexcept { return lethal_; }
    bool bank_zone() const noexcept { return bank_zone_; }
    const std::deque<LootBagSighting>& loot_bags() const noexcept { return loot_bags_; }
    std::uint64_t loot_bags_seen() const noexcept { return loot_bags_seen_; }
    const data::ZoneDeaths& rules() const noexcept { return *rules_; }

  private:
    std::shared_ptr<const data::ZoneDeaths> rules_;
    std::map<std::string, std::string, std::less<>> map_kinds_;
    std::optional<std::uint64_t> left_bank_at_;
    std::optional<std::uint64_t> last_loss_at_;
    std::optional<DeathRecord> pending_;
    std::deque<DeathRecord> deaths_;
    ItemQuantities harvest_at_departure_;
    bool keep_pending_ = false;
    bool lethal_ = false;
    bool bank_zone_ = false;
    std::deque<LootBagSighting> loot_bags_;
    std::uint64_t loot_bags_seen_ = 0;
};

}  // namespace tq::game
