/*
 * Writes the whole game state as one JSON object, kept small by giving the long lists a row cap
 * and a byte share. Values are gathered from the state's stores, passed to the row writers and
 * appended in a fixed order; the state itself is only read. Most lists go through write_within,
 * which shortens them until they fit. The damage meters instead rank their rows first and stop
 * once their bytes are used, while their totals still cover the rows left out. The farm list comes
 * late because its share depends on the bytes already written.
 */
#include "tq/game/snapshot.hpp"

#include <algorithm>
#include <compare>

#include "tq/game/pvp_fight_rows.hpp"
#include "tq/game/rows/item_rows.hpp"
#include "tq/game/rows/loot_rows.hpp"
#include "tq/game/rows/party_rows.hpp"
#include "tq/game/summary.hpp"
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
        // The result holds views into the state's own texts, so it is valid only as long as those
        // stay unchanged.
        return LooterIdentity{view(state.own_guild), view(state.own_alliance)};
    }
    if (auto seen = state.players_seen.find(name)) return LooterIdentity{seen->guild, seen->alliance};
    return std::nullopt;
}

/// The `cap` items of the largest quantities, in the order they came.
template <typename Quantity>
std::vector<std::pair<std::int64_t, Quantity>> largest_items(
    std::vector<std::pair<std::int64_t, Quantity>> items, std::size_t cap) {
    if (items.size() <= cap) return items;
    // Positions are sorted instead of the items, so that the original order can be restored
    // afterwards. Quantities 5, 9, 1, 7 with cap 2 rank as positions 1, 3, 0, 2; the first two are
    // kept and sorted back, giving 9, 7.
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // With a stable sort, the earlier of two equal quantities is the one kept at the cut.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].second > items[b].second; });
    order.resize(cap);
    std::sort(order.begin(), order.end());
    std::vector<std::pair<std::int64_t, Quantity>> kept;
    kept.reserve(cap);
    for (std::size_t i : order)
        kept.push_back(items[i]);
    return kept;
}

// Collects the session figures from the state's stores into one flat record, so that
// write_session_stats needs no access to the game state.
SessionStatsRecord session_record(const GameState& state) {
    SessionStatsRecord r;
    if (auto own = state.own_name()) r.player = std::string(*own);
    r.zone = state.location();
    r.zone_entered_at = state.zone_entered_at;
    r.zone_entry = state.zone_entry;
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
    // The counts are copied into the map type that zone_tier accepts.
    r.zone_tier = zone_tier(std::unordered_map<std::int64_t, std::uint64_t>(counts.begin(), counts.end()),
                            state.catalog());
    r.arena = state.in_arena();
    // While a bank zone is set, the carried loot counts from the latest event, which moves along
    // with the clock; otherwise it counts from the moment the bank was left, if known.
    r.carried_since = state.deaths.bank_zone() ? std::optional<std::uint64_t>(state.last_at())
                                               : state.deaths.left_bank_at();
    // Sums are made per item before the cut, so many small pickups of one item compete with their
    // total.
    r.carried = largest_items(carried_totals(state.carried_loot.entries()), snapshot_carried_items);
    return r;
}

// Takes the rows in the order of the cut, best rank first, so running out of bytes drops the
// lowest ranked.
void write_meter(core::JsonWriter& w, const GameState& state, const std::vector<MeterCandidate>& rows,
                 const MeterCut& cut) {
    const std::size_t start = w.written();
    w.begin_array();
    for (std::size_t kept : cut.kept) {
        // The size is tested before a row is written, not after, so the list can pass the limit by
        // the length of its last row, but the JSON stays whole.
        if (w.written() - start >= snapshot_meter_bytes) break;
        state.write_meter_candidate(w, rows[kept], snapshot_row_spells);
    }
    w.end_array();
}

void write_meter_sums(core::JsonWriter& w, const MeterSums& sums) {
    w.field("damage", sums.damage).field("healing", sums.healing).field("sources", sums.sources);
}

