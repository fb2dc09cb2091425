#pragma once
// Which items grant a buff or effect: spell unique name to the item unique names that cast it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/core/result.hpp"

namespace tq::data {

/// The parsed consumables. Immutable; the look-up runs on any thread.
class Consumables {
  public:
    using Table = std::map<std::string, std::vector<std::string>, std::less<>>;

    explicit Consumables(Table table) : table_(std::move(table)) {}

    const Table& table() const noexcept { return table_; }

    /// The first item listed for `effect_id`, or nothing when the id has no entry or an empty list. The
    /// id is capitalised (ASCII letters) first; only an id holding a lower-case letter is copied for that.
    std::optional<std::string_view> consumable_item(std::string_view effect_id) const;

  private:
    Table table_;
};

/// Reads a consumables document. The error is "Invalid consumables: " and the reader's description.
tq::core::Result<std::shared_ptr<const Consumables>, std::string> parse_consumables(std::string_view text);

/// The embedded consumables, parsed on first use and shared. Throws EmbeddedDataError when broken.
std::shared_ptr<const Consumables> consumables();

}  // namespace tq::data
