#pragma once
// Catalog look-ups shared by the snapshot rows: item ids, display names with their fallbacks, and the
// small item lists that several records carry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"

namespace tq::game {

/// The catalog item's unique id, or nothing for a negative index, one past the list or an empty entry.
std::optional<std::string_view> item_id_text(const data::Catalog& catalog, std::int64_t index);
/// The item's name in `locale`, else "Item #" and the index.
std::string item_display_name(const data::Catalog& catalog, std::int64_t index, std::string_view locale);

/// Writes a text or null.
void write_optional_text(core::JsonWriter& writer, std::optional<std::string_view> text);
inline void write_optional_text(core::JsonWriter& writer, const std::optional<std::string>& text) {
    write_optional_text(writer, text ? std::optional<std::string_view>(*text) : std::nullopt);
}
/// Writes a number or null.
template <typename T>
void write_optional_number(core::JsonWriter& writer, const std::optional<T>& value) {
    if (value) {
        writer.number(*value);
    } else {
        writer.null();
    }
}

/// Writes "itemId", "name", "tier" and "enchant" of an item index, with the catalog's fallbacks (no
/// tier and enchantment 0 for an item the catalog lacks).
void write_item_identity(core::JsonWriter& writer, const data::Catalog& catalog, std::int64_t index,
                         std::string_view locale);

/// [{itemId, quantity}] of (item index, quantity) pairs, in their order; `carried` rows use f64.
void write_item_quantity_rows(core::JsonWriter& writer, const data::Catalog& catalog,
                              const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs);
void write_carried_rows(core::JsonWriter& writer, const data::Catalog& catalog,
                        const std::vector<std::pair<std::int64_t, double>>& pairs);

/// The `end - start` item ids of equipment slots `start` .. `end - 1`: null past the list's end and for
/// an empty slot (a value below 1).
std::vector<std::optional<std::string_view>> equipment_names(const data::Catalog& catalog,
                                                             const std::vector<std::int64_t>& slots,
                                                             std::size_t start, std::size_t end);

}  // namespace tq::game
