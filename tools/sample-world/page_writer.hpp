#pragma once
// Writes the page's game-data tables from the same world the native documents come from, so every item
// id the program reports resolves on the page: item names in the fifteen locales, the item catalogue,
// recipe sheets, shop categories, farming tables and the market-level table.

#include <string>
#include <utility>
#include <vector>

#include "world.hpp"

namespace tq::sample_world {

/// One table of the page: its file name ("items.json", "item-names-FR-FR.json") and its compact JSON.
using PageTable = std::pair<std::string, std::string>;

/// Every page table of the world, in a fixed order.
std::vector<PageTable> write_page_tables(const World& world);

}  // namespace tq::sample_world
