#pragma once
// Counts every heap allocation of the program that links tq::allocation_counter, which replaces the
// global operator new. Tests and benchmarks use it to prove that a path allocates nothing.

#include <cstddef>

namespace tq::core::testing {

/// Number of calls to operator new (single and array forms) made so far by any thread.
std::size_t allocation_count() noexcept;

}  // namespace tq::core::testing
