#pragma once

// The one way the runtime's trap and lookup failures end the process: print, flush, exit(1).

#include <cstdio>

namespace vantor::detail {

[[noreturn]] [[gnu::cold]] [[gnu::format(printf, 2, 3)]] void exit_with_message(std::FILE* stream, const char* format,
                                                                                ...);

}  // namespace vantor::detail
