#include "scenarios.hpp"

#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/data/ids.hpp"
#include "tq/game/payloads.hpp"
#include "tq/photon/testing/encoder.hpp"

namespace tq::traffic {
namespace {

using photon::MessageKind;
using photon::Parameter;
using photon::PhotonMessage;
using V = photon::PhotonValue;

constexpr std::uint16_t game_port = 5056;
constexpr std::int32_t own_id = 42;
constexpr std::string_view own_name = "Ardent";
constexpr std::string_view town = "1002";  // Thornhold, a city of the sample world
constexpr std::int64_t minute_ms = 60'000;
constexpr std::int64_t hour_ms = 60 * minute_ms;

// The game counts time in ticks of 100 ns since the year 1.
constexpr std::int64_t epoch_ticks = 621355968000000000;
V ticks_at(std::int64_t ms) {
    return V::make_long(epoch_ticks + ms * 10000);
}

// Codes are looked up by name in the id tables the decoder names messages with, so the traffic means to
// the capture what it says here.
std::int16_t code_of(const data::Ids::Table& table, std::string_view name) {
    for (const auto& [code, text] : table)
        if (text && *text == name) return static_cast<std::int16_t>(code);
    throw std::runtime_error("the id tables have no message named " + std::string(name));
}

V texts(std::initializer_list<std::string_view> values) {
    std::vector<V> out;
    for (std::string_view v : values)
        out.push_back(V::make_string(v));
    return V::make_array(std::move(out));
}

V longs(std::initializer_list<std::int64_t> values) {
    std::vector<V> out;
    for (std::int64_t v : values)
        out.push_back(V::make_long(v));
    return V::make_array(std::move(out));
}

V position(double x, double y) {
    return V::make_array({V::make_float(static_cast<float>(x)), V::make_float(static_cast<float>(y))});
}

class Play {
  public:
    explicit Play(std::uint64_t now_ms) : ids_(data::ids()) {
        // The millisecond of the run: two scenarios sent within one second are still two runs.
        to_client_.challenge = static_cast<std::uint32_t>(now_ms);
        to_server_.peer_id = 0x0042;
        to_server_.challenge = to_client_.challenge ^ 0x5EED0000u;
    }

    void event(std::string_view name, std::vector<Parameter> parameters) {
        parameters.push_back({252, V::make_short(code_of(ids_->events(), name))});
        send(true, photon::testing::make_message(MessageKind::Event, 1, std::move(parameters)));
    }
    void answer(std::string_view name, std::vector<Parameter> parameters, std::int16_t return_code = 0) {
        auto code = code_of(ids_->operations(), name);
        parameters.push_back({253, V::make_short(code)});
        send(true, photon::testing::make_message(MessageKind::Response, static_cast<std::uint8_t>(code),
                                                 std::move(parameters), return_code, ""));
    }
    void request(std::string_view name, std::vector<Parameter> parameters) {
        auto code = code_of(ids_->operations(), name);
        parameters.push_back({253, V::make_short(code)});
        send(false, photon::testing::make_message(MessageKind::Request, static_cast<std::uint8_t>(code),
                                                  std::move(parameters)));
    }

    // Several messages in one datagram, as the game sends a burst of combat.
    void events(std::vector<std::pair<std::string_view, std::vector<Parameter>>> batch) {
        std::vector<photon::testing::Bytes> commands;
        for (auto& [name, parameters] : batch) {
            parameters.push_back({252, V::make_short(code_of(ids_->events(), name))});
            auto message = photon::testing::make_message(MessageKind::Event, 1, std::move(parameters));
            commands.push_back(
                photon::testing::reliable_command(0, in_sequence_++, photon::testing::encode_body(message)));
        }
        out_.push_back(Datagram{true, game_port, photon::testing::datagram(commands, to_client_)});
    }

    void enter(std::string_view zone) {
        answer("GetGameServerByCluster", {{0, V::make_string(zone)}});
        join(zone);
    }

    void join(std::string_view zone) {
        answer("Join", {{0, V::make_int(own_id)},
                        {2, V::make_string(own_name)},
                        {8, V::make_string(zone)},
                        {58, V::make_string("Emberwatch")}});
    }

    std::vector<Datagram> take() { return std::move(out_); }

