/*
 * Returns the time in nanoseconds from an installed clock function, or from
 * halvane::elapsed_since_start when none is installed; setting a null clock restores that default.
 */
#include "vantorui/ui_clock.h"

#include <atomic>

#include "halvane/time.h"

namespace vantorui {

namespace {

std::atomic<UiClock> installed_clock{nullptr};

}  // namespace

std::int64_t ui_clock_ns() {
    const UiClock clock = installed_clock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : halvane::elapsed_since_start();
}

void set_ui_clock(UiClock clock) { installed_clock.store(clock, std::memory_order_release); }

}  // namespace vantorui
