/*
 * Times spans of work and keeps recent results, in milliseconds, in a ring of slots that average()
 * reads. Spans between start() and end() add up until log() writes the sum, which it does not
 * clear; logAndRestart() does clear it.
 */
#include "zorv/profiling_timer.h"

#include "zorv/timing.h"

namespace Zorv {

ProfilingTimer::ProfilingTimer(uint32_t historySize) : entries(historySize) {}

void ProfilingTimer::start() { startTime = Timer::now(); }

uint64_t ProfilingTimer::end() {
    // Whole microseconds only: a difference of 2345678 gives 2345, added as 2.345 ms.
    const uint64_t microseconds = (Timer::now() - startTime) / 1000;
    accumulated += static_cast<double>(microseconds) / 1000.0;
    startTime = 0;
    return microseconds;
}

void ProfilingTimer::log() { write(accumulated); }

void ProfilingTimer::addLog(double milliseconds) { write(milliseconds); }

void ProfilingTimer::logAndRestart() {
    // Zero means no span is running, so the first call logs about 0.
    if (startTime == 0) {
        accumulated = 0.0;
        startTime = Timer::now();
    }
    const uint64_t current = Timer::now();
    const uint64_t microseconds = (current - startTime) / 1000;
    write(static_cast<double>(microseconds) / 1000.0 + accumulated);
    accumulated = 0.0;
    startTime = current;
}

// Slots not yet written count in the divisor too.
double ProfilingTimer::average() const {
    double sum = 0.0;
    for (const auto& entry : entries) sum += entry.load(std::memory_order_relaxed);
    return sum / static_cast<double>(entries.size());
}

void ProfilingTimer::write(double milliseconds) {
    if (entries.empty()) return;
    const uint32_t slot = index.load(std::memory_order_relaxed);
    entries[slot].store(milliseconds, std::memory_order_relaxed);
    index.store(slot + 1 == entries.size() ? 0 : slot + 1, std::memory_order_relaxed);
}

}  // namespace Zorv
