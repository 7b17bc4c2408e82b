#pragma once

// The process's last word when a thread faults: a readable report on standard error and a crash
// dump file, then the system's default handling ends the process. It never tries to recover.

#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr std::string_view crash_dump_file_name = "VelorixVantorized.dmp";

// Hooks the fatal signals (segmentation and bus faults, arithmetic and illegal-instruction faults,
// aborts) for every thread and gives the calling thread its alternate signal stack. The dump goes
// to `dump_path`, or beside the executable as `crash_dump_file_name` when it is empty; a path too
// long to keep skips the dump. Call it once, early, on the main thread; calling it again only
// changes the dump path.
void install_crash_handler(std::string_view dump_path = {});

// Gives the calling thread an alternate signal stack of its own, released when the thread ends,
// so that the report is still written when the thread overflows its stack. Threads without one
// are reported on their own stack, which works for every fault but a stack overflow. Call it at
// the start of each long-lived thread; calling it twice on a thread does nothing.
void prepare_crash_stack_for_current_thread();

// Most frames the report lists.
inline constexpr std::size_t crash_report_max_frames = 48;

}  // namespace platform
