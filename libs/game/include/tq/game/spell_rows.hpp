#pragma once
// Spells and consumables as rows of the views: one row per distinct spell name with its amount, the
// largest first.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tq/data/catalog.hpp"

namespace tq::core {
class JsonWriter;
}

namespace tq::game {

struct SpellRow {
    /// The spell id; -1 for hits without a spell.
    std::int64_t id = 0;
    std::string name;
    double value = 0;
    bool operator==(const SpellRow&) const = default;
};

/// "Auto-attack" for -1, the catalog spell's unique name, else "#" and the id.
std::string spell_name(const data::Catalog& catalog, std::int64_t id);
/// One row per spell name (ids of one name add up, the first id kept), sorted by value, largest first.
std::vector<SpellRow> spell_rows(const data::Catalog& catalog, const std::map<std::int64_t, double>& values);
/// The casts of potions and food ("POTION_" or "FOOD_" names, not their "_EFFECT" or "_DEBUFF" spells).
std::vector<SpellRow> consumable_rows(const data::Catalog& catalog,
                                      const std::map<std::int64_t, std::uint32_t>& casts);

void write_spell_row(core::JsonWriter& w, const SpellRow& row);
void write_spell_rows(core::JsonWriter& w, const std::vector<SpellRow>& rows);

}  // namespace tq::game