void write_meter_totals(core::JsonWriter& w, const MeterTotals& totals) {
    w.begin_object();
    write_meter_sums(w, totals.all);
    // Each part points to an optional: one dereference asks whether the owner has such a group,
    // two reach its sums. Without a group the key is written as null, which differs from a group
    // with zero damage.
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

/// Writes the list that `write(writer, cap)` makes with as many of its first `cap` rows as keep it within
/// `share` bytes: rows whose texts JSON writes longer (escaped quotes, control characters) make the list
/// shorter, never larger.
template <typename Write>
void write_within(core::JsonWriter& w, std::size_t share, std::size_t cap, const Write& write) {
    // Each attempt is written to a scratch text, because the size is known only after writing and
    // the real output cannot be taken back. The callback may therefore run several times and must
    // give a sound result on its last run.
    std::string text;
    for (;;) {
        text.clear();
        core::JsonWriter part(text);
        write(part, cap);
        // At cap 0 there is nothing left to shorten, so the text is accepted even if it exceeds
        // the share.
        if (text.size() <= share || cap == 0) break;
        // The new cap follows the overshoot but falls by at least a fifth. With cap 100 and a
        // share of 10000 bytes, a text of 20000 gives cap 50, and one of 10500 gives 80 instead of
        // 95, which saves further attempts. The cap shrinks on each pass, so the loop ends.
        const double fits = std::min(0.8, static_cast<double>(share) / static_cast<double>(text.size()));
        cap = std::min(cap - 1, static_cast<std::size_t>(static_cast<double>(cap) * fits));
    }
    // The scratch text is finished JSON and goes in unescaped.
    w.raw(text);
}

void write_fights(core::JsonWriter& w, const GameState& state, std::size_t cap) {
    const auto& past = state.fights.past();
    w.begin_array();
    std::size_t written = 0;
    // Walks from the back of the past fights, so a smaller cap drops those at the front of the
    // store.
    for (auto it = past.rbegin(); it != past.rend() && written < cap; ++it, ++written)
        write_fight_summary(w, state.fight_summary(*it));
    w.end_array();
}

void write_loot(core::JsonWriter& w, const GameState& state, std::size_t cap) {
    std::vector<LootBagRow> bags;
    bags.reserve(state.deaths.loot_bags().size());
    // Bags are reduced to the three values a row needs. The gains go along unfiltered, as
    // write_loot_rows picks the loose ones itself.
    for (const LootBagSighting& bag : state.deaths.loot_bags())
        bags.push_back(LootBagRow{bag.position, bag.owner, bag.at});
    write_loot_rows(w, bags, state.items.item_gains(), state.catalog(), state.locale(), cap);
}

void write_top_messages(core::JsonWriter& w, const GameState& state) {
    std::vector<std::pair<std::string_view, std::uint64_t>> rows;
    rows.reserve(state.message_counts().size());
    // The names are views of the state's keys, used only until the rows are written below.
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
    // The lookups capture the state by reference and are used only during this call. For the
    // guild, a name not seen and a player without a guild both end as null.
    PartyLookups lookups{
        .guild = [&](std::string_view name) -> std::optional<std::string_view> {
            auto seen = seen_player_by_name(state, name);
            return seen ? seen->guild : std::nullopt;
        },
        .equipment = [&](std::string_view name) { return state.players_seen.equipment_of(name); },
    };
    write_party_members(w, state.own_name(), state.own_equipment, names, lookups, state.catalog());
}

void write_deaths(core::JsonWriter& w, const GameState& state, std::size_t cap) {
    const data::Catalog& catalog = state.catalog();
    const auto& deaths = state.deaths.deaths();
    w.begin_array();
    // Starts at the last cap entries and keeps their stored order: 7 deaths with cap 5 begin at
    // index 2. Taking the smaller of the two sizes keeps the unsigned subtraction from going below
    // zero.
    for (auto it = deaths.begin() + static_cast<std::ptrdiff_t>(deaths.size() - std::min(deaths.size(), cap));
         it != deaths.end(); ++it) {
        const DeathRecord& death = *it;
        w.begin_object().field("at", death.at).key("zone");
        write_optional_text(w, death.zone);
        w.field("outcome", data::death_outcome_text(death.outcome)).key("carriedSince");
        write_optional_number(w, death.carried_since);
        w.key("lostHarvest");
        write_item_quantity_rows(w, catalog, largest_items(death.lost_harvest, snapshot_death_rows));
        w.key("lostLoot");
        // Lost loot is given in full or as null, never in part, so a reader can tell a long list
        // from a complete one. Lost harvest above is instead cut to its largest quantities.
        if (death.lost_loot.size() > snapshot_death_rows) {
            w.null();
        } else {
            w.begin_array();
            for (const LootRecord& entry : death.lost_loot) {
                // A looter who was not seen still gets a row, with an empty identity.
                auto identity = seen_player_by_name(state, entry.looter);
                write_loot_log_row(w, entry, catalog, state.locale(), identity.value_or(LooterIdentity{}));
            }
            w.end_array();
        }
        w.key("equipment").begin_array();
        for (const auto& name : equipment_names(catalog, death.equipment, 0, 10))
            write_optional_text(w, name);
        w.end_array().end_object();
    }
    w.end_array();
}

}  // namespace

