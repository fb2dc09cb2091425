// The market routes: pages of orders become best-price quotes and the prices of instant deals, the own
// requests and their answers become trades, market mails become sale records, and encrypted answers are
// charged to the requests that asked for them. All of them run while paused too; only the session's
// counters of quotes and mails stand still then.

#include "tq/game/game_state.hpp"
#include "tq/game/saturating.hpp"

namespace tq::game {

namespace {

template <typename... Kinds>
bool holds_any(const GameEvent& event) {
    return (std::holds_alternative<Kinds>(event) || ...);
}

}  // namespace

bool is_trade_event(const GameEvent& event) {
    return holds_any<FinishedAuctions, OwnOrders, BuyOfferRequested, BuyOfferAnswered, SellToOrderRequested,
                     SellToOrderAnswered, BuyOrderRequested, BuyOrderAnswered, SellOrderRequested,
                     SellOrderAnswered, OrderModifyRequested, OrderModifyAnswered, OrderAbortRequested,
                     OrderAbortAnswered>(event);
}

void GameState::apply_market_orders(const MarketOrders& e) {
    trades.remember_market_orders(e.orders);
    const std::uint64_t quotes = market_quotes.update_market_quotes(e, location_);
    if (!paused_) stats.market_quotes = sat_add(stats.market_quotes, quotes);
}

void GameState::apply_mail_infos(const MailInfos& e) {
    const std::uint64_t before = market_mails.mail_count();
    market_mails.observe_mail_infos(e);
    count_new_mails(before);
}

void GameState::apply_mail_read(const MailRead& e) {
    const std::uint64_t before = market_mails.mail_count();
    market_mails.observe_mail_read(e);
    count_new_mails(before);
}

void GameState::count_new_mails(std::uint64_t before) {
    if (!paused_)
        stats.market_mails = sat_add(stats.market_mails, sat_sub(market_mails.mail_count(), before));
}

void GameState::mark_encrypted_answer(std::uint64_t t) {
    market_requests.mark_encrypted_answer(t);
}

}  // namespace tq::game
