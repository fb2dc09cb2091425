#pragma once
// Counts every heap allocation of the program that links tq::allocation_counter, which replaces the
// global operator new. Tests and benchmarks use it to prove that a path allocates nothing, or that what it
// holds at its peak stays within a bound.

#include <cstddef>

namespace tq::core::testing {

/// Number of calls to operator new (single and array forms) made so far by any thread.
std::size_t allocation_count() noexcept;

/// Bytes held through operator new right now (as the allocator sized the blocks).
std::size_t live_bytes() noexcept;

/// The most bytes held at once since the last reset_peak_bytes (or the start).
std::size_t peak_bytes() noexcept;

/// Starts a new peak from what is held now.
void reset_peak_bytes() noexcept;

}  // namespace tq::core::testing
