#pragma once

#include <string>
#include <string_view>

namespace platform {

// Longest thread name kept, in bytes (without the terminator): Linux's limit, used on Windows as well
// so that names read alike in the logs of both.
inline constexpr std::size_t max_thread_name_length = 15;

// Names the calling thread. Longer names are cut to the longest prefix that fits, never in the
// middle of a UTF-8 sequence; naming never fails the caller.
void set_current_thread_name(std::string_view name);

// The calling thread's name as the operating system holds it.
std::string current_thread_name();

}  // namespace platform
