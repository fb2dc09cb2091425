// The market order text reader on arbitrary bytes, in both its forms and through the three row builders.
// An order that reads must keep reading the same way when written in the other form (array of the nine
// values).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tq/core/json_writer.hpp"
#include "tq/game/market_orders.hpp"

namespace {

// The order as the nine-value array form, written by the project's JSON writer.
std::string as_array_text(const tq::game::RawOrder& o) {
    std::string out;
    tq::core::JsonWriter w(out);
    w.begin_array()
        .number(o.id)
        .string(o.reference_id)
        .string(o.item_type_id)
        .number(o.quality_level)
        .number(o.enchantment_level);
    // A price written as an integer is written as one again, any other as a double.
    if (o.unit_price_silver.whole) {
        w.number(*o.unit_price_silver.whole);
    } else {
        w.number(o.unit_price_silver.value);
    }
    w.number(o.amount).string(o.auction_type).boolean(o.has_buyer_fetched).end_array();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto order = tq::game::parse_raw_order(text);
    if (order && std::isfinite(order->unit_price_silver.value)) {
        auto again = tq::game::parse_raw_order(as_array_text(*order));
        if (!again || !(*again == *order)) std::abort();
    }

    // The upload form reads the same text by the same grammar; what it keeps must be what it read.
    if (auto upload = tq::game::parse_raw_order(text, tq::game::OrderForm::upload)) {
        if (!upload->unit_price_silver.whole) std::abort();
    }

    const tq::photon::PhotonValue values[] = {tq::photon::PhotonValue::make_string(text)};
    auto market = tq::game::market_order_rows(values);
    auto own = tq::game::own_order_rows(values);
    auto finished = tq::game::finished_auction_rows(values);
    if (market.size() != (order ? 1U : 0U) || own.size() > market.size() || finished.size() > own.size())
        std::abort();
    return 0;
}
