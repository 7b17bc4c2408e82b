#include "platform/thread.h"

#include <pthread.h>

#include <array>

namespace platform {

void set_current_thread_name(std::string_view name) {
    std::size_t length = name.size();
    if (length > max_thread_name_length) {
        length = max_thread_name_length;
        // Step back over UTF-8 continuation bytes so a character is never split.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::array<char, max_thread_name_length + 1> buffer{};
    name.copy(buffer.data(), length);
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
