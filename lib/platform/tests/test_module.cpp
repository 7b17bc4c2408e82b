/*
 * Exports one function under its unmangled C name, so that it can be looked up by that name at run
 * time.
 */
#ifdef _WIN32
#define PLATFORM_TEST_EXPORT __declspec(dllexport)
#else
#define PLATFORM_TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PLATFORM_TEST_EXPORT int platform_test_answer() { return 42; }
