#pragma once
// The combat specialization trees of the invented world ("combat-specs.json"): one tree per kind of weapon,
// armour, head and shoe piece and off-hand, with one node per item family of that kind. The page loads this
// table on its own, the first time the user opens the combat trees.

#include <string>

#include "world.hpp"

namespace tq::sample_world {

/// {"nodes": [{id, mastery, iconId, maxLevel}]}: a tree's root has no mastery and levels to 100, its
/// nodes name the root as their mastery and level to 120.
std::string combat_specs_table(const World& world);

}  // namespace tq::sample_world
