#pragma once

// The clock the UI's animations read: nanoseconds since program start, from the runtime
// (`halvane::elapsed_since_start`), unless a test has put a clock of its own in its place.

#include <cstdint>

namespace vantorui {

using UiClock = std::int64_t (*)();

// Any thread.
std::int64_t ui_clock_ns();
// Null returns to the runtime's clock.
void set_ui_clock(UiClock clock);

}  // namespace vantorui
