/*
 * Tests how MarketRequestTracker works out, for the different market views, whether the server's
 * answers arrive readable or encrypted. Requests wait in a bounded pending list, and a readable
 * answer takes the request of its view off that list. An encrypted answer carries no name, so it
 * is credited to the oldest pending request, and a later readable answer can correct that guess. A
 * change of player clears both the pending list and the view states.
 */
#include "tq/game/store/market_requests.hpp"

#include <gtest/gtest.h>

#include "store_fixture.hpp"

namespace tq::game {
namespace {

using photon::MessageKind;

// The name is held through a shared pointer to a constant string, so the message owns its text
// together with any copies made of it.
NamedMessage message(std::string name, MessageKind kind, std::uint64_t at) {
    NamedMessage m;
    m.name = std::make_shared<const std::string>(std::move(name));
    m.kind = kind;
    m.at = at;
    m.known = true;
    return m;
}

// The enum value is the index into the array of views, so the order of MarketView is also the
// order of the slots.
const MarketViewSlot& slot(const MarketRequestTracker& t, MarketView view) {
    return t.views()[static_cast<std::size_t>(view)];
}

TEST(MarketRequestTracker, ClearAnswerTakesItsRequest) {
    MarketRequestTracker t;
    t.track_market_request(message("AuctionGetOffers", MessageKind::Request, 1000));
    t.track_market_request(message("AuctionGetOffers", MessageKind::Response, 1200));
    EXPECT_TRUE(t.pending().empty());
    EXPECT_EQ(slot(t, MarketView::sell_orders).state, MarketEncryption::clear);
    EXPECT_EQ(slot(t, MarketView::sell_orders).at, 1200u);
}

TEST(MarketRequestTracker, EncryptedAnswerWindow) {
    // The request is from 1000 and the window is 3000 ms with its end included: 4000 marks the
    // view and 4001 does not. The request is removed in both cases, so it can't catch a later
    // answer.
    for (const auto& [answer_at, marked] : {std::pair{4000u, true}, std::pair{4001u, false}}) {
        MarketRequestTracker t;
        t.track_market_request(message("GoldMarketGetAverageInfo", MessageKind::Request, 1000));
        t.mark_encrypted_answer(answer_at);
        EXPECT_TRUE(t.pending().empty()) << answer_at;
        EXPECT_EQ(slot(t, MarketView::gold).state,
                  marked ? MarketEncryption::encrypted : MarketEncryption::none)
            << answer_at;
    }
}

TEST(MarketRequestTracker, MisplacedEncryptedMarkMovesOn) {
    MarketRequestTracker t;
    t.track_market_request(message("AuctionGetRequests", MessageKind::Request, 1000));
    t.track_market_request(message("AuctionGetOffers", MessageKind::Request, 1100));
    // The mark goes to the older request, buy orders. The readable answer at 1600 proves that
    // wrong, so the mark moves to the sell orders with its own time of 1500 and uses up that
    // request too.
    t.mark_encrypted_answer(1500);
    EXPECT_EQ(slot(t, MarketView::buy_orders).state, MarketEncryption::encrypted);
    t.track_market_request(message("AuctionGetRequests", MessageKind::Response, 1600));
    EXPECT_EQ(slot(t, MarketView::buy_orders).state, MarketEncryption::clear);
    EXPECT_EQ(slot(t, MarketView::buy_orders).at, 1600u);
    EXPECT_EQ(slot(t, MarketView::sell_orders).state, MarketEncryption::encrypted);
    EXPECT_EQ(slot(t, MarketView::sell_orders).at, 1500u);
    EXPECT_TRUE(t.pending().empty());
}

TEST(MarketRequestTracker, PendingIsBoundedAndEventsAreIgnored) {
    MarketRequestTracker t;
    // One request above the limit of 32 pushes out the oldest, the one from time 0.
    for (std::uint64_t i = 0; i < 33; ++i)
        t.track_market_request(message("ReadMail", MessageKind::Request, i));
    ASSERT_EQ(t.pending().size(), 32u);
    EXPECT_EQ(t.pending().front().at, 1u);
    t.track_market_request(message("ReadMail", MessageKind::Event, 50));
    // An answer to a name outside the tracked views changes nothing, and neither does an event.
    // The mails view is still at none because a request alone sets no state.
    t.track_market_request(message("AuctionBuyOffer", MessageKind::Response, 50));
    EXPECT_EQ(t.pending().size(), 32u);
    EXPECT_EQ(slot(t, MarketView::mails).state, MarketEncryption::none);

    // The three own-order names are one view.
    t.track_market_request(message("AuctionGetMyOpenOffers", MessageKind::Request, 60));
    // Request and answer carry different names here, so the pairing has to go by view.
    t.track_market_request(message("AuctionGetMyOpenAuctions", MessageKind::Response, 70));
    EXPECT_EQ(slot(t, MarketView::my_orders).state, MarketEncryption::clear);
    EXPECT_EQ(t.pending().size(), 31u);  // the 33rd pushed one out, its answer took it
}

TEST(MarketRequestTracker, AnotherCharacterStartsAfresh) {
    MarketRequestTracker t;
    t.set_market_player("Aria");
    // A readable answer sets the state even when no request is pending.
    t.track_market_request(message("AuctionGetOffers", MessageKind::Response, 10));
    t.track_market_request(message("AuctionGetOffers", MessageKind::Request, 20));
    // The same name in other letter case is the same player, so nothing is reset.
    t.set_market_player("ARIA");
    EXPECT_EQ(slot(t, MarketView::sell_orders).state, MarketEncryption::clear);
    EXPECT_EQ(t.pending().size(), 1u);
    t.set_market_player("Bren");
    EXPECT_EQ(slot(t, MarketView::sell_orders).state, MarketEncryption::none);
    EXPECT_TRUE(t.pending().empty());
    EXPECT_EQ(testing::json_of([&](auto& w) { write_market_views(w, t); }), "[]");
}

// Rows follow the order of the views and not of time, hence 50, 40, 30. Views without a state are
// left out.
TEST(MarketRequestTracker, ViewsJsonInViewOrder) {
    MarketRequestTracker t;
    t.track_market_request(message("GetMailInfos", MessageKind::Response, 30));
    t.track_market_request(message("AuctionGetFinishedAuctions", MessageKind::Request, 35));
    t.mark_encrypted_answer(40);
    t.track_market_request(message("AuctionGetOffers", MessageKind::Response, 50));
    EXPECT_EQ(testing::json_of([&](auto& w) { write_market_views(w, t); }),
              R"([{"activity":"sellOrders","state":"clear","at":50},)"
              R"({"activity":"finishedTrades","state":"encrypted","at":40},)"
              R"({"activity":"mails","state":"clear","at":30}])");
}

}  // namespace
}  // namespace tq::game
