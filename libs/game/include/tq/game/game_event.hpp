/*
 * Carries what a classified game message means from the classifier to its consumers as a typed
 * value: classify_message yields an optional GameEvent, and format_activity_line and the JSON
 * functions at the end take one by const reference. The records own their strings and lists, so an
 * event doesn't depend on the lifetime of the message it came from. Code that handles an event
 * picks the alternative by type or index, and generic code walks its members through the templated
 * fields method, which passes nested records on as whole values. An std::optional member keeps
 * "not known" apart from a real zero or empty text.
 */
#pragma once
// The game events: one record for everything the system learns from a classified game message.
// Each kind is a plain struct; `GameEvent` is the tagged union of all 69 in their fixed order (the
// variant index is the kind number). Every struct lists its JSON members once, in `fields`, which the
// serializer walks; `at` and the "type" member are written by the serializer itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tq::core {
// A forward declaration is enough because the writer is only taken by reference here; code that
// creates a writer or calls its methods must include its full definition.
class JsonWriter;
}

namespace tq::game {

/// A position (x, y) in the world.
struct Position {
    // Unlike the nested records below, Position has no fields method, and neither has
    // ProgressPair, which is a plain std::pair. A visitor passed to fields therefore needs its own
    // handling for both types.
    double x = 0;
    double y = 0;
    // Compares the doubles exactly, with no tolerance, so two positions that differ by a rounding
    // error are unequal and one holding a NaN isn't even equal to itself.
    bool operator==(const Position&) const = default;
};

/// A journal entry with its progress count.
using ProgressPair = std::pair<std::string, std::uint64_t>;

// ---- nested records -------------------------------------------------------------------------------

struct MarketOrderRow {
    // The item is held as text here, while ItemCount and the event kinds for harvests, stacks and
    // buy orders hold an integer item, so the two forms can't be compared without a look-up or
    // conversion.
    std::int64_t id = 0;
    std::string item;
    std::uint8_t quality = 0;
    std::uint8_t enchant = 0;
    double unit_price = 0;
    std::int64_t amount = 0;
    std::string kind;
    // Calls the visitor once per member, as a JSON name and a const reference. The comma operator
    // runs the calls left to right, so the written order is the order the visitor sees: id, item,
    // quality, enchant, unitPrice, amount, kind. The visitor is called repeatedly and so is
    // deliberately not forwarded. A member left out of this list compiles without complaint but
    // never reaches the visitor, so a new member must be added in both places.
    template <typename F>
    void fields(F&& f) const {
        f("id", id), f("item", item), f("quality", quality), f("enchant", enchant);
        f("unitPrice", unit_price), f("amount", amount), f("kind", kind);
    }
    bool operator==(const MarketOrderRow&) const = default;
};

// Close to MarketOrderRow but not interchangeable with it: it adds order_id and has no enchant.
// Both FinishedAuctions and OwnOrders use it, so a change here alters the JSON of both kinds.
struct AuctionRow {
    std::int64_t id = 0;
    // Held as text, whereas the order_id of SellToOrderRequested, OrderModifyRequested and
    // OrderAbortRequested is a 64-bit integer; code that matches one against the other has to
    // convert.
    std::string order_id;
    std::string item;
    // std::uint8_t is normally an unsigned char, so a visitor that streams it or picks an overload
    // by type must treat it as a number, or a quality of 3 comes out as a control character.
    std::uint8_t quality = 0;
    double unit_price = 0;
    std::int64_t amount = 0;
    std::string kind;
    template <typename F>
    void fields(F&& f) const {
        f("id", id), f("orderId", order_id), f("item", item), f("quality", quality);
        f("unitPrice", unit_price), f("amount", amount), f("kind", kind);
    }
    bool operator==(const AuctionRow&) const = default;
};

// Links a party member's guid to the name. PartyPlayerLeft carries only a guid, so a consumer that
// wants to name who left must have kept these pairs from the earlier join events.
struct PartyMember {
    std::string guid;
    std::string name;
    template <typename F>
    void fields(F&& f) const {
        f("guid", guid), f("name", name);
    }
    bool operator==(const PartyMember&) const = default;
};

// One entry of a HealthChanges event. It has no target and no time of its own, since the enclosing
// event holds both once for all its entries.
struct HealthChange {
    std::optional<std::int64_t> source;
    double delta = 0;
    double health = 0;
    std::optional<std::int64_t> spell;
    template <typename F>
    void fields(F&& f) const {
        f("source", source), f("delta", delta), f("health", health), f("spell", spell);
    }
    // An empty optional equals only another empty one: a change with no source differs from a
    // change whose source is 0.
    bool operator==(const HealthChange&) const = default;
};

// Pairs an item number with its amount in one record, so the two can't get out of step as two
// separate lists could.
struct ItemCount {
    std::int64_t item = 0;
    std::int64_t quantity = 0;
    template <typename F>
    void fields(F&& f) const {
        f("item", item), f("quantity", quantity);
    }
    bool operator==(const ItemCount&) const = default;
};

// Describes a mail without its text; the text arrives separately in MailRead, whose mail_id has
// the same integer type as id here.
struct MailRow {
    std::int64_t id = 0;
    std::string location;
    std::string kind;
    // Empty means no expiry is known. Don't replace it with 0, which a time comparison would take
    // for a moment long past.
    std::optional<std::uint64_t> expires_at;
    template <typename F>
    void fields(F&& f) const {
        f("id", id), f("location", location), f("kind", kind), f("expiresAt", expires_at);
    }
    bool operator==(const MailRow&) const = default;
};

struct Island {
    std::string zone;
    std::string home;
    std::string owner;
    template <typename F>
    void fields(F&& f) const {
        f("zone", zone), f("home", home), f("owner", owner);
    }
    bool operator==(const Island&) const = default;
};

// The JSON member "kind" is a number here but text in the market, auction and mail rows, so a
// reader can't treat "kind" alike across the nested records.
struct Festival {
    std::uint8_t kind = 0;
    std::string category;
    std::string name;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    template <typename F>
    void fields(F&& f) const {
        f("kind", kind), f("category", category), f("name", name), f("start", start), f("end", end);
    }
    bool operator==(const Festival&) const = default;
};

// Used only as the optional food of FarmableSeen. Its "at" is an ordinary listed member, unlike
// the "at" of an event kind, so it does appear in fields and belongs to the food record, not to
// the event.
struct FoodRow {
    double nutrition = 0;
    std::uint64_t at = 0;
    double rate = 0;
    template <typename F>
    void fields(F&& f) const {
        f("nutrition", nutrition), f("at", at), f("rate", rate);
    }
    bool operator==(const FoodRow&) const = default;
};

// ---- the 69 kinds, in their fixed order ---------------------------------------------------------

// A kind without fields besides `at`.
#define TQ_GAME_EMPTY_FIELDS \
    template <typename F>    \
    void fields(F&&) const {}

// As the first alternative of GameEvent, this is what a default-constructed GameEvent holds: index
// 0, time 0, player 0 and empty texts, which can't be told from a real event by its type. Use
// std::optional<GameEvent> for "no event", as classify_message does. Unlike the nested records,
// the event kinds define no operator==, so two GameEvent values can't be compared with == either.
struct Joined {
    // Static, so it takes no space in an event and plays no part in aggregate initialisation. The
    // text is part of the JSON output, so changing it changes what readers of that output must
    // look for.
    static constexpr std::string_view type = "joined";
    // Not listed in fields on purpose: the serializer writes the time itself, and listing it here
    // as well would put it into the object twice.
    std::uint64_t at = 0;
    std::int64_t player_id = 0;
    std::string name;
    std::string zone;
    std::optional<double> fame_total;
    std::optional<std::string> guild;
    std::optional<std::string> alliance;
    std::optional<double> fame_credits_total;
    template <typename F>
    void fields(F&& f) const {
        f("playerId", player_id), f("name", name), f("zone", zone), f("fameTotal", fame_total);
        f("guild", guild), f("alliance", alliance), f("fameCreditsTotal", fame_credits_total);
    }
};

struct ClusterMapAsked {
    static constexpr std::string_view type = "clusterMapAsked";
    std::uint64_t at = 0;
    std::string zone;
    template <typename F>
    void fields(F&& f) const {
        f("zone", zone);
    }
};

struct ZoneChangeStarted {
    static constexpr std::string_view type = "zoneChangeStarted";
    std::uint64_t at = 0;
    // Even a kind with nothing to list needs a fields method, because generic code that visits the
    // variant must compile for each alternative. The macro expands to a complete function, so no
    // semicolon follows it.
    TQ_GAME_EMPTY_FIELDS
};

struct PlayerSeen {
    static constexpr std::string_view type = "playerSeen";
    std::uint64_t at = 0;
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> guild;
    std::optional<std::string> alliance;
    std::optional<double> health;
    std::optional<double> max_health;
    // An optional of its own beside the equipment list, so a consumer must look at both members;
    // an empty optional doesn't mean the list is empty too.
    std::optional<std::int64_t> weapon;
    std::vector<std::int64_t> equipment;
    template <typename F>
    void fields(F&& f) const {
        f("id", id), f("name", name), f("guild", guild), f("alliance", alliance), f("health", health);
        f("maxHealth", max_health), f("weapon", weapon), f("equipment", equipment);
    }
};

// Carries the same weapon and equipment members as PlayerSeen but no name, so a consumer has to
// find the player by id among those already seen.
struct EquipmentChanged {
    static constexpr std::string_view type = "equipmentChanged";
    std::uint64_t at = 0;
    std::int64_t id = 0;
    std::optional<std::int64_t> weapon;
    std::vector<std::int64_t> equipment;
    template <typename F>
    void fields(F&& f) const {
        f("id", id), f("weapon", weapon), f("equipment", equipment);
    }
};

// Holds two different numbers: id for this one object and type_id for its type. Left and Respawned
// carry only an id, so anything that needs the type later must remember it from here.
struct MobSeen {
    static constexpr std::string_view type = "mobSeen";
    std::uint64_t at = 0;
    std::int64_t id = 0;
    std::int64_t type_id = 0;
    template <typename F>
    void fields(F&& f) const {
        f("id", id), f("typeId", type_id);
    }
};

// Has the same members as Respawned, DuelEnded and HarvestRequested, yet each is a separate type.
// That lets std::get_if and overloaded visitors tell them apart, so don't merge them into aliases
// of one struct: the variant would then hold the same type several times.
struct Left {
    static constexpr std::string_view type = "left";
    std::uint64_t at = 0;
    std::int64_t id = 0;
    template <typename F>
    void fields(F&& f) const {
        f("id", id);
    }
};

struct Respawned {
    static constexpr std::string_view type = "respawned";
    std::uint64_t at = 0;
    std::int64_t id = 0;
    template <typename F>
    void fields(F&& f) const {
        f("id", id);
    }
};

// The single form of a health change, with target, source and spell in one flat object.
// HealthChanges is the list form, so code that sums up changes must handle both kinds or it misses
// some.
struct HealthChanged {
    static constexpr std::string_view type = "healthChanged";
    std::uint64_t at = 0;
    std::int64_t target = 0;
    std::optional<std::int64_t> source;
    double delta = 0;
    double health = 0;
    std::optional<std::int64_t> spell;
    template <typename F>
    void fields(F&& f) const {
        f("target", target), f("source", source), f("delta", delta), f("health", health), f("spell", spell);
    }
};

struct HealthChanges {
    static constexpr std::string_view type = "healthChanges";
    std::uint64_t at = 0;
    std::int64_t target = 0;
    // Kept in the order given, with no merging: two changes of -10 from the same source stay two
    // entries. The list may also be empty, so check before taking the last entry's health as the
    // current one.
    std::vector<HealthChange> changes;
    template <typename F>
    void fields(F&& f) const {
        f("target", target), f("changes", changes);
    }
};

struct Cast {
    static constexpr std::string_view type = "cast";
    std::uint64_t at = 0;
    std::int64_t caster = 0;
    std::int64_t spell = 0;
    template <typename F>
    void fields(F&& f) const {
        f("caster", caster), f("spell", spell);
    }
};

// The victim's id is always present but the name may be missing, and both the id and the name of
// the knocker may be. Each optional is independent, so a known knocker_id doesn't promise a
// knocker name.
struct KnockedDown {
    static constexpr std::string_view type = "knockedDown";
    std::uint64_t at = 0;
    std::int64_t victim_id = 0;
    std::optional<std::string> victim;
    std::optional<std::int64_t> knocker_id;
    std::optional<std::string> knocker;
    template <typename F>
    void fields(F&& f) const {
        f("victimId", victim_id), f("victim", victim), f("knockerId", knocker_id), f("knocker", knocker);
    }
};

// Identifies the killer by id alone, with no killer name. Died is the counterpart with the
// emphasis reversed: there the victim's name is a plain string and the killer's id and name are
// optional.
struct PlayerKilled {
    static constexpr std::string_view type = "playerKilled";
    std::uint64_t at = 0;
    std::int64_t killer_id = 0;
    std::int64_t victim_id = 0;
    std::optional<std::string> victim;
    double fame = 0;
    template <typename F>
    void fields(F&& f) const {
        f("killerId", killer_id), f("victimId", victim_id), f("victim", victim), f("fame", fame);
    }
};

struct Died {
    static constexpr std::string_view type = "died";
    std::uint64_t at = 0;
    std::int64_t victim_id = 0;
    std::string victim;
    std::optional<std::string> victim_guild;
    std::optional<std::int64_t> killer_id;
    std::optional<std::string> killer;
    std::optional<std::string> killer_guild;
    template <typename F>
    void fields(F&& f) const {
        f("victimId", victim_id), f("victim", victim), f("victimGuild", victim_guild);
        f("killerId", killer_id), f("killer", killer), f("killerGuild", killer_guild);
    }
};

struct Harvested {
    static constexpr std::string_view type = "harvested";
    std::uint64_t at = 0;
    std::int64_t harvester = 0;
    std::int64_t item = 0;
    std::optional<std::int64_t> node;
    std::int64_t quantity = 0;
    template <typename F>
    void fields(F&& f) const {
        f("harvester", harvester), f("item", item), f("node", node), f("quantity", quantity);
    }
};

// The member "items" is a number here but an array in containerOpened, containerContent and
// takeAllRequested, so a reader of the JSON must look at "type" before reading it. The lists are
// separate: made holds bare item numbers, returned holds items with quantities.
struct CraftFinished {
    static constexpr std::string_view type = "craftFinished";
    std::uint64_t at = 0;
    std::int64_t crafter = 0;
    std::optional<std::int64_t> building;
    std::uint32_t items = 0;
    std::vector<std::int64_t> made;
    std::vector<ItemCount> returned;
    template <typename F>
    void fields(F&& f) const {
        f("crafter", crafter), f("building", building), f("items", items), f("made", made);
        f("returned", returned);
    }
};

// Shares its first members with EquipmentItem, which adds an optional quality. object_id names the
// single object and item its kind, so several stacks may have the same item but different object
// ids.
struct ItemStack {
    static constexpr std::string_view type = "itemStack";
    std::uint64_t at = 0;
    std::int64_t object_id = 0;
    std::int64_t item = 0;
    std::int64_t quantity = 0;
    template <typename F>
    void fields(F&& f) const {
        f("objectId", object_id), f("item", item), f("quantity", quantity);
    }
};

struct EquipmentItem {
    static constexpr std::string_view type = "equipmentItem";
    std::uint64_t at = 0;
    std::int64_t object_id = 0;
    std::int64_t item = 0;
    std::int64_t quantity = 0;
    std::optional<std::uint8_t> quality;
    template <typename F>
    void fields(F&& f) const {
        f("objectId", object_id), f("item", item), f("quantity", quantity), f("quality", quality);
    }
};

struct FameGained {
    static constexpr std::string_view type = "fameGained";
    std::uint64_t at = 0;
    std::int64_t player = 0;
    double gained = 0;
    std::optional<double> total;
    template <typename F>
    void fields(F&& f) const {
        f("player", player), f("gained", gained), f("total", total);
    }
};

// Names no player, unlike FameGained, and the same holds for MightAndFavor and StandingGained. A
// consumer that files gains by player must take the player from its own state.
struct FameCreditsGained {
    static constexpr std::string_view type = "fameCreditsGained";
    std::uint64_t at = 0;
    double gained = 0;
    std::optional<double> total;
    template <typename F>
    void fields(F&& f) const {
        f("gained", gained), f("total", total);
    }
};

struct SilverTaken {
    static constexpr std::string_view type = "silverTaken";
    std::uint64_t at = 0;
    std::int64_t player = 0;
    double amount = 0;
    template <typename F>
    void fields(F&& f) const {
        f("player", player), f("amount", amount);
    }
};

struct MightAndFavor {
    static constexpr std::string_view type = "mightAndFavor";
    std::uint64_t at = 0;
    std::int64_t category = 0;
    double might = 0;
    double favor = 0;
    std::optional<double> favor_total;
    template <typename F>
    void fields(F&& f) const {
        f("category", category), f("might", might), f("favor", favor), f("favorTotal", favor_total);
    }
};

struct StandingGained {
    static constexpr std::string_view type = "standingGained";
    std::uint64_t at = 0;
    std::int64_t faction = 0;
    double gained = 0;
    // The total is optional beside a plain gained amount, so a consumer that keeps a running sum
    // should add gained when total is empty and not read the gap as a total of 0.
    std::optional<double> total;
    template <typename F>
    void fields(F&& f) const {
        f("faction", faction), f("gained", gained), f("total", total);
    }
};

struct DuelStarted {
    static constexpr std::string_view type = "duelStarted";
    std::uint64_t at = 0;
    std::int64_t a = 0;
    std::int64_t b = 0;
    template <typename F>
    void fields(F&& f) const {
        f("a", a), f("b", b);
    }
};

// Gives one id, while DuelStarted gives two. To find the duel that ended, a consumer has to
// compare this id with both a and b of the duels it remembers.
struct DuelEnded {
    static constexpr std::string_view type = "duelEnded";
    std::uint64_t at = 0;
    std::int64_t id = 0;
    template <typename F>
    void fields(F&& f) const {
        f("id", id);
    }
};

struct HarvestRequested {
    static constexpr std::string_view type = "harvestRequested";
    std::uint64_t at = 0;
    std::int64_t id = 0;
    template <typename F>
    void fields(F&& f) const {
        f("id", id);
    }
};

// The answers that carry only whether the game accepted the request.
#define TQ_GAME_SUCCESS_KIND(Name, text)               \
    struct Name {                                      \
        static constexpr std::string_view type = text; \
        std::uint64_t at = 0;                          \
        bool success = false;                          \
        template <typename F>                          \
        void fields(F&& f) const {                     \
            f("success", success);                     \
        }                                              \
    }

// The macro body ends at the closing brace of the struct, so the semicolon here is required. Each
// use defines a distinct type with success false until set. The answer holds no id of the request,
// so linking it to a HarvestRequested takes state kept by the consumer.
TQ_GAME_SUCCESS_KIND(HarvestAnswered, "harvestAnswered");

struct IslandEntered {
    static constexpr std::string_view type = "islandEntered";
    std::uint64_t at = 0;
    std::string zone;
    std::uint32_t level = 0;
    template <typename F>
    void fields(F&& f) const {
        f("zone", zone), f("level", level);
    }
};

struct InfamyGained {
    static constexpr std::string_view type = "infamyGained";
    std::uint64_t at = 0;
    std::int64_t player = 0;
    double gained = 0;
    std::optional<double> total;
    template <typename F>
    void fields(F&& f) const {
        f("player", player), f("gained", gained), f("total", total);
    }
};

struct LootBag {
    static constexpr std::string_view type = "lootBag";
    std::uint64_t at = 0;
    std::int64_t id = 0;
    std::string owner;
    // An empty position means it isn't known; a bag at (0, 0) is a set optional, so test has_value
    // and not the coordinates.
    std::optional<Position> position;
    template <typename F>
    void fields(F&& f) const {
        f("id", id), f("owner", owner), f("position", position);
    }
};

struct LootChest {
    static constexpr std::string_view type = "lootChest";
    std::uint64_t at = 0;
    std::int64_t id = 0;
    std::string name;
    template <typename F>
    void fields(F&& f) const {
        f("id", id), f("name", name);
    }
};

// Ties an object id to a container guid. ContainerClosed, ItemPut and ContainerContent carry only
// the guid, so this event is where a consumer can learn which object a guid belongs to.
struct ContainerOpened {
    static constexpr std::string_view type = "containerOpened";
    std::uint64_t at = 0;
    std::int64_t object_id = 0;
    std::string guid;
    std::vector<std::int64_t> items;
    template <typename F>
    void fields(F&& f) const {
        f("objectId", object_id), f("guid", guid), f("items", items);
    }
};

struct ContainerClosed {
    static constexpr std::string_view type = "containerClosed";
    std::uint64_t at = 0;
    std::string guid;
    template <typename F>
    void fields(F&& f) const {
        f("guid", guid);
    }
};

struct ItemPut {
    static constexpr std::string_view type = "itemPut";
    std::uint64_t at = 0;
    std::int64_t item = 0;
    std::string guid;
    template <typename F>
    void fields(F&& f) const {
        f("item", item), f("guid", guid);
    }
};

struct ContainerContent {
    static constexpr std::string_view type = "containerContent";
    std::uint64_t at = 0;
    std::string guid;
    std::vector<std::int64_t> items;
    template <typename F>
    void fields(F&& f) const {
        f("guid", guid), f("items", items);
    }
};

// Items and quantities are two separate lists, and nothing in the struct makes them equally long.
// Code that pairs them by index must stop at the shorter one: with 3 items and 2 quantities, only
// indexes 0 and 1 have both.
struct TakeAllRequested {
    static constexpr std::string_view type = "takeAllRequested";
    std::uint64_t at = 0;
    std::string from;
    std::string to;
    std::vector<std::int64_t> items;
    std::vector<std::int64_t> quantities;
    template <typename F>
    void fields(F&& f) const {
        f("from", from), f("to", to), f("items", items), f("quantities", quantities);
    }
};

// The quantity is a double here, unlike the integer quantity of the stack and order kinds, and
// item may be empty, so check silver and item before looking up an item name.
struct LootGrabbed {
    static constexpr std::string_view type = "lootGrabbed";
    std::uint64_t at = 0;
    std::string looter;
    std::string from;
    std::optional<std::int64_t> item;
    double quantity = 0;
    bool silver = false;
    /// The looter's object id when sent; kept for the game state, never written to JSON.
    std::optional<std::int64_t> looter_id;
    // Leaves out looter_id by design, so an event rebuilt from its JSON would lack that id; adding
    // it here would change the output.
    template <typename F>
    void fields(F&& f) const {
        f("looter", looter), f("from", from), f("item", item), f("quantity", quantity), f("silver", silver);
    }
};

// Carries a whole list of members, while PartyPlayerJoined adds a single one under the name
// "member". The list may be empty, and duplicate guids aren't filtered by the struct.
struct PartyJoined {
    static constexpr std::string_view type = "partyJoined";
    std::uint64_t at = 0;
    std::vector<PartyMember> members;
    template <typename F>
    void fields(F&& f) const {
        f("members", members);
    }
};

struct PartyPlayerJoined {
    static constexpr std::string_view type = "partyPlayerJoined";
    std::uint64_t at = 0;
    PartyMember member;
    template <typename F>
    void fields(F&& f) const {
        f("member", member);
    }
};

struct PartyPlayerLeft {
    static constexpr std::string_view type = "partyPlayerLeft";
    std::uint64_t at = 0;
    std::string guid;
    template <typename F>
    void fields(F&& f) const {
        f("guid", guid);
    }
};

struct PartyDisbanded {
    static constexpr std::string_view type = "partyDisbanded";
    std::uint64_t at = 0;
    TQ_GAME_EMPTY_FIELDS
};

struct Chat {
    static constexpr std::string_view type = "chat";
    std::uint64_t at = 0;
    std::int64_t channel = 0;
    std::string sender;
    std::string text;
    template <typename F>
    void fields(F&& f) const {
        f("channel", channel), f("sender", sender), f("text", text);
    }
};

// Writes its rows under "orders", as OwnOrders does, but the rows differ: these have "enchant" and
// no "orderId", those the reverse. A reader must choose the row format by the event's "type".
struct MarketOrders {
    static constexpr std::string_view type = "marketOrders";
    std::uint64_t at = 0;
    std::vector<MarketOrderRow> orders;
    template <typename F>
    void fields(F&& f) const {
        f("orders", orders);
    }
};

struct MailInfos {
    static constexpr std::string_view type = "mailInfos";
    std::uint64_t at = 0;
    std::vector<MailRow> mails;
    template <typename F>
    void fields(F&& f) const {
        f("mails", mails);
    }
};

struct MailRead {
    static constexpr std::string_view type = "mailRead";
    std::uint64_t at = 0;
    std::int64_t mail_id = 0;
    std::string body;
    template <typename F>
    void fields(F&& f) const {
        f("mailId", mail_id), f("body", body);
    }
};

struct FinishedAuctions {
    static constexpr std::string_view type = "finishedAuctions";
    std::uint64_t at = 0;
    std::vector<AuctionRow> auctions;
    template <typename F>
    void fields(F&& f) const {
        f("auctions", auctions);
    }
};

struct BuyOfferRequested {
    static constexpr std::string_view type = "buyOfferRequested";
    std::uint64_t at = 0;
    std::int64_t offer_id = 0;
    std::int64_t quantity = 0;
    template <typename F>
    void fields(F&& f) const {
        f("offerId", offer_id), f("quantity", quantity);
    }
};

// A separate type from the other answers although the members are the same, so the variant keeps
// apart which kind of request was answered.
TQ_GAME_SUCCESS_KIND(BuyOfferAnswered, "buyOfferAnswered");

struct BuyOrderRequested {
    static constexpr std::string_view type = "buyOrderRequested";
    std::uint64_t at = 0;
    std::int64_t item = 0;
    std::int64_t quantity = 0;
    std::uint8_t quality = 0;
    double unit_price = 0;
    template <typename F>
    void fields(F&& f) const {
        f("item", item), f("quantity", quantity), f("quality", quality), f("unitPrice", unit_price);
    }
};

TQ_GAME_SUCCESS_KIND(BuyOrderAnswered, "buyOrderAnswered");

// Has no item, unlike BuyOrderRequested, so a consumer can't tell from this event alone what is
// being sold.
struct SellOrderRequested {
    static constexpr std::string_view type = "sellOrderRequested";
    std::uint64_t at = 0;
    std::int64_t quantity = 0;
    double unit_price = 0;
    template <typename F>
    void fields(F&& f) const {
        f("quantity", quantity), f("unitPrice", unit_price);
    }
};

TQ_GAME_SUCCESS_KIND(SellOrderAnswered, "sellOrderAnswered");

struct SellToOrderRequested {
    static constexpr std::string_view type = "sellToOrderRequested";
    std::uint64_t at = 0;
    std::int64_t order_id = 0;
    std::int64_t quantity = 0;
    template <typename F>
    void fields(F&& f) const {
        f("orderId", order_id), f("quantity", quantity);
    }
};

TQ_GAME_SUCCESS_KIND(SellToOrderAnswered, "sellToOrderAnswered");

struct OwnOrders {
    static constexpr std::string_view type = "ownOrders";
    std::uint64_t at = 0;
    std::vector<AuctionRow> orders;
    template <typename F>
    void fields(F&& f) const {
        f("orders", orders);
    }
};

// The price comes before the quantity here, the reverse of SellOrderRequested. With positional
// initialisation, OrderModifyRequested{at, 7, 10, 3} means order 7 at price 10 for 3 pieces;
// swapping the constants 10 and 3 still compiles, so check the order at each place that builds
// one.
struct OrderModifyRequested {
    static constexpr std::string_view type = "orderModifyRequested";
    std::uint64_t at = 0;
    std::int64_t order_id = 0;
    double unit_price = 0;
    std::int64_t quantity = 0;
    template <typename F>
    void fields(F&& f) const {
        f("orderId", order_id), f("unitPrice", unit_price), f("quantity", quantity);
    }
};

TQ_GAME_SUCCESS_KIND(OrderModifyAnswered, "orderModifyAnswered");

struct OrderAbortRequested {
    static constexpr std::string_view type = "orderAbortRequested";
    std::uint64_t at = 0;
    std::int64_t order_id = 0;
    template <typename F>
    void fields(F&& f) const {
        f("orderId", order_id);
    }
};

TQ_GAME_SUCCESS_KIND(OrderAbortAnswered, "orderAbortAnswered");

// Both position and land may be unknown, independently of each other. The item is text here, not
// the integer used by the stack and harvest kinds.
struct BuildingSeen {
    static constexpr std::string_view type = "buildingSeen";
    std::uint64_t at = 0;
    std::int64_t id = 0;
    std::string guid;
    std::string item;
    std::optional<Position> position;
    std::optional<std::string> land;
    std::vector<std::string> names;
    template <typename F>
    void fields(F&& f) const {
        f("id", id), f("guid", guid), f("item", item), f("position", position), f("land", land);
        f("names", names);
    }
};

struct IslandsListed {
    static constexpr std::string_view type = "islandsListed";
    std::uint64_t at = 0;
    std::vector<Island> islands;
    template <typename F>
    void fields(F&& f) const {
        f("islands", islands);
    }
};

struct SpecBoard {
    static constexpr std::string_view type = "specBoard";
    std::uint64_t at = 0;
    std::optional<std::int64_t> player_id;
    // An optional list has three states to handle: absent, present but empty, and filled. Test the
    // optional before reading it, and don't fold absent into empty, since that loses the
    // difference for whoever reads the event.
    std::optional<std::vector<std::uint16_t>> indexes;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint16_t> completed;
    template <typename F>
    void fields(F&& f) const {
        f("playerId", player_id), f("indexes", indexes), f("levels", levels), f("completed", completed);
    }
};

// Progress is a list of pairs and not a map, so order is kept and the same entry could appear
// twice; a consumer that loads it into a map must decide which one wins. JournalTracked uses the
// same pair type, so one routine can read the progress of both.
struct JournalState {
    static constexpr std::string_view type = "journalState";
    std::uint64_t at = 0;
    std::string player;
    std::vector<std::string> completed;
    std::vector<ProgressPair> progress;
    std::vector<std::string> steps;
    std::vector<std::string> claimed;
    template <typename F>
    void fields(F&& f) const {
        f("player", player), f("completed", completed), f("progress", progress), f("steps", steps);
        f("claimed", claimed);
    }
};

struct JournalCompleted {
    static constexpr std::string_view type = "journalCompleted";
    std::uint64_t at = 0;
    std::string entry;
    template <typename F>
    void fields(F&& f) const {
        f("entry", entry);
    }
};

struct JournalTracked {
    static constexpr std::string_view type = "journalTracked";
    std::uint64_t at = 0;
    std::vector<ProgressPair> progress;
    template <typename F>
    void fields(F&& f) const {
        f("progress", progress);
    }
};

struct JournalClaimable {
    static constexpr std::string_view type = "journalClaimable";
    std::uint64_t at = 0;
    std::uint32_t count = 0;
    template <typename F>
    void fields(F&& f) const {
        f("count", count);
    }
};

struct JournalFull {
    static constexpr std::string_view type = "journalFull";
    std::uint64_t at = 0;
    std::int64_t player = 0;
    std::int64_t item = 0;
    std::optional<std::int64_t> count;
    template <typename F>
    void fields(F&& f) const {
        f("player", player), f("item", item), f("count", count);
    }
};

struct Festivities {
    static constexpr std::string_view type = "festivities";
    std::uint64_t at = 0;
    std::vector<Festival> events;
    template <typename F>
    void fields(F&& f) const {
        f("events", events);
    }
};

// Three times can occur here: at for the message, planted_at, and boosted_at, which is empty when
// no boost is known. The optional food record brings a further one of its own.
struct FarmableSeen {
    static constexpr std::string_view type = "farmableSeen";
    std::uint64_t at = 0;
    std::int64_t id = 0;
    std::uint64_t planted_at = 0;
    std::optional<FoodRow> food;
    std::optional<std::uint64_t> boosted_at;
    template <typename F>
    void fields(F&& f) const {
        f("id", id), f("plantedAt", planted_at), f("food", food), f("boostedAt", boosted_at);
    }
};

#undef TQ_GAME_EMPTY_FIELDS
#undef TQ_GAME_SUCCESS_KIND

/// One classified game event. The variant index is the kind number (0 `joined` .. 68 `farmableSeen`).
using GameEvent =
    std::variant<Joined, ClusterMapAsked, ZoneChangeStarted, PlayerSeen, EquipmentChanged, MobSeen, Left,
                 Respawned, HealthChanged, HealthChanges, Cast, KnockedDown, PlayerKilled, Died, Harvested,
                 CraftFinished, ItemStack, EquipmentItem, FameGained, FameCreditsGained, SilverTaken,
                 MightAndFavor, StandingGained, DuelStarted, DuelEnded, HarvestRequested, HarvestAnswered,
                 IslandEntered, InfamyGained, LootBag, LootChest, ContainerOpened, ContainerClosed, ItemPut,
                 ContainerContent, TakeAllRequested, LootGrabbed, PartyJoined, PartyPlayerJoined,
                 PartyPlayerLeft, PartyDisbanded, Chat, MarketOrders, MailInfos, MailRead, FinishedAuctions,
                 BuyOfferRequested, BuyOfferAnswered, BuyOrderRequested, BuyOrderAnswered, SellOrderRequested,
                 SellOrderAnswered, SellToOrderRequested, SellToOrderAnswered, OwnOrders,
                 OrderModifyRequested, OrderModifyAnswered, OrderAbortRequested, OrderAbortAnswered,
                 BuildingSeen, IslandsListed, SpecBoard, JournalState, JournalCompleted, JournalTracked,
                 JournalClaimable, JournalFull, Festivities, FarmableSeen>;

// Taken from the variant itself, so tables indexed by kind number can use it as their size and
// follow the list.
inline constexpr std::size_t game_event_kind_count = std::variant_size_v<GameEvent>;
// Stops the build when a kind is added or removed without updating the number. It checks only the
// count: swapping two kinds passes, yet it changes their kind numbers, so add new kinds at the end
// to keep the existing ones.
static_assert(game_event_kind_count == 69);

/// The kind's name, which is also its JSON "type" value.
std::string_view kind_name(const GameEvent& event);
/// The message time the event was classified from.
std::uint64_t event_at(const GameEvent& event);

/// Writes the event as one compact JSON object: "type", then `at`, then the kind's fields in order.
/// The writer appends to memory and cannot fail.
void serialize_game_event(const GameEvent& event, core::JsonWriter& writer);
/// The event's compact JSON text.
std::string game_event_json(const GameEvent& event);

}  // namespace tq::game