// A row marked as counted adds its damage and healing but does not raise the number of sources
// again.
void MeterSums::add(const MeterCandidate& row) {
    damage += row.damage;
    healing += row.healing;
    if (!row.counted) ++sources;
}

// Folded rows exist only as sums, so the number of rows they stand for is added to the sources at
// once.
void MeterSums::add(const FoldedSums& folded) {
    damage += folded.damage;
    healing += folded.healing;
    sources += folded.rows;
}

// Sums the meter over all rows and picks the positions of at most limit rows to show. The own row
// comes first, then party members, then the rest, each group by falling damage. Positions are
// returned instead of rows, so the caller must use them with the same, unchanged vector.
MeterCut cut_meter_rows(const std::vector<MeterCandidate>& rows, const MeterOwner& owner, std::size_t limit,
                        const FoldedRows* folded) {
    MeterCut cut;
    // An engaged sum marks that the owner has this group. The steps below rely on it: they touch a
    // group's sum only when the matching owner text is set.
    if (owner.guild) cut.totals.guild.emplace();
    if (owner.alliance) cut.totals.alliance.emplace();
    if (folded) {
        // Folded rows are no longer in the candidate list, so their sums have to be added apart
        // for the totals to be complete.
        cut.totals.all.add(folded->all);
        auto group = [](std::optional<MeterSums>& sums, const auto& groups,
                        std::optional<std::string_view> key) {
            if (!sums) return;
            // Reading the key is valid here because the sums are engaged only when the key is.
            if (auto it = groups.find(*key); it != groups.end()) sums->add(it->second);
        };
        group(cut.totals.guild, folded->by_guild, owner.guild);
        group(cut.totals.alliance, folded->by_alliance, owner.alliance);
    }
    auto is_own = [&](const MeterCandidate& row) {
        return owner.name && ascii_iequals(row.name, *owner.name);
    };
    for (const MeterCandidate& row : rows) {
        cut.totals.all.add(row);
        // The page counts the own row in its guild and alliance whatever the row says.
        if (owner.guild && (is_own(row) || row.guild == *owner.guild)) cut.totals.guild->add(row);
        if (owner.alliance && (is_own(row) || row.alliance == *owner.alliance)) cut.totals.alliance->add(row);
    }
    // A lower number is shown earlier. The own name is tested before the party list, which may
    // contain it too.
    auto rank = [&](const MeterCandidate& row) {
        if (is_own(row)) return 0;
        for (const std::string& name : owner.party)
            if (ascii_iequals(row.name, name)) return 1;
        return 2;
    };
    // Rank once, then order only the kept positions: a crowd of thousands costs one pass, a selection and
    // a sort of the kept. The keys are all different (`at`), so the kept and their order are as a full
    // sort's.
    struct Key {
        int rank;
        double damage;
        std::size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (std::size_t at = 0; at < rows.size(); ++at)
        keys.push_back(Key{rank(rows[at]), rows[at].damage, at});
    auto before = [](const Key& a, const Key& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        // A plain comparison of doubles treats NaN as equal to everything, which breaks the
        // ordering the sort functions require. std::strong_order gives NaN a fixed place as well;
        // the test for greater puts high damage first.
        if (auto order = std::strong_order(a.damage, b.damage); order != 0) return order > 0;
        return a.at < b.at;
    };
    const std::size_t kept = std::min(limit, keys.size());
    const auto kept_end = keys.begin() + static_cast<std::ptrdiff_t>(kept);
    // Moves the best rows to the front in no particular order, and the sort below orders just that
    // part. It is skipped when nothing is dropped, since the whole range is then sorted anyway.
    if (kept < keys.size()) std::nth_element(keys.begin(), kept_end, keys.end(), before);
    std::sort(keys.begin(), kept_end, before);
    cut.kept.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i)
        cut.kept.push_back(keys[i].at);
    return cut;
}

