#pragma once

// The host-side hand-off primitives of the OS runtime, kept out of the public headers.

#include <concurrentqueue/blockingconcurrentqueue.h>

#include <thread>

namespace halvane {

// Every blocking queue between host threads starts with room for 192 elements and spins 100
// times on its semaphore before it sleeps in the OS.
struct HostQueueTraits : moodycamel::ConcurrentQueueDefaultTraits {
    static const int MAX_SEMA_SPINS = 100;
};
inline constexpr std::size_t host_queue_capacity = 192;

template <typename T>
using BlockingQueue = moodycamel::BlockingConcurrentQueue<T, HostQueueTraits>;

// A thread switch costs one release and one wait; spinning this long before sleeping keeps
// switches between two busy game threads off the OS scheduler.
inline constexpr int thread_switch_spins = 10000;

// One per game thread, owned by its host thread until that thread hands it to the cleaner.
struct UltraThreadContext {
    std::thread host_thread;
    moodycamel::LightweightSemaphore running{0, thread_switch_spins};      // released each time the thread is to run
    moodycamel::LightweightSemaphore initialized{0, thread_switch_spins};  // released once the host thread is set up
};

}  // namespace halvane
