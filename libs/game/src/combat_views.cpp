// The combat views: who a source is, the meter rows and the fight summaries, with their JSON forms.

#include <algorithm>
#include <compare>
#include <unordered_set>

#include "tq/core/json_writer.hpp"
#include "tq/game/game_state.hpp"
#include "tq/game/store/spell_rows.hpp"

namespace tq::game {

namespace {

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
    return "unknown";
}

bool more_damage(const MeterRow& a, const MeterRow& b) {
    return std::strong_order(a.stats.damage, b.stats.damage) > 0;
}

}  // namespace

std::string mob_name(const data::Catalog& catalog, std::int64_t type_id) {
    if (const auto* mob = catalog.mob_by_type(type_id)) return mob->id;
    return "Mob #" + std::to_string(type_id);
}

void write_source_info(core::JsonWriter& w, const SourceInfo& s) {
    w.begin_object().field("id", s.id).field("name", s.name).field("kind", source_kind_text(s.kind));
    if (s.guild) w.field("guild", *s.guild);
    if (s.alliance) w.field("alliance", *s.alliance);
    w.end_object();
}

SourceInfo GameState::resolve_source(std::int64_t id) const {
    const EntityInSight* e = entities.find(id);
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

std::vector<MeterRow> GameState::meter_rows(const DamageMeter& meter) const {
    std::vector<MeterRow> rows;
    std::unordered_set<std::string_view> names;
    for (const auto& [id, live] : meter.sources()) {
        SourceInfo source = resolve_source(id);
        if (source.kind != SourceInfo::Kind::player) continue;
        auto retired = meter.retired().find(source.name);
        MeterRow row{.source = std::move(source),
                     .stats = retired != meter.retired().end()
                                  ? combine_source_stats(retired->second.stats, live)
                                  : live};
        if (is_own(id)) {
            row.weapon = own_weapon;
        } else if (const EntityInSight* e = entities.find(id); e && e->is_player()) {
            row.weapon = e->weapon;
        }
        rows.push_back(std::move(row));
    }
    for (const auto& row : rows)
        names.insert(row.source.name);
    std::erase_if(rows, [](const MeterRow& r) { return !(r.stats.damage > 0); });

    std::vector<const std::pair<const std::string, RetiredSource>*> candidates;
    for (const auto& entry : meter.retired())
        if (!names.contains(entry.first) && entry.second.stats.damage > 0) candidates.push_back(&entry);
    std::stable_sort(candidates.begin(), candidates.end(), [](auto a, auto b) {
        return std::strong_order(a->second.stats.damage, b->second.stats.damage) > 0;
    });
    if (candidates.size() > max_retired_rows) candidates.resize(max_retired_rows);
    for (const auto* c : candidates)
        rows.push_back(MeterRow{.source = SourceInfo{c->second.id, c->first, SourceInfo::Kind::player,
                                                     c->second.guild, c->second.alliance},
                                .weapon = c->second.weapon,
                                .stats = c->second.stats});
    std::stable_sort(rows.begin(), rows.end(), more_damage);
    return rows;
}

void write_meter_row(core::JsonWriter& w, const data::Catalog& catalog, const MeterRow& row,
                     std::size_t max_list_rows) {
    w.begin_object().key("source");
    write_source_info(w, row.source);
    w.key("weapon");
    const data::ItemInfo* weapon = row.weapon ? catalog.item(*row.weapon) : nullptr;
    weapon ? w.string(weapon->id) : w.null();
    const double seconds = std::max(static_cast<double>(row.stats.active_ms()) / 1000.0, 1.0);
    w.field("damage", row.stats.damage)
        .field("healing", row.stats.healing)
        .field("healingReceived", row.stats.healing_received)
        .field("dps", row.stats.damage / seconds);
    auto cut = [&](std::vector<SpellValueRow> rows) {
        if (rows.size() > max_list_rows) rows.resize(max_list_rows);
        return rows;
    };
    w.key("spells");
    write_spell_rows(w, cut(spell_amount_rows(catalog, row.stats.spell_damage)));
    w.key("consumables");
    write_spell_rows(w, cut(consumable_use_rows(catalog, row.stats.casts)));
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
        const SourceInfo nameless{id, "", SourceInfo::Kind::unknown, {}, {}};
        if (auto info = fight.target_info.find(id); info != fight.target_info.end()) {
            if (const auto* mob = std::get_if<MobTarget>(&info->second))
                s.main_target =
                    SourceInfo{id, mob_name(*catalog_, mob->type_id), SourceInfo::Kind::mob, {}, {}};
            else if (const auto* player = std::get_if<PlayerTarget>(&info->second))
                s.main_target =
                    SourceInfo{id, player->name, SourceInfo::Kind::player, player->guild, player->alliance};
        } else if (fight.zone_generation == fights.zone_generation) {
            SourceInfo live = resolve_source(id);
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