// Combines the decoder's own counters with the unnamed and event counts, which the game state
// keeps.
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

// Writes the complete snapshot object. The decoder figures are passed in apart from the state, so
// a caller can supply its own.
void write_snapshot(core::JsonWriter& w, const GameState& state, const DecoderStats& decoder) {
    const data::Catalog& catalog = state.catalog();
    const std::string_view locale = state.locale();
    const LooterLookup looter = [&](std::string_view name) {
        return seen_player_by_name(state, name).value_or(LooterIdentity{});
    };
    const std::vector<std::string> party = state.party.party_names();

    // The writer may already hold other text, so sizes are measured from this point.
    const std::size_t start = w.written();
    w.begin_object().key("decoder");
    write_decoder_stats(w, decoder);
    w.key("session");
    write_session_stats(w, session_record(state), catalog);
    // An empty guild or alliance counts as none; otherwise players with an equally empty text
    // would be summed up as the owner's group.
    auto text_view = [](const std::optional<std::string>& text) {
        return text && !text->empty() ? std::optional<std::string_view>(*text) : std::nullopt;
    };
    const MeterOwner owner{.name = state.own_name(),
                           .guild = text_view(state.own_guild),
                           .alliance = text_view(state.own_alliance),
                           .party = party};
    const std::vector<MeterCandidate> meter_rows = state.meter_candidates(state.damage_meter);
    const MeterCut meter =
        cut_meter_rows(meter_rows, owner, snapshot_meter_rows, &state.damage_meter.folded());
    w.key("damageMeter");
    write_meter(w, state, meter_rows, meter);
    w.key("damageMeterTotals");
    write_meter_totals(w, meter.totals);
    // The second meter is written only once it differs from the first; until then two nulls keep
    // the keys present without repeating the data.
    if (state.open_world_meter_diverged) {
        const std::vector<MeterCandidate> open_world_rows = state.meter_candidates(state.open_world_meter);
        const MeterCut open_world =
            cut_meter_rows(open_world_rows, owner, snapshot_meter_rows, &state.open_world_meter.folded());
        w.key("openWorldMeter");
        write_meter(w, state, open_world_rows, open_world);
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
    // Writes a key followed by its list, cut to both a row cap and a byte share.
    auto list = [&](std::string_view key, std::size_t share, std::size_t cap, const auto& write) {
        w.key(key);
        write_within(w, share, cap, write);
    };
    list("fights", snapshot_fights_bytes, snapshot_fights,
         [&](core::JsonWriter& part, std::size_t cap) { write_fights(part, state, cap); });
    list("harvest", snapshot_harvest_bytes, snapshot_harvest_items,
         [&](core::JsonWriter& part, std::size_t cap) {
             write_harvest_rows(part, state.items.harvest_by_item(), catalog, locale, cap);
         });
    list("loot", snapshot_loot_bytes, snapshot_loot_rows,
         [&](core::JsonWriter& part, std::size_t cap) { write_loot(part, state, cap); });
    list("market", snapshot_market_bytes, MarketQuotes::snapshot_rows,
         [&](core::JsonWriter& part, std::size_t cap) {
             state.market_quotes.write_quotes(part, catalog, locale, cap);
         });
    list("chat", snapshot_chat_bytes, snapshot_chat_lines,
         [&](core::JsonWriter& part, std::size_t cap) { state.chat.write_lines(part, cap); });
    w.key("topMessages");
    write_top_messages(w, state);
    w.key("party");
    write_party(w, party);
    w.key("partyMembers");
    write_party_rows(w, state, party);
    list("myDeaths", snapshot_deaths_bytes, snapshot_deaths,
         [&](core::JsonWriter& part, std::size_t cap) { write_deaths(part, state, cap); });
    list("lootLog", snapshot_loot_log_bytes, snapshot_loot_log_rows,
         [&](core::JsonWriter& part, std::size_t cap) {
             state.loot_log.write_log(part, catalog, locale, looter, cap);
         });
    list("harvestLog", snapshot_harvest_log_bytes, snapshot_harvest_log_rows,
         [&](core::JsonWriter& part, std::size_t cap) {
             state.harvest_log.write_log(part, catalog, locale, cap);
         });
    // Filled by the callback below while the list is written, so the sum can only go out after it.
    // When the list is retried with a smaller cap, the sum is assigned anew, not added up.
    HarvestTotalsSum harvest_sum;
    list("harvestTotals", snapshot_harvest_totals_bytes, snapshot_harvest_totals,
         [&](core::JsonWriter& part, std::size_t cap) {
             harvest_sum = state.harvest_log.write_totals(part, catalog, locale, cap);
         });
    w.key("harvestTotalsSum")
        .begin_object()
        .field("actions", harvest_sum.actions)
        .field("quantity", harvest_sum.quantity)
        .field("rows", harvest_sum.rows)
        .end_object();
    list("marketMails", snapshot_market_mails_bytes, snapshot_market_mails,
         [&](core::JsonWriter& part, std::size_t cap) {
             state.market_mails.write_mails(part, catalog, locale, cap);
         });
    list("marketTrades", snapshot_market_trades_bytes, snapshot_market_trades,
         [&](core::JsonWriter& part, std::size_t cap) {
             state.trades.write_trades(part, catalog, locale, cap);
         });
    w.key("marketEncryption");
    write_market_views(w, state.market_requests);
    w.key("pvpFights");
    // This writer takes its byte limit as an argument, so it is not wrapped in the list helper.
    write_pvp_fight_rows(w, state.pvp.current(), state.pvp.finished(), catalog, locale, snapshot_pvp_fights,
                         snapshot_pvp_bytes);
    // A site too large for its share keeps the newest of each of its lists, so that every site stays.
    const std::size_t used = w.written() - start;
    // The farm list may use what the earlier parts left over, less a reserve for the parts that
    // follow, but gets at least its fixed minimum. As an example with invented sizes, a maximum of
    // 1000, a reserve of 200 and 500 used leave 300. With 900 used, the inner min limits 1100 to
    // 1000, so the difference is 0 instead of wrapping, and the minimum applies.
    const std::size_t farm_share =
        std::max(snapshot_farm_bytes,
                 snapshot_max_bytes - std::min(snapshot_max_bytes, used + snapshot_after_farm_bytes));
    // Here the shrinking cap limits the rows inside a site, while the number of sites has its own
    // fixed limit.
    list("farmSites", farm_share, FarmStore::max_plots, [&](core::JsonWriter& part, std::size_t rows) {
        write_farm_sites(part, state.farm, catalog, snapshot_farm_sites, rows);
    });
    list("crafts", snapshot_crafts_bytes, snapshot_crafts,
         [&](core::JsonWriter& part, std::size_t cap) { state.crafts.write_crafts(part, catalog, cap); });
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

// The writer appends to the local string, which is complete once write_snapshot has closed the
// outer object.
std::string take_snapshot(const GameState& state) {
    std::string out;
    core::JsonWriter w(out);
    write_snapshot(w, state, state_decoder_stats(state));
    return out;
}

}  // namespace tq::game
