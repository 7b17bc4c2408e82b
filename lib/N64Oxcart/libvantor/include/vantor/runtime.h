#pragma once

// Process-wide state of the runtime start and the body that every game thread runs.

#include <atomic>
#include <cstdint>

namespace vantor {

// Set when the program is to end; the main loop and the runtime's own threads stop when they see it.
extern std::atomic<bool> exit_flag;

// Runs a game thread's entry function on the calling host thread: a fresh register context with
// the thread's stack pointer in sp and its argument in a0. Returns when the entry function does.
void run_thread_entry(std::uint8_t* rdram, std::uint32_t entry, std::uint32_t stack_pointer, std::uint32_t argument);

}  // namespace vantor
