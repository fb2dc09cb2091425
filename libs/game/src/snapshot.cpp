#include "tq/game/snapshot.hpp"

#include <algorithm>

#include "tq/game/pvp_fight_rows.hpp"
#include "tq/game/summary.hpp"
#include "tq/game/store/item_rows.hpp"
#include "tq/game/store/loot_rows.hpp"
#include "tq/game/store/party_rows.hpp"
#include "tq/game/text_match.hpp"

namespace tq::game {
namespace {

/// The guild and alliance known for a player name: the own character's for its exact name, else those
/// of the players seen; nothing for a name never seen.
std::optional<LooterIdentity> seen_player_by_name(const GameState& state, std::string_view name) {
    if (auto own = state.own_name(); own && *own == name) {
        auto view = [](const std::optional<std::string>& text) {
            return text ? std::optional<std::string_view>(*text) : std::nullopt;
        };
        return LooterIdentity{view(state.own_guild), view(state.own_alliance)};
    }
    if (const SeenPlayer* seen = state.players_seen.find(name)) {
        return LooterIdentity{seen->guild ? std::optional<std::string_view>(*seen->guild) : std::nullopt,
                              seen->alliance ? std::optional<std::string_view>(*seen->alliance) : std::nullopt};
    }
    return std::nullopt;
}

SessionStatsRecord session_record(const GameState& state) {
    SessionStatsRecord r;
    if (auto own = state.own_name()) r.player = std::string(*own);
    r.zone = state.location();
    r.zone_entered_at = state.zone_entered_at;
    r.clock = SessionClock{.first_at = state.first_at(),
                           .last_at = state.last_at(),
                           .paused = state.paused(),
                           .paused_since = state.paused_since(),
                           .paused_total = state.paused_total()};
    r.scope_reset_at = state.scope_reset_at;
    r.fame_gained = state.stats.fame_gained;
    r.gather_fame = state.stats.gather_fame;
    r.fame_total = state.stats.fame_total;
    r.silver_gained = state.stats.silver_gained;
    r.infamy_gained = state.stats.infamy_gained;
    r.players_seen = state.players_seen.size();
    r.guild = state.own_guild;
    r.alliance = state.own_alliance;
    r.fame_credits = state.stats.fame_credits_gained;
    r.fame_credits_total = state.stats.fame_credits_total;
    r.might = state.standing.might();
    r.favor = state.standing.favor();
    r.rewards_favor = state.standing.rewards_favor();
    r.standing = state.standing.standing();
    r.smugglers_standing = state.standing.smugglers_standing();
    const auto& counts = state.entities.mob_counts();
    r.zone_tier = zone_tier(std::unordered_map<std::int64_t, std::uint64_t>(counts.begin(), counts.end()),
                            state.catalog());
    r.arena = state.in_arena();
    r.carried_since = state.deaths.bank_zone() ? std::optional<std::uint64_t>(state.last_at())
                                               : state.deaths.left_bank_at();
    r.carried = carried_totals(state.carried_loot.entries());
    return r;
}

void write_meter(core::JsonWriter& w, const GameState& state, const MeterCut& cut) {
    w.begin_array();
    for (const MeterRow& row : cut.rows)
        write_meter_row(w, state.catalog(), row, snapshot_row_spells);
    w.end_array();
}

void write_meter_sums(core::JsonWriter& w, const MeterSums& sums) {
    w.field("damage", sums.damage).field("healing", sums.healing).field("sources", sums.sources);
}

void write_meter_totals(core::JsonWriter& w, const MeterTotals& totals) {
    w.begin_object();
    write_meter_sums(w, totals.all);
    for (const auto& [key, part] :
         {std::pair{"guild", &totals.guild}, std::pair{"alliance", &totals.alliance}}) {
        w.key(key);
        if (*part) {
            w.begin_object();
            write_meter_sums(w, **part);
            w.end_object();
        } else {
            w.null();
        }
    }
    w.end_object();
}

void write_fights(core::JsonWriter& w, const GameState& state) {
    const auto& past = state.fights.past();
    w.begin_array();
    std::size_t written = 0;
    for (auto it = past.rbegin(); it != past.rend() && written < snapshot_fights; ++it, ++written)
        write_fight_summary(w, state.fight_summary(*it));
    w.end_array();
}

void write_loot(core::JsonWriter& w, const GameState& state) {
    std::vector<LootBagRow> bags;
    bags.reserve(state.deaths.loot_bags().size());
    for (const LootBagSighting& bag : state.deaths.loot_bags())
        bags.push_back(LootBagRow{bag.position, bag.owner, bag.at});
    write_loot_rows(w, bags, state.items.item_gains(), state.catalog(), state.locale());
}

void write_top_messages(core::JsonWriter& w, const GameState& state) {
    std::vector<std::pair<std::string_view, std::uint64_t>> rows;
    rows.reserve(state.message_counts().size());
    for (const auto& [name, count] : state.message_counts())
        rows.emplace_back(name, count.count);
    write_top_message_rows(w, std::move(rows));
}

void write_party(core::JsonWriter& w, const std::vector<std::string>& names) {
    w.begin_array();
    for (const std::string& name : names)
        w.string(name);
    w.end_array();
}

void write_party_rows(core::JsonWriter& w, const GameState& state, const std::vector<std::string>& names) {
    PartyLookups lookups{
        .guild = [&](std::string_view name) -> std::optional<std::string_view> {
            auto seen = seen_player_by_name(state, name);
            return seen ? seen->guild : std::nullopt;
        },
        .equipment = [&](std::string_view name) { return state.players_seen.equipment_of(name); },
    };
    write_party_members(w, state.own_name(), state.own_equipment, names, lookups, state.catalog());
}

void write_deaths(core::JsonWriter& w, const GameState& state) {
    const data::Catalog& catalog = state.catalog();
    w.begin_array();
    for (const DeathRecord& death : state.deaths.deaths()) {
        w.begin_object().field("at", death.at).key("zone");
        write_optional_text(w, death.zone);
        w.field("outcome", data::death_outcome_text(death.outcome)).key("carriedSince");
        write_optional_number(w, death.carried_since);
        w.key("lostHarvest");
        write_item_quantity_rows(w, catalog, death.lost_harvest);
        w.key("lostLoot").begin_array();
        for (const LootRecord& entry : death.lost_loot) {
            auto identity = seen_player_by_name(state, entry.looter);
            write_loot_log_row(w, entry, catalog, state.locale(), identity.value_or(LooterIdentity{}));
        }
        w.end_array().key("equipment").begin_array();
        for (const auto& name : equipment_names(catalog, death.equipment, 0, 10))
            write_optional_text(w, name);
        w.end_array().end_object();
    }
    w.end_array();
}

}  // namespace

void MeterSums::add(const MeterRow& row) {
    damage += row.stats.damage;
    healing += row.stats.healing;
    ++sources;
}

MeterCut cut_meter_rows(std::vector<MeterRow> rows, const MeterOwner& owner, std::size_t limit) {
    MeterCut cut;
    if (owner.guild) cut.totals.guild.emplace();
    if (owner.alliance) cut.totals.alliance.emplace();
    auto is_own = [&](const MeterRow& row) {
        return owner.name && ascii_iequals(row.source.name, *owner.name);
    };
    for (const MeterRow& row : rows) {
        cut.totals.all.add(row);
        // The page counts the own row in its guild and alliance whatever the row says.
        if (owner.guild && (is_own(row) || row.source.guild == *owner.guild)) cut.totals.guild->add(row);
        if (owner.alliance && (is_own(row) || row.source.alliance == *owner.alliance))
            cut.totals.alliance->add(row);
    }
    auto rank = [&](const MeterRow& row) {
        if (is_own(row)) return 0;
        for (const std::string& name : owner.party)
            if (ascii_iequals(row.source.name, name)) return 1;
        return 2;
    };
    // The rows come largest first; a stable sort by group keeps that order inside each group.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const MeterRow& a, const MeterRow& b) { return rank(a) < rank(b); });
    if (rows.size() > limit) rows.resize(limit);
    cut.rows = std::move(rows);
    return cut;
}

DecoderStats state_decoder_stats(const GameState& state) {
    const auto& c = state.decoder.counters();
    return DecoderStats{.packets = c.packets,
                        .encrypted = c.encrypted,
                        .encrypted_responses = c.encrypted_responses,
                        .errors = c.errors,
                        .messages = c.messages,
                        .unnamed = state.unnamed,
                        .events = state.events,
                        .last_error = state.decoder.last_error_text()};
}

void write_snapshot(core::JsonWriter& w, const GameState& state, const DecoderStats& decoder) {
    const data::Catalog& catalog = state.catalog();
    const std::string_view locale = state.locale();
    const LooterLookup looter = [&](std::string_view name) {
        return seen_player_by_name(state, name).value_or(LooterIdentity{});
    };
    const std::vector<std::string> party = state.party.party_names();

    w.begin_object().key("decoder");
    write_decoder_stats(w, decoder);
    w.key("session");
    write_session_stats(w, session_record(state), catalog);
    auto text_view = [](const std::optional<std::string>& text) {
        return text && !text->empty() ? std::optional<std::string_view>(*text) : std::nullopt;
    };
    const MeterOwner owner{.name = state.own_name(),
                           .guild = text_view(state.own_guild),
                           .alliance = text_view(state.own_alliance),
                           .party = party};
    const MeterCut meter = cut_meter_rows(state.meter_rows(state.damage_meter), owner);
    w.key("damageMeter");
    write_meter(w, state, meter);
    w.key("damageMeterTotals");
    write_meter_totals(w, meter.totals);
    if (state.open_world_meter_diverged) {
        const MeterCut open_world = cut_meter_rows(state.meter_rows(state.open_world_meter), owner);
        w.key("openWorldMeter");
        write_meter(w, state, open_world);
        w.key("openWorldMeterTotals");
        write_meter_totals(w, open_world.totals);
    } else {
        w.key("openWorldMeter").null().key("openWorldMeterTotals").null();
    }
    w.key("currentFight");
    if (state.fights.current()) {
        write_fight_summary(w, state.fight_summary(*state.fights.current()));
    } else {
        w.null();
    }
    w.key("fights");
    write_fights(w, state);
    w.key("harvest");
    write_harvest_rows(w, state.items.harvest_by_item(), catalog, locale);
    w.key("loot");
    write_loot(w, state);
    w.key("market");
    state.market_quotes.write_quotes(w, catalog, locale);
    w.key("chat");
    state.chat.write_lines(w, snapshot_chat_lines);
    w.key("topMessages");
    write_top_messages(w, state);
    w.key("party");
    write_party(w, party);
    w.key("partyMembers");
    write_party_rows(w, state, party);
    w.key("myDeaths");
    write_deaths(w, state);
    w.key("lootLog");
    state.loot_log.write_log(w, catalog, locale, looter, snapshot_loot_log_rows);
    w.key("harvestLog");
    state.harvest_log.write_log(w, catalog, locale);
    w.key("harvestTotals");
    const HarvestTotalsSum harvest_sum =
        state.harvest_log.write_totals(w, catalog, locale, snapshot_harvest_totals);
    w.key("harvestTotalsSum")
        .begin_object()
        .field("actions", harvest_sum.actions)
        .field("quantity", harvest_sum.quantity)
        .field("rows", harvest_sum.rows)
        .end_object();
    w.key("marketMails");
    state.market_mails.write_mails(w, catalog, locale);
    w.key("marketTrades");
    state.trades.write_trades(w, catalog, locale);
    w.key("marketEncryption");
    write_market_views(w, state.market_requests);
    w.key("pvpFights");
    write_pvp_fight_rows(w, state.pvp.current(), state.pvp.finished(), catalog, locale, snapshot_pvp_fights);
    w.key("farmSites");
    write_farm_sites(w, state.farm, catalog);
    w.key("crafts");
    state.crafts.write_crafts(w, catalog);
    w.key("specBoard");
    state.spec.write_view(w);
    w.key("journal");
    state.journal.write_view(w);
    w.key("festivities");
    write_festivities(w, state.festivities);
    w.key("summary");
    write_activity_summary(w, build_activity_summary(state));
    w.end_object();
}

std::string take_snapshot(const GameState& state) {
    std::string out;
    core::JsonWriter w(out);
    write_snapshot(w, state, state_decoder_stats(state));
    return out;
}

}  // namespace tq::game
