#pragma once
// The game's market order texts: one JSON text per order in a market answer. The market events and the
// market-data upload read the same texts with this one reader, each in its own form: which members it
// reads, of which types, which of them must be there, and whether the array form is taken. Members under
// any other key are skipped with their value, whatever it holds, as long as it is well-formed JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tq::game {

/// `UnitPriceSilver`, the unit price times 10000, as written: `value` for any JSON number, and `whole`
/// too when it is written as an integer that fits i64 (a double does not hold every such price exactly).
struct OrderPrice {
    double value = 0;
    std::optional<std::int64_t> whole;
    bool operator==(const OrderPrice&) const = default;
};

/// One order as the game writes it. A member that the form does not read keeps its default.
struct RawOrder {
    std::int64_t id = 0;
    std::string reference_id;
    std::string item_type_id;
    std::string item_group_type_id;
    std::optional<std::string> location_id;  // null and absent alike
    std::int64_t quality_level = 0;
    std::int64_t enchantment_level = 0;
    OrderPrice unit_price_silver;
    std::int64_t amount = 0;
    std::string auction_type;
    bool has_buyer_fetched = false;
    std::string expires;
    bool operator==(const RawOrder&) const = default;
};

enum class OrderForm : std::uint8_t {
    /// The market events: `Id`, `ReferenceId`, `ItemTypeId`, `QualityLevel` and `EnchantmentLevel` (bytes),
    /// `UnitPriceSilver` (any number), `Amount`, `AuctionType`, `HasBuyerFetched`. `ItemTypeId`, the price,
    /// `Amount` and `AuctionType` are required, the others default. Also an array of the eight or nine
    /// values in that order.
    market_event,
    /// The market-data upload: `Id`, `ItemTypeId`, `ItemGroupTypeId`, `LocationId` (text or null),
    /// `QualityLevel`, `EnchantmentLevel`, `UnitPriceSilver` (an integer), `Amount`, `AuctionType` and
    /// `Expires`, all but `LocationId` required. Objects only.
    upload,
};

/// Reads one order text in `form`: keys matched exactly, each of its members of exactly its type (null
/// only where the form allows it), no key twice, nothing but blanks around the value. Skipped members
/// nest to any depth without recursion. None when unreadable.
std::optional<RawOrder> parse_raw_order(std::string_view text, OrderForm form = OrderForm::market_event);

}  // namespace tq::game
