#pragma once
// The production planners' tables of the invented world: the specialization families with their nodes,
// the item-to-node map and the fame curves ("craft-specs.json"), and the daily production bonus's
// festivities with the category of every item base ("daily-bonus.json").

#include <string>

#include "world.hpp"

namespace tq::sample_world {

std::string craft_specs_table(const World& world);
std::string daily_bonus_table(const World& world);

}  // namespace tq::sample_world
