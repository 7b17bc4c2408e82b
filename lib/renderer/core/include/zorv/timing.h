#pragma once

// The renderer's clock and the precise sleep that paces presentation. Times are nanoseconds of the
// platform's monotonic clock.

#include <cstdint>

namespace Zorv::Timer {

uint64_t now();
// (now - timestamp) / 1000, signed.
int64_t microsecondsSince(uint64_t timestamp);

// Returns at or just after `deadline`: short sleeps while the remaining time exceeds what a short
// sleep is expected to overshoot by, then a busy wait. What a sleep really takes is learnt per
// thread.
void preciseSleepUntil(uint64_t deadline);

// What a thread has learnt of its short sleeps: the running mean and spread (Welford) of their
// real length in seconds, and the estimate (mean plus two standard deviations) below which it
// stops sleeping and spins.
struct SleepStatistics {
    double estimate = 0.0001;
    double mean = 0.0001;
    double m2 = 0.0;
    int64_t count = 1;

    void add(double observedSeconds);
};

// The clock and the short sleep the precise sleep runs on; tests drive it with simulated ones.
class SleepSource {
public:
    virtual ~SleepSource() = default;
    virtual uint64_t now() = 0;
    // Asks for a sleep of 0.1 ms, which the platform rounds up to its timer granularity.
    virtual void shortSleep() = 0;
};

void preciseSleepUntil(uint64_t deadline, SleepStatistics& statistics, SleepSource& source);

}  // namespace Zorv::Timer
