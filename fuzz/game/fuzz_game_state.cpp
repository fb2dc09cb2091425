// Random named messages into one game state: names from the classifier's kinds and from the id tables,
// parameters of random types under the keys the game uses, times that jump and go backwards, and the
// control entry points (resets and encrypted answers among them) in between. After every step no store
// may exceed its bound; at the end the combat views are built and written, and the snapshot with its
// summary must parse and keep every cut.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/core/utf8.hpp"
#include "tq/data/ids.hpp"
#include "tq/game/game_state.hpp"
#include "tq/game/snapshot.hpp"
#include "tq/game/text_bounds.hpp"

#include <nlohmann/json.hpp>

namespace {

using tq::game::GameState;
using tq::photon::MessageKind;
using tq::photon::PhotonValue;

// A read cursor over the fuzz input, which it does not own. Reads past the end give zeros instead
// of failing, so a step that starts on the last byte still completes; only the main loop asks
// empty() to learn when to stop.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    // pos_ never moves past size_. Once the input has run out, a value draw ends at once:
    // random_value reads 0 and goes to random_number, which reads 0 again and makes a byte value
    // of 0.
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::uint32_t u32() {
        return static_cast<std::uint32_t>(u16() | static_cast<std::uint32_t>(u16()) << 16);
    }
    // The upper half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    std::uint64_t u64() { return u32() | static_cast<std::uint64_t>(u32()) << 32; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Names the classifier knows, most combat: the rest of the id tables are reached by index.
constexpr const char* event_names[] = {"NewCharacter",
                                       "NewMob",
                                       "Leave",
                                       "HealthUpdate",
                                       "HealthUpdates",
                                       "CastSpell",
                                       "Died",
                                       "KilledPlayer",
                                       "KnockedDown",
                                       "Respawn",
                                       "UpdateFame",
                                       "TakeSilver",
                                       "DuelStarted",
                                       "DuelEnded",
                                       "UpdateInfamy",
                                       "MightAndFavorReceivedEvent",
                                       "UpdateStanding",
                                       "CharacterEquipmentChanged",
                                       "PartyJoined",
                                       "PartyPlayerJoined",
                                       "PartyPlayerLeft",
                                       "PartyDisbanded",
                                       "UpdateReSpecPoints",
                                       "NewLoot",
                                       "JournalGotFull",
                                       "JournalClaimableRewardUpdate",
                                       "FestivitiesUpdate",
                                       "NewSimpleItem",
                                       "NewEquipmentItem",
                                       "HarvestFinished",
                                       "OtherGrabbedLoot",
                                       "NewLootChest",
                                       "AttachItemContainer",
                                       "DetachItemContainer",
                                       "InventoryPutItem",
                                       "InventoryState",
                                       "CraftItemFinished",
                                       "NewBuilding",
                                       "FarmableObjectInfo",
                                       "ChatMessage"};
constexpr const char* operation_names[] = {"Join",
                                           "GetGameServerByCluster",
                                           "GetClusterMapInfo",
                                           "FarmableHarvest",
                                           "AuctionGetOffers",
                                           "AuctionGetRequests",
                                           "AuctionBuyOffer",
                                           "AuctionCreateOffer",
                                           "AuctionGetMyOpenAuctions",
                                           "AuctionGetFinishedAuctions"};
constexpr std::uint8_t keys[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 35, 40, 43, 51, 58, 79};
// Used both as parameter texts and as remembered zones. The list is small, so the same texts keep
// coming back within a run, along with an empty one, a blank one and a pair that differs only in
// case.
constexpr const char* texts[] = {"PA",   "Ann",  "ann",         "Bob",       "MOB_WOLF",   "x@y",
                                 "",     " ",    "@ARENA@1",    "@ISLAND@2", "@DUNGEON@3", "0001",
                                 "1000", "2000", "blackbank-1", "PSG-9",     "Guild"};

// A linear search by text. A match hands back the table's own shared string; a name the table
// lacks gets a fresh string, so the caller has a name to dereference either way.
tq::data::SharedText find_name(const tq::data::Ids::Table& table, std::string_view name) {
    for (const auto& [code, text] : table)
        if (*text == name) return text;
    return std::make_shared<const std::string>(name);
}

// The first byte picks the type and each case then reads only what its type needs, so the number
// of bytes used varies from two to nine.
PhotonValue random_number(Input& in) {
    switch (in.byte() % 6) {
        case 0:
            return PhotonValue::make_byte(in.byte());
        case 1:
            return PhotonValue::make_short(static_cast<std::int16_t>(in.u16()));
        case 2:
            // Ints stay between -8 and 55, so the same small numbers recur from message to
            // message: a byte of 200 gives 200 % 64 - 8 = 0.
            return PhotonValue::make_int(static_cast<std::int32_t>(in.byte() % 64) - 8);
        case 3:
            return PhotonValue::make_long(static_cast<std::int64_t>(in.u64()));
        case 4:
            // Going through a 16-bit integer gives only whole floats from -32768 to 32767. NaN and
            // the infinities come from the double case below.
            return PhotonValue::make_float(static_cast<float>(static_cast<std::int16_t>(in.u16())));
        default: {
            const std::uint64_t bits = in.u64();
            double d;
            static_assert(sizeof d == sizeof bits);
            // Copying the bits lets every double pattern through, NaN, infinities and subnormals
            // included, without breaking the aliasing rules.
            __builtin_memcpy(&d, &bits, sizeof d);
            return PhotonValue::make_double(d);
        }
    }
}

// Any parameter value: three of the eight picks are numbers, one each is a text, a bool and a byte
// string, and the last two are arrays, which call back into this function with a greater depth.
PhotonValue random_value(Input& in, int depth = 0) {
    switch (in.byte() % 8) {
        case 0:
        case 1:
        case 2:
            return random_number(in);
        case 3: {
            // Now and then a text far above every bound, of one- to four-byte characters.
            const std::uint8_t pick = in.byte();
            // Picks 240 to 255, one in sixteen, fall through to the long text.
            if (pick < 240) return PhotonValue::make_string(texts[pick % std::size(texts)]);
            constexpr const char* pieces[] = {"x", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x90\xBA", "\""};
            std::string text;
            // From 50 up to 50 + 255 * 20 = 5150 bytes; the last piece may overshoot that by up to
            // three.
            const std::size_t length = 50 + std::size_t{in.byte()} * 20;
            // The piece depends on the size so far, which mixes the widths. With pick 240 the
            // sizes 0, 1, 3 and 7 choose the one-, two-, four- and three-byte characters, and size
            // 10 starts the round again. Only whole characters are appended, so the text is valid
            // UTF-8 and a bad sequence found later in a store comes from a cut.
            while (text.size() < length)
                text += pieces[(text.size() + pick) % std::size(pieces)];
            return PhotonValue::make_string(std::move(text));
        }
        case 4:
            return PhotonValue::make_bool(in.byte() & 1);
        case 5: {
            std::vector<std::uint8_t> bytes(in.byte() % 20);
            for (auto& b : bytes)
                b = in.byte();
            return PhotonValue::make_bytes(bytes);
        }
        default: {
            // This ends the recursion: arrays at depth 0 and 1 hold up to 15 items, and one at
            // depth 2 is empty and reads no length byte. At most three arrays are nested.
            std::vector<PhotonValue> items(depth > 1 ? 0u : in.byte() % 16u);
            for (auto& item : items)
                item = in.byte() & 1 ? random_number(in) : random_value(in, depth + 1);
            return PhotonValue::make_array(std::move(items));
        }
    }
}

// Traps in every build, unlike assert, which NDEBUG removes. It expands to a bare if, so use it as
// a statement of its own.
#define CHECK(condition) \
    if (!(condition)) __builtin_trap()

/// A text kept from the traffic: within its bound, and cut at a character boundary.
void check_text(std::string_view text, std::size_t bound) {
    // The bound counts bytes, not characters.
    CHECK(text.size() <= bound);
    CHECK(tq::core::is_valid_utf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}
// An absent text passes; only a present one has to keep the rules.
void check_optional_text(const std::optional<std::string>& text, std::size_t bound) {
    if (text) check_text(*text, bound);
}

// Walks the stores that keep texts from messages and holds each field to the limit of its sort:
// names, longer texts, item ids or zones. A new stored text needs a line here, or its length goes
// unchecked.
void check_text_bounds(const GameState& s) {
    using tq::game::max_name_bytes;
    using tq::game::max_text_bytes;
    if (auto own = s.own_name()) check_text(*own, max_name_bytes);
    check_optional_text(s.own_guild, max_name_bytes);
    check_optional_text(s.own_alliance, max_name_bytes);
    for (const auto& [id, e] : s.entities.records()) {
        check_optional_text(e.name, max_name_bytes);
        check_optional_text(e.guild, max_name_bytes);
        check_optional_text(e.alliance, max_name_bytes);
    }
    for (const auto& line : s.chat.lines()) {
        check_text(line.sender, max_name_bytes);
        check_text(line.text, max_text_bytes);
    }
    for (const auto& entry : s.loot_log.entries()) {
        check_text(entry.looter, max_name_bytes);
        check_text(entry.from, max_text_bytes);
        check_optional_text(entry.zone, max_text_bytes);
    }
    for (const auto& [key, total] : s.harvest_log.totals()) {
        check_text(key.first, max_name_bytes);
        check_optional_text(total.harvester_guild, max_name_bytes);
    }
    for (const auto& name : s.party.party_names())
        check_text(name, max_name_bytes);
    for (const auto& mail : s.market_mails.mails()) {
        check_text(mail.item_id, tq::game::max_id_bytes);
        check_optional_text(mail.location, tq::game::max_zone_bytes);
    }
    // A limit on the bytes of all names together, apart from the limit on their number in
    // check_bounds: many names could each be within bounds and still add up to too much.
    CHECK(s.players_seen.name_bytes() <= tq::game::PlayersSeen::max_name_bytes_total);
}

// Runs after every step and again after finish(), so a store that overshoots is caught at that
// step, even if a later eviction or reset would have shrunk it again. The limits are the stores'
// own constants, so changing one moves its check along; a new store needs its own line.
void check_bounds(const GameState& s) {
    CHECK(s.entities.size() <= tq::game::EntitiesInSight::evict_at);
    CHECK(s.players_seen.size() <= tq::game::PlayersSeen::max_names);
    CHECK(s.players_seen.equipment_ids() <= tq::game::PlayersSeen::max_equipment_ids);
    CHECK(s.message_counts().size() <= GameState::max_message_names + 1);
    for (const auto* meter : {&s.damage_meter, &s.open_world_meter}) {
        CHECK(meter->sources().size() <= tq::game::DamageMeter::max_sources);
        CHECK(meter->retired().size() <= tq::game::DamageMeter::max_retired);
        CHECK(meter->folded().by_guild.size() <= tq::game::DamageMeter::max_folded_groups);
        CHECK(meter->folded().by_alliance.size() <= tq::game::DamageMeter::max_folded_groups);
    }
    CHECK(s.fights.past().size() <= tq::game::FightTracker::max_past);
    CHECK(s.pvp.finished().size() <= tq::game::PvpFightTracker::max_finished);
    // Shared by the running fight and the finished ones, so both are held to the same limits.
    auto check_fight = [](const tq::game::PvpFightRecord& f) {
        CHECK(f.participants.size() <= tq::game::PvpFightTracker::max_participants);
        CHECK(f.log.events().size() <= tq::game::PvpEventLog::max_events);
        CHECK(f.log.shared_names() <= tq::game::PvpEventLog::max_shared_names);
        CHECK(f.gained.size() <= tq::game::PvpFightTracker::max_items);
        CHECK(f.lost.size() <= tq::game::PvpFightTracker::max_items);
        // Kept events must be numbered without a gap, right after the dropped ones: with 3
        // dropped, the first kept event has to be 4 and the next 5. A lost event, a repeated
        // number or a wrong drop count trips the check; an empty log passes.
        std::uint64_t seq = f.log.dropped();
        for (const auto& e : f.log.events())
            CHECK(e.seq == ++seq);
    };
    if (s.pvp.current()) check_fight(*s.pvp.current());
    // Only the last finished fight is looked into, so the cost of a step does not grow with the
    // history.
    if (!s.pvp.finished().empty()) check_fight(s.pvp.finished().back());
    CHECK(s.duels.size() <= tq::game::DuelMap::max_entries);
    CHECK(s.deaths.deaths().size() <= tq::game::DeathTracker::max_deaths);
    CHECK(s.deaths.loot_bags().size() <= tq::game::DeathTracker::max_loot_bags);
    // Either limit is enough: the table may pass max_mob_types as long as it has no more entries
    // than there are entities in sight.
    CHECK(s.entities.mob_counts().size() <=
          std::max(tq::game::EntitiesInSight::max_mob_types, s.entities.size()));
    CHECK(s.standing.zones().size() <= tq::game::StandingStats::max_zones);
    CHECK(s.standing.other_standing().size() <= tq::game::StandingStats::max_other_factions);
    CHECK(s.activity_store.recent_gains().size() <= tq::game::ActivityStore::max_recent_gains);
    CHECK(s.activity_store.instanced_intervals().size() <= tq::game::ActivityStore::max_intervals);
    CHECK(s.visited_zones.zones().size() <= tq::game::VisitedZones::max_zones);
    // This list has no constant of its own here; it shares the activity store's limit, so changing
    // that one moves both checks.
    CHECK(s.stats.recent_fame.size() <= tq::game::ActivityStore::max_recent_gains);
    CHECK(s.carried_loot.entries().size() <= tq::game::CarriedLoot::max_entries);
    CHECK(s.loot_log.entries().size() <= tq::game::LootLog::max_entries);
    CHECK(s.loot.name_count() <= tq::game::LootStore::max_names);
    CHECK(s.loot.object_count() <= tq::game::LootStore::max_objects);
    CHECK(s.loot.open_containers().size() <= tq::game::LootStore::max_open);
    CHECK(s.items.stack_count() <= tq::game::ItemStackStore::max_stacks);
    CHECK(s.items.item_gains().size() <= tq::game::ItemStackStore::max_gains);
    CHECK(s.items.harvest_by_item().size() <= tq::game::ItemStackStore::max_harvest_items);
    CHECK(s.crafts.object_count() <= tq::game::CraftStore::max_objects);
    CHECK(s.crafts.crafts().size() <= tq::game::CraftStore::max_crafts);
    CHECK(s.harvest_log.entries().size() <= tq::game::HarvestLog::max_entries);
    CHECK(s.harvest_log.totals().size() <= tq::game::HarvestLog::max_totals);
    CHECK(s.trades.trades().size() <= tq::game::TradeStore::max_trades);
    CHECK(s.market_quotes.quotes().size() <= tq::game::MarketQuotes::max_quotes);
    CHECK(s.market_mails.mails().size() <= tq::game::MarketMails::max_mails);
    CHECK(s.farm.sites().size() <= tq::game::FarmStore::max_sites);
    CHECK(s.farm.buildings().size() <= tq::game::FarmStore::max_buildings);
    CHECK(s.zone_counters.entries().size() <= tq::game::ZoneCounterTracker::max_entries);
    check_text_bounds(s);
}

// Builds each combat view and writes it as JSON. The text is thrown away unparsed, so what this
// can catch is a crash or a sanitizer report while the rows, summaries and sequences are made.
void write_views(const GameState& s) {
    std::string out;
    tq::core::JsonWriter w(out);
    // The outer array joins the separate views into one JSON value.
    w.begin_array();
    for (const auto* meter : {&s.damage_meter, &s.open_world_meter})
        for (const auto& row : s.meter_rows(*meter))
            tq::game::write_meter_row(w, s.catalog(), row);
    if (s.fights.current()) tq::game::write_fight_summary(w, s.fight_summary(*s.fights.current()));
    for (const auto& fight : s.fights.past())
        tq::game::write_fight_summary(w, s.fight_summary(fight));
    // The remainder varies the second argument from fight to fight: fight 9 asks with 2, fight 14
    // with 0. A fight that gives no reply is skipped.
    for (const auto& fight : s.pvp.finished())
        if (auto reply = s.fight_sequence(fight.id, fight.id % 7)) tq::game::write_fight_sequence(w, *reply);
    w.end_array();
}

// Takes the snapshot and reads it back with an independent JSON parser, so broken escaping or
// nesting shows up as well as a section that grew too long.
void check_snapshot(const GameState& s) {
    const std::string text = tq::game::take_snapshot(s);
    CHECK(text.size() <= 512u * 1024u);
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so trips
    // the next check instead of throwing.
    const auto snapshot = nlohmann::json::parse(text, nullptr, false);
    // The count is exact: adding or removing a top-level section means changing this number too.
    CHECK(snapshot.is_object() && snapshot.size() == 30);
    // The longest array allowed for each section. These are literals, so they must be kept in step
    // with the cuts the snapshot makes.
    const std::pair<const char*, std::size_t> cuts[] = {
        {"fights", 20},       {"loot", 50},          {"market", 100},      {"chat", 30},
        {"topMessages", 30},  {"lootLog", 500},      {"marketMails", 200}, {"pvpFights", 30},
        {"damageMeter", 200}, {"harvestTotals", 200}};
    for (const auto& [key, cut] : cuts) {
        // contains() has to come first, because operator[] on a const object must not be given a
        // missing key.
        CHECK(snapshot.contains(key) && snapshot[key].is_array() && snapshot[key].size() <= cut);
    }
    CHECK(snapshot["summary"].is_object() && snapshot["summary"]["version"] == 4);
}

}  // namespace

// Each step reads an op and a time jump. Ops 0 to 199 send a listed event, 200 to 219 a listed
// operation, 220 to 247 an event by code, and 248 to 255 use a control entry point. An empty input
// takes no step but still goes through finish(), the views and the snapshot on a fresh state.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The id tables are fetched once per process, while the state is built anew for each input, so
    // a failing input can be replayed alone.
    static const auto ids = tq::data::ids();
    GameState state;
    Input in(data, size);
    std::uint64_t now = 1000;
    int steps = 0;
    // The cap on steps bounds the time a very long input can take.
    while (!in.empty() && steps++ < 4000) {
        const std::uint8_t op = in.byte();
        const std::uint8_t jump = in.byte();
        // Jumps 0 to 7 go back by that many thousands, stopping at zero so that the unsigned time
        // cannot wrap: at 1000, a jump of 3 gives 0, not -2000. Jumps 8 to 249 go forward by their
        // own value, and 250 to 255 read a 32-bit distance.
        now = jump < 8 ? now - std::min<std::uint64_t>(now, jump * 1000u)
                       : now + (jump < 250 ? jump : in.u32());
        if (op >= 248) {
            switch (op) {
                case 248:
                    state.tick(now);
                    break;
                case 249:
                    state.set_paused(!state.paused(), now);
                    break;
                case 250:
                    state.close_pvp_fight(now);
                    break;
                case 251:
                    state.pvp_target = static_cast<tq::game::PvpTarget>(in.byte() % 5);
                    break;
                case 252:
                    // The switch is flipped in the middle of a run, so the state has to cope with
                    // data gathered under the other setting.
                    state.keep_meter_across_zones = !state.keep_meter_across_zones;
                    break;
                case 253:
                    state.manual_end = !state.manual_end;
                    break;
                case 254:
                    // One byte chooses between a reset and an encrypted answer; a reset reads
                    // another for its scope.
                    if (in.byte() & 1)
                        state.reset_scope(static_cast<tq::game::CaptureScope>(in.byte() % 5), now);
                    else
                        state.mark_encrypted_answer(now);
                    break;
                default:
                    state.enter_remembered_zone(texts[in.byte() % std::size(texts)], now);
            }
            // Control steps leave the loop body early, so they need their own check.
            check_bounds(state);
            continue;
        }
        tq::game::NamedMessage m;
        m.at = now;
        m.known = true;
        const std::uint8_t pick = in.byte();
        if (op < 200) {
            m.kind = MessageKind::Event;
            // The pick wraps around the 40 listed names, so 42 gives index 2, "Leave". The message
            // stays marked as known and its code is not set, so here the name alone tells what it
            // is.
            m.name = find_name(ids->events(), event_names[pick % std::size(event_names)]);
        } else if (op < 220) {
            m.kind = pick & 1 ? MessageKind::Response : MessageKind::Request;
            m.name = find_name(ids->operations(), operation_names[pick % std::size(operation_names)]);
        } else {
            // Any name of the tables, or an unknown one.
            m.kind = MessageKind::Event;
            // All 16 bits are used, so negative codes and codes outside the table occur too.
            m.code = static_cast<std::int16_t>(in.u16());
            m.name = ids->event_name(m.code);
            m.known = m.name != nullptr;
            if (!m.known) m.name = std::make_shared<const std::string>("Event#" + std::to_string(m.code));
        }
        // Between none and eight parameters, so handlers also meet messages that lack the keys
        // they look for.
        for (int n = in.byte() % 9; n > 0; --n)
            m.params.set(keys[in.byte() % std::size(keys)], random_value(in));
        state.apply_message(m);
        check_bounds(state);
    }
    // finish() comes after the last step's check, so the bounds are checked once more before the
    // views and the snapshot read the final state.
    state.finish();
    check_bounds(state);
    write_views(state);
    check_snapshot(state);
    return 0;
}
