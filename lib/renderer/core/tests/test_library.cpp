// Tells the test program, as soon as the loader maps it, that it was loaded: through the function
// the program exports, found at run time (a Windows library cannot import from the program).

#include "platform/dynamic_library.h"

namespace {

struct Report {
    Report() {
        using Loaded = void (*)(const char*);
        if (const auto loaded = reinterpret_cast<Loaded>(platform::program_symbol("zorv_test_library_loaded"))) {
            loaded(ZORV_TEST_LIBRARY_NAME);
        }
    }
} report;

}  // namespace
