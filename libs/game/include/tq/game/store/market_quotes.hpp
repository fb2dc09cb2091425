#pragma once
// The best price seen per item, quality, enchantment, order kind and location, from the market pages the
// player looked at.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/game/game_event.hpp"

namespace tq::game {

struct QuoteKey {
    std::string item;
    std::uint8_t quality = 0;
    std::uint8_t enchant = 0;
    std::string kind;
    std::optional<std::string> zone;
    bool operator==(const QuoteKey&) const = default;
};

struct QuoteKeyHash {
    std::size_t operator()(const QuoteKey& key) const noexcept;
};

struct QuoteRecord {
    double best_price = 0;
    /// The amount of the order that holds the best price.
    std::int64_t amount = 0;
    std::uint64_t observed_at = 0;
};

class MarketQuotes {
  public:
    static constexpr std::size_t max_quotes = 5000;
    /// How many rows the snapshot's "market" list shows.
    static constexpr std::size_t snapshot_rows = 100;

    /// The quote part of one `marketOrders` event at the current location; the number of quotes written
    /// (one per distinct key on the page).
    std::uint64_t update_market_quotes(const MarketOrders& event, const std::optional<std::string>& location);

    const std::unordered_map<QuoteKey, QuoteRecord, QuoteKeyHash>& quotes() const noexcept { return quotes_; }

    /// The snapshot's "market": newest first, equal times by name, cut to 100 rows.
    void write_quotes(core::JsonWriter& writer, const data::Catalog& catalog, std::string_view locale,
                      std::size_t cap = snapshot_rows) const;

  private:
    std::unordered_map<QuoteKey, QuoteRecord, QuoteKeyHash> quotes_;
};

}  // namespace tq::game
