/*
 * Formats and flushes the message before std::exit, which still runs atexit handlers and static
 * destructors.
 */
#include "fatal.h"

#include <cstdarg>
#include <cstdlib>

namespace vantor::detail {

void exit_with_message(std::FILE* stream, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
    std::fflush(stream);
    std::exit(1);
}

}  // namespace vantor::detail
