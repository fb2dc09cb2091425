// One table: (kind, name, parameters, return code) to the event's compact JSON, or to nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_fixture.hpp"
#include "tq/game/classifier.hpp"

namespace tq::game {
namespace {

using namespace testing_fixture;

// Pins down what classify_message makes of a message: a typed event, compared as JSON text, or
// nothing. cases() builds the table of rows, and two tests walk it. The first compares the result
// of each row with its text; the second ignores the texts and records which event kinds appeared,
// so that a kind without a row fails. A third test looks at a field the JSON leaves out. The rows
// carry no time of their own: the message fixture supplies it, and it shows up as "at":1 in the
// texts.
struct ClassifierCase {
    const char* label;
    // Half of the key, since the same name means different things by kind: FarmableHarvest is
    // harvestRequested as a request and harvestAnswered as a response. A known name under the
    // wrong kind yields nothing, as the rows for Join as a request, Died as a response and Leave
    // as a request show. A new message needs a row for the kind it arrives with, not just for its
    // name.
    photon::MessageKind kind;
    // The other half of the key, matched whole and with its letter case. The last rows of the
    // table take Leave, which works as an event, and spoil it: Leav, LeaveX and leave give
    // nothing, so neither a prefix match nor case folding may enter the look-up. The fallback name
    // Event#5 gives nothing either.
    const char* name;
    // Values by parameter number, with the wire type chosen by the helper. The type counts as much
    // as the value: an id sent as the text "5" or a mob type sent as the double 12 drops the
    // message, while integers of several widths are taken, and b(200) reads as 200, not as a
    // negative number. An absent optional parameter is treated more gently than a malformed one:
    // standing without a faction gets faction 0, but with a text faction it gives no event, and
    // health is 0.0 when absent but drops the message when it is text.
    Params params;
    // Where the code decides, empty and 0 both count as success, as for AuctionCreateRequest
    // without a code and AuctionCreateOffer with 0; 1, 3 and -1 are refusals. Two answers go
    // another way. AuctionBuyOffer goes by parameter 0 alone: true with code 5 succeeds, and a
    // missing parameter with code 0 fails. AuctionSellSpecificItemRequest fails if either one says
    // no: code 3 fails in spite of a true parameter, false fails without a code, and a missing
    // parameter with code 0 succeeds.
    std::optional<std::int16_t> return_code;
    // Compared as exact text, so the order of the keys, the absence of blanks and the form of the
    // numbers are part of the check: a price of 150 is 150.0, and an absent optional is null, not
    // left out. An empty guild or alliance text in a join becomes null as well. Adding, renaming
    // or reordering a field in the JSON of a kind means changing the rows of that kind.
    const char* json;  // nullptr: the message yields no event
};

// Builds one order as the JSON text found inside the market messages. extra is pasted in just
// before the closing brace, so it has to start with a comma, as in the finished orders row with
// HasBuyerFetched; with the default empty text the object closes right after AuctionType.
std::string order_text(const char* extra = "") {
    // One text serves four messages, which take different fields from it: the two market pages
    // report enchant 1 and no order id, while own and finished orders report orderId r-1 and no
    // enchant. UnitPriceSilver 1234567 becomes 123.4567 after the division by 10000, a value that
    // would expose a price cut to whole silver. Changing a figure here changes the expected text
    // in the rows of all four.
    return std::string(R"({"Id":11,"ReferenceId":"r-1","ItemTypeId":"T4_BAG","QualityLevel":2,)") +
           R"("EnchantmentLevel":1,"UnitPriceSilver":1234567,"Amount":3,"AuctionType":"offer")" + extra + "}";
}

// One case per line or two, so the table reads as a table.
// clang-format off
std::vector<ClassifierCase> cases() {
    // Money, fame and standing arrive times 10000, so 1500000 is a price of 150.0 and 25000 is 2.5
    // fame; infamy arrives plain, and 1500 stays 1500.0. Values out of range are either clamped or
    // refused: quality 9 becomes 5 and -2 becomes 1, while a quantity or price of 0 yields no
    // event. Lists sent side by side are paired by position: mail ids 5, 0, 7 lose the 0, and 7
    // still takes the third expiry, not the second. Harvest quantities are summed and stop at the
    // 64-bit limits.
    return {
        // ---- requests
        {"harvest request", req, "FarmableHarvest", {{0, i32(5)}}, {},
         R"({"type":"harvestRequested","at":1,"id":5})"},
        {"harvest request without id", req, "FarmableHarvest", {{0, str("5")}}, {}, nullptr},
        {"buy offer", req, "AuctionBuyOffer", {{2, i64(9)}, {1, s16(3)}}, {},
         R"({"type":"buyOfferRequested","at":1,"offerId":9,"quantity":3})"},
        {"buy offer of zero", req, "AuctionBuyOffer", {{2, i64(9)}, {1, i32(0)}}, {}, nullptr},
        {"map asked", req, "GetClusterMapInfo", {{0, str("0001")}}, {},
         R"({"type":"clusterMapAsked","at":1,"zone":"0001"})"},
        {"map asked for empty zone", req, "GetClusterMapInfo", {{0, str("")}}, {}, nullptr},
        {"sell order", req, "AuctionCreateOffer", {{1, i32(2)}, {3, i64(1500000)}}, {},
         R"({"type":"sellOrderRequested","at":1,"quantity":2,"unitPrice":150.0})"},
        {"sell order at no price", req, "AuctionCreateOffer", {{1, i32(2)}, {3, i64(0)}}, {}, nullptr},
        {"order abort", req, "AuctionAbortAuction", {{1, i64(77)}}, {},
         R"({"type":"orderAbortRequested","at":1,"orderId":77})"},
        {"buy order, quality clamped down", req, "AuctionCreateRequest",
         {{1, i32(100)}, {2, i32(4)}, {3, b(9)}, {5, i64(20000)}}, {},
         R"({"type":"buyOrderRequested","at":1,"item":100,"quantity":4,"quality":5,"unitPrice":2.0})"},
        {"buy order, quality clamped up", req, "AuctionCreateRequest",
         {{1, i32(100)}, {2, i32(4)}, {3, s16(-2)}, {5, i64(20000)}}, {},
         R"({"type":"buyOrderRequested","at":1,"item":100,"quantity":4,"quality":1,"unitPrice":2.0})"},
        {"buy order without quality", req, "AuctionCreateRequest", {{1, i32(100)}, {2, i32(4)}, {5, i64(20000)}},
         {}, R"({"type":"buyOrderRequested","at":1,"item":100,"quantity":4,"quality":1,"unitPrice":2.0})"},
        {"order modify", req, "AuctionModifyAuction", {{1, i32(8)}, {2, i32(55000)}, {4, i32(3)}}, {},
         R"({"type":"orderModifyRequested","at":1,"orderId":8,"unitPrice":5.5,"quantity":3})"},
        {"take all", req, "InventoryMoveGivenItems",
         {{0, bytes({0x0a, 0xff})},
          {2, arr({i32(1), i32(300), i32(-4)})},
          {4, arr({i32(3), str("x"), f64(5.5), i64(7)})},
          {5, bytes({1, 2})}},
         {}, R"({"type":"takeAllRequested","at":1,"from":"0aff","to":"01ff00","items":[3,0,0,7],"quantities":[1,2]})"},
        {"take all without target", req, "InventoryMoveGivenItems", {{0, bytes({1})}, {2, bytes({})}}, {}, nullptr},
        {"sell to order", req, "AuctionSellSpecificItemRequest", {{1, i32(4)}, {4, i32(2)}}, {},
         R"({"type":"sellToOrderRequested","at":1,"orderId":4,"quantity":2})"},

        // ---- responses
        {"join", resp, "Join",
         {{0, i32(42)},
          {2, str("Ann")},
          {8, str("0001")},
          {35, i64(1234560000)},
          {58, str("G")},
          {79, str("")},
          {43, arr({i64(1), i64(30000)})}},
         {},
         R"({"type":"joined","at":1,"playerId":42,"name":"Ann","zone":"0001","fameTotal":123456.0,"guild":"G","alliance":null,"fameCreditsTotal":3.0})"},
        {"join without zone", resp, "Join", {{0, i32(42)}, {2, str("Ann")}}, {},
         R"({"type":"joined","at":1,"playerId":42,"name":"Ann","zone":"","fameTotal":null,"guild":null,"alliance":null,"fameCreditsTotal":null})"},
        {"join without name", resp, "Join", {{0, i32(42)}, {8, str("0001")}}, {}, nullptr},
        {"join as a request", req, "Join", {{0, i32(42)}, {2, str("Ann")}}, {}, nullptr},
        {"mail read", resp, "ReadMail", {{0, i32(3)}, {1, str("hi")}}, {},
         R"({"type":"mailRead","at":1,"mailId":3,"body":"hi"})"},
        {"mail list", resp, "GetMailInfos",
         {{3, arr({i64(5), i64(0), i64(7)})},
          {7, arr({str("A@x")})},
          {12, arr({i64(tick_2024), i64(1), i64(1704067200)})}},
         {},
         R"({"type":"mailInfos","at":1,"mails":[{"id":5,"location":"A@x","kind":"","expiresAt":1704067200000},{"id":7,"location":"","kind":"","expiresAt":1704067200000}]})"},
        {"empty mail list", resp, "GetMailInfos", {{3, arr({i64(0)})}}, {}, nullptr},
        {"island entered", resp, "ChangeCluster", {{0, str("@ISLAND@x")}, {1, str("ISLAND-PLAYER-ABC-0001c")}}, {},
         R"({"type":"islandEntered","at":1,"zone":"@ISLAND@x","level":3})"},
        {"cluster that is no island", resp, "ChangeCluster", {{0, str("0001")}, {1, str("ISLAND-PLAYER-ABC-0001g")}},
         {}, nullptr},
        {"no islands", resp, "GetIslandInfos", {}, {}, R"({"type":"islandsListed","at":1,"islands":[]})"},
        {"harvest answer", resp, "FarmableHarvest", {}, {}, R"({"type":"harvestAnswered","at":1,"success":true})"},
        {"harvest refused", resp, "FarmableHarvest", {}, 1, R"({"type":"harvestAnswered","at":1,"success":false})"},
        {"buy answer reads p0, not the return code", resp, "AuctionBuyOffer", {{0, flag(true)}}, 5,
         R"({"type":"buyOfferAnswered","at":1,"success":true})"},
        {"buy answer without p0", resp, "AuctionBuyOffer", {}, 0,
         R"({"type":"buyOfferAnswered","at":1,"success":false})"},
        {"market page", resp, "AuctionGetOffers", {{0, arr({str(order_text()), i32(5)})}}, {},
         R"({"type":"marketOrders","at":1,"orders":[{"id":11,"item":"T4_BAG","quality":2,"enchant":1,"unitPrice":123.4567,"amount":3,"kind":"offer"}]})"},
        {"buy orders page", resp, "AuctionGetRequests", {{0, arr({str(order_text())})}}, {},
         R"({"type":"marketOrders","at":1,"orders":[{"id":11,"item":"T4_BAG","quality":2,"enchant":1,"unitPrice":123.4567,"amount":3,"kind":"offer"}]})"},
        {"market page without orders", resp, "AuctionGetOffers", {{0, arr({})}}, {}, nullptr},
        {"market page of numbers", resp, "AuctionGetOffers", {{0, arr({i32(1), i32(2)})}}, {}, nullptr},
        {"market page not an array", resp, "AuctionGetOffers", {{0, str(order_text())}}, {}, nullptr},
        {"market page without p0", resp, "AuctionGetOffers", {}, {}, nullptr},
        {"sell order answer", resp, "AuctionCreateOffer", {}, 0,
         R"({"type":"sellOrderAnswered","at":1,"success":true})"},
        {"abort refused", resp, "AuctionAbortAuction", {}, 3,
         R"({"type":"orderAbortAnswered","at":1,"success":false})"},
        {"buy order answer", resp, "AuctionCreateRequest", {}, {},
         R"({"type":"buyOrderAnswered","at":1,"success":true})"},
        {"modify answer", resp, "AuctionModifyAuction", {}, -1,
         R"({"type":"orderModifyAnswered","at":1,"success":false})"},
        {"zone change", resp, "GetGameServerByCluster", {{0, str("x")}}, {},
         R"({"type":"zoneChangeStarted","at":1})"},
        {"own orders", resp, "AuctionGetMyOpenAuctions", {{0, arr({str(order_text())})}}, {},
         R"({"type":"ownOrders","at":1,"orders":[{"id":11,"orderId":"r-1","item":"T4_BAG","quality":2,"unitPrice":123.4567,"amount":3,"kind":"offer"}]})"},
        {"finished orders", resp, "AuctionGetFinishedAuctions",
         {{0, arr({str(order_text(R"(,"HasBuyerFetched":true)"))})}}, {},
         R"({"type":"finishedAuctions","at":1,"auctions":[{"id":11,"orderId":"r-1","item":"T4_BAG","quality":2,"unitPrice":123.4567,"amount":3,"kind":"offer"}]})"},
        {"journal", resp, "GetCharacterSteamAchievements",
         {{0, str("Ann")}, {1, arr({str("A_1")})}, {2, arr({str("B.2")})}, {3, arr({i32(4)})}}, {},
         R"({"type":"journalState","at":1,"player":"Ann","completed":["A_1"],"progress":[["B.2",4]],"steps":[],"claimed":[]})"},
        {"journal with a bad entry", resp, "GetCharacterSteamAchievements", {{0, str("Ann")}, {1, arr({str("a b")})}},
         {}, nullptr},
        {"sell to order answer without p0", resp, "AuctionSellSpecificItemRequest", {}, 0,
         R"({"type":"sellToOrderAnswered","at":1,"success":true})"},
        {"sell to order refused by code", resp, "AuctionSellSpecificItemRequest", {{0, flag(true)}}, 3,
         R"({"type":"sellToOrderAnswered","at":1,"success":false})"},
        {"sell to order refused by p0", resp, "AuctionSellSpecificItemRequest", {{0, flag(false)}}, {},
         R"({"type":"sellToOrderAnswered","at":1,"success":false})"},

        // ---- events
        {"died", evt, "Died", {{1, i32(9)}, {2, str("Bob")}, {9, i32(4)}, {10, str("Cy")}, {11, str("")}}, {},
         R"({"type":"died","at":1,"victimId":9,"victim":"Bob","victimGuild":null,"killerId":4,"killer":"Cy","killerGuild":null})"},
        {"died as a response", resp, "Died", {{1, i32(9)}, {2, str("Bob")}}, {}, nullptr},
        {"left", evt, "Leave", {{0, i32(-5)}}, {}, R"({"type":"left","at":1,"id":-5})"},
        {"respawned", evt, "Respawn", {{0, b(200)}}, {}, R"({"type":"respawned","at":1,"id":200})"},
        {"duel ended", evt, "DuelEnded", {{0, i64(6)}}, {}, R"({"type":"duelEnded","at":1,"id":6})"},
        {"mob", evt, "NewMob", {{0, i32(5)}, {1, s16(12)}}, {}, R"({"type":"mobSeen","at":1,"id":5,"typeId":12})"},
        {"mob with a double type", evt, "NewMob", {{0, i32(5)}, {1, f64(12)}}, {}, nullptr},
        {"loot bag", evt, "NewLoot", {{0, i32(5)}, {3, str("Ann")}, {4, arr({f32(1.5F), f32(2.5F), f32(3.5F)})}}, {},
         R"({"type":"lootBag","at":1,"id":5,"owner":"Ann","position":[1.5,2.5]})"},
        {"loot bag without owner", evt, "NewLoot", {{0, i32(5)}, {4, arr({f32(1.5F)})}}, {},
         R"({"type":"lootBag","at":1,"id":5,"owner":"","position":null})"},
        {"cast", evt, "CastSpell", {{0, i32(1)}, {3, i32(77)}}, {}, R"({"type":"cast","at":1,"caster":1,"spell":77})"},
        {"fame", evt, "UpdateFame", {{0, i32(1)}, {2, i64(25000)}, {1, i64(1000000)}}, {},
         R"({"type":"fameGained","at":1,"player":1,"gained":2.5,"total":100.0})"},
        {"fame beyond 2^63", evt, "UpdateFame", {{0, i32(1)}, {2, f64(1e19)}}, {}, nullptr},
        {"silver", evt, "TakeSilver", {{0, i32(42)}, {3, i64(1255000)}}, {},
         R"({"type":"silverTaken","at":1,"player":42,"amount":125.5})"},
        {"building", evt, "NewBuilding",
         {{0, i32(3)}, {1, bytes({1, 2})}, {3, str("FARM")}, {4, arr({f64(1), f64(2)})}, {10, bytes({0xff})},
          {12, str("Ann")}},
         {},
         R"({"type":"buildingSeen","at":1,"id":3,"guid":"0102","item":"FARM","position":[1.0,2.0],"land":"ff","names":["Ann"]})"},
        {"knocked down", evt, "KnockedDown", {{0, i32(9)}}, {},
         R"({"type":"knockedDown","at":1,"victimId":9,"victim":null,"knockerId":null,"knocker":null})"},
        {"party joined", evt, "PartyJoined", {{8, arr({bytes({1}), bytes({2})})}, {9, arr({str("A"), i32(5)})}}, {},
         R"({"type":"partyJoined","at":1,"members":[{"guid":"01","name":"A"}]})"},
        {"party joined without names", evt, "PartyJoined", {{8, bytes({1})}}, {}, nullptr},
        {"duel", evt, "DuelStarted", {{0, i32(1)}, {1, i32(2)}}, {}, R"({"type":"duelStarted","at":1,"a":1,"b":2})"},
        {"chat with escapes", evt, "ChatMessage", {{1, str("Ann")}, {2, str("say \"hi\"\\\n\x01 \xc3\xa9")}}, {},
         "{\"type\":\"chat\",\"at\":1,\"channel\":0,\"sender\":\"Ann\",\"text\":\"say \\\"hi\\\"\\\\\\n\\u0001 \xc3\xa9\"}"},
        {"player seen", evt, "NewCharacter",
         {{0, i32(7)}, {1, str("Ann")}, {8, str("G")}, {22, f32(100)}, {23, f64(200)}, {40, arr({i32(5), i32(-1)})}},
         {},
         R"({"type":"playerSeen","at":1,"id":7,"name":"Ann","guild":"G","alliance":null,"health":100.0,"maxHealth":200.0,"weapon":5,"equipment":[5,0,0,0,0,0,0,0,0,0]})"},
        {"health changed", evt, "HealthUpdate", {{0, i32(1)}, {2, f64(-50)}, {6, i32(3)}, {7, i32(-1)}}, {},
         R"({"type":"healthChanged","at":1,"target":1,"source":3,"delta":-50.0,"health":0.0,"spell":null})"},
        {"health changed with text health", evt, "HealthUpdate", {{0, i32(1)}, {2, f64(-50)}, {3, str("x")}}, {},
         nullptr},
        {"player killed", evt, "KilledPlayer", {{0, i32(1)}, {1, i32(2)}}, {},
         R"({"type":"playerKilled","at":1,"killerId":1,"victimId":2,"victim":null,"fame":0.0})"},
        {"infamy is not divided", evt, "UpdateInfamy", {{0, i32(1)}, {3, i32(1500)}, {2, i32(1500)}}, {},
         R"({"type":"infamyGained","at":1,"player":1,"gained":1500.0,"total":1500.0})"},
        {"no infamy", evt, "UpdateInfamy", {{0, i32(1)}, {3, i32(0)}}, {}, nullptr},
        {"loot chest", evt, "NewLootChest", {{0, i32(4)}}, {}, R"({"type":"lootChest","at":1,"id":4,"name":""})"},
        {"health batch", evt, "HealthUpdates",
         {{0, i32(1)}, {2, arr({i32(0), i32(-50), i32(10)})}, {3, arr({i32(100)})}}, {},
         R"({"type":"healthChanges","at":1,"target":1,"changes":[{"source":null,"delta":-50.0,"health":0.0,"spell":null},{"source":null,"delta":10.0,"health":0.0,"spell":null}]})"},
        {"empty health batch", evt, "HealthUpdates", {{0, i32(1)}, {2, arr({i32(0)})}}, {}, nullptr},
        {"item stack", evt, "NewSimpleItem", {{0, i32(1)}, {1, i32(2)}}, {},
         R"({"type":"itemStack","at":1,"objectId":1,"item":2,"quantity":1})"},
        {"journal full", evt, "JournalGotFull", {{0, i32(1)}, {1, i32(2)}}, {},
         R"({"type":"journalFull","at":1,"player":1,"item":2,"count":null})"},
        {"party disbanded", evt, "PartyDisbanded", {}, {}, R"({"type":"partyDisbanded","at":1})"},
        {"standing", evt, "UpdateStanding", {{1, i64(50000)}, {3, i32(1500)}}, {},
         R"({"type":"standingGained","at":1,"faction":0,"gained":5.0,"total":0.15})"},
        {"standing with text faction", evt, "UpdateStanding", {{0, str("x")}, {1, i64(50000)}}, {}, nullptr},
        {"container content", evt, "InventoryState", {{2, bytes({0xab})}, {0, arr({i32(1)})}}, {},
         R"({"type":"containerContent","at":1,"guid":"ab","items":[1]})"},
        {"harvest adds up", evt, "HarvestFinished", {{0, i32(1)}, {4, i32(2)}, {6, i32(2)}}, {},
         R"({"type":"harvested","at":1,"harvester":1,"item":2,"node":null,"quantity":3})"},
        {"harvest saturates", evt, "HarvestFinished",
         {{0, i32(1)}, {4, i32(2)}, {3, i32(8)}, {5, i64(INT64_MAX)}, {6, i32(1)}}, {},
         R"({"type":"harvested","at":1,"harvester":1,"item":2,"node":8,"quantity":9223372036854775807})"},
        {"harvest saturates below", evt, "HarvestFinished",
         {{0, i32(1)}, {4, i32(2)}, {5, i64(INT64_MIN)}, {6, i32(-1)}, {7, i32(-1)}}, {},
         R"({"type":"harvested","at":1,"harvester":1,"item":2,"node":null,"quantity":-9223372036854775808})"},
        {"party player left", evt, "PartyPlayerLeft", {{1, bytes({0x0a})}}, {},
         R"({"type":"partyPlayerLeft","at":1,"guid":"0a"})"},
        {"equipment item", evt, "NewEquipmentItem", {{0, i32(1)}, {1, i32(2)}, {6, str("x")}, {7, b(3)}}, {},
         R"({"type":"equipmentItem","at":1,"objectId":1,"item":2,"quantity":1,"quality":3})"},
        {"equipment item of quality 0", evt, "NewEquipmentItem", {{0, i32(1)}, {1, i32(2)}, {6, str("x")}, {7, b(0)}},
         {}, R"({"type":"equipmentItem","at":1,"objectId":1,"item":2,"quantity":1,"quality":null})"},
        {"silver grabbed", evt, "OtherGrabbedLoot",
         {{0, i32(9)}, {1, str("Bob")}, {2, str("Ann")}, {3, flag(true)}, {4, i32(7)}, {5, i64(250000)}}, {},
         R"({"type":"lootGrabbed","at":1,"looter":"Ann","from":"Bob","item":null,"quantity":25.0,"silver":true})"},
        {"item grabbed", evt, "OtherGrabbedLoot", {{2, str("Ann")}, {4, i32(7)}, {5, i32(3)}}, {},
         R"({"type":"lootGrabbed","at":1,"looter":"Ann","from":"","item":7,"quantity":3.0,"silver":false})"},
        {"loot without looter", evt, "OtherGrabbedLoot", {{2, str("")}, {5, i32(3)}}, {}, nullptr},
        {"item put", evt, "InventoryPutItem", {{0, i32(5)}, {2, bytes({1})}}, {},
         R"({"type":"itemPut","at":1,"item":5,"guid":"01"})"},
        {"festivities", evt, "FestivitiesUpdate",
         {{0, arr({b(1)})},
          {1, arr({str("CAT")})},
          {2, arr({str("SPRING_1")})},
          {3, arr({i64(tick_2024)})},
          {4, arr({i64(tick_2024 + 10000000)})}},
         {},
         R"({"type":"festivities","at":1,"events":[{"kind":1,"category":"CAT","name":"SPRING_1","start":1704067200000,"end":1704067201000}]})"},
        {"festival with a lower-case name", evt, "FestivitiesUpdate",
         {{0, arr({b(1)})},
          {1, arr({str("")})},
          {2, arr({str("Spring")})},
          {3, arr({i64(tick_2024)})},
          {4, arr({i64(tick_2024 + 10000000)})}},
         {}, nullptr},
        {"craft without made items", evt, "CraftItemFinished", {{0, i32(1)}}, {},
         R"({"type":"craftFinished","at":1,"crafter":1,"building":null,"items":1,"made":[],"returned":[]})"},
        {"craft", evt, "CraftItemFinished",
         {{0, i32(1)}, {1, i32(4)}, {2, arr({i32(2), f64(2.5), i32(-1), i32(4)})}, {3, arr({i32(10), i32(0), i32(11)})},
          {4, arr({i32(1), i32(5)})}},
         {},
         R"({"type":"craftFinished","at":1,"crafter":1,"building":4,"items":2,"made":[2,4],"returned":[{"item":10,"quantity":1}]})"},
        {"party player joined", evt, "PartyPlayerJoined", {{1, bytes({0x0a})}, {2, str("Ann")}}, {},
         R"({"type":"partyPlayerJoined","at":1,"member":{"guid":"0a","name":"Ann"}})"},
        {"farmable", evt, "FarmableObjectInfo", {{0, i32(5)}, {2, i64(tick_2024)}}, {},
         R"({"type":"farmableSeen","at":1,"id":5,"plantedAt":1704067200000,"food":null,"boostedAt":null})"},
        {"farmable with negative offset", evt, "FarmableObjectInfo", {{0, i32(5)}, {5, i64(tick_2024)}, {4, i32(-1)}},
         {}, nullptr},
        {"fame credits", evt, "UpdateReSpecPoints", {{2, i64(10000)}, {0, arr({i64(1), i64(20000)})}}, {},
         R"({"type":"fameCreditsGained","at":1,"gained":1.0,"total":2.0})"},
        {"spec board", evt, "FullAchievementInfo", {{3, arr({b(1), b(2)})}, {1, bytes({5})}, {2, arr({i32(7)})}}, {},
         R"({"type":"specBoard","at":1,"playerId":null,"indexes":null,"levels":[1,2],"completed":[5]})"},
        {"container opened", evt, "AttachItemContainer", {{0, i32(3)}, {1, bytes({0x0b})}, {3, arr({i32(4), i32(0)})}},
         {}, R"({"type":"containerOpened","at":1,"objectId":3,"guid":"0b","items":[4,0]})"},
        {"container closed", evt, "DetachItemContainer", {{0, bytes({0x0c})}}, {},
         R"({"type":"containerClosed","at":1,"guid":"0c"})"},
        {"equipment changed", evt, "CharacterEquipmentChanged", {{0, i32(3)}, {2, arr({i32(0), i32(9)})}}, {},
         R"({"type":"equipmentChanged","at":1,"id":3,"weapon":null,"equipment":[0,9,0,0,0,0,0,0,0,0]})"},
        {"might only", evt, "MightAndFavorReceivedEvent", {{1, i64(20000)}}, {},
         R"({"type":"mightAndFavor","at":1,"category":0,"might":2.0,"favor":0.0,"favorTotal":null})"},
        {"neither might nor favor", evt, "MightAndFavorReceivedEvent", {{0, i32(2)}}, {}, nullptr},
        {"negative might", evt, "MightAndFavorReceivedEvent", {{1, i64(-10000)}, {4, i64(10000)}}, {}, nullptr},
        {"claimable without p0", evt, "JournalClaimableRewardUpdate", {}, {},
         R"({"type":"journalClaimable","at":1,"count":0})"},
        {"claimable below zero", evt, "JournalClaimableRewardUpdate", {{0, i32(-1)}}, {}, nullptr},
        {"claimable above u32", evt, "JournalClaimableRewardUpdate", {{0, i64(4294967296)}}, {}, nullptr},
        {"journal tracked", evt, "JournalAchievementProgressUpdate", {{1, arr({str("A")})}, {2, arr({i32(3)})}}, {},
         R"({"type":"journalTracked","at":1,"progress":[["A",3]]})"},
        {"journal tracked without texts", evt, "JournalAchievementProgressUpdate", {}, {}, nullptr},
        {"journal entry completed", evt, "TolvaneJournalAchievementCompleted", {{0, str("A.b_1")}}, {},
         R"({"type":"journalCompleted","at":1,"entry":"A.b_1"})"},
        {"journal entry with a blank", evt, "TolvaneJournalAchievementCompleted", {{0, str("a b")}}, {}, nullptr},

        // ---- names that match nothing
        {"fallback name", evt, "Event#5", {{0, i32(1)}}, {}, nullptr},
        {"prefix of a name", evt, "Leav", {{0, i32(1)}}, {}, nullptr},
        {"name with a suffix", evt, "LeaveX", {{0, i32(1)}}, {}, nullptr},
        {"case differs", evt, "leave", {{0, i32(1)}}, {}, nullptr},
        {"event name as a request", req, "Leave", {{0, i32(1)}}, {}, nullptr},
    };
}
// clang-format on

TEST(Classifier, TableOfMessages) {
    for (const ClassifierCase& c : cases()) {
        // Adds the row's label to failures raised inside this pass of the loop. It goes out of
        // scope with the pass, so a label does not stick to the next row.
        SCOPED_TRACE(c.label);
        NamedMessage m = message(c.kind, c.name, c.params, c.return_code);
        // Units of time are settled in this call too: in the mail list, tick_2024 and the Unix
        // seconds 1704067200 both end as 1704067200000 ms, and in the festivities row 10000000
        // ticks more make an end one second after the start.
        auto event = classify_message(m);
        // A null json asks for no event at all. These rows matter as much as the others: they
        // cover messages with a missing id, an unusable value or an unknown name, which would
        // otherwise turn into events with made-up fields.
        if (c.json == nullptr) {
            // The text after << is evaluated just when the expectation fails, that is when event
            // holds a value, so *event is not read while empty.
            EXPECT_FALSE(event.has_value()) << game_event_json(*event);
        } else {
            // ASSERT leaves the whole test, not just this row, because the next line dereferences
            // event. Rows after the first missing event therefore go unchecked in that run.
            ASSERT_TRUE(event.has_value());
            // The text also shows how lists are normalised: equipment is filled up to ten slots,
            // with -1 turned into 0; a craft keeps 2 and 4 out of 2, 2.5, -1 and 4 and counts two
            // items; a health batch drops the entry whose delta is 0 along with the health of 100
            // at the same position.
            EXPECT_EQ(game_event_json(*event), c.json);
        }
    }
}

// Every kind that the classifier can produce appears in the table above at least once.
TEST(Classifier, TableCoversEveryKind) {
    // Sized by game_event_kind_count, so a kind added to the events brings a flag of its own that
    // starts as false.
    std::vector<bool> seen(game_event_kind_count, false);
    for (const ClassifierCase& c : cases()) {
        // A row that yields nothing marks nothing, so a kind with just nullptr rows still fails.
        // The result is not compared with json here: a row with a wrong text counts as covered,
        // and the test above is the one to report it.
        if (auto event = classify_message(message(c.kind, c.name, c.params, c.return_code)))
            seen[event->index()] = true;
    }
    // A failure prints a bare number, the position of the kind among the alternatives of the event
    // variant; counting from 0 in its declaration leads to the kind that needs a row.
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i]) << "kind " << i;
}

// Code that reads the event can use the looter's id, but the JSON form stays without it, so a
// check of the JSON alone would not notice the id getting lost. Hence the struct and the text are
// read separately.
TEST(Classifier, LooterIdIsKeptButNotWritten) {
    auto event = classify_message(message(evt, "OtherGrabbedLoot", {{0, i32(9)}, {2, str("PA")}}));
    ASSERT_TRUE(event);
    // std::get throws std::bad_variant_access for another alternative, so this line checks the
    // event's kind along with the id.
    EXPECT_EQ(std::get<LootGrabbed>(*event).looter_id, 9);
    // npos means the key is not in the text at all; a null value under that key would fail too.
    EXPECT_EQ(game_event_json(*event).find("looterId"), std::string::npos);
}

}  // namespace
}  // namespace tq::game
