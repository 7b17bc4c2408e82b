#pragma once

// The process's operator new, counted, for benchmarks that check a steady state allocates
// nothing. Link allocation_counter.cpp into the benchmark to count.

#include <cstdint>

namespace Zorv::testing {

// Allocations through operator new since the process started.
uint64_t allocationCount();

}  // namespace Zorv::testing
