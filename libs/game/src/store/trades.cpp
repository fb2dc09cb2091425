/*
 * Turns market requests and their answers into a bounded trade history. A request waits in the
 * slot of its kind, and only a successful answer in time makes something of it, with item details
 * taken from market rows or own orders seen earlier. A placed sell order waits further in placed_
 * until a list of own orders shows its row. Finished auctions become records directly. Each record
 * has an id built from its origin, by which record_trade drops repeats, and write_trades gives the
 * newest first.
 */
#include "tq/game/store/trades.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "tq/game/rows/item_rows.hpp"

namespace tq::game {

namespace {

// Joins several lambdas into one callable for std::visit. In observe_trade_event the last handler
// takes any event type, but a handler that names the type is preferred over it, so it only catches
// events that have nothing to do with trades.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string_view trade_side_text(TradeSide side) {
    return side == TradeSide::sold ? "sold" : "bought";
}

std::string_view trade_kind_text(TradeKind kind) {
    switch (kind) {
        case TradeKind::buy_order:
            return "buyOrder";
        case TradeKind::sell_order:
            return "sellOrder";
        case TradeKind::instant_buy:
            return "instantBuy";
        case TradeKind::buy_order_placed:
            return "buyOrderPlaced";
        case TradeKind::sell_order_placed:
            return "sellOrderPlaced";
        case TradeKind::instant_sell:
            return "instantSell";
        case TradeKind::buy_order_modified:
            return "buyOrderModified";
        case TradeKind::sell_order_modified:
            return "sellOrderModified";
        case TradeKind::buy_order_cancelled:
            return "buyOrderCancelled";
        case TradeKind::sell_order_cancelled:
            return "sellOrderCancelled";
    }
    return "";
}

// Empties the slot whatever the outcome, so a request is used at most once and a refused or late
// one cannot be matched by a later answer.
template <typename Request>
std::optional<Request> TradeStore::Slot<Request>::answer(std::uint64_t at, bool success) {
    auto taken = std::exchange(request, std::nullopt);
    if (!taken || !success) return std::nullopt;
    // An answer stamped before its request counts as age zero and does not wrap to a huge number.
    // An age of exactly answer_window_ms is still accepted.
    const std::uint64_t age = at > taken->at ? at - taken->at : 0;
    if (age > answer_window_ms) return std::nullopt;
    return taken;
}

void TradeStore::record_trade(TradeRecord record) {
    // The first record with an id wins and later ones are dropped.
    if (!trade_ids_.insert(record.id).second) return;
    trades_.push_back(std::move(record));
    if (trades_.size() > max_trades) {
        // The id set must follow the list, or it would grow without limit. The id is erased before
        // the pop because it is read from the front record. Once evicted, the same id could be
        // recorded again.
        trade_ids_.erase(trades_.front().id);
        trades_.pop_front();
    }
}

void TradeStore::observe_trade_event(const GameEvent& event, const std::optional<std::string>& location) {
    // A request simply overwrites its slot, so with two unanswered requests of one kind only the
    // later one can be matched.
    std::visit(Overloaded{
                   [&](const BuyOfferRequested& e) { buy_offer_.request = e; },
                   [&](const BuyOrderRequested& e) { buy_order_.request = e; },
                   [&](const SellOrderRequested& e) { sell_order_.request = e; },
                   [&](const SellToOrderRequested& e) { sell_to_order_.request = e; },
                   [&](const OrderModifyRequested& e) { modify_.request = e; },
                   [&](const OrderAbortRequested& e) { abort_.request = e; },
                   [&](const BuyOfferAnswered& e) { answer_buy_offer(e, location); },
                   [&](const SellToOrderAnswered& e) { answer_sell_to_order(e, location); },
                   [&](const BuyOrderAnswered& e) { answer_buy_order(e, location); },
                   [&](const SellOrderAnswered& e) { answer_sell_order(e, location); },
                   [&](const OrderModifyAnswered& e) { answer_modify(e, location); },
                   [&](const OrderAbortAnswered& e) { answer_abort(e, location); },
                   [&](const FinishedAuctions& e) { finished_auctions(e, location); },
                   [&](const OwnOrders& e) { own_orders(e); },
                   [](const auto&) {},
               },
               event);
}

// An instant deal takes its item and price from the order the player clicked on a market page.
static std::optional<TradeRecord> instant_record(
    const std::unordered_map<std::int64_t, SeenOrder>& seen_orders, std::int64_t order, std::string id,
    TradeSide side, TradeKind kind, std::int64_t quantity, const std::optional<std::string>& location,
    std::uint64_t at) {
    // The order may not have been on a page, or may have been forgotten when
    // remember_market_orders emptied a full table; without its item and price there is no record.
    auto seen = seen_orders.find(order);
    if (seen == seen_orders.end()) return std::nullopt;
    return TradeRecord{.id = std::move(id),
                       .side = side,
                       .kind = kind,
                       .item_id = seen->second.item_id,
                       .quality = seen->second.quality,
                       .unit_price = seen->second.unit_price,
                       .quantity = quantity,
                       .location = location,
                       .seen_at = at};
}

void TradeStore::answer_buy_offer(const BuyOfferAnswered& e, const std::optional<std::string>& location) {
    auto request = buy_offer_.answer(e.at, e.success);
    if (!request) return;
    // The request time is part of the id, so two purchases from the same offer stay separate
    // records. The quantity is the requested one, not what the offer holds.
    auto record = instant_record(seen_offers_, request->offer_id,
                                 fmt::format("buy:{}:{}", request->offer_id, request->at), TradeSide::bought,
                                 TradeKind::instant_buy, request->quantity, location, e.at);
    if (record) record_trade(std::move(*record));
}

void TradeStore::answer_sell_to_order(const SellToOrderAnswered& e,
                                      const std::optional<std::string>& location) {
    auto request = sell_to_order_.answer(e.at, e.success);
    if (!request) return;
    // Looks in the buy orders, since selling at once fills someone's buy order.
    auto record = instant_record(seen_buy_orders_, request->order_id,
                                 fmt::format("sell:{}:{}", request->order_id, request->at), TradeSide::sold,
                                 TradeKind::instant_sell, request->quantity, location, e.at);
    if (record) record_trade(std::move(*record));
}

void TradeStore::answer_buy_order(const BuyOrderAnswered& e, const std::optional<std::string>& location) {
    auto request = buy_order_.answer(e.at, e.success);
    if (!request) return;
    // The request knows its item only as a catalog number, so item_id stays empty here and
    // write_market_trade_row looks it up when the row is written.
    record_trade(TradeRecord{.id = fmt::format("order:{}", request->at),
                             .side = TradeSide::bought,
                             .kind = TradeKind::buy_order_placed,
                             .quality = request->quality,
                             .unit_price = request->unit_price,
                             .quantity = request->quantity,
                             .location = location,
                             .seen_at = e.at,
                             .item = request->item});
}

void TradeStore::answer_sell_order(const SellOrderAnswered& e, const std::optional<std::string>& location) {
    auto request = sell_order_.answer(e.at, e.success);
    if (!request) return;
    // Nothing is recorded yet, because the item is only known once own_orders finds the matching
    // row. New placements go to the back, so the front one given up here is the oldest.
    if (placed_.size() >= max_placed) placed_.erase(placed_.begin());
    placed_.push_back(PlacedSellOrder{location, request->at, request->quantity, request->unit_price, e.at});
}

// A record about one of the player's open orders: a sell order ("offer") or a buy order ("request")
// gives the sold or bought side and kind; an order of any other kind gives nothing.
static std::optional<TradeRecord> order_record(const AuctionRow& row, std::string id, TradeKind sell_kind,
                                               TradeKind buy_kind, const std::optional<std::string>& location,
                                               std::uint64_t at) {
    const bool offer = row.kind == "offer";
    if (!offer && row.kind != "request") return std::nullopt;
    return TradeRecord{.id = std::move(id),
                       .side = offer ? TradeSide::sold : TradeSide::bought,
                       .kind = offer ? sell_kind : buy_kind,
                       .order_id = row.order_id,
                       .item_id = row.item,
                       .quality = row.quality,
                       .unit_price = row.unit_price,
                       .quantity = row.amount,
                       .location = location,
                       .seen_at = at};
}

void TradeStore::answer_modify(const OrderModifyAnswered& e, const std::optional<std::string>& location) {
    auto request = modify_.answer(e.at, e.success);
    if (!request) return;
    // The lookup goes by row id, the key under which own_orders_ stores its rows. An order not
    // seen in a list of own orders gives no record.
    auto own = own_orders_.find(request->order_id);
    if (own == own_orders_.end()) return;
    auto record = order_record(own->second, fmt::format("modify:{}:{}", request->order_id, request->at),
                               TradeKind::sell_order_modified, TradeKind::buy_order_modified, location, e.at);
    if (!record) return;
    // The row still holds the price before the change, so it must be saved before the requested
    // price replaces it. A change from 120 to 110 gives previous_price 120 and unit_price 110.
    record->previous_price = record->unit_price;
    record->unit_price = request->unit_price;
    record->quantity = request->quantity;
    record_trade(std::move(*record));
}

void TradeStore::answer_abort(const OrderAbortAnswered& e, const std::optional<std::string>& location) {
    auto request = abort_.answer(e.at, e.success);
    if (!request) return;
    auto own = own_orders_.find(request->order_id);
    if (own == own_orders_.end()) return;
    // Price and quantity are those of the row as last listed.
    auto record =
        order_record(own->second, fmt::format("cancel:{}:{}", request->order_id, request->at),
                     TradeKind::sell_order_cancelled, TradeKind::buy_order_cancelled, location, e.at);
    if (record) record_trade(std::move(*record));
}

void TradeStore::finished_auctions(const FinishedAuctions& e, const std::optional<std::string>& location) {
    for (const AuctionRow& row : e.auctions) {
        // The id depends only on the auction row, so a list that arrives again adds nothing while
        // the earlier records are still held.
        auto record = order_record(row, fmt::format("fill:{}", row.id), TradeKind::sell_order,
                                   TradeKind::buy_order, location, e.at);
        if (record) record_trade(std::move(*record));
    }
}

void TradeStore::own_orders(const OwnOrders& e) {
    // Gives up on placements whose row did not show up in time; exactly placed_order_life_ms is
    // still kept. The steps below must stay in order: matching relies on own_order_ids_ holding
    // only orders from earlier lists, so this list is added last.
    std::erase_if(placed_, [&](const PlacedSellOrder& p) {
        return (e.at > p.placed_at ? e.at - p.placed_at : 0) > placed_order_life_ms;
    });

    // Newest placement first; each picks the highest-id unclaimed new "offer" row of its amount and price.
    std::vector<std::optional<std::size_t>> match(placed_.size());
    // Keeps two equal placements from taking the same row. With rows 40 and 41 both fitting, the
    // later placement takes 41 and the earlier one 40.
    std::unordered_set<std::int64_t> claimed;
    // Testing before the decrement lets the unsigned index run down to zero and handles an empty
    // list.
    for (std::size_t p = placed_.size(); p-- > 0;) {
        const PlacedSellOrder& placed = placed_[p];
        std::optional<std::size_t> chosen;
        for (std::size_t r = 0; r < e.orders.size(); ++r) {
            const AuctionRow& row = e.orders[r];
            // Prices are floating point, so a difference below 0.01 counts as equal: 100.004 fits
            // 100, 100.02 does not. A row whose order was in an earlier list cannot be the new
            // placement.
            if (row.kind != "offer" || row.amount != placed.quantity ||
                !(std::fabs(row.unit_price - placed.unit_price) < 0.01) ||
                own_order_ids_.contains(row.order_id) || claimed.contains(row.id)) {
                continue;
            }
            if (!chosen || row.id >= e.orders[*chosen].id) chosen = r;
        }
        if (chosen) {
            claimed.insert(e.orders[*chosen].id);
            match[p] = chosen;
        }
    }
    // Records are made in a second pass from oldest to newest, so the history keeps the order of
    // placement. Placements without a row wait for the next list.
    std::vector<PlacedSellOrder> unmatched;
    for (std::size_t p = 0; p < placed_.size(); ++p) {
        if (!match[p]) {
            unmatched.push_back(placed_[p]);
            continue;
        }
        const PlacedSellOrder& placed = placed_[p];
        const AuctionRow& row = e.orders[*match[p]];
        // Item and price come from the row, but location and time come from the placement, since
        // the list may be opened later and elsewhere.
        record_trade(TradeRecord{.id = fmt::format("offer:{}", placed.requested_at),
                                 .side = TradeSide::sold,
                                 .kind = TradeKind::sell_order_placed,
                                 .order_id = row.order_id,
                                 .item_id = row.item,
                                 .quality = row.quality,
                                 .unit_price = row.unit_price,
                                 .quantity = row.amount,
                                 .location = placed.location,
                                 .seen_at = placed.placed_at});
    }
    placed_ = std::move(unmatched);

    // Both tables are emptied together before they could outgrow the limit, and then hold only the
    // current list. Until then, rows missing from newer lists stay, so a later change or cancel
    // answer can still find its order.
    if (std::max(own_orders_.size(), own_order_ids_.size()) + e.orders.size() > max_own_orders) {
        own_orders_.clear();
        own_order_ids_.clear();
    }
    for (const AuctionRow& row : e.orders) {
        own_orders_[row.id] = row;
        own_order_ids_.insert(row.order_id);
    }
}

void TradeStore::remember_market_orders(const std::vector<MarketOrderRow>& rows) {
    for (const MarketOrderRow& row : rows) {
        // Rows with id zero are skipped, as the id is the key by which an instant deal finds its
        // order.
        if (row.id == 0) continue;
        // Offers serve instant buys and requests serve instant sells; a row of another kind is
        // ignored.
        auto* target = row.kind == "offer"     ? &seen_offers_
                       : row.kind == "request" ? &seen_buy_orders_
                                               : nullptr;
        if (!target) continue;
        // Only an id that is not yet held empties a full table; refreshing a known order does not.
        if (target->size() >= max_seen_orders && !target->contains(row.id)) target->clear();
        std::string item_id = row.item;
        // Adds the enchant level unless the id already carries one: an id X with enchant 2 becomes
        // X@2, and X@2 stays as it is.
        if (row.enchant != 0 && item_id.find('@') == std::string::npos)
            item_id += fmt::format("@{}", row.enchant);
        (*target)[row.id] = SeenOrder{std::move(item_id), row.unit_price, row.quality};
    }
}

bool write_market_trade_row(core::JsonWriter& w, const TradeRecord& trade, const data::Catalog& catalog,
                            std::string_view locale) {
    // Writes one trade and returns true, or writes nothing and returns false when the item cannot
    // be identified. That is settled before the object is begun, so no half-written row can
    // remain.
    std::optional<std::int64_t> index = trade.item;
    if (!index) index = catalog.item_index_by_name(trade.item_id);
    std::string_view item_id = trade.item_id;
    if (item_id.empty()) {
        const data::ItemInfo* item = index ? catalog.item(*index) : nullptr;
        if (!item) return false;
        item_id = item->id;
    }
    std::optional<std::string_view> name;
    if (index) name = catalog.item_name(*index, locale);
    w.begin_object()
        .field("id", trade.id)
        .field("side", trade_side_text(trade.side))
        .field("kind", trade_kind_text(trade.kind));
    w.key("orderId");
    write_optional_text(w, trade.order_id);
    w.field("itemId", item_id).field("quality", trade.quality).field("unitPrice", trade.unit_price);
    w.key("previousPrice");
    write_optional_number(w, trade.previous_price);
    w.field("quantity", trade.quantity);
    w.key("location");
    write_optional_text(w, trade.location);
    // Without a catalog name for the locale, the item id is shown as the name.
    w.field("seenAt", trade.seen_at).field("name", name ? *name : item_id).end_object();
    return true;
}

void TradeStore::write_trades(core::JsonWriter& w, const data::Catalog& catalog, std::string_view locale,
                              std::size_t cap) const {
    w.begin_array();
    std::size_t written = 0;
    // Only rows really written count towards the cap, so a trade that is passed over does not
    // shorten the list.
    for (auto it = trades_.rbegin(); it != trades_.rend() && written < cap; ++it)
        if (write_market_trade_row(w, *it, catalog, locale)) ++written;
    w.end_array();
}

}  // namespace tq::game
