#pragma once
// Rows of spell amounts and consumable uses for the meters, fight views and the summary: spells that
// share a label are merged, and the rows are ranked largest first.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"

namespace tq::game {

struct SpellValueRow {
    /// The index of the first spell merged into the row.
    std::int64_t id = 0;
    std::string name;
    double value = 0;
    bool operator==(const SpellValueRow&) const = default;
};

/// "Auto-attack" for -1, the catalog's spell id, else "#" and the index.
std::string spell_row_label(const data::Catalog& catalog, std::int64_t spell);
/// Amounts by spell merged by label, largest first (ties keep spell order).
std::vector<SpellValueRow> spell_amount_rows(const data::Catalog& catalog,
                                             const std::map<std::int64_t, double>& amounts);
/// Uses of potions and food merged by spell id, largest first; other spells are left out.
std::vector<SpellValueRow> consumable_use_rows(const data::Catalog& catalog,
                                               const std::map<std::int64_t, std::uint32_t>& counts);
/// Whether a spell id names a consumable ("POTION_..." or "FOOD_...", not an effect or debuff).
bool is_consumable_spell(std::string_view spell_id);

/// [{id, name, value}] in row order.
void write_spell_rows(core::JsonWriter& writer, const std::vector<SpellValueRow>& rows);

}  // namespace tq::game
