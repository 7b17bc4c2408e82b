#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds of a clock that never goes back; its zero is arbitrary.
std::uint64_t monotonic_ns();

// Sleeps at least the given time (the system may wake later).
void sleep_ns(std::uint64_t nanoseconds);
void sleep_ms(std::uint32_t milliseconds);

}  // namespace platform
