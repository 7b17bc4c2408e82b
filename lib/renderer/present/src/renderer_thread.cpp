#include "zorv/renderer_thread.h"

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/utf.h"

namespace Zorv::Thread {

void setCurrentThreadName(std::string_view name) {
    // The platform forgives bad text; the renderer's names must be right, so check them first.
    (void)platform::utf8_to_utf16(name);
    platform::set_current_thread_name(name);
}

int setCurrentThreadPriority(uint32_t priority) {
    const auto rank = priority <= 5 ? static_cast<platform::thread_priority>(priority) : platform::thread_priority::normal;
    return platform::set_current_thread_priority(rank) ? 1 : 0;
}

void sleepMilliseconds(uint32_t milliseconds) { platform::sleep_ms(milliseconds); }

}  // namespace Zorv::Thread
