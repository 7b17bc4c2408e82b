/*
 * Loads a small test module and a system library through DynamicLibrary, calls or looks up their
 * symbols, and maps addresses back to the file that holds them. A failed load must leave the
 * object unloaded, with an error text and null lookups.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DynamicLibrary, loads_a_library_and_finds_its_symbols) {
    DynamicLibrary library;
    ASSERT_TRUE(library.load(PLATFORM_TEST_MODULE)) << library.error();
    auto* answer = reinterpret_cast<int (*)()>(library.symbol("platform_test_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // An unknown name gives null and not a failure of the library, which stays loaded.
    EXPECT_EQ(library.symbol("no_such_symbol"), nullptr);
}

TEST(DynamicLibrary, names_the_module_that_holds_an_address) {
    DynamicLibrary library;
    ASSERT_TRUE(library.load(PLATFORM_TEST_MODULE));
    const void* answer = library.symbol("platform_test_answer");
    EXPECT_EQ(module_path_of(answer), std::filesystem::canonical(PLATFORM_TEST_MODULE));

    // Static, so that it lies in the executable's own image; a plain local would be on the stack,
    // which belongs to no module.
    static int in_the_executable = 0;
    EXPECT_EQ(module_path_of(&in_the_executable), executable_path());
    EXPECT_EQ(executable_path().stem(), "platform_unit_tests");
}

// The system's Vulkan loader and, on Windows, ntdll are named without a folder.
TEST(DynamicLibrary, a_system_library_loads_by_its_bare_name) {
#if defined(_WIN32)
    DynamicLibrary library;
    ASSERT_TRUE(library.load("ntdll.dll")) << library.error();
    EXPECT_NE(library.symbol("NtClose"), nullptr);
#else
    DynamicLibrary library;
    ASSERT_TRUE(library.load("libc.so.6")) << library.error();
    EXPECT_NE(library.symbol("malloc"), nullptr);
#endif
}

TEST(DynamicLibrary, a_missing_library_fails_with_its_reason) {
    DynamicLibrary library;
    EXPECT_FALSE(library.load(std::string("/nonexistent/libmissing") + native_library_extension));
    EXPECT_FALSE(library.is_loaded());
    // The reason must name the library that was asked for.
    EXPECT_NE(library.error().find("libmissing"), std::string::npos) << library.error();
    EXPECT_EQ(library.symbol("anything"), nullptr);
}

}  // namespace
}  // namespace platform
