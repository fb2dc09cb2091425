#pragma once
// The bytes the program's allocations hold at this moment, as requested (no allocator overhead, no pages
// the allocator keeps for later): the same measure whatever ran before and in every build. The sanitizer
// builds read their allocator's own count, Windows walks the C runtime's heap, and elsewhere the test
// program counts its allocations itself.

#include <cstddef>

namespace tq::game {

std::size_t heap_in_use();

}  // namespace tq::game
