/*
 * Builds a fresh game state and the messages that drive it. A test calls make_state, then feeds it
 * built messages one by one or through apply_all, commonly starting with a join, which tells the
 * state who the player is and in which zone. The message builders collect their parameters by key
 * number and hand them to one shared function that adds the code and the name. The constants are
 * positions and keys in the test catalog and the death rules, so they have to change together with
 * those tables.
 */
#pragma once
// A game state on a small catalog and death rules of its own, and builders of the game messages the
// scenarios send: each is encoded with its code from the embedded id tables and named from them, as the
// capture session does it.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "message_fixture.hpp"
#include "tq/data/ids.hpp"
#include "tq/game/game_state.hpp"

namespace tq::game::state_fixture {

using photon::MessageKind;
using photon::PhotonValue;
using Params = std::vector<std::pair<std::uint8_t, PhotonValue>>;

// The characters of the scenarios: the player, and two others (Ann is of the player's guild where it
// matters).
inline constexpr std::int64_t me = 100;
// These are ids of objects in the world, not catalog positions. Mobs and items in the scenarios
// need other ids, such as 1 for a wolf or 900 for a stack.
inline constexpr std::int64_t ann = 7;
inline constexpr std::int64_t bob = 8;

// Items, spells and mobs by index.
inline constexpr std::int64_t sword = 1;
// Item positions start at 1 here; slot 0 of the test catalog has no id set.
inline constexpr std::int64_t heal_potion = 2;
inline constexpr std::int64_t bow = 3;
inline constexpr std::int64_t fireball = 0;
inline constexpr std::int64_t fireball_rank2 = 1;  // same unique name as `fireball`
inline constexpr std::int64_t arena_smash = 2;
// The spell that the consumables table ties to the healing potion. The effect spell after it has
// no row there.
inline constexpr std::int64_t potion_heal = 3;
inline constexpr std::int64_t potion_heal_effect = 4;
inline constexpr std::int64_t heal_spell = 5;
// Mobs have a table of their own, so 0 here does not clash with the spell at position 0.
inline constexpr std::int64_t wolf = 0;
inline constexpr std::int64_t bear = 1;

// Zones by their death rule: a town with a bank, a zone where a death costs nothing, one where it costs
// everything, one where it costs the inventory, and a dungeon instance.
inline const std::string town = "0001";
inline const std::string safe_zone = "1000";
inline const std::string full_loss_zone = "2000";
inline const std::string inventory_zone = "3000";
// This id has no entry in the catalog's maps. It begins with the key of the instance row in the
// death rules.
inline const std::string dungeon = "@DUNGEON@abc";

inline std::shared_ptr<const data::Catalog> test_catalog() {
    data::CatalogData d;
    // Four slots make the positions 1 to 3 valid, and the assignments below have to match the item
    // constants.
    d.items.resize(4);
    d.items[1] = data::ItemInfo{.id = "T4_SWORD"};
    d.items[2] = data::ItemInfo{.id = "T4_POTION_HEAL"};
    d.items[3] = data::ItemInfo{.id = "T5_BOW"};
    // The order of this list gives the spell constants their values. FIREBALL stands twice on
    // purpose, so that two positions share one unique name; a new spell belongs at the end.
    for (const char* id :
         {"FIREBALL", "FIREBALL", "ARENA_SMASH", "POTION_HEAL", "POTION_HEAL_EFFECT", "HEAL"})
        d.spells.push_back(data::SpellInfo{.id = id});
    // Pushed in the order of the mob constants: wolf at 0, bear at 1.
    d.mobs.push_back(data::MobInfo{.id = "T4_WOLF"});
    d.mobs.push_back(data::MobInfo{.id = "T5_BEAR"});
    // The kind is the key that leads from a zone to its row in the death rules, so each kind used
    // here needs a row of the same spelling there.
    d.maps[town] = data::MapInfo{.name = "Town", .kind = "SAFE"};
    d.maps[safe_zone] = data::MapInfo{.name = "Yellow", .kind = "YELLOW"};
    d.maps[full_loss_zone] = data::MapInfo{.name = "Black", .kind = "BLACK"};
    d.maps[inventory_zone] = data::MapInfo{.name = "Red", .kind = "RED"};
    return std::make_shared<const data::Catalog>(std::move(d));
}

inline std::shared_ptr<const data::ZoneDeaths> test_zone_deaths() {
    using data::DeathOutcome;
    data::ZoneDeathsData d;
    // The one row with a bank. Joining such a zone empties the carried loot.
    d.cluster_types["SAFE"] = data::ClusterTypeRow{.outcome = DeathOutcome::none, .bank = true};
    d.cluster_types["YELLOW"] = data::ClusterTypeRow{.outcome = DeathOutcome::none};
    d.cluster_types["BLACK"] =
        data::ClusterTypeRow{.lethal = true, .lethal_entry = true, .outcome = DeathOutcome::full};
    d.cluster_types["RED"] = data::ClusterTypeRow{.outcome = DeathOutcome::inventory};
    // An instance has two outcomes where a cluster type has one: the inventory in the safe case,
    // everything in the lethal one.
    d.instances["@DUNGEON@"] =
        data::InstanceRow{.safe = DeathOutcome::inventory, .lethal = DeathOutcome::full};
    return std::make_shared<const data::ZoneDeaths>(std::move(d));
}

// Links the unique name of a spell to the items that can cast it, here POTION_HEAL to
// T4_POTION_HEAL.
inline std::shared_ptr<const data::Consumables> test_consumables() {
    return std::make_shared<const data::Consumables>(
        data::Consumables::Table{{"POTION_HEAL", {"T4_POTION_HEAL"}}});
}

// Each call gives a new state with its own tables, so scenarios cannot affect each other. The id
// tables are the ones the messages are encoded from, which keeps codes and names in agreement.
inline std::unique_ptr<GameState> make_state() {
    return std::make_unique<GameState>(data::ids(), test_catalog(), test_zone_deaths(), test_consumables());
}

// The tables lead from code to name, so the reverse is a search through all entries. An unknown
// name throws, so a misspelt message stops the test instead of reaching the state unnamed.
inline std::int64_t code_of(const data::Ids::Table& table, std::string_view name) {
    for (const auto& [code, text] : table)
        if (*text == name) return code;
    throw std::invalid_argument("no code for " + std::string(name));
}

/// A message of `kind` named `name`, encoded with its code and named from the embedded id tables.
inline NamedMessage named(MessageKind kind, std::string_view name, std::uint64_t at, Params params,
                          std::optional<std::int16_t> return_code = std::nullopt) {
    const auto& ids = *data::ids();
    // Events have their own id table; requests and responses share the one for operations.
    const bool event = kind == MessageKind::Event;
    photon::PhotonMessage m;
    m.kind = kind;
    // The same for every message built here. The code that tells the messages apart travels as a
    // parameter, set below.
    m.code = 1;
    m.return_code = return_code;
    const std::int64_t code = code_of(event ? ids.events() : ids.operations(), name);
    // The code goes under key 252 for an event and 253 for an operation, as a 16-bit value.
    // Builders have to keep their own parameters off these keys.
    m.parameters.set(event ? 252 : 253, PhotonValue::make_short(static_cast<std::int16_t>(code)));
    for (auto& [key, value] : params)
        m.parameters.set(key, std::move(value));
    return name_message(ids, std::move(m), at);
}

// The value builders are the message tests' own, so a file (or a combined unit) that sees both finds one.
using testing_fixture::f64;
using testing_fixture::i64;
using testing_fixture::str;
// An empty input gives an empty array value, not a missing one.
inline PhotonValue longs(const std::vector<std::int64_t>& v) {
    std::vector<PhotonValue> items;
    for (auto x : v)
        items.push_back(PhotonValue::make_long(x));
    return PhotonValue::make_array(std::move(items));
}
inline PhotonValue doubles(const std::vector<double>& v) {
    std::vector<PhotonValue> items;
    for (auto x : v)
        items.push_back(PhotonValue::make_double(x));
    return PhotonValue::make_array(std::move(items));
}

// ---- the messages ----------------------------------------------------------------------------------

inline NamedMessage join(std::uint64_t at, std::int64_t id, const std::string& name, const std::string& zone,
                         std::optional<std::string> guild = std::nullopt) {
    // Key numbers have a meaning per message: 8 is the zone here but the guild in NewCharacter. A
    // guild that is not given is left out altogether, not sent as an empty string.
    Params p{{0, i64(id)}, {2, str(name)}, {8, str(zone)}};
    if (guild) p.emplace_back(58, str(*guild));
    return named(MessageKind::Response, "Join", at, std::move(p));
}
inline NamedMessage new_character(std::uint64_t at, std::int64_t id, const std::string& name,
                                  std::optional<std::string> guild = std::nullopt,
                                  std::optional<std::string> alliance = std::nullopt,
                                  std::vector<std::int64_t> equipment = {}) {
    Params p{{0, i64(id)}, {1, str(name)}};
    if (guild) p.emplace_back(8, str(*guild));
    if (alliance) p.emplace_back(51, str(*alliance));
    // Empty equipment means that the parameter is not sent, so this builder cannot express a list
    // that is present but empty.
    if (!equipment.empty()) p.emplace_back(40, longs(equipment));
    return named(MessageKind::Event, "NewCharacter", at, std::move(p));
}
inline NamedMessage new_mob(std::uint64_t at, std::int64_t id, std::int64_t type) {
    // The id names this one mob in later messages, while the type is its position in the catalog.
    return named(MessageKind::Event, "NewMob", at, {{0, i64(id)}, {1, i64(type)}});
}
inline NamedMessage leave(std::uint64_t at, std::int64_t id) {
    return named(MessageKind::Event, "Leave", at, {{0, i64(id)}});
}
/// `delta` negative for damage; `health` after the change.
inline NamedMessage health(std::uint64_t at, std::int64_t target, std::optional<std::int64_t> source,
                           double delta, double health_after,
                           std::optional<std::int64_t> spell = std::nullopt) {
    // For example, target 1 with delta -10 and health 90 has just lost 10 and has 90 left.
    Params p{{0, i64(target)}, {2, f64(delta)}, {3, f64(health_after)}};
    if (source) p.emplace_back(6, i64(*source));
    // Optional because 0 is a real spell, fireball, and could not stand for "no spell".
    if (spell) p.emplace_back(7, i64(*spell));
    return named(MessageKind::Event, "HealthUpdate", at, std::move(p));
}
inline NamedMessage cast(std::uint64_t at, std::int64_t caster, std::int64_t spell) {
    return named(MessageKind::Event, "CastSpell", at, {{0, i64(caster)}, {3, i64(spell)}});
}
inline NamedMessage died(std::uint64_t at, std::int64_t victim_id, const std::string& victim,
                         std::optional<std::int64_t> killer_id, std::optional<std::string> killer) {
    Params p{{1, i64(victim_id)}, {2, str(victim)}};
    // Killer id and killer name are independent, so a death can be sent with either one, both or
    // neither.
    if (killer_id) p.emplace_back(9, i64(*killer_id));
    if (killer) p.emplace_back(10, str(*killer));
    return named(MessageKind::Event, "Died", at, std::move(p));
}
inline NamedMessage killed_player(std::uint64_t at, std::int64_t killer, std::int64_t victim,
                                  std::optional<std::string> victim_name, double fame) {
    // Fame travels in ten-thousandths: 10 is sent as 100000. Callers pass the plain figure.
    Params p{{0, i64(killer)}, {1, i64(victim)}, {3, f64(fame * 10000)}};
    if (victim_name) p.emplace_back(2, str(*victim_name));
    return named(MessageKind::Event, "KilledPlayer", at, std::move(p));
}
inline NamedMessage knocked_down(std::uint64_t at, std::int64_t victim, std::optional<std::int64_t> knocker) {
    Params p{{0, i64(victim)}};
    if (knocker) p.emplace_back(2, i64(*knocker));
    return named(MessageKind::Event, "KnockedDown", at, std::move(p));
}
inline NamedMessage respawn(std::uint64_t at, std::int64_t id) {
    return named(MessageKind::Event, "Respawn", at, {{0, i64(id)}});
}
inline NamedMessage fame(std::uint64_t at, std::int64_t player, double gained) {
    // Scaled like the fame of a kill, so a test that passes 500 reads 500 back from the state.
    return named(MessageKind::Event, "UpdateFame", at, {{0, i64(player)}, {2, f64(gained * 10000)}});
}
inline NamedMessage silver(std::uint64_t at, std::int64_t player, double amount) {
    return named(MessageKind::Event, "TakeSilver", at, {{0, i64(player)}, {3, f64(amount * 10000)}});
}
inline NamedMessage duel_started(std::uint64_t at, std::int64_t a, std::int64_t b) {
    return named(MessageKind::Event, "DuelStarted", at, {{0, i64(a)}, {1, i64(b)}});
}
inline NamedMessage duel_ended(std::uint64_t at, std::int64_t id) {
    // The end names one duelist, whereas the start names both.
    return named(MessageKind::Event, "DuelEnded", at, {{0, i64(id)}});
}
inline NamedMessage might_and_favor(std::uint64_t at, double might, double favor,
                                    std::optional<double> total) {
    // All three amounts are scaled by 10000. The total is left out when it is not given.
    Params p{{1, f64(might * 10000)}, {4, f64(favor * 10000)}};
    if (total) p.emplace_back(7, f64(*total * 10000));
    return named(MessageKind::Event, "MightAndFavorReceivedEvent", at, std::move(p));
}
inline NamedMessage zone_change(std::uint64_t at) {
    // A response without parameters: it says that the zone changes but not to which. Among these
    // builders, join and cluster_map carry a zone.
    return named(MessageKind::Response, "GetGameServerByCluster", at, {});
}
inline NamedMessage cluster_map(std::uint64_t at, const std::string& zone) {
    // The one builder here that makes a request, sent by the client and not by the server.
    return named(MessageKind::Request, "GetClusterMapInfo", at, {{0, str(zone)}});
}

inline NamedMessage harvest_finished(std::uint64_t at, std::int64_t harvester, std::int64_t item,
                                     std::int64_t quantity) {
    // Item and quantity are whole numbers without scaling. The message has just the harvester's
    // id, so a name has to come from an earlier join or NewCharacter.
    return named(MessageKind::Event, "HarvestFinished", at,
                 {{0, i64(harvester)}, {4, i64(item)}, {5, i64(quantity)}});
}
inline NamedMessage simple_item(std::uint64_t at, std::int64_t object, std::int64_t item,
                                std::int64_t quantity) {
    // Sending the same object again with a new quantity changes its stack: 3 and then 5 is a gain
    // of 2.
    return named(MessageKind::Event, "NewSimpleItem", at,
                 {{0, i64(object)}, {1, i64(item)}, {2, i64(quantity)}});
}
inline NamedMessage loot_bag(std::uint64_t at, std::int64_t id, const std::string& owner) {
    // The id is what a later ContainerOpened refers to as its object, which is how a container
    // gets its owner's name.
    return named(MessageKind::Event, "NewLoot", at, {{0, i64(id)}, {3, str(owner)}});
}
/// A non-silver grab of `quantity` of `item`; `looter_id` only when given.
inline NamedMessage loot_grabbed(std::uint64_t at, const std::string& looter, const std::string& from,
                                 std::int64_t item, double quantity,
                                 std::optional<std::int64_t> looter_id = std::nullopt) {
    // The source has key 1 and the looter key 2, the reverse of the argument order. The quantity
    // is a double but is not scaled, unlike fame and silver.
    Params p{{1, str(from)}, {2, str(looter)}, {4, i64(item)}, {5, f64(quantity)}};
    // With the id the state can find the real name when the looter text is a placeholder.
    if (looter_id) p.emplace_back(0, i64(*looter_id));
    return named(MessageKind::Event, "OtherGrabbedLoot", at, std::move(p));
}

/// Applies every message in order.
inline void apply_all(GameState& state, const std::vector<NamedMessage>& messages) {
    // Nothing is sorted by time here: the list order is the order of effect, so a join has to
    // stand before the messages that depend on it.
    for (const auto& m : messages)
        state.apply_message(m);
}

}  // namespace tq::game::state_fixture
