#pragma once

// The one way the runtime's trap and lookup failures end the process: print, flush, exit(1).

#include <cstdio>

#include <platform/printf_format.h>

namespace vantor::detail {

[[noreturn]] [[gnu::cold]] void exit_with_message(std::FILE* stream, const char* format, ...)
    PLATFORM_PRINTF_FORMAT(2, 3);

}  // namespace vantor::detail
