#pragma once

#include <string_view>

#include "platform/thread.h"

namespace platform {

// The longest prefix of a thread name that fits, stepping back over UTF-8 continuation bytes so that a
// character is never split.
inline std::string_view fitted_thread_name(std::string_view name) {
    if (name.size() <= max_thread_name_length) return name;
    std::size_t length = max_thread_name_length;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    return name.substr(0, length);
}

}  // namespace platform
