/*
 * Reads the monotonic clock and sleeps through POSIX calls, the millisecond sleep going through
 * the nanosecond one.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

std::uint64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

void sleep_ns(std::uint64_t nanoseconds) {
    timespec remaining{static_cast<time_t>(nanoseconds / 1'000'000'000u),
                       static_cast<long>(nanoseconds % 1'000'000'000u)};
    // A signal ends nanosleep early with EINTR and leaves the unslept time in `remaining`, so the
    // loop sleeps only the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void sleep_ms(std::uint32_t milliseconds) { sleep_ns(std::uint64_t{milliseconds} * 1'000'000u); }

// The system's sleeps already wake within microseconds.
FineTimerPeriod::FineTimerPeriod() = default;
FineTimerPeriod::~FineTimerPeriod() = default;

}  // namespace platform
