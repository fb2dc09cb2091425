/*
 * Keeps the best price last seen for each item, quality, enchantment, order kind and zone, and
 * writes the quotes as JSON. Each page of orders is first reduced to one best row per key, and
 * those rows then replace the stored quotes, even when the stored price was better. When the table
 * is full, the quote observed longest ago makes room for a new key.
 */
#include "tq/game/store/market_quotes.hpp"

#include <algorithm>
#include <bit>
#include <functional>

#include <fmt/format.h>

#include "tq/game/rows/item_rows.hpp"
#include "tq/game/store/total_order.hpp"

namespace tq::game {

std::size_t QuoteKeyHash::operator()(const QuoteKey& key) const noexcept {
    std::size_t h = std::hash<std::string>{}(key.item);
    // Mixing in the running hash makes the order count, so quality 1 with enchant 2 normally
    // hashes unlike quality 2 with enchant 1.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(key.quality);
    mix(key.enchant);
    mix(std::hash<std::string>{}(key.kind));
    // A missing zone adds a fixed value. Keys that compare equal must hash equally, so a field
    // left out of the key comparison must not be mixed in here.
    mix(key.zone ? std::hash<std::string>{}(*key.zone) : 0x51ed27);
    return h;
}

std::uint64_t MarketQuotes::update_market_quotes(const MarketOrders& event,
                                                 const std::optional<std::string>& location) {
    // The best row of each key on the page, in the order the keys first appear.
    std::unordered_map<QuoteKey, std::size_t, QuoteKeyHash> best;
    std::vector<QuoteKey> order;
    for (std::size_t i = 0; i < event.orders.size(); ++i) {
        const MarketOrderRow& row = event.orders[i];
        QuoteKey key{row.item, row.quality, row.enchant, row.kind, location};
        // The map takes its own copy of the key, so the original can still be moved into order
        // below.
        auto [it, inserted] = best.try_emplace(key, i);
        if (inserted) {
            order.push_back(std::move(key));
            continue;
        }
        const double held = event.orders[it->second].unit_price;
        // Buy orders: the highest price, the last of equals; anything else: the lowest, the first of equals.
        const bool better = row.kind == "request" ? total_order_compare(row.unit_price, held) >= 0
                                                  : total_order_compare(row.unit_price, held) < 0;
        if (better) it->second = i;
    }
    for (QuoteKey& key : order) {
        const MarketOrderRow& row = event.orders[best.at(key)];
        // A key already stored is overwritten without evicting anything, since the table does not
        // grow.
        if (!quotes_.contains(key) && quotes_.size() >= max_quotes) {
            auto oldest = std::min_element(quotes_.begin(), quotes_.end(), [](const auto& a, const auto& b) {
                return a.second.observed_at < b.second.observed_at;
            });
            quotes_.erase(oldest);
        }
        // The key is moved from here, so its row must be looked up before this line.
        quotes_[std::move(key)] = QuoteRecord{row.unit_price, row.amount, event.at};
    }
    // The number of distinct keys on the page, not of rows; moved-from keys still count.
    return order.size();
}

void MarketQuotes::write_quotes(core::JsonWriter& w, const data::Catalog& catalog, std::string_view locale,
                                std::size_t cap) const {
    struct Row {
        // Points into quotes_, so the table must not change while the rows are in use.
        const QuoteKey* key;
        const QuoteRecord* record;
        std::string name;
    };
    std::vector<Row> rows;
    rows.reserve(quotes_.size());
    for (const auto& [key, record] : quotes_) {
        // An enchanted item is looked up with its level as a suffix: BAG with enchant 2 becomes
        // "BAG@2".
        const std::string lookup = key.enchant == 0 ? key.item : fmt::format("{}@{}", key.item, key.enchant);
        std::optional<std::string_view> name;
        if (auto index = catalog.item_index_by_name(lookup)) name = catalog.item_name(*index, locale);
        rows.push_back(Row{&key, &record, std::string(name ? *name : std::string_view(key.item))});
    }
    // The whole table is sorted before the cut below, so the rows written are the most recent
    // ones, with names ordering equal times.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.record->observed_at != b.record->observed_at)
            return a.record->observed_at > b.record->observed_at;
        return a.name < b.name;
    });
    w.begin_array();
    for (std::size_t i = 0; i < rows.size() && i < std::min(cap, snapshot_rows); ++i) {
        const Row& row = rows[i];
        w.begin_object()
            .field("item", row.key->item)
            .field("name", row.name)
            .field("quality", row.key->quality)
            .field("enchant", row.key->enchant)
            .field("kind", row.key->kind);
        w.key("zone");
        write_optional_text(w, row.key->zone);
        w.field("bestPrice", row.record->best_price)
            .field("amount", row.record->amount)
            .field("observedAt", row.record->observed_at)
            .end_object();
    }
    w.end_array();
}

}  // namespace tq::game
