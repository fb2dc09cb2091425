/*
 * Writes the party as JSON rows, the own character first and then the other members. Guild and
 * equipment of others come from the caller's lookup functions, and item names from the catalog.
 */
#include "tq/game/rows/party_rows.hpp"

#include "tq/game/rows/item_rows.hpp"
#include "tq/game/text_match.hpp"

namespace tq::game {

void write_party_members(core::JsonWriter& w, std::optional<std::string_view> own_name,
                         const std::vector<std::int64_t>& own_equipment,
                         const std::vector<std::string>& members, const PartyLookups& lookups,
                         const data::Catalog& catalog) {
    static const std::vector<std::int64_t> none;
    auto row = [&](std::string_view name, bool me) {
        const std::vector<std::int64_t>* slots = &own_equipment;
        if (!me) {
            // Both an unset lookup and a null answer end at the shared empty list, so an unknown
            // member still gets ten null equipment entries.
            slots = lookups.equipment ? lookups.equipment(name) : nullptr;
            if (!slots) slots = &none;
        }
        w.begin_object().field("name", name).key("guild");
        write_optional_text(w, lookups.guild ? lookups.guild(name) : std::nullopt);
        w.field("me", me).key("equipment").begin_array();
        for (const auto& id : equipment_names(catalog, *slots, 0, 10))
            write_optional_text(w, id);
        w.end_array().end_object();
    };
    w.begin_array();
    if (own_name) row(*own_name, true);
    for (const auto& member : members) {
        // The own name may also be among the members; skipping it, whatever its ASCII case, avoids
        // a second row.
        if (own_name && ascii_iequals(member, *own_name)) continue;
        row(member, false);
    }
    w.end_array();
}

}  // namespace tq::game
