#pragma once
// Writes the four documents the program embeds, each in the layout the program's own files have.

#include <string>

#include "world.hpp"

namespace tq::sample_world {

/// "ids.json": indented by one space per level, one member per line, a final line feed.
std::string write_ids(const World& world);
/// "catalog.json": compact on one line, a final line feed.
std::string write_catalog(const World& world);
/// "zone-deaths.json": compact on one line, no final line feed.
std::string write_zone_deaths(const World& world);
/// "consumables.json": compact on one line, no final line feed.
std::string write_consumables(const World& world);

}  // namespace tq::sample_world
