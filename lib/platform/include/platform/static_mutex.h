#pragma once

// A mutex that is constant-initialised, so that a `constinit` object may hold one and be used by
// other files' static initialisers: mingw-w64's std::mutex (on winpthreads) is initialised at run
// time. Lockable, for std::lock_guard and std::unique_lock; not for std::condition_variable.

#ifndef _WIN32
#include <mutex>
#endif

namespace platform {

class StaticMutex {
public:
    constexpr StaticMutex() = default;
    StaticMutex(const StaticMutex&) = delete;
    StaticMutex& operator=(const StaticMutex&) = delete;

#ifdef _WIN32
    void lock();
    void unlock();
    bool try_lock();

private:
    void* lock_ = nullptr;  // an SRWLOCK, whose unlocked state is this null pointer
#else
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
#endif
};

}  // namespace platform
