/*
 * Turns item indexes into JSON through catalog lookups and supplies the shared helpers of the
 * other row writers. An index the catalog does not know still yields a complete row: a null id, a
 * made-up name, a null tier. One private template writes quantity lists for both whole and
 * fractional amounts. The writers append to a JsonWriter whose surrounding object or array the
 * caller has opened.
 */
#include "tq/game/rows/item_rows.hpp"

#include <fmt/format.h>

namespace tq::game {

// The view refers to the catalog's own text rather than a copy, so it must not be kept longer than
// the catalog entry.
std::optional<std::string_view> item_id_text(const data::Catalog& catalog, std::int64_t index) {
    const data::ItemInfo* item = catalog.item(index);
    if (!item) return std::nullopt;
    return std::string_view(item->id);
}

std::string item_display_name(const data::Catalog& catalog, std::int64_t index, std::string_view locale) {
    // A missing name falls back to the index, so index 42 without a name in this locale reads
    // "Item #42".
    if (auto name = catalog.item_name(index, locale)) return std::string(*name);
    return fmt::format("Item #{}", index);
}

void write_optional_text(core::JsonWriter& w, std::optional<std::string_view> text) {
    if (text) {
        w.string(*text);
    } else {
        w.null();
    }
}

// Adds four keys to an object the caller has already begun and will end; calling it elsewhere
// would break the JSON nesting.
void write_item_identity(core::JsonWriter& w, const data::Catalog& catalog, std::int64_t index,
                         std::string_view locale) {
    const data::ItemInfo* item = catalog.item(index);
    w.key("itemId");
    write_optional_text(w, item ? std::optional<std::string_view>(item->id) : std::nullopt);
    w.field("name", item_display_name(catalog, index, locale));
    w.key("tier");
    write_optional_number(w, item ? item->tier : std::nullopt);
    w.field("enchant", item ? item->enchant : std::uint8_t{0});
}

namespace {

template <typename Quantity>
void write_quantity_rows(core::JsonWriter& w, const data::Catalog& catalog,
                         const std::vector<std::pair<std::int64_t, Quantity>>& pairs) {
    w.begin_array();
    for (const auto& [item, quantity] : pairs) {
        w.begin_object().key("itemId");
        write_optional_text(w, item_id_text(catalog, item));
        w.field("quantity", quantity).end_object();
    }
    w.end_array();
}

}  // namespace

void write_item_quantity_rows(core::JsonWriter& w, const data::Catalog& catalog,
                              const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs) {
    write_quantity_rows(w, catalog, pairs);
}

void write_carried_rows(core::JsonWriter& w, const data::Catalog& catalog,
                        const std::vector<std::pair<std::int64_t, double>>& pairs) {
    write_quantity_rows(w, catalog, pairs);
}

std::vector<std::optional<std::string_view>> equipment_names(const data::Catalog& catalog,
                                                             const std::vector<std::int64_t>& slots,
                                                             std::size_t start, std::size_t end) {
    std::vector<std::optional<std::string_view>> names;
    for (std::size_t p = start; p < end; ++p) {
        // The size test must come first, as it guards the read. A slot that is absent or below 1
        // becomes an empty entry, so three slots asked for 0 to 10 still give ten entries, the
        // last seven empty.
        if (p < slots.size() && slots[p] >= 1) {
            names.push_back(item_id_text(catalog, slots[p]));
        } else {
            names.emplace_back();
        }
    }
    return names;
}

}  // namespace tq::game
