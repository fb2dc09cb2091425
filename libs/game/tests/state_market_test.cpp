// The market through the game state (pages become quotes, requests become trades, mails become sale
// records, encrypted answers are charged to their requests), the user's reset of one scope with what it
// carries over, and the zone-bound stores on a join.

#include <gtest/gtest.h>

#include "state_fixture.hpp"

namespace tq::game {
namespace {

using namespace state_fixture;

// Every row is for the same item, so rows of one kind on a page compete for a single quote and
// differ just in price and amount.
MarketOrderRow order(std::int64_t id, double price, std::int64_t amount, std::string kind) {
    return MarketOrderRow{
        .id = id, .item = "T4_SWORD", .unit_price = price, .amount = amount, .kind = std::move(kind)};
}

// The id has to match the mail_id of a MailRead event, since the listing and the text of a mail
// arrive separately and are paired by it. The kind text is what makes the record a finished sale,
// checked below as MarketMailKind::sold.
MailRow sale_mail(std::int64_t id) {
    return MailRow{
        .id = id, .location = "0001", .kind = "MARKETPLACE_SELLORDER_FINISHED_SUMMARY", .expires_at = 9};
}

// Offers are quoted at their lowest price and requests at their highest. Rows tied on the best
// price are not summed: offers 2 and 3 both ask 100 and the quote shows 7, not 16, while requests
// 5 and 6 both bid 95 and the quote shows 3, not 5.
TEST(StateMarket, APageBecomesQuotesWithTheBestPriceAndCountsOnlyWhileRunning) {
    auto state = make_state();
    // The join has to come first: the rows carry no zone, yet the quotes are looked up below under
    // the zone joined here.
    state->apply_message(join(1, me, "Me", town));
    const MarketOrders page{
        .at = 10,
        .orders = {order(1, 120, 5, "offer"), order(2, 100, 7, "offer"), order(3, 100, 9, "offer"),
                   order(4, 80, 1, "request"), order(5, 95, 2, "request"), order(6, 95, 3, "request")}};
    state->dispatch_event(page);
    // Six rows fold into two quotes, because a quote is keyed by item, kind and zone and only the
    // kind differs here.
    ASSERT_EQ(state->market_quotes.quotes().size(), 2u);
    const QuoteRecord& offer =
        state->market_quotes.quotes().at(QuoteKey{.item = "T4_SWORD", .kind = "offer", .zone = town});
    EXPECT_EQ(offer.best_price, 100);
    EXPECT_EQ(offer.amount, 7);
    const QuoteRecord& request =
        state->market_quotes.quotes().at(QuoteKey{.item = "T4_SWORD", .kind = "request", .zone = town});
    EXPECT_EQ(request.best_price, 95);
    EXPECT_EQ(request.amount, 3);
    // The session counts quotes, not rows, so this page adds 2 and not 6.
    EXPECT_EQ(state->stats.market_quotes, 2u);
    // While paused the quotes still change, the session's count does not.
    state->set_paused(true, 20);
    state->dispatch_event(MarketOrders{.at = 30, .orders = {order(7, 90, 1, "offer")}});
    // The key is the same as before, so the later page replaces the quote of 100 in place instead
    // of adding one beside it.
    EXPECT_EQ(state->market_quotes.quotes()
                  .at(QuoteKey{.item = "T4_SWORD", .kind = "offer", .zone = town})
                  .best_price,
              90);
    EXPECT_EQ(state->stats.market_quotes, 2u);
}

// The request names only an offer id and a quantity, and the answer only its success. Item and
// unit price therefore come from order 42 on the page seen earlier, and the location from the
// join. The trade holds the 3 pieces asked for, not the 9 on offer.
TEST(StateMarket, AnInstantBuyIsPairedWithTheOrderOfThePage) {
    auto state = make_state();
    state->apply_message(join(1, me, "Me", town));
    state->dispatch_event(MarketOrders{.at = 10, .orders = {order(42, 12.5, 9, "offer")}});
    state->set_paused(true, 15);  // trades are followed while paused
    state->dispatch_event(BuyOfferRequested{.at = 20, .offer_id = 42, .quantity = 3});
    state->dispatch_event(BuyOfferAnswered{.at = 30, .success = true});
    ASSERT_EQ(state->trades.trades().size(), 1u);
    const TradeRecord& trade = state->trades.trades()[0];
    EXPECT_EQ(trade.item_id, "T4_SWORD");
    EXPECT_EQ(trade.unit_price, 12.5);
    EXPECT_EQ(trade.quantity, 3);
    EXPECT_EQ(trade.location, town);
}

// An encrypted answer does not tell which request it belongs to, so age decides. At 6000 the
// offers request from 1000 is 5000 old and is passed over, while the one from 4000 is 2000 old and
// takes the charge. The sell order view thus stays at none and the buy order view turns encrypted,
// stamped with the time of the answer.
TEST(StateMarket, AnEncryptedAnswerIsChargedToTheOldestRecentRequest) {
    auto state = make_state();
    apply_all(*state, {named(MessageKind::Request, "AuctionGetOffers", 1000, {}),
                       named(MessageKind::Request, "AuctionGetRequests", 4000, {})});
    state->mark_encrypted_answer(6000);
    const auto& views = state->market_requests.views();
    EXPECT_EQ(views[static_cast<std::size_t>(MarketView::sell_orders)].state, MarketEncryption::none);
    EXPECT_EQ(views[static_cast<std::size_t>(MarketView::buy_orders)].state, MarketEncryption::encrypted);
    EXPECT_EQ(views[static_cast<std::size_t>(MarketView::buy_orders)].at, 6000u);
    // The charged request is used up and the outdated one goes with it, so neither can be charged
    // with a later answer.
    EXPECT_TRUE(state->market_requests.pending().empty());
}

// A sale record needs both halves of a mail, its text and its listing, in whichever order they
// come. Here the text is read first, and the record is made and counted when the listing with the
// same id arrives.
TEST(StateMarket, ASaleMailIsParsedAndCountedOnce) {
    auto state = make_state();
    state->apply_message(join(1, me, "Me", town));
    state->dispatch_event(MailRead{.at = 70, .mail_id = 1, .body = "5|T4_SWORD||1500000"});
    // The text alone counts nothing, as the kind of the mail is still unknown at this point.
    EXPECT_EQ(state->stats.market_mails, 0u);
    state->dispatch_event(MailInfos{.at = 80, .mails = {sale_mail(1)}});
    ASSERT_EQ(state->market_mails.mails().size(), 1u);
    EXPECT_EQ(state->market_mails.mails()[0].kind, MarketMailKind::sold);
    // The total fits the last field scaled down by 10000, which gives 150, taken five times: 5 x
    // 150 = 750.
    EXPECT_EQ(state->market_mails.mails()[0].total, 750);
    EXPECT_EQ(state->stats.market_mails, 1u);
    // Reading the same mail again must not add to the count, because the record for id 1 already
    // exists.
    state->dispatch_event(MailRead{.at = 90, .mail_id = 1, .body = "5|T4_SWORD||1500000"});
    EXPECT_EQ(state->stats.market_mails, 1u);
    // A mail that arrives while paused is kept but not counted.
    state->set_paused(true, 100);
    state->dispatch_event(MailInfos{.at = 110, .mails = {sale_mail(2)}});
    state->dispatch_event(MailRead{.at = 120, .mail_id = 2, .body = "1|T4_SWORD||10000"});
    EXPECT_EQ(state->market_mails.mails().size(), 2u);
    EXPECT_EQ(state->stats.market_mails, 1u);
}

/// A state with something in every scope: a past and an open fight, meter rows, loot, a harvest and a
/// PvP fight.
std::unique_ptr<GameState> busy_state() {
    auto state = make_state();
    // The wolf drops to 0 health at 10, which gives the one kill. The hit on the bear at 6000
    // comes long enough after it to open a second fight, so the first becomes the past one. Stack
    // 900 grows from 1 to 4, matching the harvest of 3, and the hit on Bob opens the PvP fight.
    apply_all(*state, {join(0, me, "Me", full_loss_zone), new_mob(1, 5, wolf), health(10, 5, me, -70, 0),
                       new_mob(5900, 6, bear), health(6000, 6, me, -10, 60), loot_bag(6100, 600, "Bob"),
                       loot_grabbed(6200, "Me", "MOB_WOLF", sword, 1), simple_item(6300, 900, bow, 1),
                       simple_item(6400, 900, bow, 4), harvest_finished(6500, me, bow, 3),
                       new_character(6600, bob, "Bob"), health(6700, bob, me, -5, 95)});
    return state;
}

TEST(StateReset, EachScopeClearsItsPartAndCarriesItsTotalsOver) {
    // Each scope is reset on a fresh state and then all stores are checked, so every round also
    // proves that the other scopes were left alone. A check has the form "empty equals this scope
    // was reset", and the scope's number is printed when one fails.
    for (CaptureScope scope : {CaptureScope::meter, CaptureScope::fights, CaptureScope::loot,
                               CaptureScope::harvest, CaptureScope::pvp}) {
        auto state = busy_state();
        // These guard the checks after the reset: had the fights not existed beforehand, finding
        // them gone would prove nothing.
        ASSERT_TRUE(state->fights.current());
        ASSERT_EQ(state->fights.past().size(), 1u);
        ASSERT_TRUE(state->pvp.current());
        // Taken before the reset, because the loot round empties the entries and the counter has
        // to be compared with the old number.
        const std::size_t loot_lines = state->loot_log.entries().size();
        state->reset_scope(scope, 7000);
        const auto which = static_cast<int>(scope);

        EXPECT_EQ(state->damage_meter.sources().empty(), scope == CaptureScope::meter) << which;
        EXPECT_EQ(state->scope_reset_at.meter.has_value(), scope == CaptureScope::meter) << which;

        const bool fights = scope == CaptureScope::fights;
        EXPECT_EQ(state->fights.past().empty(), fights) << which;
        EXPECT_EQ(state->fights.current().has_value(), !fights) << which;
        // The kill carried over is the wolf. The bear still has 60 health, so its open fight is
        // cleared without adding a kill.
        EXPECT_EQ(state->carry_over.fights.kills, fights ? 1u : 0u) << which;
        EXPECT_EQ(state->scope_reset_at.fights.has_value(), fights) << which;

        const bool loot = scope == CaptureScope::loot;
        EXPECT_EQ(state->loot_log.entries().empty(), loot) << which;
        // The bag moves from the live count to the carried one, so the sum of both stays 1 in
        // every round and a total built from them does not drop.
        EXPECT_EQ(state->deaths.loot_bags_seen(), loot ? 0u : 1u) << which;
        EXPECT_EQ(state->carry_over.loot_bags_seen, loot ? 1u : 0u) << which;
        EXPECT_EQ(state->loot_log.counter(), loot_lines) << which;  // numbering goes on

        const bool harvest = scope == CaptureScope::harvest;
        // Harvest data lives in two stores, the item totals and the harvest log, and one reset has
        // to clear both or they would disagree.
        EXPECT_EQ(state->items.harvest_by_item().empty(), harvest) << which;
        EXPECT_EQ(state->harvest_log.entries().empty(), harvest) << which;
        EXPECT_EQ(state->harvest_log.totals().empty(), harvest) << which;
        EXPECT_EQ(state->carry_over.harvested.contains(bow), harvest) << which;

        const bool pvp = scope == CaptureScope::pvp;
        EXPECT_EQ(state->pvp.current().has_value(), !pvp) << which;
        // Checked for this scope alone: busy_state leaves its PvP fight open, so the finished list
        // says nothing about the other rounds.
        if (pvp) {
            EXPECT_TRUE(state->pvp.finished().empty());
        }
        // The reset itself moves the session's last time on, from the final message at 6700 to
        // 7000.
        EXPECT_EQ(state->last_at(), 7000u);
    }
}

// A reset may be the first thing a session sees. It then sets the start time, just as a message
// would, and stamps no scope but its own.
TEST(StateReset, AResetFirstStartsTheSessionAndCarryOverAddsUp) {
    auto state = make_state();
    state->reset_scope(CaptureScope::pvp, 500);
    EXPECT_EQ(state->first_at(), 500u);
    EXPECT_FALSE(state->scope_reset_at.meter || state->scope_reset_at.fights || state->scope_reset_at.loot ||
                 state->scope_reset_at.harvest);
    // Two harvest resets add their quantities.
    auto busy = busy_state();
    busy->reset_scope(CaptureScope::harvest, 7000);
    // Stack 901 is a new object, so its first sighting at 1 is only the base and the growth to 3
    // is the gain of 2. Carried over are then 3 from the first reset plus 2 from the second, 5 in
    // total; replacing instead of adding would leave 2.
    apply_all(*busy, {simple_item(7100, 901, bow, 1), simple_item(7200, 901, bow, 3),
                      harvest_finished(7300, me, bow, 2)});
    busy->reset_scope(CaptureScope::harvest, 8000);
    EXPECT_EQ(busy->carry_over.harvested.at(bow), 5);
}

// Both cases run the same messages and differ only in the setting, so the meter rows are the one
// result that may change with it. Zone entry figures, visited zones and zone counters have to come
// out alike.
TEST(StateZones, AJoinIntoAnInstanceFollowsTheMeterRulesAndChargesTheZoneLeft) {
    struct Case {
        bool keep_meter;
        bool rows_kept;
    };
    for (const auto& c : {Case{false, false}, Case{true, true}}) {
        auto state = make_state();
        // Set before the messages are applied, since the join at 100 is what acts on it.
        state->keep_meter_across_zones = c.keep_meter;
        apply_all(*state,
                  {join(0, me, "Me", safe_zone), new_mob(1, 5, wolf), health(10, 5, me, -30, 70),
                   fame(20, me, 4), silver(30, me, 7), join(100, me, "Me", dungeon), silver(150, me, 5)});
        EXPECT_TRUE(state->instanced());
        EXPECT_EQ(state->zone_entered_at, 100u);
        // The figures at the entry stay as they were, whatever is gained in the zone after it.
        ASSERT_TRUE(state->zone_entry);
        EXPECT_EQ(state->zone_entry->fame_gained, 4);
        EXPECT_EQ(state->zone_entry->silver_gained, 7);
        // The session total runs across both zones: 7 before the join plus 5 after it.
        EXPECT_EQ(state->stats.silver_gained, 12);
        EXPECT_EQ(state->visited_zones.zones(), (std::vector<std::string>{safe_zone, dungeon}));
        // A kept row may still be live or may have been moved to the retired ones, so either place
        // counts as kept.
        const bool rows = !state->damage_meter.sources().empty() || !state->damage_meter.retired().empty();
        EXPECT_EQ(rows, c.rows_kept) << c.keep_meter;
        // The zone left is charged with what was gained in it.
        ASSERT_EQ(state->zone_counters.entries().size(), 1u);
        EXPECT_EQ(state->zone_counters.entries()[0].zone, safe_zone);
        EXPECT_EQ(state->zone_counters.entries()[0].counters.fame, 4);
        EXPECT_EQ(state->zone_counters.zone(), dungeon);
    }
}

TEST(StateZones, FarmBuildingsSeenDuringAZoneChangeFindTheirSiteOnTheJoin) {
    auto state = make_state();
    apply_all(*state, {join(0, me, "Me", town), zone_change(1)});
    // Seen while the zone changes: it belongs to the zone being entered, not to the town.
    state->dispatch_event(
        BuildingSeen{.at = 2, .id = 40, .guid = "g", .item = "T4_HERBGARDEN", .names = {"Me"}});
    state->dispatch_event(
        BuildingSeen{.at = 2, .id = 41, .guid = "h", .item = "T4_HERBGARDEN", .names = {"Ann"}});
    // No site yet, because the zone these buildings belong to is known only once the join arrives.
    EXPECT_TRUE(state->farm.sites().empty());
    state->apply_message(join(3, me, "Me", safe_zone));
    ASSERT_EQ(state->farm.sites().size(), 1u);
    EXPECT_EQ(state->farm.sites()[0].zone, safe_zone);
    // Both buildings were waiting, but the one named for Ann is not the player's own and does not
    // enter the site.
    EXPECT_EQ(state->farm.sites()[0].buildings.size(), 1u);
    EXPECT_FALSE(state->farm.zone_change_pending());
    // The site outlives the next zone change.
    state->apply_message(join(4, me, "Me", town));
    EXPECT_EQ(state->farm.sites().size(), 1u);
}

}  // namespace
}  // namespace tq::game
