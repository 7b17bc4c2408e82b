#include "platform/thread.h"

#include <pthread.h>

#include <array>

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

}  // namespace platform
