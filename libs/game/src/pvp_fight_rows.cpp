/*
 * Writes PvP fight records as JSON rows: the open fight first, then finished ones from the back of
 * the deque, under a row cap and a byte budget. Each row sums every participant by side before it
 * writes the participant lists, because those lists are cut while the totals are not. The byte
 * limit travels down as an absolute position in the writer's output and is compared with
 * w.written() between elements, so output can overrun it by the element in progress and whatever
 * closes the row.
 */
#include "tq/game/pvp_fight_rows.hpp"

#include <algorithm>
#include <compare>
#include <string>
#include <vector>

#include "tq/game/rows/item_rows.hpp"
#include "tq/game/rows/spell_rows.hpp"
#include "tq/game/saturating.hpp"

namespace tq::game {
namespace {

// Takes millisecond stamps and returns seconds, with a floor of 1 so that the result can serve as
// a divisor: 1000 to 3500 gives 2.5, while 1000 to 1400 gives 1.0 instead of 0.4. The fight row's
// durationS has the same floor.
double seconds_at_least_one(std::uint64_t from, std::uint64_t to) {
    return std::max(static_cast<double>(sat_sub(to, from)) / 1000.0, 1.0);
}

void write_participant(core::JsonWriter& w, const PvpParticipant& p, const data::Catalog& catalog) {
    w.begin_object().field("name", p.name).key("guild");
    write_optional_text(w, p.guild);
    w.key("alliance");
    write_optional_text(w, p.alliance);
    w.key("weapon");
    write_optional_text(w, p.weapon ? item_id_text(catalog, *p.weapon) : std::nullopt);
    w.field("ally", p.ally).field("me", p.me);
    w.field("damageDone", p.damage_done).field("damageTaken", p.damage_taken);
    w.field("healingDone", p.healing_done).field("healingTaken", p.healing_taken);
    // Divides by this participant's own active span, not by the fight's length: 9000 damage within
    // 3 s gives 3000, even in a fight of 60 s.
    w.field("dps", p.damage_done / seconds_at_least_one(p.first_at, p.last_at));
    w.field("kills", p.kills).field("assists", p.assists).field("deaths", p.deaths);
    // Keeps the front of the list, so the cut leaves the largest rows only if the row builders
    // return them in that order. Taking the rows by value lets it shrink them in place.
    auto largest = [](std::vector<SpellValueRow> rows) {
        if (rows.size() > max_participant_spells) rows.resize(max_participant_spells);
        return rows;
    };
    w.key("spells");
    write_spell_rows(w, largest(spell_amount_rows(catalog, p.spell_damage)));
    w.key("healSpells");
    write_spell_rows(w, largest(spell_amount_rows(catalog, p.spell_healing)));
    w.key("consumables");
    write_spell_rows(w, largest(consumable_use_rows(catalog, p.casts)));
    w.end_object();
}

/// One side in name order, sorted by damage and healing done (largest first, stable), cut to 100.
void write_side(core::JsonWriter& w, const PvpFightRecord& fight, bool allies, const data::Catalog& catalog,
                std::size_t stop_at) {
    // Pointers into fight.participants, so the sort moves no participant.
    std::vector<const PvpParticipant*> side;
    for (const auto& [name, p] : fight.participants) {
        if (p.ally == allies) side.push_back(&p);
    }
    // strong_order ranks every double, even a NaN, which a plain comparison would not; the sort
    // needs such a consistent order. Ties keep the map's order: 300 damage with 200 healing equals
    // 500 damage alone.
    std::stable_sort(side.begin(), side.end(), [](const PvpParticipant* a, const PvpParticipant* b) {
        return std::strong_order(a->damage_done + a->healing_done, b->damage_done + b->healing_done) > 0;
    });
    w.begin_array();
    // The limit is tested before a participant and not inside one, so the last may end past
    // stop_at but is written whole.
    for (std::size_t i = 0; i < side.size() && i < max_side_rows && w.written() < stop_at; ++i)
        write_participant(w, *side[i], catalog);
    w.end_array();
}

// Starts at zero, so a side without participants still gets a full object of zeros. The 32-bit
// counts go through sat_add because a plain + would wrap.
struct SideSums {
    std::size_t players = 0;
    double damage_done = 0;
    double damage_taken = 0;
    double healing_done = 0;
    double healing_taken = 0;
    std::uint32_t kills = 0;
    std::uint32_t assists = 0;
    std::uint32_t deaths = 0;

