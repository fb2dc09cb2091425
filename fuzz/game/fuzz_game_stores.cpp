// Drives the game state's stores with an event script read from the input bytes (small id ranges so
// that ids, guids and names collide often), then writes every snapshot list of the stores. Every output
// must parse as JSON, every list must respect its cut and every store its bound.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/game/rows/activity_summary.hpp"
#include "tq/game/rows/loot_rows.hpp"
#include "tq/game/rows/zone_rows.hpp"
#include "tq/game/store/chat_log.hpp"
#include "tq/game/store/crafts.hpp"
#include "tq/game/store/farm.hpp"
#include "tq/game/store/harvest_log.hpp"
#include "tq/game/store/item_stacks.hpp"
#include "tq/game/store/journal.hpp"
#include "tq/game/store/loot_log.hpp"
#include "tq/game/store/loot_store.hpp"
#include "tq/game/store/market_mails.hpp"
#include "tq/game/store/market_quotes.hpp"
#include "tq/game/store/market_requests.hpp"
#include "tq/game/store/spec_board.hpp"
#include "tq/game/store/trades.hpp"
#include "tq/photon/protocol18.hpp"

namespace {

using namespace tq::game;

// A forward-only cursor over the input bytes. Its readers accept a cursor at the end, so the event
// code below can build whole structs without checking how many bytes are left. The class also
// holds the clock, so the order of the reads decides both the values and the times of the events.
class Script {
  public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    // Past the end this returns 0 and leaves pos_ where it is, so pos_ never exceeds size_. text()
    // relies on that when it subtracts the two.
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Yields 0 to 7, never a negative id.
    std::int64_t id() { return byte() % 8; }
    // The clock only moves forward from 1000, in steps of 0 to 9435. A first byte of 2 gives 1074,
    // and a byte of 0 repeats the previous time, so two events can share a timestamp.
    std::uint64_t time() { return now_ += byte() * 37u; }
    // The byte is read as signed, giving -128 to 127: 200 becomes -56. Stores therefore see zero
    // and negative amounts as well as ordinary ones.
    std::int64_t quantity() { return static_cast<std::int8_t>(byte()); }
    // Steps of a quarter from 0 to 63.75, which a double holds exactly: byte 10 gives 2.5.
    double price() { return static_cast<double>(byte()) / 4.0; }
    std::string name() {
        // The table holds two spellings that differ only in case, an empty name, a name with a
        // '#', and "T4_BAG" and "0001", which are also the item and the map in catalog(). One
        // reader can thus fill player, guid, item and zone fields. The modulo in the return must
        // match the number of entries.
        static const char* names[] = {"Aria", "ARIA", "Bren", "PA#1", "", "T4_BAG", "0001", "x@y"};
        return names[byte() % 8];
    }
    // Game texts reach the stores as the decoder makes them: valid UTF-8, broken sequences replaced.
    std::string text() {
        // The length byte has to be consumed first, because the remaining size on the next line is
        // measured after it. Lengths run from 0 to 23.
        const std::size_t wanted = byte() % 24;
        // Clamps to what is left: a wanted length of 20 with 5 bytes remaining takes those 5, and
        // none at the end of input.
        const std::size_t n = std::min(wanted, size_ - pos_);
        std::string out;
        tq::photon::append_utf8_lossy(out, std::span(data_ + pos_, n));
        pos_ += n;
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::uint64_t now_ = 1000;
};

// Built once, on the first call, and shared by later runs. It is const, so no state passes from
// one input to the next through it.
const tq::data::Catalog& catalog() {
    static const tq::data::Catalog instance([] {
        tq::data::CatalogData d;
        tq::data::ItemInfo bag;
        bag.id = "T4_BAG";
        bag.names.entries.emplace_back("EN-US", "Bag");
        // Only the middle of the three slots is filled, while id() goes up to 7, so the writers
        // also meet ids that have no item here.
        d.items = {std::nullopt, bag, std::nullopt};
        d.spells = {tq::data::SpellInfo{"POTION_HEAL", std::nullopt}};
        // The key equals the fixed zone used in the event loop, so that zone has a display name.
        d.maps = {{"0001", tq::data::MapInfo{"Forest", std::nullopt}}};
        return d;
    }());
    return instance;
}

// A list of exactly cap entries passes. A missing key makes at() throw, and as nothing here
// catches it, that ends the run just like the abort.
void check_list(const nlohmann::json& doc, const char* key, std::size_t cap) {
    if (!doc.at(key).is_array() || doc.at(key).size() > cap) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The script and the stores are locals, so each input starts from empty stores and a failure
    // can be replayed from its bytes alone.
    Script s(data, size);
    FarmStore farm;
    MarketRequestTracker requests;
    JournalStore journal;
    HarvestLog harvest;
    LootLog loot;
    ChatLog chat;
    ItemStackStore stacks;
    CraftStore crafts;
    LootStore containers;
    TradeStore trades;
    MarketQuotes quotes;
    MarketMails mails;
    SpecBoardStore spec;
    ZoneCounterTracker zones;
    const std::optional<std::string> zone = "0001";

    // Each pass consumes at least the time byte, so the loop ends. If that was the last byte, the
    // selector reads 0 and a final building event is built entirely from zero bytes.
    while (!s.done()) {
        const std::uint64_t at = s.time();
        // Values 0 to 22 have their own case and 23 falls to the default. A new event needs both a
        // case and a larger modulus, which changes what existing inputs mean.
        switch (s.byte() % 24) {
            case 0: {
                // Braced initialisers are evaluated left to right, so the fields take their bytes
                // in the order written. Reordering them would change how a saved input decodes.
                BuildingSeen e{.at = at,
                               .id = s.id(),
                               .guid = s.name(),
                               .item = s.byte() % 2 ? "T4_KENNEL" : "T4_X",
                               .position = Position{static_cast<double>(s.byte() % 3), 0},
                               .land = {},
                               .names = {s.name()}};
                farm.record_building(e, zone, "Aria");
                break;
            }
            case 1:
                // planted_at moves the clock on after at was read, so it is equal to or later than
                // the event's own time, and later events start from there.
                farm.record_farmable(FarmableSeen{.at = at, .id = s.id(), .planted_at = s.time()}, zone,
                                     "Aria");
                break;
            case 2:
                farm.record_harvest_request(HarvestRequested{.at = at, .id = s.id()});
                break;
            case 3:
                // The answer is given no id, only a time and a result, so it can arrive with no
                // request before it or after several.
                farm.record_harvest_answer(HarvestAnswered{.at = at, .success = s.byte() % 2 == 0});
                break;
            case 4:
                // The conditional is used only to pick one of two calls: an odd byte starts a zone
                // change, an even one forgets the previous zone's buildings.
                s.byte() % 2 ? farm.start_zone_change() : farm.forget_previous_zone_buildings();
                break;
            case 5:
                requests.mark_encrypted_answer(at);
                break;
            case 6: {
                NamedMessage m;
                static const char* names[] = {"AuctionGetOffers", "ReadMail", "GetMailInfos", "Other"};
                // Three market or mail names and one unrelated name, so the tracker also gets
                // messages that are not market requests.
                m.name = std::make_shared<const std::string>(names[s.byte() % 4]);
                m.kind = static_cast<tq::photon::MessageKind>(s.byte() % 3);
                m.at = at;
                requests.track_market_request(m);
                break;
            }
            case 7:
                // The player is drawn from the name table while the last argument stays "Aria", so
                // most states carry a name that differs from it, one of them only in case.
                journal.record_journal_state(JournalState{.at = at,
                                                          .player = s.name(),
                                                          .completed = {s.name()},
                                                          .progress = {{s.name(), s.byte()}},
                                                          .steps = {},
                                                          .claimed = {}},
                                             "Aria");
                break;
            case 8:
                journal.record_journal_tracked(JournalTracked{.at = at, .progress = {{s.name(), s.byte()}}});
                break;
            case 9: {
                HarvestRecord r;
                r.at = at;
                // Adding a number from 0 to 255, as in "Bren12", yields far more distinct
                // harvesters than the eight names alone.
                r.harvester = s.name() + std::to_string(s.byte());
                r.item = s.id();
                r.quantity = s.quantity();
                harvest.record_harvest(r);
                // Runs for one byte value in four, right after the matching record was added. The
                // amount is drawn separately, so it can exceed what was recorded or be negative.
                if (s.byte() % 4 == 0) harvest.subtract_harvest(r.harvester, r.item, s.quantity());
                break;
            }
            case 10: {
                LootRecord r;
                r.at = at;
                r.looter = s.name();
                r.item = s.byte() % 3 ? std::optional<std::int64_t>(s.id()) : std::nullopt;
                // Keeps the two fields consistent: a record without an item is silver, and one
                // with an item is not.
                r.silver = !r.item;
                r.quantity = static_cast<double>(s.byte() % 4);
                r.from_own_container = s.byte() % 2;
                loot.push_loot(r);
                break;
            }
            case 11:
                chat.add_chat_line(Chat{.at = at, .channel = 0, .sender = s.name(), .text = s.text()});
                break;
            case 12:
                stacks.see_item_stack(
                    ItemStack{.at = at, .object_id = s.id(), .item = s.id(), .quantity = s.quantity()});
                break;
            case 13:
                stacks.note_item_put(ItemPut{.at = at, .item = s.id(), .guid = s.name()});
                break;
            case 14:
                stacks.note_own_harvest(at, s.id());
                break;
            case 15:
                crafts.see_equipment_item(EquipmentItem{
                    .at = at, .object_id = s.id(), .item = s.id(), .quantity = s.quantity(), .quality = {}});
                break;
            case 16: {
                CraftFinished c;
                c.at = at;
                // Both ids come from the same range as the equipment ids of the case above, and
                // they may be equal or never seen before.
                c.made = {s.id(), s.id()};
                crafts.record_craft(c);
                break;
            }
            case 17: {
                // Each of these calls draws its own ids and guid, so the container that is opened
                // may be a different one from the container just seen.
                containers.see_loot_container(s.id(), s.name());
                containers.note_loot_object(s.id(), s.id(), s.quantity());
                containers.open_container(ContainerOpened{
                    .at = at, .object_id = s.id(), .guid = s.name(), .items = {s.id(), s.id()}});
                break;
            }
            case 18: {
                // Source and target may be the same guid. Items and quantities are parallel lists,
                // so they are given the same length.
                containers.take_all(TakeAllRequested{.at = at,
                                                     .from = s.name(),
                                                     .to = s.name(),
                                                     .items = {s.id()},
                                                     .quantities = {s.quantity()}});
                containers.put_item(ItemPut{.at = at, .item = s.id(), .guid = s.name()});
                containers.fill_container(ContainerContent{.at = at, .guid = s.name(), .items = {s.id()}});
                break;
            }
            case 19: {
                MarketOrders page{.at = at, .orders = {}};
                // Zero to three rows, so an empty page also reaches both stores.
                for (int i = s.byte() % 4; i > 0; --i) {
                    page.orders.push_back(MarketOrderRow{.id = s.id(),
                                                         .item = s.name(),
                                                         .quality = s.byte(),
                                                         .enchant = static_cast<std::uint8_t>(s.byte() % 3),
                                                         .unit_price = s.price(),
                                                         .amount = s.quantity(),
                                                         .kind = s.byte() % 2 ? "offer" : "request"});
                }
                // Both stores get the same page. Its order ids share the 0 to 7 range with the
                // offer ids of the next case, so a later purchase can refer to an order remembered
                // here.
                trades.remember_market_orders(page.orders);
                quotes.update_market_quotes(page, zone);
                break;
            }
            case 20: {
                // Read before the inner switch, so it costs a byte even for the kinds that do not
                // use it.
                const std::int64_t id = s.id();
                switch (s.byte() % 6) {
                    case 0:
                        trades.observe_trade_event(
                            BuyOfferRequested{.at = at, .offer_id = id, .quantity = s.quantity()}, zone);
                        break;
                    case 1:
                        // The answers in this switch all report success, so only their order
                        // relative to the requests varies.
                        trades.observe_trade_event(BuyOfferAnswered{.at = at, .success = true}, zone);
                        break;
                    case 2:
                        trades.observe_trade_event(
                            SellOrderRequested{.at = at, .quantity = s.quantity(), .unit_price = s.price()},
                            zone);
                        break;
                    case 3:
                        trades.observe_trade_event(SellOrderAnswered{.at = at, .success = true}, zone);
                        break;
                    case 4:
                        trades.observe_trade_event(OwnOrders{.at = at,
                                                             .orders = {AuctionRow{.id = id,
                                                                                   .order_id = s.name(),
                                                                                   .item = s.name(),
                                                                                   .quality = 0,
                                                                                   .unit_price = s.price(),
                                                                                   .amount = s.quantity(),
                                                                                   .kind = "offer"}}},
                                                   zone);
                        break;
                    default:
                        // Request and answer are sent as a pair with the same time, and no further
                        // bytes are read.
                        trades.observe_trade_event(
                            BuyOrderRequested{
                                .at = at, .item = id, .quantity = 1, .quality = 0, .unit_price = 1},
                            zone);
                        trades.observe_trade_event(BuyOrderAnswered{.at = at, .success = true}, zone);
                }
                break;
            }
            case 21: {
                static const char* kinds[] = {"MARKETPLACE_SELLORDER_FINISHED_SUMMARY",
                                              "MARKETPLACE_BUYORDER_EXPIRED_SUMMARY", "OTHER"};
                const std::int64_t id = s.id();
                // Infos and bodies share the same small ids but arrive independently, so a body
                // can come before its info, after it, or without one.
                if (s.byte() % 2) {
                    mails.observe_mail_infos(MailInfos{
                        .at = at,
                        .mails = {MailRow{
                            .id = id, .location = s.name(), .kind = kinds[s.byte() % 3], .expires_at = {}}}});
                } else {
                    mails.observe_mail_read(MailRead{.at = at, .mail_id = id, .body = s.text()});
                }
                break;
            }
            case 22: {
                SpecBoard b{.at = at,
                            .player_id = {},
                            .indexes = {},
                            .levels = {s.byte(), s.byte()},
                            .completed = {}};
                // On an even byte the indexes stay unset, so boards arrive both with and without
                // them beside their two levels.
                if (s.byte() % 2) b.indexes = std::vector<std::uint16_t>{1, 2};
                spec.store_spec_board(b, std::nullopt);
                break;
            }
            default: {
                CounterTotals totals;
                // The totals are drawn afresh at every switch, so they can fall as well as rise
                // from one zone to the next.
                totals.fame = s.price();
                totals.kills = s.byte();
                zones.zone_counter_switch(s.name(), at, totals);
            }
        }
    }

    std::string out;
    // The writer appends to out, so out must outlive it. From here each key must be followed by
    // exactly one value, or the parse below fails.
    tq::core::JsonWriter w(out);
    const auto& c = catalog();
    w.begin_object();
    w.key("farmSites");
    write_farm_sites(w, farm, c);
    w.key("marketEncryption");
    write_market_views(w, requests);
    w.key("journal");
    journal.write_view(w);
    w.key("harvestLog");
    harvest.write_log(w, c, "EN-US");
    w.key("harvestTotals");
    harvest.write_totals(w, c, "EN-US");
    w.key("lootLog");
    loot.write_log(w, c, "EN-US", {});
    w.key("chat");
    chat.write_lines(w);
    w.key("crafts");
    crafts.write_crafts(w, c);
    w.key("marketTrades");
    trades.write_trades(w, c, "EN-US");
    w.key("market");
    quotes.write_quotes(w, c, "EN-US");
    w.key("marketMails");
    mails.write_mails(w, c, "EN-US");
    w.key("loot");
    // The first list is empty, so these rows come from the item gains alone.
    write_loot_rows(w, {}, stacks.item_gains(), c, "EN-US");
    w.key("harvest");
    write_harvest_rows(w, stacks.harvest_by_item(), c, "EN-US");
    w.key("specBoard");
    spec.write_view(w);
    w.key("countersByZone");
    // The input is used up by now, so time() adds 0 and returns the last clock value. The view is
    // turned into rows, merged by zone name with the catalog's help, and then written.
    write_zone_rows(w, zone_name_merge(zone_counter_rows(zones.zone_counter_view(s.time(), {})), c));
    w.end_object();

    // With exceptions turned off, bad JSON gives a discarded value instead of a throw, so the text
    // can be printed before aborting. The parser also rejects invalid UTF-8, which covers the
    // names and chat texts.
    const auto doc = nlohmann::json::parse(out, nullptr, false);
    if (doc.is_discarded()) {
        std::fprintf(stderr, "%s\n", out.c_str());
        std::abort();
    }
    // These limits apply to the written lists. Keys not checked here, such as "journal" or
    // "specBoard", only have to parse.
    check_list(doc, "lootLog", 500);
    check_list(doc, "chat", 30);
    check_list(doc, "market", 100);
    check_list(doc, "marketMails", 200);
    check_list(doc, "loot", 50);
    check_list(doc, "crafts", CraftStore::max_crafts);
    check_list(doc, "harvestLog", HarvestLog::max_entries);
    check_list(doc, "marketTrades", TradeStore::max_trades);
    check_list(doc, "marketEncryption", market_view_count);
    // These limits apply to what the stores hold in memory, which a shortened list would not
    // reveal. Being exactly at a limit is allowed.
    if (loot.entries().size() > LootLog::max_entries || mails.mails().size() > MarketMails::max_mails ||
        farm.sites().size() > FarmStore::max_sites ||
        requests.pending().size() > MarketRequestTracker::max_pending ||
        stacks.item_gains().size() > ItemStackStore::max_gains ||
        zones.entries().size() > ZoneCounterTracker::max_entries) {
        std::abort();
    }
    return 0;
}