  private:
    void send(bool inbound, const PhotonMessage& message) {
        auto& sequence = inbound ? in_sequence_ : out_sequence_;
        auto command =
            photon::testing::reliable_command(0, sequence++, photon::testing::encode_body(message));
        out_.push_back(Datagram{inbound, game_port,
                                photon::testing::datagram({command}, inbound ? to_client_ : to_server_)});
    }

    std::shared_ptr<const data::Ids> ids_;
    photon::testing::DatagramOptions to_client_;
    photon::testing::DatagramOptions to_server_;
    std::uint32_t in_sequence_ = 1;
    std::uint32_t out_sequence_ = 1;
    std::vector<Datagram> out_;
};

// Ardent opens the journal in town: a few entries done (some rewards claimed, some to claim), others
// under way; then play moves two of them on, finishes one and the game counts the rewards to claim.
std::vector<Datagram> journal(std::uint64_t now_ms) {
    Play play(now_ms);
    play.join(town);
    play.answer("GetCharacterSteamAchievements",
                {{0, V::make_string(own_name)},
                 {1, texts({"JOURNAL_TUTORIAL_MOVE", "JOURNAL_TUTORIAL_EQUIP", "JOURNAL_TUTORIAL_CRAFT",
                            "PVE_KILL_BOSS", "JOURNAL_PVE_SOLO_DUNGEON", "JOURNAL_GATHERING_WOOD_100",
                            "JOURNAL_GUILD_JOIN", "JOURNAL_ISLAND_BUY", "LORE_READ_BOOKS_5"})},
                 {2, texts({"JOURNAL_PVE_KILL_MOBS_100", "JOURNAL_ECONOMY_SELL_ORDERS", "GATHERING_HIDE_100",
                            "JOURNAL_EXPLORATION_VISIT_10", "JOURNAL_PROGRESSION_FAME_1M",
                            "JOURNAL_ISLAND_HARVEST_100"})},
                 {3, longs({63, 12, 40, 9, 284310, 97})},
                 {4, texts({"JOURNAL_PVE_KILL_MOBS_100.STEP_1"})},
                 {5, texts({"JOURNAL_TUTORIAL_MOVE", "JOURNAL_TUTORIAL_EQUIP",
                            "JOURNAL_CATEGORY_TUTORIAL_TIER_1", "JOURNAL_GUILD_JOIN"})}});
    for (std::int64_t kills : {64, 65, 66})
        play.event("JournalAchievementProgressUpdate",
                   {{1, texts({"JOURNAL_PVE_KILL_MOBS_100"})}, {2, longs({kills})}});
    play.event("JournalAchievementProgressUpdate",
               {{1, texts({"JOURNAL_EXPLORATION_VISIT_10"})}, {2, longs({10})}});
    play.event("TolvaneJournalAchievementCompleted", {{0, V::make_string("JOURNAL_EXPLORATION_VISIT_10")}});
    play.event("JournalClaimableRewardUpdate", {{0, V::make_int(4)}});
    return play.take();
}

struct Placed {
    std::int32_t id;
    std::string_view item;
    double x;
    double y;
};

// Ardent enters his level-4 island off Thornhold and walks past its four buildings: ripe carrots and
// young turnips on the farm, herbs halfway, goats well fed, a chick that has run out of food, a wolf
// pup whose food runs out before it is grown, and a carrot far from any building; he harvests one ripe
// carrot.
std::vector<Datagram> farm(std::uint64_t now_ms) {
    const auto now = static_cast<std::int64_t>(now_ms);
    Play play(now_ms);
    // The island's guid; the decoder turns it into the zone text the game joins.
    const std::array<std::uint8_t, 16> guid{0x1d, 0x2c, 0x3b, 0x4a, 0x59, 0x68, 0x77, 0x86,
                                            0x95, 0xa4, 0xb3, 0xc2, 0xd1, 0xe0, 0xf1, 0x02};
    const std::string island = game::island_zone_text(guid);
    play.answer("ChangeCluster",
                {{0, V::make_string(island)}, {1, V::make_string("ISLAND-PLAYER-THORNHOLD-0001d")}});
    play.join(island);
    play.answer("GetIslandInfos",
                {{0, V::make_bytes(guid)}, {1, texts({"PLAYER_ISLAND@1002"})}, {3, texts({own_name})}});

    auto seen = [&](std::int32_t id, std::string_view item, double x, double y) {
        const std::array<std::uint8_t, 4> key{0xfa, 0x0b, static_cast<std::uint8_t>(id >> 8),
                                              static_cast<std::uint8_t>(id)};
        play.event("NewBuilding", {{0, V::make_int(id)},
                                   {1, V::make_bytes(key)},
                                   {3, V::make_string(item)},
                                   {4, position(x, y)},
                                   {11, V::make_string(own_name)}});
    };
    const std::array<Placed, 4> buildings{{{500, "T4_FARMHOUSE", 0, 0},
                                           {501, "T4_HERBGARDEN", 30, 0},
                                           {502, "T4_PASTURE", 0, 30},
                                           {503, "T4_KENNEL", 30, 30}}};
    for (const Placed& b : buildings)
        seen(b.id, b.item, b.x, b.y);

    // A plot: planted `age` ago; animals carry their food: points left, read `fed_ago` ago.
    auto plot = [&](const Placed& p, std::int64_t age,
                    std::optional<std::pair<double, std::int64_t>> food = {}) {
        seen(p.id, p.item, p.x, p.y);
        std::vector<Parameter> info{{0, V::make_int(p.id)}, {5, ticks_at(now - age)}};
        if (food) {
            info.push_back(
                {8, V::make_array({V::make_long(static_cast<std::int64_t>(food->first * 10000))})});
            info.push_back({9, V::make_array({ticks_at(now - food->second)})});
            info.push_back({12, V::make_float(1.0F)});
        }
        play.event("FarmableObjectInfo", std::move(info));
    };
    for (std::int32_t i = 0; i < 5; ++i)
        plot({600 + i, "T1_FARM_CARROT_SEED", -4.0 + 2 * i, -3}, 23 * hour_ms);
    for (std::int32_t i = 0; i < 3; ++i)
        plot({610 + i, "T4_FARM_TURNIP_SEED", -4.0 + 2 * i, 3}, 4 * hour_ms);
    for (std::int32_t i = 0; i < 4; ++i)
        plot({620 + i, "T4_FARM_HERB_BRIARLEAF_SEED", 26.0 + 2 * i, 2}, 11 * hour_ms);
    for (std::int32_t i = 0; i < 2; ++i)
        plot({630 + i, "T4_FARM_GOAT_BABY", -2.0 + 4 * i, 28}, 6 * hour_ms, {{160, 5 * minute_ms}});
    plot({632, "T3_FARM_CHICKEN_BABY", 2, 33}, 20 * hour_ms, {{2, 2 * hour_ms}});
    plot({640, "T5_FARM_WOLF_BABY", 30, 27}, 1 * hour_ms, {{10, 10 * minute_ms}});
    plot({650, "T1_FARM_CARROT_SEED", 100, 100}, 2 * hour_ms);

    play.request("FarmableHarvest", {{0, V::make_int(600)}});
    play.answer("FarmableHarvest", {});
    return play.take();
}

// Catalog look-ups by id, so that the play names the items and mobs the page will show by name.
std::int16_t item_index(std::string_view id) {
    auto index = data::catalog()->item_index_by_name(id);
    if (!index) throw std::runtime_error("the catalog has no item " + std::string(id));
    return static_cast<std::int16_t>(*index);
}

std::int16_t mob_type(std::string_view id) {
    const auto catalog = data::catalog();
    const auto& mobs = catalog->mobs();
    for (std::size_t i = 0; i < mobs.size(); ++i)
        if (mobs[i] && mobs[i]->id == id)
            return static_cast<std::int16_t>(static_cast<std::int64_t>(i) - catalog->meta().mob_index_offset);
    throw std::runtime_error("the catalog has no mob " + std::string(id));
}

std::int32_t spell_index(std::string_view id) {
    const auto& spells = data::catalog()->spells();
    for (std::size_t i = 0; i < spells.size(); ++i)
        if (spells[i] && spells[i]->id == id) return static_cast<std::int32_t>(i);
    throw std::runtime_error("the catalog has no spell " + std::string(id));
}

// Fame and silver travel as fixed-point numbers with four decimals.
V amount(double value) {
    return V::make_long(static_cast<std::int64_t>(value * 10000));
}

// Minutes of mixed play in the open world of Upper Elderford: Ardent fights boars (fame and silver),
// cuts logs and mines ore between fights, now and then kills a raider and takes his loot, and twice goes
// through a dungeon and back. About 6 datagrams a fight; at the default rate of 10 a second the 180
// fights last some two minutes, at --rate 4 about five.
std::vector<Datagram> session(std::uint64_t now_ms) {
    constexpr std::string_view elderford = "0754";
    constexpr std::size_t fights = 180;
    Play play(now_ms);
    const std::int16_t boar = mob_type("T4_MOB_BOAR_MINION_FOREST");
    const std::array<std::int16_t, 2> resources{item_index("T4_WOOD"), item_index("T4_ORE")};
    const std::array<std::int16_t, 2> spoils{item_index("T4_MAIN_SWORD"), item_index("T4_BAG")};
    const std::array<std::int32_t, 3> spells{spell_index("SWORD_CLEAVE"), spell_index("SWORD_CHARGE"),
                                             spell_index("SWORD_BLAST")};
    double fame = 1284310;
    play.enter(elderford);
    std::int32_t raider = 700;
    bool in_dungeon = false;
    for (std::size_t i = 0; i < fights; ++i) {
        // A dungeon run of ten fights, twice in the session.
        if (i % 90 == 40) {
            play.enter("@RANDOMDUNGEON@" + std::to_string(now_ms / 1000) + "-" + std::to_string(i));
            in_dungeon = true;
        } else if (in_dungeon && i % 90 == 50) {
            play.enter(elderford);
            in_dungeon = false;
        }
        const auto mob = static_cast<std::int32_t>(5000 + i);
        play.event("NewMob", {{0, V::make_int(mob)}, {1, V::make_short(boar)}});
        const double gained = in_dungeon ? 61.5 : 22.5;
        fame += gained;
        play.events({{"HealthUpdate",
                      {{0, V::make_int(mob)},
                       {2, V::make_float(-180.0F)},
                       {3, V::make_float(66.0F)},
                       {6, V::make_int(own_id)},
                       {7, V::make_int(spells[i % 3])}}},
                     {"HealthUpdate",
                      {{0, V::make_int(mob)},
                       {2, V::make_float(-66.0F)},
                       {3, V::make_float(0.0F)},
                       {6, V::make_int(own_id)},
                       {7, V::make_int(spells[(i + 1) % 3])}}},
                     {"UpdateFame", {{0, V::make_int(own_id)}, {1, amount(fame)}, {2, amount(gained)}}},
                     {"TakeSilver", {{0, V::make_int(own_id)}, {3, amount(in_dungeon ? 840 : 312)}}}});
        if (!in_dungeon) {
            // The game sends the gathering fame just before the harvest it belongs to.
            fame += 12;
            play.events({{"UpdateFame", {{0, V::make_int(own_id)}, {1, amount(fame)}, {2, amount(12)}}},
                         {"HarvestFinished",
                          {{0, V::make_int(own_id)},
                           {3, V::make_int(static_cast<std::int32_t>(9000 + i))},
                           {4, V::make_short(resources[i % 2])},
                           {5, V::make_byte(static_cast<std::uint8_t>(3 + i % 4))},
                           {6, V::make_byte(1)}}}});
        }
        if (!in_dungeon && i % 12 == 6) {
            const std::string name = "Raider" + std::to_string(raider - 699);
            play.event(
                "NewCharacter",
                {{0, V::make_int(raider)}, {1, V::make_string(name)}, {8, V::make_string("Ashen Hand")}});
            play.events({{"HealthUpdate",
                          {{0, V::make_int(own_id)},
                           {2, V::make_float(-240.0F)},
                           {3, V::make_float(1400.0F)},
                           {6, V::make_int(raider)},
                           {7, V::make_int(spells[2])}}},
                         {"HealthUpdate",
                          {{0, V::make_int(raider)},
                           {2, V::make_float(-900.0F)},
                           {3, V::make_float(0.0F)},
                           {6, V::make_int(own_id)},
                           {7, V::make_int(spells[0])}}}});
            play.event("Died", {{1, V::make_int(raider)},
                                {2, V::make_string(name)},
                                {3, V::make_string("Ashen Hand")},
                                {9, V::make_int(own_id)},
                                {10, V::make_string(own_name)},
                                {11, V::make_string("Emberwatch")}});
            play.event("OtherGrabbedLoot", {{0, V::make_int(own_id)},
                                            {1, V::make_string(name)},
                                            {2, V::make_string(own_name)},
                                            {3, V::make_bool(false)},
                                            {4, V::make_short(spoils[(i / 12) % 2])},
                                            {5, V::make_short(1)}});
            ++raider;
        }
    }
    return play.take();
}

// One order as the market answers list it: a JSON text per order, the price in ten-thousandths of silver.
struct Order {
    std::int64_t id;
    std::string_view reference;
    std::string_view item;
    std::uint8_t quality;
    double unit_price;
    std::int64_t amount;
    std::string_view type;  // "offer" (a sell order) or "request" (a buy order)
    bool fetched = false;
};

V orders(std::initializer_list<Order> list) {
    std::vector<V> out;
    for (const Order& o : list) {
        std::string text;
        core::JsonWriter json(text);
        json.begin_object()
            .field("Id", o.id)
            .field("ReferenceId", o.reference)
            .field("ItemTypeId", o.item)
            .field("QualityLevel", static_cast<std::uint64_t>(o.quality))
            .field("EnchantmentLevel", std::uint64_t{0})
            .field("UnitPriceSilver", static_cast<std::int64_t>(o.unit_price * 10000))
            .field("Amount", o.amount)
            .field("AuctionType", o.type)
            .field("HasBuyerFetched", o.fetched)
            .end_object();
        out.push_back(V::make_string(text));
    }
    return V::make_array(std::move(out));
}

// Ardent's market visit in town, for swords of quality 4. He opens the sword offers (the cheapest of that
// quality at 12,000, plain ones at 9,500), the buy orders (the best at 11,200) and the wood offers, and
// places a buy order of 5 swords at 10,000; his finished orders show it filled, beside an order of 2 swords
// at 9,000 that finished before. He buys the cheapest sword offer and 200 wood at once, sells 2 swords into
// the best buy order, puts 3 up for sale at 12,400, and his open orders list that sell order.
std::vector<Datagram> market(std::uint64_t now_ms) {
    constexpr std::string_view sword = "T4_MAIN_SWORD";
    Play play(now_ms);
    play.join(town);
    play.request("AuctionGetOffers", {});
    play.answer("AuctionGetOffers", {{0, orders({{9000, "", sword, 1, 9500, 3, "offer"},
                                                 {9001, "", sword, 4, 12000, 1, "offer"},
                                                 {9002, "", sword, 4, 12600, 4, "offer"},
                                                 {9003, "", sword, 4, 13100, 2, "offer"}})}});
    play.request("AuctionGetRequests", {});
    play.answer("AuctionGetRequests", {{0, orders({{9201, "", sword, 4, 11200, 6, "request"},
                                                   {9202, "", sword, 4, 10900, 3, "request"}})}});
    play.request("AuctionGetOffers", {});
    play.answer("AuctionGetOffers", {{0, orders({{9301, "", "T4_WOOD", 1, 95, 500, "offer"}})}});
    play.request("AuctionCreateRequest", {{1, V::make_short(item_index(sword))},
                                          {2, V::make_int(5)},
                                          {3, V::make_byte(4)},
                                          {5, amount(10000)}});
    play.answer("AuctionCreateRequest", {});
    play.request("AuctionGetFinishedAuctions", {});
    play.answer("AuctionGetFinishedAuctions",
                {{0, orders({{7000, "5c1d0a7e-0000", sword, 4, 9000, 2, "request"},
                             {7001, "5c1d0a7e-0001", sword, 4, 10000, 5, "request"}})}});

    play.request("AuctionBuyOffer", {{1, V::make_int(1)}, {2, V::make_long(9001)}});
    play.answer("AuctionBuyOffer", {{0, V::make_bool(true)}});
    play.request("AuctionBuyOffer", {{1, V::make_int(200)}, {2, V::make_long(9301)}});
    play.answer("AuctionBuyOffer", {{0, V::make_bool(true)}});
    play.request("AuctionSellSpecificItemRequest", {{1, V::make_long(9201)}, {4, V::make_int(2)}});
    play.answer("AuctionSellSpecificItemRequest", {{0, V::make_bool(true)}});
    play.request("AuctionCreateOffer", {{1, V::make_int(3)}, {3, amount(12400)}});
    play.answer("AuctionCreateOffer", {});
    play.request("AuctionGetMyOpenAuctions", {});
    play.answer("AuctionGetMyOpenAuctions",
                {{0, orders({{7002, "5c1d0a7e-0002", sword, 4, 12400, 3, "offer"}})}});
    return play.take();
}

// Back in town, Ardent opens his mails: the 3 swords of his sell order went at 12,400 each, and a sell
// order of 4 bags at 3,800 expired with one sold. He then looks at the sword offers again: undercut to
// 10,500 since.
std::vector<Datagram> mails(std::uint64_t now_ms) {
    const auto expires = static_cast<std::int64_t>(now_ms) + 30 * 24 * hour_ms;
    Play play(now_ms);
    play.join(town);
    play.request("GetMailInfos", {});
    play.answer(
        "GetMailInfos",
        {{3, longs({8101, 8102})},
         {7, texts({town, town})},
         {11, texts({"MARKETPLACE_SELLORDER_FINISHED_SUMMARY", "MARKETPLACE_SELLORDER_EXPIRED_SUMMARY"})},
         {12, longs({expires, expires})}});
    // A finished order: amount, item, a field not read, unit price; an expired one: sold, amount, unit
    // price, item.
    play.request("ReadMail", {{0, V::make_long(8101)}});
    play.answer("ReadMail", {{0, V::make_long(8101)}, {1, V::make_string("3|T4_MAIN_SWORD||124000000")}});
    play.request("ReadMail", {{0, V::make_long(8102)}});
    play.answer("ReadMail", {{0, V::make_long(8102)}, {1, V::make_string("1|4|38000000|T4_BAG")}});
    play.request("AuctionGetOffers", {});
    play.answer("AuctionGetOffers", {{0, orders({{9011, "", "T4_MAIN_SWORD", 4, 10500, 2, "offer"},
                                                 {9002, "", "T4_MAIN_SWORD", 4, 12600, 4, "offer"}})}});
    return play.take();
}

// At a forge in town Ardent crafts two swords: the game announces the two new swords (qualities 2 and 1)
// and, in the same datagram, the finished craft with the station, the swords made and 3 metal bars
// returned.
std::vector<Datagram> craft(std::uint64_t now_ms) {
    const std::int16_t sword = item_index("T4_MAIN_SWORD");
    Play play(now_ms);
    play.join(town);
    auto made = [&](std::int32_t id, std::uint8_t quality) {
        return std::pair<std::string_view, std::vector<Parameter>>{"NewEquipmentItem",
                                                                   {{0, V::make_int(id)},
                                                                    {1, V::make_short(sword)},
                                                                    {2, V::make_int(1)},
                                                                    {6, V::make_string(own_name)},
                                                                    {7, V::make_byte(quality)}}};
    };
    play.events({made(3001, 2),
                 made(3002, 1),
                 {"CraftItemFinished",
                  {{0, V::make_int(own_id)},
                   {1, V::make_int(512)},
                   {2, V::make_array({V::make_int(3001), V::make_int(3002)})},
                   {3, V::make_array({V::make_short(item_index("T4_METALBAR"))})},
                   {4, V::make_array({V::make_int(3)})}}}});
    return play.take();
}

// Ardent's specialization board: the levels of the nodes the game lists, and the nodes he completed.
// The game numbers the crafting and farming nodes by their names from 280 up; in the sample world 383 is
// the claymore node, 384 the broadsword node, 385 the sword mastery and 288 the cape node.
std::vector<Datagram> board(std::uint64_t now_ms) {
    Play play(now_ms);
    play.join(town);
    play.event("FullAchievementInfo",
               {{0, V::make_int(own_id)},
                {1, V::make_array({V::make_short(288)})},
                {2, V::make_array({V::make_short(383), V::make_short(384), V::make_short(385)})},
                {3, V::make_bytes(std::vector<std::uint8_t>{0, 65, 40})}});
    return play.take();
}

}  // namespace

std::optional<std::vector<Datagram>> scenario(std::string_view name, std::uint64_t now_ms) {
    if (name == "journal") return journal(now_ms);
    if (name == "farm") return farm(now_ms);
    if (name == "session") return session(now_ms);
    if (name == "market") return market(now_ms);
    if (name == "mails") return mails(now_ms);
    if (name == "craft") return craft(now_ms);
    if (name == "board") return board(now_ms);
    return std::nullopt;
}

}  // namespace tq::traffic
