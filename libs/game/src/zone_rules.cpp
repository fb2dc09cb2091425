// Zones and joins: the current location with its flags, the chain of store updates a zone change
// triggers, the reset of the per-zone picture, and the own character's equipment.

#include <algorithm>

#include "tq/game/game_state.hpp"
#include "tq/game/saturating.hpp"
#include "tq/game/text_bounds.hpp"
#include "tq/game/zone_kind.hpp"

namespace tq::game {

namespace {

// Applies joins, zone changes and equipment changes to the game state. apply_joined is the path
// for a join message: it resets the per-zone picture, replaces the own character and hands over to
// join_other_zone when the zone differs from location_. enter_zone is the path for a zone with no
// join behind it and acts only while location_ is unset. Both call set_location before the
// per-zone stores are switched, because note_zone_change is given the instanced_ flag set there.
bool is_instance_marker_not_island(std::string_view zone) {
    return zone.starts_with("@") && !zone.starts_with("@ISLAND@");
}

}  // namespace

void GameState::apply_equipment_change(std::int64_t id, std::optional<std::int64_t> weapon,
                                       const std::vector<std::int64_t>& equipment) {
    if (is_own(id)) {
        own_weapon = weapon;
        // The weapon is replaced in any case, but a list with no id above 0 leaves the earlier
        // own_equipment standing: after {5, 9}, a list {0, 0} changes nothing here.
        if (std::any_of(equipment.begin(), equipment.end(), [](std::int64_t v) { return v > 0; }))
            own_equipment = equipment;
        return;
    }
    // An id in sight that is not a player falls through to the memory by id below, as does an id
    // out of sight.
    if (EntityInSight* entity = entities.find(id); entity && entity->is_player()) {
        entity->weapon = weapon;
        if (entity->name) players_seen.record_equipment_by_name(*entity->name, equipment);
        return;
    }
    players_seen.record_equipment_by_id(id, weapon, equipment);
}

void GameState::set_location(std::string_view zone, std::uint64_t at) {
    location_ = bounded_text(zone, max_zone_bytes);
    instanced_ = is_instanced_zone(zone);
    fights.zone_instanced = instanced_;
    zone_entered_at = at;
    // Running totals at the moment of entry, so a later total minus its figure here is the zone's
    // share: 500 at entry and 620 later is 120.
    zone_entry = ZoneEntryFigures{.fame_gained = stats.fame_gained,
                                  .fame_credits = stats.fame_credits_gained,
                                  .silver_gained = stats.silver_gained,
                                  .infamy_gained = stats.infamy_gained,
                                  .might = standing.might(),
                                  .favor = standing.favor(),
                                  .standing = standing.standing(),
                                  .smugglers_standing = standing.smugglers_standing()};
}

void GameState::enter_zone(std::string_view zone, std::uint64_t at) {
    if (zone.empty() || location_) return;
    set_location(zone, at);
    visited_zones.add_entered(zone);
    const std::uint64_t now = active_duration();
    standing.switch_standing_zone(zone, now);
    const ActivityTally totals = session_totals();
    zone_counters.zone_counter_switch(zone, now, totals);
    deaths.note_zone_death_rules(zone);
    deaths.update_bank_zone(at, zone, carried_loot);
    activity_store.note_zone_change(instanced_, in_bank_zone(zone, carried_loot.bank_zone), totals, now);
    note_arena(zone, at);
    settle_gains();
}

void GameState::note_arena(std::string_view zone, std::uint64_t at) {
    const bool arena = is_arena_zone(zone);
    // A move from one arena zone to another counts as no change, so it does not end the PvP fight.
    if (arena == in_arena_) return;
    pvp.finish_pvp_fight(FightEnd::idle, at);
    in_arena_ = arena;
}

void GameState::apply_joined(const Joined& e) {
    // Taken before any step below, since join_other_zone overwrites location_. An empty zone never
    // counts as changed.
    const bool changed = !e.zone.empty() && (!location_ || *location_ != e.zone);
    own_dead = false;
    if (changed) {
        zone_reset();
    } else if (own && own->id == e.player_id) {
        // Same zone and same own id: the object ids still hold, so the picture is kept instead of
        // reset.
        entities.end_zone_change();
        farm.end_zone_change_in_place();
    } else {
        zone_reset();
    }
    own = OwnCharacter{e.player_id, e.name};
    // Taken out before the memory is cleared on the next line, and applied only once own holds the
    // new id.
    auto remembered = players_seen.take_equipment_by_id(e.player_id);
    players_seen.clear_equipment_memory();
    if (remembered) apply_equipment_change(e.player_id, remembered->weapon, remembered->equipment);
    if (e.fame_total) stats.fame_total = e.fame_total;
    if (changed) join_other_zone(e);
    // Buildings seen before the own character was known, or in the zone just joined, find their site.
    if (location_) farm.reattribute_buildings(*location_, e.name);
}

void GameState::join_other_zone(const Joined& e) {
    if (auto settled = deaths.settle_pending_death(e.at, e.zone, carried_harvest())) {
        if (settled->outcome == data::DeathOutcome::full) own_equipment.assign(10, 0);
        lose_carried_harvest(settled->losses);
        carried_loot.keep_after(settled->at);
    }
    deaths.update_bank_zone(e.at, e.zone, carried_loot);
    // location_ is still the zone being left here, so this test has to precede set_location; an
    // instance on either side ends the PvP fight.
    if ((location_ && is_instance_marker_not_island(*location_)) || is_instance_marker_not_island(e.zone))
        pvp.finish_pvp_fight(FightEnd::idle, e.at);
    set_location(e.zone, e.at);
    const std::uint64_t now = active_duration();
    standing.switch_standing_zone(e.zone, now);
    const ActivityTally totals = session_totals();
    zone_counters.zone_counter_switch(e.zone, now, totals);
    activity_store.note_zone_change(instanced_, in_bank_zone(e.zone, carried_loot.bank_zone), totals, now);
    visited_zones.add_joined(e.zone);
    note_arena(e.zone, e.at);
}

void GameState::zone_reset() {
    fights.close_current_fight();
    fights.zone_generation = sat_add(fights.zone_generation, std::uint64_t{1});
    if (keep_meter_across_zones) {
        auto identify = [this](std::int64_t id) { return source_identity(id); };
        damage_meter.retire_sources(identify);
        open_world_meter.retire_sources(identify);
    } else {
        damage_meter.clear();
        open_world_meter.clear();
        open_world_meter_diverged = false;
    }
    duels.clear();
    entities.keep_announced_since_zone_change();
    farm.forget_previous_zone_buildings();
    // Object ids are only valid inside one zone.
    items.clear_zone();
    crafts.clear_objects();
    loot.clear_loot_store();
}

}  // namespace tq::game
