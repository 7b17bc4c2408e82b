#pragma once

// How each renderer thread names and ranks itself: every thread names itself first thing; the
// stream workers and the shader-compile thread also take a priority.

#include <cstdint>
#include <string_view>

namespace Zorv::Thread {

// Names the calling thread. Throws platform::conversion_error for a name that is not valid UTF-8:
// the names are the program's own, so a bad one is a fault to see, not to pass over.
void setCurrentThreadName(std::string_view name);

// Ranks the calling thread by index: 0 idle, 1 lowest, 2 below normal, 3 normal, 4 above normal,
// 5 highest; any higher index is normal. Non-zero on success, 0 when the system refuses.
int setCurrentThreadPriority(uint32_t priority);

void sleepMilliseconds(uint32_t milliseconds);

}  // namespace Zorv::Thread
