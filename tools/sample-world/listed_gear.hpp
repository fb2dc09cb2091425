#pragma once
// The gear that the page's fixed lists name and a small world's own families leave out: the bags, mounts,
// shoes and pies of the max load calculator (insight bags, the rarer mounts, every style of shoes, fish pies)
// and the weapons of the stream designer's demo group, so that each of them has a name in every locale.

#include <cstddef>
#include <vector>

#include "world.hpp"

namespace tq::sample_world {

/// How many items the list holds at most: the room a world keeps for it.
std::size_t listed_gear_count();

/// Appends the listed gear the world does not have yet, in a fixed order, and lets each fish pie grant the
/// buff of the plain pie of its tier.
void add_listed_gear(World& world);

}  // namespace tq::sample_world
