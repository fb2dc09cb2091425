/*
 * Turns per-spell numbers keyed by id into named rows, sorted from the highest value down, and
 * writes them as JSON. spell_rows names every id, while consumable_rows leaves out those that
 * aren't a potion or food; both hand their naming rule to grouped_rows, which merges and sorts.
 */
#include "tq/game/spell_rows.hpp"

#include <algorithm>
#include <compare>
#include <string_view>

#include "tq/core/json_writer.hpp"

namespace tq::game {

namespace {

// Ids that share a name fold into one row, which keeps the lowest id because the map is walked in
// ascending order. With ids 5 and 9 both named X at 10 and 4, the result is one row with id 5 and
// value 14.
template <typename Value>
std::vector<SpellRow> grouped_rows(const std::map<std::int64_t, Value>& values, auto&& name_of) {
    std::vector<SpellRow> rows;
    for (const auto& [id, value] : values) {
        auto name = name_of(id);
        if (!name) continue;
        auto it = std::find_if(rows.begin(), rows.end(), [&](const SpellRow& r) { return r.name == *name; });
        if (it != rows.end())
            it->value += static_cast<double>(value);
        else
            rows.push_back(SpellRow{id, std::move(*name), static_cast<double>(value)});
    }
    // strong_order gives a total order even with NaN, which a plain > would not; ties stay in id
    // order.
    std::stable_sort(rows.begin(), rows.end(), [](const SpellRow& a, const SpellRow& b) {
        return std::strong_order(a.value, b.value) > 0;
    });
    return rows;
}

bool is_consumable_name(std::string_view name) {
    // POTION_HEAL passes, POTION_HEAL_EFFECT doesn't.
    if (!name.starts_with("POTION_") && !name.starts_with("FOOD_")) return false;
    return !name.ends_with("_EFFECT") && !name.ends_with("_DEBUFF");
}

}  // namespace

std::string spell_name(const data::Catalog& catalog, std::int64_t id) {
    // DamageMeter::record_action files damage that has no spell under -1.
    if (id == -1) return "Auto-attack";
    if (const auto* spell = catalog.spell(id); spell && !spell->id.empty()) return spell->id;
    return "#" + std::to_string(id);
}

std::vector<SpellRow> spell_rows(const data::Catalog& catalog, const std::map<std::int64_t, double>& values) {
    return grouped_rows(values,
                        [&](std::int64_t id) { return std::optional<std::string>(spell_name(catalog, id)); });
}

std::vector<SpellRow> consumable_rows(const data::Catalog& catalog,
                                      const std::map<std::int64_t, std::uint32_t>& casts) {
    return grouped_rows(casts, [&](std::int64_t id) -> std::optional<std::string> {
        const auto* spell = catalog.spell(id);
        if (!spell || !is_consumable_name(spell->id)) return std::nullopt;
        return spell->id;
    });
}

void write_spell_row(core::JsonWriter& w, const SpellRow& row) {
    w.begin_object().field("id", row.id).field("name", row.name).field("value", row.value).end_object();
}

void write_spell_rows(core::JsonWriter& w, const std::vector<SpellRow>& rows) {
    w.begin_array();
    for (const auto& row : rows)
        write_spell_row(w, row);
    w.end_array();
}

}  // namespace tq::game
