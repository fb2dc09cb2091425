#include "tq/game/market_orders.hpp"

#include "tq/game/text_bounds.hpp"
#include "value_access.hpp"

namespace tq::game {

namespace {

constexpr double price_scale = 10000.0;

// The market-event form reads the quality and enchantment as bytes.
std::uint8_t byte_of(std::int64_t level) {
    return static_cast<std::uint8_t>(level);
}

bool is_open_order(const RawOrder& o) {
    return o.id != 0 && !o.reference_id.empty() && o.amount > 0;
}

AuctionRow auction_row(RawOrder&& o) {
    return AuctionRow{.id = o.id,
                      .order_id = std::move(o.reference_id),
                      .item = std::move(o.item_type_id),
                      .quality = byte_of(o.quality_level),
                      .unit_price = o.unit_price_silver.value / price_scale,
                      .amount = o.amount,
                      .kind = std::move(o.auction_type)};
}

}  // namespace

std::optional<RawOrder> parse_raw_order_value(const photon::PhotonValue& value) {
    auto text = detail::text_of(value);
    if (!text) return std::nullopt;
    auto order = parse_raw_order(*text);
    // The order's texts are kept by the market stores and listed in the snapshot's quotes: ids, far
    // shorter than other texts.
    if (order) {
        for (std::string* field : {&order->reference_id, &order->item_type_id, &order->auction_type})
            if (field->size() > max_id_bytes) *field = bounded_text(*field, max_id_bytes);
    }
    return order;
}

std::vector<MarketOrderRow> market_order_rows(std::span<const photon::PhotonValue> values) {
    std::vector<MarketOrderRow> rows;
    rows.reserve(values.size());
    for (const auto& value : values) {
        auto o = parse_raw_order_value(value);
        if (!o) continue;
        rows.push_back(MarketOrderRow{.id = o->id,
                                      .item = std::move(o->item_type_id),
                                      .quality = byte_of(o->quality_level),
                                      .enchant = byte_of(o->enchantment_level),
                                      .unit_price = o->unit_price_silver.value / price_scale,
                                      .amount = o->amount,
                                      .kind = std::move(o->auction_type)});
    }
    return rows;
}

std::vector<AuctionRow> own_order_rows(std::span<const photon::PhotonValue> values) {
    std::vector<AuctionRow> rows;
    rows.reserve(values.size());
    for (const auto& value : values) {
        auto o = parse_raw_order_value(value);
        if (o && is_open_order(*o)) rows.push_back(auction_row(std::move(*o)));
    }
    return rows;
}

std::vector<AuctionRow> finished_auction_rows(std::span<const photon::PhotonValue> values) {
    std::vector<AuctionRow> rows;
    rows.reserve(values.size());
    for (const auto& value : values) {
        auto o = parse_raw_order_value(value);
        if (!o || !is_open_order(*o)) continue;
        if (o->auction_type == "request" && o->has_buyer_fetched) continue;  // a buy order already taken
        rows.push_back(auction_row(std::move(*o)));
    }
    return rows;
}

}  // namespace tq::game
