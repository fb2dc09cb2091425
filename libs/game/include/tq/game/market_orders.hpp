#pragma once
// The game's market order texts (one JSON text per order in a market answer) and the rows that the
// market events carry. Reading is strict: an order that does not match its format exactly is left out.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tq/game/game_event.hpp"
#include "tq/photon/value.hpp"

namespace tq::game {

/// One order as the game writes it.
struct RawOrder {
    std::int64_t id = 0;
    std::string reference_id;
    std::string item_type_id;
    std::uint8_t quality_level = 0;
    std::uint8_t enchantment_level = 0;
    double unit_price_silver = 0;  // the unit price times 10000
    std::int64_t amount = 0;
    std::string auction_type;
    bool has_buyer_fetched = false;
    bool operator==(const RawOrder&) const = default;
};

/// Reads one order text: a JSON object with the nine typed keys (unknown members skipped, however deep,
/// without recursion), or an array of their eight or nine values in key order. None when unreadable.
std::optional<RawOrder> parse_raw_order(std::string_view text);
/// `parse_raw_order` of a string value; none for any other kind of value.
std::optional<RawOrder> parse_raw_order_value(const photon::PhotonValue& value);

/// Rows of a market page: one per readable order.
std::vector<MarketOrderRow> market_order_rows(std::span<const photon::PhotonValue> values);
/// Rows of the player's open orders: readable orders with an id, a reference id and a positive amount.
std::vector<AuctionRow> own_order_rows(std::span<const photon::PhotonValue> values);
/// As `own_order_rows`, leaving out buy orders whose buyer has already fetched the items.
std::vector<AuctionRow> finished_auction_rows(std::span<const photon::PhotonValue> values);

}  // namespace tq::game