    void add(const PvpParticipant& p) {
        ++players;
        damage_done += p.damage_done;
        damage_taken += p.damage_taken;
        healing_done += p.healing_done;
        healing_taken += p.healing_taken;
        kills = sat_add(kills, p.kills);
        assists = sat_add(assists, p.assists);
        deaths = sat_add(deaths, p.deaths);
    }
};

void write_side_sums(core::JsonWriter& w, const SideSums& s) {
    w.begin_object().field("players", s.players).field("damageDone", s.damage_done);
    w.field("damageTaken", s.damage_taken).field("healingDone", s.healing_done);
    w.field("healingTaken", s.healing_taken).field("kills", s.kills).field("assists", s.assists);
    w.field("deaths", s.deaths).end_object();
}

// Reads from the back, so entries at the front are the ones dropped beyond max_fight_items. No
// byte limit applies here.
void write_items(core::JsonWriter& w, const std::vector<PvpItem>& items, const data::Catalog& catalog,
                 std::string_view locale) {
    w.begin_array();
    std::size_t written = 0;
    for (auto it = items.rbegin(); it != items.rend() && written < max_fight_items; ++it, ++written) {
        w.begin_object().field("at", it->t).key("itemId");
        if (it->item) {
            write_optional_text(w, item_id_text(catalog, *it->item));
            const auto name = catalog.item_name(*it->item, locale);
            // An item the catalog has no name for shows as its number, such as #1234.
            w.field("name", name ? std::string(*name) : "#" + std::to_string(*it->item));
        } else {
            // null() is the value of the itemId key opened above; an entry without an item thus
            // keeps the same fields as the others.
            w.null().field("name", std::string_view());
        }
        w.field("quantity", it->quantity).field("silver", it->silver).field("other", it->counterpart);
        w.end_object();
    }
    w.end_array();
}

}  // namespace

// A stop_at of SIZE_MAX means no limit. Only the two participant lists heed it; the header, sums
// and items are written even when the budget is spent.
void write_pvp_fight_row(core::JsonWriter& w, const PvpFightRecord& fight, const data::Catalog& catalog,
                         std::string_view locale, std::size_t stop_at) {
    // Without ended_at the fight is measured up to its last_at. The active flag follows fight.end,
    // not this value.
    const std::uint64_t ended = fight.ended_at.value_or(fight.last_at);
    SideSums allies;
    SideSums enemies;
    for (const auto& [name, p] : fight.participants)
        (p.ally ? allies : enemies).add(p);
    // Stays empty both for a fight without a zone and for a zone the catalog does not know; in the
    // second case the zone field still carries the raw value.
    std::optional<std::string_view> zone_name;
    if (fight.zone) {
        if (const data::MapInfo* map = catalog.map_info(*fight.zone)) zone_name = map->name;
    }
    w.begin_object().field("id", fight.id).field("startedAt", fight.started_at).field("endedAt", ended);
    w.field("durationS", seconds_at_least_one(fight.started_at, ended)).field("active", !fight.end);
    w.key("end");
    write_optional_text(
        w, fight.end ? std::optional<std::string_view>(fight_end_text(*fight.end)) : std::nullopt);
    w.key("zone");
    write_optional_text(w, fight.zone);
    w.key("zoneName");
    write_optional_text(w, zone_name);
    w.field("duel", fight.duel)
        .field("damageDone", allies.damage_done)
        .field("damageTaken", allies.damage_taken);
    w.field("kills", allies.kills).field("assists", allies.assists).field("deaths", allies.deaths);
    w.field("fame", fight.fame);
    // The sides below are cut; these sums over every participant keep shares and team totals exact.
    w.key("sideTotals").begin_object().key("allies");
    write_side_sums(w, allies);
    w.key("enemies");
    write_side_sums(w, enemies);
    w.end_object();
    w.key("allies");
    // Each side gets its half of the bytes left, so that a crowd of allies leaves room for the enemies.
    const std::size_t now = w.written();
    // With now at 4000 and stop_at at 10000 the allies stop at 7000; the enemies then run to
    // 10000, so they also get what the allies left unused. Once the budget is spent this equals
    // now, and no ally is written.
    const std::size_t allies_stop =
        stop_at == SIZE_MAX ? SIZE_MAX : now + (stop_at > now ? (stop_at - now) / 2 : 0);
    write_side(w, fight, true, catalog, allies_stop);
    w.key("enemies");
    write_side(w, fight, false, catalog, stop_at);
    w.key("gained");
    write_items(w, fight.gained, catalog, locale);
    w.key("lost");
    write_items(w, fight.lost, catalog, locale);
    // The lists above hold the newest items only; these count every item won and lost in the fight.
    w.key("itemTotals").begin_object().field("gained", fight.gained.size()).field("lost", fight.lost.size());
    w.end_object();
    w.end_object();
}

void write_pvp_fight_rows(core::JsonWriter& w, const std::optional<PvpFightRecord>& open,
                          const std::deque<PvpFightRecord>& finished, const data::Catalog& catalog,
                          std::string_view locale, std::size_t cap, std::size_t max_bytes) {
    const std::size_t start = w.written();
    // max_bytes counts from what the writer already holds. Comparing with SIZE_MAX - start avoids
    // an overflowing sum, which would turn a huge budget into a tiny one.
    const std::size_t stop_at = max_bytes > SIZE_MAX - start ? SIZE_MAX : start + max_bytes;
    w.begin_array();
    std::size_t written = 0;
    // The open fight counts towards the cap but skips the byte test, so it appears even with a
    // budget of 0, then with empty participant lists.
    if (open && written < cap) {
        write_pvp_fight_row(w, *open, catalog, locale, stop_at);
        ++written;
    }
    for (auto it = finished.rbegin(); it != finished.rend() && written < cap && w.written() < stop_at;
         ++it, ++written)
        write_pvp_fight_row(w, *it, catalog, locale, stop_at);
    w.end_array();
}

}  // namespace tq::game
