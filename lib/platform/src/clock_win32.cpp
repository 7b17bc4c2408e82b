#include "platform/clock.h"

#include "win32.h"

#include <mmsystem.h>

namespace platform {

std::uint64_t monotonic_ns() {
    static const std::uint64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<std::uint64_t>(value.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const auto ticks = static_cast<std::uint64_t>(now.QuadPart);
    // Whole seconds and the remainder apart, so that the product cannot overflow.
    return ticks / frequency * 1'000'000'000ull + ticks % frequency * 1'000'000'000ull / frequency;
}

void sleep_ns(std::uint64_t nanoseconds) {
    // Sleep counts whole milliseconds; round up so that the sleep is never shorter than asked.
    const std::uint64_t end = monotonic_ns() + nanoseconds;
    Sleep(static_cast<DWORD>((nanoseconds + 999'999) / 1'000'000));
    while (monotonic_ns() < end) Sleep(1);
}

void sleep_ms(std::uint32_t milliseconds) { sleep_ns(std::uint64_t(milliseconds) * 1'000'000); }

FineTimerPeriod::FineTimerPeriod() : active_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

FineTimerPeriod::~FineTimerPeriod() {
    if (active_) timeEndPeriod(1);
}

}  // namespace platform
