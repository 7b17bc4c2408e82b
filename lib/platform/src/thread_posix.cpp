#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "thread_name.h"

namespace platform {

void set_current_thread_name(std::string_view name) {
    std::array<char, max_thread_name_length + 1> buffer{};
    fitted_thread_name(name).copy(buffer.data(), max_thread_name_length);
    // A refused name only loses a debugging aid; the caller goes on.
    pthread_setname_np(pthread_self(), buffer.data());
}

std::string current_thread_name() {
    std::array<char, max_thread_name_length + 1> buffer{};
    if (pthread_getname_np(pthread_self(), buffer.data(), buffer.size()) != 0) {
        return {};
    }
    return buffer.data();
}

namespace {

// The nice value the process started with (what `nice` gave it), read on the main thread as the
// program loads.
int starting_nice() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

const int process_nice = starting_nice();

}  // namespace

bool set_current_thread_priority(thread_priority priority) {
    // Idle, as on Windows, runs only when nothing else wants the processor: Linux's idle policy.
    if (priority == thread_priority::idle) {
        sched_param parameters{};
        return pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters) == 0;
    }
    // The other ranks are the thread's own nice value, set through the thread id. As Windows ranks
    // a thread within its process's priority class, they lie about the process's own nice value,
    // which normal keeps, within Linux's range.
    static constexpr int offsets[] = {0, 10, 5, 0, -5, -10};
    const int nice = std::clamp(process_nice + offsets[static_cast<int>(priority)], -20, 19);
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0;
}

}  // namespace platform
