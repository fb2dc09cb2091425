#pragma once
// Pairs the player's market requests with the answers that follow, so the page can tell which market
// screens were readable ("clear") in this session and which came back encrypted.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "tq/core/json_writer.hpp"
#include "tq/game/named_message.hpp"

namespace tq::game {

enum class MarketView : std::uint8_t {
    sell_orders,
    buy_orders,
    price_history,
    my_orders,
    finished_trades,
    gold,
    mails,
};
inline constexpr std::size_t market_view_count = 7;

/// "sellOrders", "buyOrders", ... "mails".
std::string_view market_view_text(MarketView view);
/// The view of a request or response name, or nothing for an untracked name.
std::optional<MarketView> market_view_of(std::string_view message_name);

enum class MarketEncryption : std::uint8_t { none, clear, encrypted };

struct MarketViewSlot {
    MarketEncryption state = MarketEncryption::none;
    std::uint64_t at = 0;
};

struct PendingMarketRequest {
    MarketView view = MarketView::sell_orders;
    std::uint64_t at = 0;
};

class MarketRequestTracker {
  public:
    static constexpr std::size_t max_pending = 32;
    /// An encrypted answer belongs to a request at most this old.
    static constexpr std::uint64_t answer_window_ms = 3000;

    /// Every decoded message, before it is classified: requests enqueue, responses answer.
    void track_market_request(const NamedMessage& message);
    /// One encrypted response at `at`: charged to the oldest pending request within the window.
    void mark_encrypted_answer(std::uint64_t at);
    /// A character joined: another character (letter case aside) starts the tracking afresh.
    void set_market_player(std::string_view name);

    const std::array<MarketViewSlot, market_view_count>& views() const noexcept { return views_; }
    const std::deque<PendingMarketRequest>& pending() const noexcept { return pending_; }

  private:
    /// Takes requests from the front until one lies within the window of `at`; marks its view.
    void charge_encrypted(std::uint64_t at);

    std::deque<PendingMarketRequest> pending_;
    std::optional<std::string> player_;
    std::array<MarketViewSlot, market_view_count> views_{};
};

/// Writes the snapshot's `marketEncryption` list: {activity, state, at} for each view that holds a state.
void write_market_views(core::JsonWriter& writer, const MarketRequestTracker& tracker);

}  // namespace tq::game
