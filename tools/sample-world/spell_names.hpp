#pragma once
// Display names of the invented world's spells, one table per locale ("spell-names-{locale}.json"): the
// meters show a spell by the name its locale gives it rather than by its id.

#include <cstddef>
#include <map>
#include <string>

#include "world.hpp"

namespace tq::sample_world {

/// Every spell id of the world's list, once, with its name in the locale (index into `locales`). Combat
/// spells are named by their school and action (tiered copies share their spell's name), potion and food
/// buffs after the first item that grants them, and arena effects by their own words; locales without
/// words of their own use the English ones, as the item names do.
std::map<std::string, std::string> spell_names(const World& world, std::size_t locale);

/// {"SPELL_ID": "name"} of one locale.
std::string spell_names_table(const World& world, std::size_t locale);

}  // namespace tq::sample_world
