#include "platform/event_pump.h"

#include <atomic>
#include <thread>

namespace platform {

namespace {

std::atomic<std::thread::id> event_thread{};

}  // namespace

std::recursive_mutex& event_pump_mutex() {
    // Never destroyed: threads of the program still take it while the process ends.
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

void set_event_thread() { event_thread = std::this_thread::get_id(); }

bool is_event_thread() { return event_thread.load() == std::this_thread::get_id(); }

}  // namespace platform
