#pragma once
// The bags, mounts, shoes and pies that the max load calculator offers: the ones the world's own families
// leave out (insight bags, the rarer mounts, every style of shoes, fish pies), so that each of them has a
// name in every locale.

#include <cstddef>
#include <vector>

#include "world.hpp"

namespace tq::sample_world {

/// How many items the load gear list holds at most: the room a world keeps for it.
std::size_t load_gear_count();

/// Appends the load gear the world does not have yet, in a fixed order, and lets each fish pie grant the
/// buff of the plain pie of its tier.
void add_load_gear(World& world);

}  // namespace tq::sample_world
