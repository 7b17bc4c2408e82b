/*
 * Flushes stdout, points its descriptor at stderr's target and turns buffering off, so text from
 * both streams keeps its order.
 */
#include "testsupport/standard_streams.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace testsupport {

void join_standard_output_to_error() {
    std::fflush(stdout);
#if defined(_WIN32)
    _dup2(_fileno(stderr), _fileno(stdout));
#else
    dup2(fileno(stderr), fileno(stdout));
#endif
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

}  // namespace testsupport
