/*
 * Builds the loot and harvest lists. Loot bags and loose item gains are merged into one list,
 * newest first, while harvest is cut to the largest quantities and shown by item index. Carried
 * loot is summed per item for the session record. The two writers take a cap from the caller,
 * which may call them again with a smaller one to save space.
 */
#include "tq/game/rows/loot_rows.hpp"

#include <algorithm>
#include <map>

#include "tq/game/rows/item_rows.hpp"

namespace tq::game {

void write_loot_rows(core::JsonWriter& w, const std::vector<LootBagRow>& bags,
                     const std::deque<ItemGain>& gains, const data::Catalog& catalog, std::string_view locale,
                     std::size_t cap) {
    // Exactly one of the two pointers is set and decides the row's kind. They point into the
    // caller's containers, which must stay unchanged until the rows are written.
    struct Row {
        std::uint64_t at;
        const LootBagRow* bag;
        const ItemGain* gain;
    };
    std::vector<Row> rows;
    rows.reserve(bags.size() + gains.size());
    for (const auto& bag : bags)
        rows.push_back(Row{bag.at, &bag, nullptr});
    for (const auto& gain : gains) {
        if (gain.loose) rows.push_back(Row{gain.at, nullptr, &gain});
    }
    // Stable sorting makes ties predictable: bags were added before gains, so a bag and a gain of
    // the same time come out bag first.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.at > b.at; });
    w.begin_array();
    for (std::size_t i = 0; i < rows.size() && i < cap; ++i) {
        const Row& row = rows[i];
        w.begin_object().field("at", row.at);
        if (row.bag) {
            w.field("kind", std::string_view("bag"));
            w.field("label",
                    row.bag->owner.empty() ? std::string_view("Loot bag") : std::string_view(row.bag->owner));
            w.key("quantity").null().key("position");
            if (row.bag->position) {
                w.begin_array().number(row.bag->position->x).number(row.bag->position->y).end_array();
            } else {
                w.null();
            }
        } else {
            w.field("kind", std::string_view("gain"));
            w.field("label", item_display_name(catalog, row.gain->item, locale));
            w.field("quantity", row.gain->quantity).key("position").null();
        }
        w.end_object();
    }
    w.end_array();
}

std::vector<std::pair<std::int64_t, double>> carried_totals(const std::deque<LootRecord>& carried) {
    std::map<std::int64_t, double> sums;
    for (const auto& entry : carried) {
        // Records without an item are left out of the sums. The map also gives the result
        // ascending item indexes.
        if (entry.item) sums[*entry.item] += entry.quantity;
    }
    return {sums.begin(), sums.end()};
}

void write_harvest_rows(core::JsonWriter& w, const std::map<std::int64_t, HarvestByItem>& harvest,
                        const data::Catalog& catalog, std::string_view locale, std::size_t cap) {
    std::vector<const std::pair<const std::int64_t, HarvestByItem>*> kept;
    kept.reserve(harvest.size());
    for (const auto& entry : harvest)
        kept.push_back(&entry);
    // Over the cap, the largest quantities are chosen first and then put back in index order. With
    // cap 2 and quantities 5, 9 and 7 for items 1, 2 and 3, items 2 and 3 remain, in that order.
    // Within the cap the map's order already serves.
    if (kept.size() > cap) {
        std::stable_sort(kept.begin(), kept.end(),
                         [](auto a, auto b) { return a->second.quantity > b->second.quantity; });
        kept.resize(cap);
        std::sort(kept.begin(), kept.end(), [](auto a, auto b) { return a->first < b->first; });
    }
    w.begin_array();
    for (const auto* kept_entry : kept) {
        const auto& [item, entry] = *kept_entry;
        w.begin_object().field("item", item);
        write_item_identity(w, catalog, item, locale);
        w.field("actions", entry.actions).field("quantity", entry.quantity).end_object();
    }
    w.end_array();
}

}  // namespace tq::game
