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

// Scheduling ranks of a thread, Windows' thread priorities from idle to highest.
enum class thread_priority { idle, lowest, below_normal, normal, above_normal, highest };

// Ranks the calling thread; false when the system refuses. On Linux idle is the idle policy and
// the others nice values about the one the process started with, which normal keeps: raising a
// thread above it, or back to it from below, needs the right to lower nice values.
bool set_current_thread_priority(thread_priority priority);

}  // namespace platform
