// The combat views: who a source is, the meter rows and the fight summaries, with their JSON forms.

#include <algorithm>
#include <compare>
#include <unordered_set>

#include "tq/core/json_writer.hpp"
#include "tq/game/game_state.hpp"
#include "tq/game/rows/spell_rows.hpp"
#include "tq/game/saturating.hpp"
#include "tq/game/text_match.hpp"

namespace tq::game {

namespace {

// Cap on the rows that come from earlier zones alone; the largest damage wins a place. Live rows
// are not counted against it.
constexpr std::size_t max_retired_rows = 60;
constexpr std::size_t max_top_spells = 5;

std::string_view source_kind_text(SourceInfo::Kind kind) {
    switch (kind) {
        case SourceInfo::Kind::player:
            return "player";
        case SourceInfo::Kind::mob:
            return "mob";
        case SourceInfo::Kind::unknown:
            return "unknown";
    }
    // Reached only by a value that is none of the enumerators; without it such a value would run
    // off the end of the function.
    return "unknown";
}

}  // namespace

// A type the catalog does not know still gets a name of its own: type 412 becomes "Mob #412".
std::string mob_name(const data::Catalog& catalog, std::int64_t type_id) {
    if (const auto* mob = catalog.mob_by_type(type_id)) return mob->id;
    return "Mob #" + std::to_string(type_id);
}

// An unset guild or alliance leaves its key out instead of writing null, so a reader has to take a
// missing key as "none".
void write_source_info(core::JsonWriter& w, const SourceInfo& s) {
    w.begin_object().field("id", s.id).field("name", s.name).field("kind", source_kind_text(s.kind));
    if (s.guild) w.field("guild", *s.guild);
    if (s.alliance) w.field("alliance", *s.alliance);
    w.end_object();
}

// The first match wins. For an own id that is the own name, then the entity record, then "You";
// for other ids the entity record, then "#" and the id with kind unknown. `meter_candidates`
// repeats this order with views, so a change here has to be made there too.
SourceInfo GameState::resolve_source(std::int64_t id) const {
    const EntityInSight* e = entities.find(id);
    // A mob's record is enough by itself, while a player's record without a name gives nothing and
    // lets the caller go on to its fallback.
    auto from_record = [&]() -> std::optional<SourceInfo> {
        if (!e) return std::nullopt;
        if (e->is_mob())
            return SourceInfo{id, mob_name(*catalog_, e->type_id), SourceInfo::Kind::mob, {}, {}};
        if (!e->name) return std::nullopt;
        return SourceInfo{id, *e->name, SourceInfo::Kind::player, e->guild, e->alliance};
    };
    if (is_own(id)) {
        if (!own->name.empty())
            return SourceInfo{id, own->name, SourceInfo::Kind::player, own_guild, own_alliance};
        if (auto known = from_record()) return *known;
        return SourceInfo{id, "You", SourceInfo::Kind::player, own_guild, own_alliance};
    }
    if (auto known = from_record()) return *known;
    return SourceInfo{id, "#" + std::to_string(id), SourceInfo::Kind::unknown, {}, {}};
}

// Gives the live rows first and then the carried ones, not sorted. The rows hold pointers and
// string views into the meter, the entity records and the own character, so they must be used up
// before any of these change. A source with healing but no damage makes no row.
std::vector<MeterCandidate> GameState::meter_candidates(const DamageMeter& meter) const {
    auto view = [](const std::optional<std::string>& text) {
        return text ? std::optional<std::string_view>(*text) : std::nullopt;
    };
    std::vector<MeterCandidate> rows;
    rows.reserve(meter.sources().size());
    // The names of the live rows only matter to leave out the numbers of earlier zones under them.
    const bool carried_over = !meter.retired().empty();
    std::unordered_set<std::string_view> names;
    if (carried_over) names.reserve(meter.sources().size());
    // Every source's record is looked up first, in a pass of its own: the look-ups of a crowd's rows do
    // not depend on each other, so the processor overlaps their waits on memory, where one pass that also
    // built each row would wait for each look-up in turn.
    struct Source {
        std::int64_t id;
        const SourceStats* live;
        const EntityInSight* entity;
    };
    std::vector<Source> sources;
    sources.reserve(meter.sources().size());
    for (const auto& [id, live] : meter.sources())
        sources.push_back(Source{id, &live, nullptr});
    for (Source& source : sources) {
        source.entity = entities.find(source.id);
        // The fields read below lie beyond the key the look-up compared.
        if (source.entity) {
            __builtin_prefetch(&source.entity->name);
            __builtin_prefetch(&source.entity->guild);
        }
    }
    for (const auto& [id, live_numbers, e] : sources) {
        const SourceStats& live = *live_numbers;
        // The player identity `resolve_source` gives, as views; other kinds make no row.
        const bool named_player = e && e->is_player() && e->name;
        MeterCandidate row{.id = id, .live = &live, .counted = live.folded_before};
        // The own name comes before the entity record, and "You" is used only when neither has a
        // name. An own id without a name whose record is a mob makes no row, because
        // `resolve_source` would call it a mob.
        if (is_own(id) && !own->name.empty()) {
            row.name = own->name;
            row.guild = view(own_guild);
            row.alliance = view(own_alliance);
        } else if (named_player) {
            row.name = *e->name;
            row.guild = view(e->guild);
            row.alliance = view(e->alliance);
        } else if (is_own(id) && !(e && e->is_mob())) {
            row.name = "You";
            row.guild = view(own_guild);
            row.alliance = view(own_alliance);
        } else {
            continue;
        }
        row.damage = live.damage;
        row.healing = live.healing;
        // With no earlier zones there is nothing to merge or leave out, so the look-ups by name
        // are skipped for the whole crowd.
        if (!carried_over) {
            if (row.damage > 0) rows.push_back(row);
            continue;
        }
        // The name is noted before the damage test, because from here on the retired numbers under
        // it belong to this row. With 300 retired and 50 live damage there is one row of 350, and
        // the pass over the retired entries below must not list the 300 again.
        names.insert(row.name);
        auto retired = meter.retired().find(row.name);
        if (retired != meter.retired().end()) {
            row.retired = &retired->second;
            // Only the two sums needed for ranking are added here. The full combination with
            // spells waits for `meter_row`, so rows that are never shown do not pay for it.
            row.damage = retired->second.stats.damage + live.damage;
            row.healing = retired->second.stats.healing + live.healing;
        }
        if (row.damage > 0) rows.push_back(row);
    }

    std::vector<const std::pair<const std::string, RetiredSource>*> carried;
    for (const auto& entry : meter.retired())
        if (!names.contains(entry.first) && entry.second.stats.damage > 0) carried.push_back(&entry);
    // `strong_order` ranks all doubles, even NaN, so the sort gets a consistent order where a
    // plain `>` could break its rules.
    auto more = [](auto a, auto b) {
        return std::strong_order(a->second.stats.damage, b->second.stats.damage) > 0;
    };
    // Up to the cap nothing is cut and the sort would be wasted, since callers that need an order
    // sort the whole list themselves. Above it, the stable sort keeps entries of equal damage in
    // the meter's order before the cut.
    if (carried.size() > max_retired_rows) {
        std::stable_sort(carried.begin(), carried.end(), more);
        carried.resize(max_retired_rows);
    }
    // `live` is not set here, and that is how `meter_row` and `fold_idle_meter_rows` recognise a
    // row that comes from earlier zones alone.
    for (const auto* c : carried)
        rows.push_back(MeterCandidate{.id = c->second.id,
                                      .name = c->first,
                                      .guild = view(c->second.guild),
                                      .alliance = view(c->second.alliance),
                                      .damage = c->second.stats.damage,
                                      .healing = c->second.stats.healing,
                                      .retired = &c->second});
    return rows;
}

// Folds small idle rows into the meter's retired numbers and returns the ids that were folded. It
// first picks the rows from a snapshot of the candidates and changes the meter afterwards. The own
// row, party members and the `keep` largest other rows stay.
std::vector<std::int64_t> GameState::fold_idle_meter_rows(DamageMeter& meter, std::uint64_t now,
                                                          std::size_t keep) {
    std::vector<std::int64_t> folded;
    // `keep - 1` is used as an index below, so zero has to leave here or it would wrap around.
    if (keep == 0 || meter.sources().size() <= keep) return folded;
    const std::vector<MeterCandidate> rows = meter_candidates(meter);
    const std::optional<std::string_view> own_text = own_name();
    // The sum saturates, so a very late `last_at` cannot wrap to a small number and make an active
    // source look idle.
    auto is_idle = [&](const SourceStats& s) { return sat_add(s.last_at, meter_fold_idle_ms) <= now; };
    // Only rows below the `keep` largest of the others go: the rows a snapshot lists stay exactly as they
    // were, since a row that is not seen any more only falls behind.
    std::vector<double> damages;
    // The own row is left out of the ranking: it is never folded, so it must not use up one of the
    // `keep` places.
    damages.reserve(rows.size());
    for (const MeterCandidate& c : rows)
        if (!is_own(c.id)) damages.push_back(c.damage);
    // Guarantees that index `keep - 1` exists for the selection below. With so few rows the
    // function ends here, and idle nameless sources are not dropped either.
    if (damages.size() <= keep) return folded;
    auto more = [](double a, double b) { return std::strong_order(a, b) > 0; };
    // Puts the `keep`-th largest damage at its sorted place without sorting the rest. For 50, 90,
    // 10, 70 and a `keep` of 2, `least_kept` is 70, and the rows with 50 and 10 may be folded.
    std::nth_element(damages.begin(), damages.begin() + static_cast<std::ptrdiff_t>(keep - 1), damages.end(),
                     more);
    const double least_kept = damages[keep - 1];

    // Owns its texts, so the folding loop does not have to read the candidates, whose pointers
    // lead into the meter it is changing.
    struct Fold {
        std::int64_t id;
        std::optional<std::string> guild;
        std::optional<std::string> alliance;
    };
    std::vector<Fold> folds;
    std::vector<std::int64_t> named;
    named.reserve(rows.size());
    for (const MeterCandidate& c : rows) {
        // Noted before the filters, so that a live row which stays is also protected from the pass
        // that drops nameless sources.
        if (c.live) named.push_back(c.id);
        // A row that already joins live and retired numbers is left alone, as is one without a
        // live part.
        if (!c.live || c.retired || is_own(c.id) || !is_idle(*c.live)) continue;
        // The comparison is strict: a row that ties with the smallest kept one stays, since a
        // snapshot might list either of them.
        if (!more(least_kept, c.damage)) continue;
        if ((own_text && ascii_iequals(c.name, *own_text)) || party.party_has_name(c.name)) continue;
        folds.push_back(Fold{c.id, c.guild ? std::optional<std::string>(*c.guild) : std::nullopt,
                             c.alliance ? std::optional<std::string>(*c.alliance) : std::nullopt});
    }
    // Runs after the candidates have been read. An id is reported only if the meter did fold it.
    for (const Fold& f : folds)
        if (meter.fold_source(f.id, f.guild, f.alliance)) folded.push_back(f.id);
    // Idle numbers no row shows (no name, or a mob's) are of no use to any total.
    std::sort(named.begin(), named.end());
    // The ids are collected first because dropping a source changes the container this loop walks.
    // The binary search relies on the sort just above.
    std::vector<std::int64_t> nameless;
    for (const auto& [id, numbers] : meter.sources())
        if (!is_own(id) && is_idle(numbers) && !std::binary_search(named.begin(), named.end(), id))
            nameless.push_back(id);
    for (std::int64_t id : nameless)
        meter.drop_source(id);
    // Dropped nameless ids are not part of the result; `tick` uses the list to decide which entity
    // records it may erase.
    return folded;
}

// Needs at least one of `live` and `retired`. With no live part the stored identity and weapon are
// used, because the id belongs to an earlier zone; otherwise the identity is resolved afresh. The
// result owns its data and outlives the candidate.
MeterRow GameState::meter_row(const MeterCandidate& c) const {
    if (!c.live) {
        return MeterRow{.source = SourceInfo{c.id, std::string(c.name), SourceInfo::Kind::player,
                                             c.retired->guild, c.retired->alliance},
                        .weapon = c.retired->weapon,
                        .stats = c.retired->stats};
    }
    return MeterRow{.source = resolve_source(c.id),
                    .weapon = live_weapon(c.id),
                    .stats = c.retired ? combine_source_stats(c.retired->stats, *c.live) : *c.live};
}

// A mob or an id with no record has no weapon, which the JSON shows as null.
std::optional<std::int64_t> GameState::live_weapon(std::int64_t id) const {
    if (is_own(id)) return own_weapon;
    if (const EntityInSight* e = entities.find(id); e && e->is_player()) return e->weapon;
    return std::nullopt;
}

void GameState::write_meter_candidate(core::JsonWriter& w, const MeterCandidate& c,
                                      std::size_t max_list_rows) const {
    // A row of the current zone alone is written from the meter's own numbers rather than a copy of them
    // with all their spells.
    if (c.live && !c.retired) {
        write_meter_row(w, *catalog_, resolve_source(c.id), live_weapon(c.id), *c.live, max_list_rows);
    } else {
        write_meter_row(w, *catalog_, meter_row(c), max_list_rows);
    }
}

// The light candidates are sorted before the full rows are built, so the sort does not move whole
// spell tables around. Rows of equal damage keep the order of `meter_candidates`.
std::vector<MeterRow> GameState::meter_rows(const DamageMeter& meter) const {
    std::vector<MeterCandidate> candidates = meter_candidates(meter);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const MeterCandidate& a, const MeterCandidate& b) {
                         return std::strong_order(a.damage, b.damage) > 0;
                     });
    std::vector<MeterRow> rows;
    rows.reserve(candidates.size());
    for (const MeterCandidate& c : candidates)
        rows.push_back(meter_row(c));
    return rows;
}

