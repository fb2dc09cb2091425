#pragma once
// The rows that the market events carry, from the game's market order texts (one JSON text per order in
// a market answer). Reading is strict: an order that does not match its format exactly is left out.

#include <optional>
#include <span>
#include <vector>

#include "tq/game/game_event.hpp"
#include "tq/game/raw_order.hpp"
#include "tq/photon/value.hpp"

namespace tq::game {

/// `parse_raw_order` of a string value in the market-event form; none for any other kind of value.
std::optional<RawOrder> parse_raw_order_value(const photon::PhotonValue& value);

/// Rows of a market page: one per readable order.
std::vector<MarketOrderRow> market_order_rows(std::span<const photon::PhotonValue> values);
/// Rows of the player's open orders: readable orders with an id, a reference id and a positive amount.
std::vector<AuctionRow> own_order_rows(std::span<const photon::PhotonValue> values);
/// As `own_order_rows`, leaving out buy orders whose buyer has already fetched the items.
std::vector<AuctionRow> finished_auction_rows(std::span<const photon::PhotonValue> values);

}  // namespace tq::game
