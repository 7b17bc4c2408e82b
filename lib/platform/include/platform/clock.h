#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds of a clock that never goes back; its zero is arbitrary.
std::uint64_t monotonic_ns();

// Sleeps at least the given time (the system may wake later).
void sleep_ns(std::uint64_t nanoseconds);
void sleep_ms(std::uint32_t milliseconds);

// While one lives, the system timer ticks every millisecond, so that short sleeps and waits end on
// time: Windows' multimedia timer period, put back when it ends. Elsewhere sleeps are that fine
// already, and it changes nothing.
class FineTimerPeriod {
public:
    FineTimerPeriod();
    ~FineTimerPeriod();
    FineTimerPeriod(const FineTimerPeriod&) = delete;
    FineTimerPeriod& operator=(const FineTimerPeriod&) = delete;

private:
    bool active_ = false;  // the period was set, and is put back
};

}  // namespace platform
