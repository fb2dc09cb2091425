// The stores of the session's side data fed through the game state: chat, the market screens that were
// readable, the journal and the specialization board, with the join that decides whose they are.

#include <gtest/gtest.h>

#include "state_fixture.hpp"

namespace tq::game {
namespace {

using namespace state_fixture;

MarketViewSlot view_slot(const GameState& state, MarketView view) {
    return state.market_requests.views()[static_cast<std::size_t>(view)];
}

TEST(StateStores, ChatLinesAreKeptAlsoWhilePaused) {
    auto state = make_state();
    state->dispatch_event(Chat{.at = 10, .channel = 1, .sender = "Bob", .text = "hi"});
    state->set_paused(true, 11);
    state->dispatch_event(Chat{.at = 12, .channel = 1, .sender = "Ann", .text = "<b>yo</b>"});
    ASSERT_EQ(state->chat.lines().size(), 2u);
    EXPECT_EQ(state->chat.lines().back().sender, "Ann");
    EXPECT_EQ(state->chat.lines().back().text, "<b>yo</b>");
}

TEST(StateStores, EveryMessageReachesTheMarketTrackerBeforeClassifying) {
    auto state = make_state();
    state->apply_message(named(MessageKind::Request, "AuctionGetOffers", 100, {}));
    ASSERT_EQ(state->market_requests.pending().size(), 1u);
    state->apply_message(named(MessageKind::Response, "AuctionGetOffers", 150, {}));
    EXPECT_TRUE(state->market_requests.pending().empty());
    EXPECT_EQ(view_slot(*state, MarketView::sell_orders).state, MarketEncryption::clear);
    EXPECT_EQ(view_slot(*state, MarketView::sell_orders).at, 150u);
}

TEST(StateStores, AJoinOfAnotherCharacterDropsTheJournalAndRestartsMarketTracking) {
    auto state = make_state();
    state->apply_message(join(1, me, "Me", safe_zone));
    state->dispatch_event(JournalState{.at = 2, .player = "Me", .completed = {"A", "B"}});
    state->dispatch_event(JournalCompleted{.at = 3, .entry = "C"});
    state->dispatch_event(JournalClaimable{.at = 4, .count = 3});
    ASSERT_TRUE(state->journal.journal());
    EXPECT_EQ(state->journal.claimable(), 3u);
    // Another character's journal is not taken while the own name is known.
    state->dispatch_event(JournalState{.at = 5, .player = "Other", .completed = {"X"}});
    EXPECT_EQ(state->journal.journal()->player, "Me");

    state->apply_message(named(MessageKind::Request, "AuctionGetOffers", 6, {}));
    state->apply_message(join(7, me + 1, "Alt", safe_zone));
    EXPECT_FALSE(state->journal.journal());
    EXPECT_TRUE(state->market_requests.pending().empty());
}

TEST(StateStores, TheSpecBoardIsTheOwnOnlyWhenItsIdIsTheOwn) {
    auto state = make_state();
    state->dispatch_event(SpecBoard{
        .at = 1, .player_id = me, .indexes = std::vector<std::uint16_t>{4}, .levels = {2}, .completed = {}});
    ASSERT_TRUE(state->spec.board());
    EXPECT_FALSE(state->spec.board()->player);
    // The join names the board that no player was known for.
    state->apply_message(join(2, me, "Me", safe_zone));
    EXPECT_EQ(state->spec.board()->player, "Me");
    state->dispatch_event(
        SpecBoard{.at = 3, .player_id = me, .indexes = std::nullopt, .levels = {3}, .completed = {}});
    EXPECT_EQ(state->spec.board()->player, "Me");
    state->dispatch_event(
        SpecBoard{.at = 4, .player_id = 55, .indexes = std::nullopt, .levels = {1}, .completed = {}});
    EXPECT_FALSE(state->spec.board()->player);
}

}  // namespace
}  // namespace tq::game
