#pragma once

// Two small rules of the renderer's hand-offs between threads.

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

// Tests `done` under `mutex` again and again, without sleeping, until it holds: for waits that
// last only while another thread finishes a short step.
template <typename Done>
void spinUntil(std::mutex& mutex, Done done) {
    for (;;) {
        std::lock_guard lock(mutex);
        if (done()) return;
    }
}

}  // namespace Zorv
