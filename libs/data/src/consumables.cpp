/*
 * Finds the item that grants an effect, in a table read from JSON. parse_consumables reads the
 * document straight into that table, and consumables() shares one parsed instance through a
 * DocumentSlot.
 */
#include "tq/data/consumables.hpp"

#include <algorithm>

#include "embedded.hpp"
#include "tq/core/strict_json.hpp"
#include "tq/data/document_slot.hpp"

namespace tq::data {

// Table keys must be stored in capitals to be found, since the id is compared only in that form.
std::optional<std::string_view> Consumables::consumable_item(std::string_view effect_id) const {
    const auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto it = table_.end();
    if (std::none_of(effect_id.begin(), effect_id.end(), is_lower)) {
        it = table_.find(effect_id);
    } else {
        std::string upper(effect_id);
        for (char& c : upper) {
            if (is_lower(c)) c = static_cast<char>(c - 'a' + 'A');
        }
        // The iterator and the view returned lead into table_, so upper may end with this block.
        // An id "Heal_2" is looked up as "HEAL_2".
        it = table_.find(upper);
    }
    if (it == table_.end() || it->second.empty()) return std::nullopt;
    return std::string_view(it->second.front());
}

tq::core::Result<std::shared_ptr<const Consumables>, std::string> parse_consumables(std::string_view text) {
    Consumables::Table table;
    auto read = tq::core::json::read(text, table);
    if (!read.ok()) return tq::core::err("Invalid consumables: " + read.error());
    return std::make_shared<const Consumables>(std::move(table));
}

std::shared_ptr<const Consumables> consumables() {
    static auto* slot = new DocumentSlot<Consumables>("embedded consumables.json is valid",
                                                      embedded::consumables_json(), &parse_consumables);
    return slot->get();
}

}  // namespace tq::data
