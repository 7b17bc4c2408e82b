#pragma once

// A stopwatch with a ring of its last measurements, in milliseconds, for the inspector's plots.
// One thread writes a timer; the entries and the index are atomic, so the inspector may read
// them from another thread (a value one frame old is fine).

#include <atomic>
#include <cstdint>
#include <vector>

namespace Zorv {

class ProfilingTimer {
public:
    explicit ProfilingTimer(uint32_t historySize);

    void clear() { accumulated = 0.0; }
    void start();
    // Elapsed microseconds since `start`; adds them to the accumulated time and stops.
    uint64_t end();
    // Writes the accumulated time into the ring.
    void log();
    void addLog(double milliseconds);
    // Logs the time since the last restart plus the accumulated time, then starts again: the
    // period between two calls. A timer that never ran starts and logs about 0.
    void logAndRestart();

    uint32_t historyIndex() const { return index.load(std::memory_order_relaxed); }
    uint32_t historySize() const { return static_cast<uint32_t>(entries.size()); }
    const std::atomic<double>* history() const { return entries.data(); }
    double average() const;

private:
    void write(double milliseconds);

    std::vector<std::atomic<double>> entries;
    std::atomic<uint32_t> index{0};
    double accumulated = 0.0;
    uint64_t startTime = 0;  // 0: not running
};

static_assert(std::atomic<double>::is_always_lock_free);

}  // namespace Zorv
