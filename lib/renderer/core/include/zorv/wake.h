#pragma once

#include <condition_variable>
#include <mutex>

namespace Zorv {

// Wakes every waiter of `condition` after a flag they test under `mutex` changed without it held
// (an atomic stop flag, say): passing the mutex first means no waiter can have tested the old
// value and not yet be waiting.
inline void wakeAll(std::mutex& mutex, std::condition_variable& condition) {
    { std::lock_guard lock(mutex); }
    condition.notify_all();
}

}  // namespace Zorv
