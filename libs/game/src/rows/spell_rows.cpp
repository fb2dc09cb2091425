/*
 * Turns amounts or use counts per spell into rows with a readable label, ranked by value from high
 * to low, and writes them as JSON. Spells that share a label are joined into one row before
 * ranking, so the ranking sees their sum.
 */
#include "tq/game/rows/spell_rows.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tq/game/store/total_order.hpp"

namespace tq::game {

namespace {

// Rows are joined by label, not by spell. The callers walk a map in ascending order, so the joined
// row keeps the lowest spell index: spells 7 and 9 with one label and values 10 and 5 become a
// single row with id 7 and value 15.
void merge(std::vector<SpellValueRow>& rows, std::int64_t spell, std::string label, double value) {
    for (auto& row : rows) {
        if (row.name == label) {
            row.value += value;
            return;
        }
    }
    rows.push_back(SpellValueRow{spell, std::move(label), value});
}

void rank(std::vector<SpellValueRow>& rows) {
    // Rows of equal value keep the order in which they were added, so the output is repeatable.
    std::stable_sort(rows.begin(), rows.end(), [](const SpellValueRow& a, const SpellValueRow& b) {
        return total_order_compare(a.value, b.value) > 0;
    });
}

}  // namespace

std::string spell_row_label(const data::Catalog& catalog, std::int64_t spell) {
    // The index -1 stands for the auto-attack and is answered before the catalog is asked. A spell
    // that is unknown or has an empty id gets its number, such as "#123".
    if (spell == -1) return "Auto-attack";
    if (const data::SpellInfo* info = catalog.spell(spell); info && !info->id.empty()) return info->id;
    return fmt::format("#{}", spell);
}

bool is_consumable_spell(std::string_view id) {
    // POTION_ and both excluded endings are seven characters long, so an id of five or six can
    // only match FOOD_.
    if (id.size() > 6) {
        return (id.starts_with("POTION_") || id.starts_with("FOOD_")) && !id.ends_with("_EFFECT") &&
               !id.ends_with("_DEBUFF");
    }
    return id.size() >= 5 && id.starts_with("FOOD_");
}

std::vector<SpellValueRow> spell_amount_rows(const data::Catalog& catalog,
                                             const std::map<std::int64_t, double>& amounts) {
    std::vector<SpellValueRow> rows;
    for (const auto& [spell, amount] : amounts)
        merge(rows, spell, spell_row_label(catalog, spell), amount);
    rank(rows);
    return rows;
}

std::vector<SpellValueRow> consumable_use_rows(const data::Catalog& catalog,
                                               const std::map<std::int64_t, std::uint32_t>& counts) {
    std::vector<SpellValueRow> rows;
    for (const auto& [spell, count] : counts) {
        const data::SpellInfo* info = catalog.spell(spell);
        // Unlike the amount rows, spells unknown to the catalog are dropped here, as without an id
        // they cannot be told to be consumables.
        if (!info || !is_consumable_spell(info->id)) continue;
        merge(rows, spell, info->id, static_cast<double>(count));
    }
    rank(rows);
    return rows;
}

void write_spell_rows(core::JsonWriter& w, const std::vector<SpellValueRow>& rows) {
    w.begin_array();
    for (const auto& row : rows)
        w.begin_object().field("id", row.id).field("name", row.name).field("value", row.value).end_object();
    w.end_array();
}

}  // namespace tq::game