void write_meter_row(core::JsonWriter& w, const data::Catalog& catalog, const MeterRow& row,
                     std::size_t max_list_rows) {
    write_meter_row(w, catalog, row.source, row.weapon, row.stats, max_list_rows);
}

void write_meter_row(core::JsonWriter& w, const data::Catalog& catalog, const SourceInfo& source,
                     std::optional<std::int64_t> weapon_index, const SourceStats& stats,
                     std::size_t max_list_rows) {
    w.begin_object().key("source");
    write_source_info(w, source);
    w.key("weapon");
    // No weapon index and an index the catalog does not know end in the same null.
    const data::ItemInfo* weapon = weapon_index ? catalog.item(*weapon_index) : nullptr;
    weapon ? w.string(weapon->id) : w.null();
    // Counts at least one second, which rules out a division by zero and keeps a short burst from
    // being blown up: 900 damage in 400 ms gives 900 per second, not 2250.
    const double seconds = std::max(static_cast<double>(stats.active_ms()) / 1000.0, 1.0);
    w.field("damage", stats.damage)
        .field("healing", stats.healing)
        .field("healingReceived", stats.healing_received)
        .field("dps", stats.damage / seconds);
    // Keeps the leading rows, so the order in which the row builders return them decides what is
    // cut.
    auto cut = [&](std::vector<SpellValueRow> rows) {
        if (rows.size() > max_list_rows) rows.resize(max_list_rows);
        return rows;
    };
    w.key("spells");
    write_spell_rows(w, cut(spell_amount_rows(catalog, stats.spell_damage)));
    w.key("consumables");
    write_spell_rows(w, cut(consumable_use_rows(catalog, stats.casts)));
    w.end_object();
}

