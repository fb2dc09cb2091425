#pragma once
// The player's own dealings on the market as trade records: each request is paired with its answer
// inside a window, instant deals take their price from the market page last seen, and placed sell orders
// are matched against later lists of the player's open orders.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/game/game_event.hpp"

namespace tq::game {

enum class TradeSide : std::uint8_t { bought, sold };
enum class TradeKind : std::uint8_t {
    buy_order,
    sell_order,
    instant_buy,
    buy_order_placed,
    sell_order_placed,
    instant_sell,
    buy_order_modified,
    sell_order_modified,
    buy_order_cancelled,
    sell_order_cancelled,
};
std::string_view trade_side_text(TradeSide side);
std::string_view trade_kind_text(TradeKind kind);

struct TradeRecord {
    std::string id;
    TradeSide side = TradeSide::bought;
    TradeKind kind = TradeKind::buy_order;
    std::optional<std::string> order_id;
    /// The market's item text; empty for a placed buy order, which names its item by index.
    std::string item_id;
    std::uint8_t quality = 0;
    double unit_price = 0;
    std::optional<double> previous_price;
    std::int64_t quantity = 0;
    std::optional<std::string> location;
    std::uint64_t seen_at = 0;
    /// Catalog index of a placed buy order's item; not written.
    std::optional<std::int64_t> item;
};

struct PlacedSellOrder {
    std::optional<std::string> location;
    std::uint64_t requested_at = 0;
    std::int64_t quantity = 0;
    double unit_price = 0;
    std::uint64_t placed_at = 0;
};

struct SeenOrder {
    std::string item_id;
    double unit_price = 0;
    std::uint8_t quality = 0;
};

class TradeStore {
  public:
    static constexpr std::size_t max_trades = 500;
    static constexpr std::size_t max_placed = 100;
    static constexpr std::size_t max_seen_orders = 5000;
    static constexpr std::size_t max_own_orders = 1000;
    static constexpr std::uint64_t answer_window_ms = 10000;
    static constexpr std::uint64_t placed_order_life_ms = 600000;

    /// One of the fourteen market order events (`finishedAuctions` .. `orderAbortAnswered`), paused or
    /// not, with the current location; other kinds change nothing.
    void observe_trade_event(const GameEvent& event, const std::optional<std::string>& location);
    /// The order rows of one market page, before the quotes are updated.
    void remember_market_orders(const std::vector<MarketOrderRow>& rows);
    void record_trade(TradeRecord record);

    const std::deque<TradeRecord>& trades() const noexcept { return trades_; }
    const std::vector<PlacedSellOrder>& placed_sell_orders() const noexcept { return placed_; }
    std::size_t seen_offer_count() const noexcept { return seen_offers_.size(); }

    /// The newest trades that make a row, at most `cap`.
    void write_trades(core::JsonWriter& writer, const data::Catalog& catalog, std::string_view locale,
                      std::size_t cap = SIZE_MAX) const;

  private:
    template <typename Request>
    struct Slot {
        std::optional<Request> request;
        /// Takes the request when the answer is a success within the window.
        std::optional<Request> answer(std::uint64_t at, bool success);
    };

    void answer_buy_offer(const BuyOfferAnswered& e, const std::optional<std::string>& location);
    void answer_sell_to_order(const SellToOrderAnswered& e, const std::optional<std::string>& location);
    void answer_buy_order(const BuyOrderAnswered& e, const std::optional<std::string>& location);
    void answer_sell_order(const SellOrderAnswered& e, const std::optional<std::string>& location);
    void answer_modify(const OrderModifyAnswered& e, const std::optional<std::string>& location);
    void answer_abort(const OrderAbortAnswered& e, const std::optional<std::string>& location);
    void finished_auctions(const FinishedAuctions& e, const std::optional<std::string>& location);
    void own_orders(const OwnOrders& e);

    Slot<BuyOfferRequested> buy_offer_;
    Slot<BuyOrderRequested> buy_order_;
    Slot<SellOrderRequested> sell_order_;
    Slot<SellToOrderRequested> sell_to_order_;
    Slot<OrderModifyRequested> modify_;
    Slot<OrderAbortRequested> abort_;

    std::deque<TradeRecord> trades_;
    std::unordered_set<std::string> trade_ids_;
    std::vector<PlacedSellOrder> placed_;
    std::unordered_map<std::int64_t, SeenOrder> seen_offers_;
    std::unordered_map<std::int64_t, SeenOrder> seen_buy_orders_;
    std::unordered_map<std::int64_t, AuctionRow> own_orders_;
    std::unordered_set<std::string> own_order_ids_;
};

/// One "marketTrades" row, or nothing when the record names no item the row could show.
bool write_market_trade_row(core::JsonWriter& writer, const TradeRecord& trade, const data::Catalog& catalog,
                            std::string_view locale);

}  // namespace tq::game
