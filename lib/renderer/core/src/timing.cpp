/*
 * Waits for a deadline by taking short sleeps while the time left exceeds the learned cost of one
 * sleep, then spinning on the clock for the rest.
 */
#include "zorv/timing.h"

#include <cmath>

#include "platform/clock.h"

namespace Zorv::Timer {

namespace {

// A sleep that takes this long or more was not a normal overshoot (the thread was preempted, say)
// and would spoil the estimate.
constexpr double outlierSeconds = 0.002;

class PlatformSleep final : public SleepSource {
public:
    uint64_t now() override { return platform::monotonic_ns(); }
    void shortSleep() override { platform::sleep_ns(100'000); }
};

}  // namespace

uint64_t now() { return platform::monotonic_ns(); }

// The unsigned difference is made signed, so a timestamp ahead of the clock gives a negative
// result.
int64_t microsecondsSince(uint64_t timestamp) { return static_cast<int64_t>(now() - timestamp) / 1000; }

void SleepStatistics::add(double observedSeconds) {
    count++;
    const double delta = observedSeconds - mean;
    mean += delta / static_cast<double>(count);
    m2 += delta * (observedSeconds - mean);
    // `m2` is the running sum of squared deviations; `count` must be at least 2 here for the
    // division.
    const double deviation = std::sqrt(m2 / static_cast<double>(count - 1));
    estimate = mean + 2.0 * deviation;
}

void preciseSleepUntil(uint64_t deadline, SleepStatistics& statistics, SleepSource& source) {
    uint64_t current = source.now();
    // Returning here also keeps the unsigned subtraction below from wrapping.
    if (deadline <= current) return;
    double seconds = static_cast<double>(deadline - current) / 1e9;

    uint64_t last = current;
    while (seconds > statistics.estimate) {
        source.shortSleep();
        current = source.now();
        const double observed = static_cast<double>(current - last) / 1e9;
        last = current;
        if (observed < outlierSeconds) statistics.add(observed);
        // An outlier is left out of the statistics, but its time has passed all the same.
        seconds -= observed;
    }

    while (source.now() < deadline) {
    }
}

void preciseSleepUntil(uint64_t deadline) {
    // Each thread keeps its own estimate from call to call, so no lock is needed.
    thread_local SleepStatistics statistics;
    PlatformSleep source;
    preciseSleepUntil(deadline, statistics, source);
}

}  // namespace Zorv::Timer