FightSummary GameState::fight_summary(const Fight& fight) const {
    FightSummary s;
    s.started_at = fight.started_at;
    s.ended_at = fight.last_at;
    s.duration_s = fight_seconds(fight);
    s.damage_done = fight.damage_done;
    s.damage_taken = fight.damage_taken;
    s.dps = fight.damage_done / s.duration_s;
    s.kills = fight.killed.size();
    s.died = fight.died;
    s.fame = fight.fame;
    s.fame_credits = fight.fame_credits;
    s.instanced = fight.instanced;
    // The target with the most damage; on equal damage the later id.
    const std::pair<const std::int64_t, double>* main = nullptr;
    for (const auto& entry : fight.target_damage)
        if (!main || std::strong_order(entry.second, main->second) >= 0) main = &entry;
    if (main) {
        const std::int64_t id = main->first;
        // Stands for a target whose id is known but whose identity is not: kind unknown and an
        // empty name.
        const SourceInfo nameless{id, "", SourceInfo::Kind::unknown, {}, {}};
        // What the fight itself noted about the target comes first. The live look-up is used only
        // while the fight's zone is still the current one, because the same id can mean another
        // object in a later zone.
        if (auto info = fight.target_info.find(id); info != fight.target_info.end()) {
            if (const auto* mob = std::get_if<MobTarget>(&info->second))
                s.main_target =
                    SourceInfo{id, mob_name(*catalog_, mob->type_id), SourceInfo::Kind::mob, {}, {}};
            else if (const auto* player = std::get_if<PlayerTarget>(&info->second))
                s.main_target =
                    SourceInfo{id, player->name, SourceInfo::Kind::player, player->guild, player->alliance};
        } else if (fight.zone_generation == fights.zone_generation) {
            SourceInfo live = resolve_source(id);
            // `resolve_source` would name an unknown id "#" and its number; the summary leaves the
            // name empty instead.
            s.main_target = live.kind == SourceInfo::Kind::unknown ? nameless : std::move(live);
        } else {
            s.main_target = nameless;
        }
    }
    s.top_spells = spell_amount_rows(*catalog_, fight.spell_damage);
    if (s.top_spells.size() > max_top_spells) s.top_spells.resize(max_top_spells);
    return s;
}

void write_fight_summary(core::JsonWriter& w, const FightSummary& s) {
    w.begin_object()
        .field("startedAt", s.started_at)
        .field("endedAt", s.ended_at)
        .field("durationS", s.duration_s)
        .field("damageDone", s.damage_done)
        .field("damageTaken", s.damage_taken)
        .field("dps", s.dps)
        .key("mainTarget");
    // `write_source_info` returns nothing, so the other branch is cast to void to give both sides
    // of the conditional the same type. A fight without target damage writes null.
    s.main_target ? write_source_info(w, *s.main_target) : void(w.null());
    w.field("kills", s.kills)
        .field("died", s.died)
        .field("fame", s.fame)
        .field("fameCredits", s.fame_credits);
    w.key("topSpells");
    write_spell_rows(w, s.top_spells);
    w.field("instanced", s.instanced).end_object();
}

}  // namespace tq::game
