/*
 * Turns a named network message into a typed game event, or into none when the name is unknown or
 * a needed parameter cannot be read. classify_message picks one of three tables by message kind,
 * find_handler searches it for the exact name, and the handler found there builds the event.
 * Handlers read parameters by number, check the needed ones before using them, leave optional
 * fields unset where nothing was read, and stamp the event with the message's time. They keep no
 * state, so the result depends on the message alone. Requests and responses can share a name,
 * which is why each kind has its own table.
 */
#include "tq/game/classifier.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string_view>

#include "tq/game/market_orders.hpp"
#include "tq/game/param_readers.hpp"
#include "tq/game/payloads.hpp"
#include "tq/game/saturating.hpp"
#include "value_access.hpp"

namespace tq::game {

namespace {

using Event = std::optional<GameEvent>;
using Handler = Event (*)(const NamedMessage&);

// The handler is a plain function pointer, so the tables can be constexpr and need no set-up at
// run time.
struct Row {
    std::string_view name;
    Handler handler;
};

// Stands for the empty result in functions with different optional return types, since
// std::nullopt converts to each of them.
constexpr auto none = std::nullopt;

// A response without a return code, or with 0, reports success.
bool return_code_success(const NamedMessage& m) {
    return !m.return_code || *m.return_code == 0;
}

// An absent value is not positive, so after this test a caller may dereference the optional
// without a check of its own.
bool positive(const std::optional<std::int64_t>& v) {
    return v && *v > 0;
}
// NaN compares false and is rejected together with zero and negative numbers.
bool positive(const std::optional<double>& v) {
    return v && *v > 0;
}

// The elements of parameter 0 of a market answer; none when p0 is absent, no elements when it is not an
// array.
std::optional<std::span<const photon::PhotonValue>> answer_elements(const NamedMessage& m) {
    // The two outcomes are kept apart here, but the callers end with none either way, since an
    // empty span yields no rows. The span does not own its elements, so rows must be built while
    // the message is alive.
    const auto* p0 = message_param(m, 0);
    if (!p0) return none;
    return detail::array_of(*p0).value_or(std::span<const photon::PhotonValue>{});
}

// ---- requests -------------------------------------------------------------------------------------

Event harvest_requested(const NamedMessage& m) {
    auto id = read_int(m, 0);
    if (!id) return none;
    return HarvestRequested{.at = m.at, .id = *id};
}

// Parameter numbers belong to each message and follow no common order: here the quantity is at 1
// and the offer at 2, while AuctionSellSpecificItemRequest has its order at 1 and its quantity at
// 4.
Event buy_offer_requested(const NamedMessage& m) {
    auto offer = read_int(m, 2);
    auto quantity = read_int(m, 1);
    if (!offer || !positive(quantity)) return none;
    return BuyOfferRequested{.at = m.at, .offer_id = *offer, .quantity = *quantity};
}

// An empty zone text is treated like an absent one, so the event always names a zone.
Event cluster_map_asked(const NamedMessage& m) {
    auto zone = read_nonempty_text(m, 0);
    if (!zone) return none;
    return ClusterMapAsked{.at = m.at, .zone = std::move(*zone)};
}

// Both numbers must be above zero. No item is read, so the event alone does not tell what is being
// sold.
Event sell_order_requested(const NamedMessage& m) {
    auto quantity = read_int(m, 1);
    auto price = read_amount(m, 3);
    if (!positive(quantity) || !positive(price)) return none;
    return SellOrderRequested{.at = m.at, .quantity = *quantity, .unit_price = *price};
}

Event order_abort_requested(const NamedMessage& m) {
    auto order = read_int(m, 1);
    if (!order) return none;
    return OrderAbortRequested{.at = m.at, .order_id = *order};
}

// Item, quantity and price are required; quality is not, and an odd value there never drops the
// request.
Event buy_order_requested(const NamedMessage& m) {
    auto item = read_int(m, 1);
    auto quantity = read_int(m, 2);
    auto price = read_amount(m, 5);
    if (!item || !positive(quantity) || !positive(price)) return none;
    // Quality ends up between 1 and 5: absent or 0 gives 1, 3 stays 3, 9 gives 5. The clamp works
    // on 64 bits before the cast to 8; the other way round 257 would wrap to 1 instead of becoming
    // 5.
    auto quality = read_int(m, 3);
    return BuyOrderRequested{
        .at = m.at,
        .item = *item,
        .quantity = *quantity,
        .quality = static_cast<std::uint8_t>(quality ? std::clamp<std::int64_t>(*quality, 1, 5) : 1),
        .unit_price = *price};
}

// A change of price alone is not enough: without a positive quantity at 4 the request gives no
// event.
Event order_modify_requested(const NamedMessage& m) {
    auto order = read_int(m, 1);
    auto price = read_amount(m, 2);
    auto quantity = read_int(m, 4);
    if (!order || !positive(price) || !positive(quantity)) return none;
    return OrderModifyRequested{.at = m.at, .order_id = *order, .unit_price = *price, .quantity = *quantity};
}

// Both container ids are required, but the two lists are taken as they come. They may be empty or
// differ in length, so a reader must not assume a quantity for each item.
Event take_all_requested(const NamedMessage& m) {
    auto from = read_hex(m, 0);
    if (!from) return none;
    auto to = read_hex(m, 2);
    if (!to) return none;
    return TakeAllRequested{.at = m.at,
                            .from = std::move(*from),
                            .to = std::move(*to),
                            .items = read_int_list(m, 4),
                            .quantities = read_int_list(m, 5)};
}

// The order id only has to be present and may be any number; the quantity must be above zero.
Event sell_to_order_requested(const NamedMessage& m) {
    auto order = read_int(m, 1);
    auto quantity = read_int(m, 4);
    if (!order || !positive(quantity)) return none;
    return SellToOrderRequested{.at = m.at, .order_id = *order, .quantity = *quantity};
}

// ---- responses ------------------------------------------------------------------------------------

Event joined(const NamedMessage& m) {
    // Only id and name are required. A join without a readable zone still counts and carries an
    // empty zone, while the fame total stays unset if absent, so that a reader can tell "not sent"
    // from zero.
    auto id = read_int(m, 0);
    if (!id) return none;
    auto name = read_name(m, 2);
    if (!name) return none;
    return Joined{.at = m.at,
                  .player_id = *id,
                  .name = std::move(*name),
                  .zone = read_text(m, 8).value_or(std::string{}),
                  .fame_total = read_amount(m, 35),
                  .guild = read_nonempty_name(m, 58),
                  .alliance = read_nonempty_name(m, 79),
                  .fame_credits_total = read_second_amount(m, 43)};
}

// The body gets the larger limit of 4096 bytes, because it holds the fields of a sale and a
// shorter cut could lose some of them. An unreadable body drops the whole event.
Event mail_read(const NamedMessage& m) {
    auto id = read_int(m, 0);
    if (!id) return none;
    auto body = read_text(m, 1, max_mail_text_bytes);
    if (!body) return none;
    return MailRead{.at = m.at, .mail_id = *id, .body = std::move(*body)};
}

// A list without a single usable row gives no event.
Event mail_infos(const NamedMessage& m) {
    auto mails = build_mail_rows(m);
    if (mails.empty()) return none;
    return MailInfos{.at = m.at, .mails = std::move(mails)};
}

// A ChangeCluster answer becomes an event only if its second parameter yields an island level;
// other zone changes end in none here.
Event island_entered(const NamedMessage& m) {
    auto zone = read_nonempty_text(m, 0);
    if (!zone) return none;
    const auto* cluster = message_param(m, 1);
    // The pointer is null when the parameter is absent, so it is tested before the text is read.
    auto cluster_text = cluster ? detail::text_of(*cluster) : std::nullopt;
    if (!cluster_text || cluster_text->empty()) return none;
    auto level = read_island_level(*cluster_text);
    if (!level) return none;
    return IslandEntered{.at = m.at, .zone = std::move(*zone), .level = *level};
}

// Unlike the mail list, an empty island list still gives an event, so a reader must be ready for
// zero islands.
Event islands_listed(const NamedMessage& m) {
    return IslandsListed{.at = m.at, .islands = build_island_rows(m)};
}

// One body for the answers that carry nothing but the outcome. The type is chosen in response_rows
// and needs the fields `at` and `success`, declared in that order for the designated initializers.
template <typename Answer>
Event return_code_answer(const NamedMessage& m) {
    return Answer{.at = m.at, .success = return_code_success(m)};
}

// The outcome comes from the flag at 0 and not from the return code. An absent flag, or one that
// is not a bool, counts as refused.
Event buy_offer_answered(const NamedMessage& m) {
    const auto* p0 = message_param(m, 0);
    auto flag = p0 ? detail::bool_of(*p0) : std::nullopt;
    return BuyOfferAnswered{.at = m.at, .success = flag.value_or(false)};
}

// Handles both AuctionGetOffers and AuctionGetRequests. The event does not record which of the two
// it came from, so any difference has to be found in the order rows.
Event market_orders(const NamedMessage& m) {
    auto elements = answer_elements(m);
    if (!elements) return none;
    auto rows = market_order_rows(*elements);
    if (rows.empty()) return none;
    return MarketOrders{.at = m.at, .orders = std::move(rows)};
}

// The arrival of the answer is the whole information: no parameter and no return code is looked
// at.
Event zone_change_started(const NamedMessage& m) {
    return ZoneChangeStarted{.at = m.at};
}

// No rows means no event, whether the array was empty or none of its elements gave a row.
Event own_orders(const NamedMessage& m) {
    auto elements = answer_elements(m);
    if (!elements) return none;
    auto rows = own_order_rows(*elements);
    if (rows.empty()) return none;
    return OwnOrders{.at = m.at, .orders = std::move(rows)};
}

Event finished_auctions(const NamedMessage& m) {
    auto elements = answer_elements(m);
    if (!elements) return none;
    auto rows = finished_auction_rows(*elements);
    if (rows.empty()) return none;
    return FinishedAuctions{.at = m.at, .auctions = std::move(rows)};
}

Event journal_state(const NamedMessage& m) {
    // The builder returns an optional of the concrete event type. Its content is moved into the
    // variant, so the lists inside are not copied; festivities, farmable_seen and spec_board do
    // the same.
    auto event = build_journal_state(m);
    if (!event) return none;
    return std::move(*event);
}

// The return code is asked first and a nonzero one settles the matter. With code 0 or none, the
// flag at 0 decides, and an absent or non-bool flag means success, the opposite default of
// buy_offer_answered. So code 5 with flag true is refused, code 0 with flag false is refused, and
// code 0 without a flag is done.
Event sell_to_order_answered(const NamedMessage& m) {
    bool success = true;
    if (m.return_code && *m.return_code != 0) {
        success = false;
    } else if (const auto* p0 = message_param(m, 0)) {
        success = detail::bool_of(*p0).value_or(true);
    }
    return SellToOrderAnswered{.at = m.at, .success = success};
}

// ---- events ---------------------------------------------------------------------------------------

Event died(const NamedMessage& m) {
    auto victim_id = read_int(m, 1);
    if (!victim_id) return none;
    auto victim = read_nonempty_name(m, 2);
    if (!victim) return none;
    // Killer id, name and guild stay optional and independent of each other, since a death may
    // come without a killer.
    return Died{.at = m.at,
                .victim_id = *victim_id,
                .victim = std::move(*victim),
                .victim_guild = read_nonempty_name(m, 3),
                .killer_id = read_int(m, 9),
                .killer = read_nonempty_name(m, 10),
                .killer_guild = read_nonempty_name(m, 11)};
}

// Serves the events that carry only an object id. Kind needs the fields `at` and `id`, in that
// order; event_rows names the types.
template <typename Kind>
Event id_event(const NamedMessage& m) {
    auto id = read_int(m, 0);
    if (!id) return none;
    return Kind{.at = m.at, .id = *id};
}

Event mob_seen(const NamedMessage& m) {
    auto id = read_int(m, 0);
    auto type = read_int(m, 1);
    if (!id || !type) return none;
    // The type id is stored as received; turning it into a catalog entry is left to lookups such
    // as LineWriter::mob_label.
    return MobSeen{.at = m.at, .id = *id, .type_id = *type};
}

// The owner becomes an empty string when it cannot be read, which the activity line takes to mean
// a bag without a known owner.
Event loot_bag(const NamedMessage& m) {
    auto id = read_int(m, 0);
    if (!id) return none;
    return LootBag{.at = m.at,
                   .id = *id,
                   .owner = read_name(m, 3).value_or(std::string{}),
                   .position = read_position(m)};
}

Event cast(const NamedMessage& m) {
    auto caster = read_int(m, 0);
    auto spell = read_int(m, 3);
    if (!caster || !spell) return none;
    return Cast{.at = m.at, .caster = *caster, .spell = *spell};
}

// The gain is at 2 and the running total at 1. The total is optional, and the gain is not checked
// for its sign, unlike infamy and standing.
Event fame_gained(const NamedMessage& m) {
    auto player = read_int(m, 0);
    auto gained = read_amount(m, 2);
    if (!player || !gained) return none;
    return FameGained{.at = m.at, .player = *player, .gained = *gained, .total = read_amount(m, 1)};
}

Event silver_taken(const NamedMessage& m) {
    auto player = read_int(m, 0);
    auto amount = read_amount(m, 3);
    if (!player || !amount) return none;
    return SilverTaken{.at = m.at, .player = *player, .amount = *amount};
}

// Id, guid and item are required; the land id may be absent.
Event building_seen(const NamedMessage& m) {
    auto id = read_int(m, 0);
    if (!id) return none;
    auto guid = read_hex(m, 1);
    if (!guid) return none;
    auto item = read_nonempty_text(m, 3);
    if (!item) return none;
    BuildingSeen event{.at = m.at,
                       .id = *id,
                       .guid = std::move(*guid),
                       .item = std::move(*item),
                       .position = read_position(m),
                       .land = read_hex(m, 10),
                       .names = {}};
    // Either name may be absent and the list then closes up, so a single entry can come from 11 or
    // from 12, and its position does not tell which.
    for (std::uint8_t key : {std::uint8_t{11}, std::uint8_t{12}})
        if (auto name = read_nonempty_name(m, key)) event.names.push_back(std::move(*name));
    return event;
}

// Only the victim's id is required. The victim's name may be unset, which the activity line shows
// as "?", and a knock-down without a knocker is valid.
Event knocked_down(const NamedMessage& m) {
    auto victim = read_int(m, 0);
    if (!victim) return none;
    return KnockedDown{.at = m.at,
                       .victim_id = *victim,
                       .victim = read_nonempty_name(m, 5),
                       .knocker_id = read_int(m, 2),
                       .knocker = read_nonempty_name(m, 3)};
}

// Only the presence of 8 and 9 is checked here; the event is made whatever number of members the
// builder gets from the message.
Event party_joined(const NamedMessage& m) {
    if (!message_param(m, 8) || !message_param(m, 9)) return none;
    return PartyJoined{.at = m.at, .members = build_party_members(m)};
}

Event duel_started(const NamedMessage& m) {
    auto a = read_int(m, 0);
    auto b = read_int(m, 1);
    if (!a || !b) return none;
    return DuelStarted{.at = m.at, .a = *a, .b = *b};
}

// Sender and text are required, but an unreadable channel falls back to 0, so 0 can mean either
// channel 0 or none given.
Event chat(const NamedMessage& m) {
    auto sender = read_name(m, 1);
    if (!sender) return none;
    auto text = read_text(m, 2);
    if (!text) return none;
    return Chat{.at = m.at,
                .channel = read_int(m, 0).value_or(0),
                .sender = std::move(*sender),
                .text = std::move(*text)};
}

Event player_seen(const NamedMessage& m) {
    auto id = read_int(m, 0);
    if (!id) return none;
    auto name = read_name(m, 1);
    if (!name) return none;
    // Weapon and equipment are both read from parameter 40, so they describe the same moment.
    // Health values may be unset, which is not the same as zero.
    return PlayerSeen{.at = m.at,
                      .id = *id,
                      .name = std::move(*name),
                      .guild = read_nonempty_name(m, 8),
                      .alliance = read_nonempty_name(m, 51),
                      .health = read_number(m, 22),
                      .max_health = read_number(m, 23),
                      .weapon = read_first_positive(m, 40),
                      .equipment = read_equipment(m, 40)};
}

// Target, delta and health must all be readable. The source is optional, so a change that nobody
// is named for still counts.
Event health_changed(const NamedMessage& m) {
    auto target = read_int(m, 0);
    auto delta = read_number(m, 2);
    auto health = read_number_or_zero(m, 3);
    if (!target || !delta || !health) return none;
    // Read through a plain number, so a missing spell's payload is never looked at (a negative id is none).
    const std::int64_t spell_id = read_int(m, 7).value_or(-1);
    // The test is ">= 0" because 0 is kept as an id of its own; the -1 put in for an absent spell
    // ends as none.
    const auto spell = spell_id >= 0 ? std::optional<std::int64_t>(spell_id) : std::nullopt;
    return HealthChanged{.at = m.at,
                         .target = *target,
                         .source = read_int(m, 6),
                         .delta = *delta,
                         .health = *health,
                         .spell = spell};
}

Event player_killed(const NamedMessage& m) {
    auto killer = read_int(m, 0);
    auto victim = read_int(m, 1);
    if (!killer || !victim) return none;
    // An unreadable fame value becomes 0, so the kill itself is still reported.
    return PlayerKilled{.at = m.at,
                        .killer_id = *killer,
                        .victim_id = *victim,
                        .victim = read_nonempty_name(m, 2),
                        .fame = read_amount(m, 3).value_or(0.0)};
}

// Zero, negative and NaN gains are dropped first, before the player is read.
Event infamy_gained(const NamedMessage& m) {
    auto gained = read_number(m, 3);
    if (!positive(gained)) return none;
    auto player = read_int(m, 0);
    if (!player) return none;
    return build_infamy_gained(m.at, *player, *gained, m);
}

Event loot_chest(const NamedMessage& m) {
    auto id = read_int(m, 0);
    if (!id) return none;
    return LootChest{.at = m.at, .id = *id, .name = read_text(m, 3).value_or(std::string{})};
}

// A target without a single usable change gives no event, so the list in HealthChanges is never
// empty when it comes from here.
Event health_changes(const NamedMessage& m) {
    auto target = read_int(m, 0);
    if (!target) return none;
    auto changes = build_health_changes(m);
    if (changes.empty()) return none;
    return HealthChanges{.at = m.at, .target = *target, .changes = std::move(changes)};
}

// An absent quantity counts as one piece. A quantity that is present is passed on as it is,
// without a range check.
Event item_stack(const NamedMessage& m) {
    auto object = read_int(m, 0);
    auto item = read_int(m, 1);
    if (!object || !item) return none;
    return ItemStack{.at = m.at, .object_id = *object, .item = *item, .quantity = read_int(m, 2).value_or(1)};
}

Event journal_full(const NamedMessage& m) {
    auto player = read_int(m, 0);
    auto item = read_int(m, 1);
    if (!player || !item) return none;
    return JournalFull{.at = m.at, .player = *player, .item = *item, .count = read_int(m, 2)};
}

Event party_disbanded(const NamedMessage& m) {
    return PartyDisbanded{.at = m.at};
}

// The gain must be above zero. The faction is tested only for being readable, so faction 0 passes.
Event standing_gained(const NamedMessage& m) {
    auto gained = read_amount(m, 1);
    if (!positive(gained)) return none;
    auto faction = read_int_or_zero(m);
    if (!faction) return none;
    return build_standing_gained(m.at, *faction, *gained, m);
}

// The guid is required but the item list may be empty, so an emptied container is still reported.
Event container_content(const NamedMessage& m) {
    auto guid = read_hex(m, 2);
    if (!guid) return none;
    return ContainerContent{.at = m.at, .guid = std::move(*guid), .items = read_int_list(m, 0)};
}

Event harvested(const NamedMessage& m) {
    auto harvester = read_int(m, 0);
    auto item = read_int(m, 4);
    if (!harvester || !item) return none;
    // The quantity is the sum of parameters 5, 6 and 7, where an absent 5 counts as 1 and an
    // absent 6 or 7 adds nothing. With 3 at 5 and 1 at 6 the result is 4; with only a 2 at 6 it is
    // 3. sat_add keeps very large values from wrapping round.
    std::int64_t quantity = read_int(m, 5).value_or(1);
    for (std::uint8_t key : {std::uint8_t{6}, std::uint8_t{7}})
        if (auto extra = read_int(m, key)) quantity = sat_add(quantity, *extra);
    return Harvested{
        .at = m.at, .harvester = *harvester, .item = *item, .node = read_int(m, 3), .quantity = quantity};
}

Event party_player_left(const NamedMessage& m) {
    auto guid = read_hex(m, 1);
    if (!guid) return none;
    return PartyPlayerLeft{.at = m.at, .guid = std::move(*guid)};
}

// Same layout as item_stack for the first three parameters, with the quality read in addition.
Event equipment_item(const NamedMessage& m) {
    auto object = read_int(m, 0);
    auto item = read_int(m, 1);
    if (!object || !item) return none;
    return EquipmentItem{.at = m.at,
                         .object_id = *object,
                         .item = *item,
                         .quantity = read_int(m, 2).value_or(1),
                         .quality = read_item_quality(m)};
}

Event loot_grabbed(const NamedMessage& m) {
    // The flag at 3 decides how the rest is read; absent or not a bool, it means an item.
    const auto* p3 = message_param(m, 3);
    const bool silver = p3 && detail::bool_of(*p3).value_or(false);
    auto looter = read_nonempty_name(m, 2);
    if (!looter) return none;
    // Parameter 5 is read as an amount for silver and as a plain number for items. If it cannot be
    // read, both count as 1.
    double quantity = (silver ? read_amount(m, 5) : read_number(m, 5)).value_or(1.0);
    // For silver the item is left unset without reading parameter 4, so an event never carries
    // both. The looter's id is kept because GameState::apply_loot_grab uses it to find a name when
    // the looter text is "PA".
    return LootGrabbed{.at = m.at,
                       .looter = std::move(*looter),
                       .from = read_name(m, 1).value_or(std::string{}),
                       .item = silver ? std::nullopt : read_int(m, 4),
                       .quantity = quantity,
                       .silver = silver,
                       .looter_id = read_int(m, 0)};
}

// The guid is at 2 here and in InventoryState, but at 1 in AttachItemContainer and at 0 in
// DetachItemContainer, so these handlers cannot share their key.
Event item_put(const NamedMessage& m) {
    auto item = read_int(m, 0);
    if (!item) return none;
    auto guid = read_hex(m, 2);
    if (!guid) return none;
    return ItemPut{.at = m.at, .item = *item, .guid = std::move(*guid)};
}

Event festivities(const NamedMessage& m) {
    auto event = build_festivities(m);
    if (!event) return none;
    return std::move(*event);
}

Event craft_finished(const NamedMessage& m) {
    auto crafter = read_int(m, 0);
    if (!crafter) return none;
    auto made = read_whole_numbers(m);
    constexpr std::size_t max_items = std::numeric_limits<std::uint32_t>::max();
    // The count is at least 1, so a craft whose list is empty still counts as one item, and at
    // most the largest 32-bit value, so the cast cannot cut it short: 0 gives 1, 3 gives 3. It has
    // to be taken before `made` is moved into the event. GameState::take_back_craft_fame takes
    // back up to this many fame gains.
    auto items = static_cast<std::uint32_t>(std::clamp<std::size_t>(made.size(), 1, max_items));
    return CraftFinished{.at = m.at,
                         .crafter = *crafter,
                         .building = read_int(m, 1),
                         .items = items,
                         .made = std::move(made),
                         .returned = read_returned_items(m)};
}

// A member needs both guid and a non-empty name; without either the join is not reported.
Event party_player_joined(const NamedMessage& m) {
    auto guid = read_hex(m, 1);
    if (!guid) return none;
    auto name = read_nonempty_name(m, 2);
    if (!name) return none;
    return PartyPlayerJoined{.at = m.at, .member = PartyMember{std::move(*guid), std::move(*name)}};
}

Event farmable_seen(const NamedMessage& m) {
    auto event = build_farmable_seen(m);
    if (!event) return none;
    return std::move(*event);
}

// No player is read: parameter 0 is used for the total here, whereas in UpdateFame it is the
// player.
Event fame_credits_gained(const NamedMessage& m) {
    auto gained = read_amount(m, 2);
    if (!gained) return none;
    return FameCreditsGained{.at = m.at, .gained = *gained, .total = read_second_amount(m, 0)};
}

Event spec_board(const NamedMessage& m) {
    auto event = build_spec_board(m);
    if (!event) return none;
    return std::move(*event);
}

// Object id and guid are both required, and the item list may be empty. Closing is reported by
// guid alone, so the guid is what links the two events.
Event container_opened(const NamedMessage& m) {
    auto object = read_int(m, 0);
    if (!object) return none;
    auto guid = read_hex(m, 1);
    if (!guid) return none;
    return ContainerOpened{
        .at = m.at, .object_id = *object, .guid = std::move(*guid), .items = read_int_list(m, 3)};
}

Event container_closed(const NamedMessage& m) {
    auto guid = read_hex(m, 0);
    if (!guid) return none;
    return ContainerClosed{.at = m.at, .guid = std::move(*guid)};
}

// Only the id is required, so a change that leaves no weapon still gives an event. Both gear
// fields are read from parameter 2.
Event equipment_changed(const NamedMessage& m) {
    auto id = read_int(m, 0);
    if (!id) return none;
    return EquipmentChanged{
        .at = m.at, .id = *id, .weapon = read_first_positive(m, 2), .equipment = read_equipment(m, 2)};
}

Event might_and_favor(const NamedMessage& m) {
    auto might = read_number_or_zero(m, 1);
    auto favor = read_number_or_zero(m, 4);
    if (!might || !favor) return none;
    // The message counts in ten-thousandths: 25000 stands for 2.5.
    const double might_gained = *might / 10000.0;
    const double favor_gained = *favor / 10000.0;
    // Both gains must be zero or more and at least one above zero, so 1.25 might with 0 favor
    // passes and 0 with 0 does not. The comparisons are negated so that NaN, for which each of
    // them is false, is rejected too.
    if (!(might_gained >= 0) || !(favor_gained >= 0) || !(might_gained > 0 || favor_gained > 0)) return none;
    return build_might_and_favor(m.at, might_gained, favor_gained, m);
}

Event journal_claimable(const NamedMessage& m) {
    auto count = read_int_or_zero(m);
    // The range is checked before the cast, since -1 would turn into 4294967295. Zero passes and
    // says that no reward is left to claim.
    if (!count || *count < 0 || *count > std::numeric_limits<std::uint32_t>::max()) return none;
    return JournalClaimable{.at = m.at, .count = static_cast<std::uint32_t>(*count)};
}

// The tracked entries come from parameters 1 and 2 read together; if that yields no progress there
// is no event.
Event journal_tracked(const NamedMessage& m) {
    auto progress = read_progress(m, 1, 2);
    if (!progress) return none;
    return JournalTracked{.at = m.at, .progress = std::move(*progress)};
}

// The identifier is copied into a string, so the event does not depend on the message's storage.
Event journal_completed(const NamedMessage& m) {
    const auto* p0 = message_param(m, 0);
    auto entry = p0 ? value_as_identifier(*p0) : std::nullopt;
    if (!entry) return none;
    return JournalCompleted{.at = m.at, .entry = std::string(*entry)};
}

// ---- the name tables ------------------------------------------------------------------------------

constexpr std::array request_rows = {
    Row{"FarmableHarvest", harvest_requested},
    Row{"AuctionBuyOffer", buy_offer_requested},
    Row{"GetClusterMapInfo", cluster_map_asked},
    Row{"AuctionCreateOffer", sell_order_requested},
    Row{"AuctionAbortAuction", order_abort_requested},
    Row{"AuctionCreateRequest", buy_order_requested},
    Row{"AuctionModifyAuction", order_modify_requested},
    Row{"InventoryMoveGivenItems", take_all_requested},
    Row{"AuctionSellSpecificItemRequest", sell_to_order_requested},
};

// Names such as "FarmableHarvest" also stand in request_rows with another handler, so a row must
// go into the table of its own message kind.
constexpr std::array response_rows = {
    Row{"Join", joined},
    Row{"ReadMail", mail_read},
    Row{"GetMailInfos", mail_infos},
    Row{"ChangeCluster", island_entered},
    Row{"GetIslandInfos", islands_listed},
    Row{"FarmableHarvest", return_code_answer<HarvestAnswered>},
    Row{"AuctionBuyOffer", buy_offer_answered},
    Row{"AuctionGetOffers", market_orders},
    Row{"AuctionGetRequests", market_orders},
    Row{"AuctionCreateOffer", return_code_answer<SellOrderAnswered>},
    Row{"AuctionAbortAuction", return_code_answer<OrderAbortAnswered>},
    Row{"AuctionCreateRequest", return_code_answer<BuyOrderAnswered>},
    Row{"AuctionModifyAuction", return_code_answer<OrderModifyAnswered>},
    Row{"GetGameServerByCluster", zone_change_started},
    Row{"AuctionGetMyOpenAuctions", own_orders},
    Row{"AuctionGetFinishedAuctions", finished_auctions},
    Row{"GetCharacterSteamAchievements", journal_state},
    Row{"AuctionSellSpecificItemRequest", sell_to_order_answered},
};

// The rows run from short names to long ones, but the search does not rely on it. It takes the
// first match, so a name must stand only once in a table.
constexpr std::array event_rows = {
    Row{"Died", died},
    Row{"Leave", id_event<Left>},
    Row{"NewMob", mob_seen},
    Row{"NewLoot", loot_bag},
    Row{"Respawn", id_event<Respawned>},
    Row{"DuelEnded", id_event<DuelEnded>},
    Row{"CastSpell", cast},
    Row{"UpdateFame", fame_gained},
    Row{"TakeSilver", silver_taken},
    Row{"NewBuilding", building_seen},
    Row{"KnockedDown", knocked_down},
    Row{"PartyJoined", party_joined},
    Row{"DuelStarted", duel_started},
    Row{"ChatMessage", chat},
    Row{"NewCharacter", player_seen},
    Row{"HealthUpdate", health_changed},
    Row{"KilledPlayer", player_killed},
    Row{"UpdateInfamy", infamy_gained},
    Row{"NewLootChest", loot_chest},
    Row{"HealthUpdates", health_changes},
    Row{"NewSimpleItem", item_stack},
    Row{"JournalGotFull", journal_full},
    Row{"PartyDisbanded", party_disbanded},
    Row{"UpdateStanding", standing_gained},
    Row{"InventoryState", container_content},
    Row{"HarvestFinished", harvested},
    Row{"PartyPlayerLeft", party_player_left},
    Row{"NewEquipmentItem", equipment_item},
    Row{"OtherGrabbedLoot", loot_grabbed},
    Row{"InventoryPutItem", item_put},
    Row{"FestivitiesUpdate", festivities},
    Row{"CraftItemFinished", craft_finished},
    Row{"PartyPlayerJoined", party_player_joined},
    Row{"FarmableObjectInfo", farmable_seen},
    Row{"UpdateReSpecPoints", fame_credits_gained},
    Row{"FullAchievementInfo", spec_board},
    Row{"AttachItemContainer", container_opened},
    Row{"DetachItemContainer", container_closed},
    Row{"CharacterEquipmentChanged", equipment_changed},
    Row{"MightAndFavorReceivedEvent", might_and_favor},
    Row{"JournalClaimableRewardUpdate", journal_claimable},
    Row{"JournalAchievementProgressUpdate", journal_tracked},
    Row{"TolvaneJournalAchievementCompleted", journal_completed},
};

// Stops the build when a row is added or dropped without changing the count here. It checks the
// number of rows, not their names or handlers.
static_assert(request_rows.size() == 9 && response_rows.size() == 18 && event_rows.size() == 43);

// Exact match over the whole name: the length is compared first, so most names are rejected by one
// integer comparison per row; no allocation.
Handler find_handler(std::span<const Row> rows, std::string_view name) {
    for (const Row& row : rows)
        if (row.name.size() == name.size() && row.name == name) return row.handler;
    // A null pointer means the name is not in this table; the caller must test for it before
    // calling.
    return nullptr;
}

}  // namespace

// None covers both an unknown name and a known message that did not read, so a caller cannot tell
// them apart from the result.
std::optional<GameEvent> classify_message(const NamedMessage& message) {
    // Events are the default: every kind other than Request and Response is looked up in
    // event_rows.
    std::span<const Row> rows = event_rows;
    if (message.kind == photon::MessageKind::Request) {
        rows = request_rows;
    } else if (message.kind == photon::MessageKind::Response) {
        rows = response_rows;
    }
    Handler handler = find_handler(rows, message.name_text());
    // The null test guards the call through the pointer; an unknown name thus ends as none, like
    // an unreadable message.
    return handler ? handler(message) : std::nullopt;
}

}  // namespace tq::game
