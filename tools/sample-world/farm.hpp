#pragma once
// The farm and the labourers of the sample world: their items, and the page tables that describe them.

#include <cstddef>
#include <string>
#include <vector>

#include "world.hpp"

namespace tq::sample_world {

/// The farm's and the labourers' items (seeds, produce, herbs, young and grown animals, animal products,
/// meat, mounts, fish, labourer journals) that the world does not have yet, in a fixed order.
std::vector<Item> farm_items(const World& world);

/// Names the refined resources' families in their second shop subcategory ("metalbars", "planks" ...),
/// which is how the labourer planner groups what it sells.
void name_refined_families(World& world);

/// "farming.json": seeds, animals and feed.
std::string write_farming_table(const World& world);
/// "labourers.json": every labourer journal with its loot table.
std::string write_labourer_table(const World& world);

}  // namespace tq::sample_world
