/*
 * Builds the look-up tables from the game data and leads each message to the stores.
 * `apply_message` counts a message, classifies it, completes the equipment it carries and passes
 * the event to `dispatch_event`. The session clock and the pause fields are shared: `tick`,
 * `set_paused` and `close_pvp_fight` work with time, and `active_duration` derives the unpaused
 * time. The methods here that close fights call `settle_gains` afterwards, because the fight
 * stores queue their spans until someone takes them.
 */
#include "tq/game/game_state.hpp"

#include <algorithm>

#include "tq/game/classifier.hpp"
#include "tq/game/payloads.hpp"
#include "tq/game/saturating.hpp"
#include "tq/game/snapshot.hpp"
#include "tq/game/text_match.hpp"
#include "tq/game/zone_kind.hpp"

namespace tq::game {

std::unordered_set<std::int64_t> build_arena_spells(const data::Catalog& catalog) {
    std::unordered_set<std::int64_t> out;
    const auto& spells = catalog.spells();
    // The position in the catalog's list is the spell's id. The list can have empty places, hence
    // the test before the read.
    for (std::size_t i = 0; i < spells.size(); ++i)
        if (spells[i] && spells[i]->id.starts_with("ARENA_")) out.insert(static_cast<std::int64_t>(i));
    return out;
}

std::map<std::string, std::string, std::less<>> build_map_kinds(const data::Catalog& catalog) {
    std::map<std::string, std::string, std::less<>> out;
    for (const auto& [cluster, info] : catalog.maps())
        if (info.kind) out.emplace(cluster, *info.kind);
    return out;
}

// Maps a spell's index to the index of the consumable item behind it. A spell is left out if it
// has no such item or if the catalog does not know the item's name.
ConsumableSpells build_consumable_spells(const data::Catalog& catalog, const data::Consumables& consumables) {
    ConsumableSpells out;
    const auto& spells = catalog.spells();
    for (std::size_t i = 0; i < spells.size(); ++i) {
        if (!spells[i]) continue;
        auto item = consumables.consumable_item(spells[i]->id);
        if (!item) continue;
        if (auto index = catalog.item_index_by_name(*item)) out.emplace(static_cast<std::int64_t>(i), *index);
    }
    return out;
}

// Returns a completed copy, or nothing if no slot changed, so the caller can keep its own list. If
// `extra12` is spell 70, the table maps 70 to item 900 and slot 8 is empty, the copy has 900 in
// slot 8.
std::optional<std::vector<std::int64_t>> fill_consumable_slots(const std::vector<std::int64_t>& equipment,
                                                               std::optional<std::int64_t> extra12,
                                                               std::optional<std::int64_t> extra13,
                                                               const ConsumableSpells& table) {
    if (table.empty()) return std::nullopt;
    // At least one of the first eight slots must hold an item; an empty or all-zero list is left
    // as it is. The minimum keeps the scan inside shorter lists.
    const std::size_t head = std::min<std::size_t>(equipment.size(), 8);
    if (std::none_of(equipment.begin(), equipment.begin() + static_cast<std::ptrdiff_t>(head),
                     [](std::int64_t v) { return v > 0; }))
        return std::nullopt;
    std::vector<std::int64_t> copy = equipment;
    bool filled = false;
    auto fill = [&](std::optional<std::int64_t> spell, std::size_t slot) {
        if (!spell) return;
        auto it = table.find(*spell);
        // A slot that already holds an item is not overwritten, and a short list is not made
        // longer.
        if (it == table.end() || copy.size() <= slot || copy[slot] > 0) return;
        copy[slot] = it->second;
        filled = true;
    };
    fill(extra12, 8);
    fill(extra13, 9);
    if (!filled) return std::nullopt;
    return copy;
}

CarryOverTotals fold_reset_totals(const CarryOverTotals& carry, const CarryOverTotals& current) {
    CarryOverTotals out;
    out.fights = merge_totals(carry.fights, current.fights);
    out.harvested = carry.harvested;
    for (const auto& [item, quantity] : current.harvested) {
        // An item that only `current` has starts here at zero.
        auto& q = out.harvested[item];
        q = sat_add(q, quantity);
    }
    out.loot_bags_seen = sat_add(carry.loot_bags_seen, current.loot_bags_seen);
    return out;
}

namespace {

// The consumable table of the embedded catalog, built once per process: a run's start must not rescan
// every spell against the consumables each time.
const ConsumableSpells& embedded_consumable_spells() {
    static const ConsumableSpells table = build_consumable_spells(*data::catalog(), *data::consumables());
    return table;
}

const data::SharedText& other_names_text() {
    static const data::SharedText text = std::make_shared<const std::string>(GameState::other_names_key);
    return text;
}

}  // namespace

GameState::GameState() : GameState(data::ids(), data::catalog(), data::zone_deaths(), data::consumables()) {}

// `deaths` copies the pointer and reads the catalog before both are moved into their members, and
// `map_kinds_` reads `catalog_` after the move. Members are initialised in the order of their
// declaration, not of this list, so the declarations have to keep that order.
GameState::GameState(std::shared_ptr<const data::Ids> ids, std::shared_ptr<const data::Catalog> catalog,
                     std::shared_ptr<const data::ZoneDeaths> zone_deaths,
                     std::shared_ptr<const data::Consumables> consumables)
    : deaths(zone_deaths, build_map_kinds(*catalog)),
      ids_(std::move(ids)),
      catalog_(std::move(catalog)),
      zone_deaths_(std::move(zone_deaths)),
      consumables_(std::move(consumables)),
      map_kinds_(build_map_kinds(*catalog_)) {
    pvp.arena_spells = build_arena_spells(*catalog_);
    // With the embedded data the table built once per process is copied; other data needs its own
    // scan.
    consumable_spells_ = catalog_ == data::catalog() && consumables_ == data::consumables()
                             ? embedded_consumable_spells()
                             : build_consumable_spells(*catalog_, *consumables_);
}

// The view points into the own character's name and holds only until that name changes.
std::optional<std::string_view> GameState::own_name() const noexcept {
    if (!own || own->name.empty()) return std::nullopt;
    return std::string_view(own->name);
}

void GameState::count_message(const NamedMessage& message) {
    const std::string_view name = message.name_text();
    auto it = message_counts_.find(name);
    if (it == message_counts_.end()) {
        // Once the limit is reached, new names share one entry, so a stream of ever new names
        // cannot grow the table without end. Names already in it go on being counted by
        // themselves.
        if (message_counts_.size() >= max_message_names) {
            it = message_counts_.find(other_names_key);
            if (it == message_counts_.end())
                it = message_counts_.emplace(other_names_key, MessageCount{other_names_text(), 0}).first;
        } else {
            // The key is a view of the same text the entry holds, so the text lives as long as the
            // entry. A message without a name is entered under an empty text.
            data::SharedText text = message.name ? message.name : std::make_shared<const std::string>();
            it = message_counts_.emplace(std::string_view(*text), MessageCount{text, 0}).first;
        }
    }
    it->second.count = sat_add(it->second.count, std::uint64_t{1});
}

// A message is counted and offered to the market requests even if it yields no event. The
// consumable slots are filled before the dispatch, so the stores and the caller see the same
// completed equipment.
std::optional<GameEvent> GameState::apply_message(const NamedMessage& message) {
    count_message(message);
    market_requests.track_market_request(message);
    std::optional<GameEvent> event = classify_message(message);
    if (!event) return std::nullopt;
    if (!consumable_spells_.empty()) {
        auto* seen = std::get_if<PlayerSeen>(&*event);
        auto* changed = std::get_if<EquipmentChanged>(&*event);
        if (seen || changed) {
            if (auto extra = equipment_extra_slots(message)) {
                auto& equipment = seen ? seen->equipment : changed->equipment;
                if (auto filled =
                        fill_consumable_slots(equipment, extra->slot12, extra->slot13, consumable_spells_))
                    equipment = std::move(*filled);
            }
        }
    }
    dispatch_event(*event);
    return event;
}

std::uint64_t GameState::active_duration() const noexcept {
    if (!first_at_) return 0;
    // A pause that began before the session's first event counts from the first event.
    const std::uint64_t running = paused_ ? sat_sub(last_at_, std::max(paused_since_, *first_at_)) : 0;
    // With a first event at 1000, a last one at 9000 and 2000 of finished pauses the result is
    // 6000. A pause running since 8000 lowers it to 5000.
    return sat_sub(last_at_, sat_add(sat_add(*first_at_, paused_total_), running));
}

void GameState::settle_gains() {
    for (const auto& span : fights.take_queued_spans())
        activity_store.record_span(span);
    for (const auto& span : pvp.take_queued_spans())
        activity_store.record_span(span);
}

bool GameState::tick(std::uint64_t now) {
    bool changed = fights.close_if_idle(now);
    // The call stands before `||` so that it runs even when the other fight has just been closed.
    // The result speaks of closed fights only, not of folded rows.
    changed = pvp.close_if_idle(now, pvp_hold()) || changed;
    settle_gains();
    if (sat_sub(now, folded_at_) >= meter_fold_every_ms) {
        folded_at_ = now;
        // Folded before the other meter, because the test below asks whether this meter still
        // holds the id.
        fold_idle_meter_rows(open_world_meter, now, snapshot_meter_rows);
        // A gone player's record only names its meter row; once the row is folded it is of no further use.
        for (std::int64_t id : fold_idle_meter_rows(damage_meter, now, snapshot_meter_rows)) {
            // A record is erased only if the entity is gone and no row of the open world meter
            // still needs its name.
            const EntityInSight* e = entities.find(id);
            if (e && e->gone && !open_world_meter.sources().contains(id)) entities.erase(id);
        }
    }
    return changed;
}

void GameState::set_paused(bool on, std::uint64_t now) {
    // A repeated call must not restart the pause or add its time twice.
    if (on == paused_) return;
    if (on) {
        fights.close_current_fight();
        pvp.finish_pvp_fight(FightEnd::paused, now);
        settle_gains();
        paused_ = true;
        paused_since_ = now;
    } else {
        // Only the part of the pause inside the session counts against its active time.
        if (first_at_)
            paused_total_ = sat_add(paused_total_, sat_sub(now, std::max(paused_since_, *first_at_)));
        paused_ = false;
    }
    last_at_ = std::max(last_at_, now);
}

bool GameState::close_pvp_fight(std::uint64_t now) {
    last_at_ = std::max(last_at_, now);
    const bool ended = pvp.finish_pvp_fight(FightEnd::manual, now);
    settle_gains();
    return ended;
}

// Closes what is still open at the time of the last event, so that its spans reach the activity
// store.
void GameState::finish() {
    fights.close_current_fight();
    pvp.finish_pvp_fight(FightEnd::paused, last_at_);
    settle_gains();
}

// The first match decides: a bank zone counts as no activity even with a fight open, then come the
// fight and the instance. Outside of these the last kind goes on.
std::uint8_t GameState::current_activity() const {
    const bool bank = location_ && in_bank_zone(*location_, carried_loot.bank_zone);
    if (bank) return activity::none;
    if (fights.current()) return instanced_ ? activity::dungeons : activity::pve;
    if (instanced_) return activity::dungeons;
    const std::uint8_t k = activity_store.last_kind();
    // Dungeon activity ends with the instance and is not carried on outside it.
    return k == activity::dungeons ? activity::none : k;
}

ActivityTally GameState::session_totals() const {
    // The open fight is added to a local copy, so asking for the totals does not count it twice
    // when it closes.
    FightTotals live = fights.totals();
    if (fights.current()) add_fight(live, *fights.current());
    const FightTotals all = merge_totals(carry_over.fights, live);
    return ActivityTally{.fame = stats.fame_gained,
                         .fame_credits = stats.fame_credits_gained,
                         .gather_fame = stats.gather_fame,
                         .silver = stats.silver_gained,
                         .kills = all.kills,
                         .deaths = all.deaths,
                         .damage_done = all.damage};
}

}  // namespace tq::game
