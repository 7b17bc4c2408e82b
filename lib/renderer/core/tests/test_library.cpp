// Tells the test program, as soon as the loader maps it, that it was loaded.
extern "C" void zorv_test_library_loaded(const char* name);

namespace {

struct Report {
    Report() { zorv_test_library_loaded(ZORV_TEST_LIBRARY_NAME); }
} report;

}  // namespace
