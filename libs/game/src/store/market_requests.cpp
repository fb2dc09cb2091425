/*
 * Tracks for each market view whether its last answer was readable or encrypted. Requests wait in
 * a queue; a readable answer names its view and removes the oldest request for it, while an
 * encrypted answer names nothing and is charged to the oldest recent request. If a readable answer
 * then finds no request of its own, the earlier charge is passed on to the next one. The views are
 * kept in an array indexed by the enum value.
 */
#include "tq/game/store/market_requests.hpp"

#include <algorithm>

#include "tq/game/text_match.hpp"

namespace tq::game {

namespace {

std::uint64_t age(std::uint64_t now, std::uint64_t then) {
    // A time that lies ahead of now counts as age 0; plain unsigned subtraction would wrap to a
    // huge age.
    return now > then ? now - then : 0;
}

}  // namespace

std::string_view market_view_text(MarketView view) {
    switch (view) {
        case MarketView::sell_orders:
            return "sellOrders";
        case MarketView::buy_orders:
            return "buyOrders";
        case MarketView::price_history:
            return "priceHistory";
        case MarketView::my_orders:
            return "myOrders";
        case MarketView::finished_trades:
            return "finishedTrades";
        case MarketView::gold:
            return "gold";
        case MarketView::mails:
            return "mails";
    }
    return "";
}

std::optional<MarketView> market_view_of(std::string_view name) {
    if (name == "AuctionGetOffers") return MarketView::sell_orders;
    if (name == "AuctionGetRequests") return MarketView::buy_orders;
    if (name == "AuctionGetItemAverageStats") return MarketView::price_history;
    // Three names share one view, so an answer to one of them can remove the waiting request of
    // another.
    if (name == "AuctionGetMyOpenOffers" || name == "AuctionGetMyOpenAuctions" ||
        name == "AuctionGetMyOpenRequests") {
        return MarketView::my_orders;
    }
    if (name == "AuctionGetFinishedAuctions") return MarketView::finished_trades;
    if (name == "GoldMarketGetAverageInfo") return MarketView::gold;
    if (name == "ReadMail" || name == "GetMailInfos") return MarketView::mails;
    return std::nullopt;
}

void MarketRequestTracker::track_market_request(const NamedMessage& message) {
    const auto view = market_view_of(message.name_text());
    if (!view) return;
    if (message.kind == photon::MessageKind::Request) {
        pending_.push_back(PendingMarketRequest{*view, message.at});
        // The oldest request goes first, so a flood of unanswered requests cannot grow the queue.
        if (pending_.size() > max_pending) pending_.pop_front();
        return;
    }
    if (message.kind != photon::MessageKind::Response) return;

    MarketViewSlot& slot = views_[static_cast<std::size_t>(*view)];
    // Copied before the slot is overwritten, because the check at the end needs the former mark.
    const MarketViewSlot previous = slot;
    slot = MarketViewSlot{MarketEncryption::clear, message.at};
    auto request = std::find_if(pending_.begin(), pending_.end(),
                                [&](const PendingMarketRequest& r) { return r.view == *view; });
    if (request != pending_.end()) {
        pending_.erase(request);
        return;
    }
    // This answer was readable but had no request of its own: a recent encrypted mark on this view was
    // charged to the wrong request, so it moves on to the next pending one.
    if (previous.state == MarketEncryption::encrypted && age(message.at, previous.at) <= answer_window_ms) {
        // Say sell orders are requested at 100 and buy orders at 110, and an encrypted answer at
        // 150 marks sell orders. A readable sell answer at 160 finds no request, so the mark of
        // 150 moves to buy orders, given a window that covers these gaps.
        charge_encrypted(previous.at);
    }
}

void MarketRequestTracker::charge_encrypted(std::uint64_t at) {
    while (!pending_.empty()) {
        const PendingMarketRequest request = pending_.front();
        pending_.pop_front();
        // Requests too old to be the source are dropped for good, and the search goes on. If none
        // is left, the encrypted answer leaves no mark.
        if (age(at, request.at) > answer_window_ms) continue;
        views_[static_cast<std::size_t>(request.view)] = MarketViewSlot{MarketEncryption::encrypted, at};
        return;
    }
}

void MarketRequestTracker::mark_encrypted_answer(std::uint64_t at) {
    charge_encrypted(at);
}

void MarketRequestTracker::set_market_player(std::string_view name) {
    // The first name set clears nothing, and a change of letter case alone keeps the state;
    // another player starts afresh.
    if (player_ && !ascii_iequals(*player_, name)) {
        pending_.clear();
        views_.fill(MarketViewSlot{});
    }
    player_ = std::string(name);
}

void write_market_views(core::JsonWriter& w, const MarketRequestTracker& tracker) {
    w.begin_array();
    for (std::size_t i = 0; i < market_view_count; ++i) {
        const MarketViewSlot& slot = tracker.views()[i];
        // Views without an answer so far are left out, so the array can be shorter than the number
        // of views.
        if (slot.state == MarketEncryption::none) continue;
        w.begin_object()
            .field("activity", market_view_text(static_cast<MarketView>(i)))
            .field("state", std::string_view(slot.state == MarketEncryption::clear ? "clear" : "encrypted"))
            .field("at", slot.at)
            .end_object();
    }
    w.end_array();
}

}  // namespace tq::game
