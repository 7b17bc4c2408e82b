/*
 * Checks the loading of libraries that sit beside the program: how the folder is cut from a path,
 * what a table of names and required flags makes the loader do, and what it prints. Test libraries
 * report their names to this program as they load, and the names land in one global set. That set
 * is not cleared between tests, so each test that reads it looks for a library of its own.
 */
#include "zorv/dynamic_libraries.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/dynamic_library.h"

// The test libraries call this as they load; the program exports it for them.
#if defined(_WIN32)
#define EXPORTED_FROM_PROGRAM __declspec(dllexport)
#else
#define EXPORTED_FROM_PROGRAM __attribute__((visibility("default")))
#endif
std::set<std::string> loadedTestLibraries;
// C linkage leaves the name unmangled, so a library can refer to exactly this symbol.
extern "C" EXPORTED_FROM_PROGRAM void zorv_test_library_loaded(const char* name) {
    loadedTestLibraries.insert(name);
}

namespace Zorv {
namespace {

using DynamicLibraries::Library;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// A library file name of this system.
std::string library(const std::string& stem) { return stem + platform::native_library_extension; }

// The cut comes after the last slash or backslash, on all platforms alike, so a file name can be
// appended directly. Without a separator the folder is empty.
TEST(DynamicLibraries, the_folder_keeps_its_last_separator) {
    EXPECT_EQ(DynamicLibraries::moduleFolder("D:\\Games\\port.exe").string(), "D:\\Games\\");
    EXPECT_EQ(DynamicLibraries::moduleFolder("/opt/velorix/bin/port").string(), "/opt/velorix/bin/");
    EXPECT_EQ(DynamicLibraries::moduleFolder("C:/mixed\\dir/port.exe").string(), "C:/mixed\\dir/");
    EXPECT_TRUE(DynamicLibraries::moduleFolder("port").empty());
}

#if defined(_WIN32)
TEST(DynamicLibraries, windows_needs_the_shader_compilers_libraries_beside_the_program) {
    const auto table = DynamicLibraries::libraries();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_STREQ(table[0].fileName, "dxil.dll");
    EXPECT_STREQ(table[1].fileName, "dxcompiler.dll");
    EXPECT_TRUE(table[0].required && table[1].required);
    // Holds only where neither file lies beside the test program. The load stops at dxil.dll, the
    // first in the table, yet the last line still names both.
    CaptureStderr();
    EXPECT_FALSE(DynamicLibraries::load());
    const std::string message = GetCapturedStderr();
    EXPECT_NE(message.find("dxil.dll failed: "), std::string::npos) << message;
    EXPECT_NE(message.find("\nMissing beside the program: dxil.dll, dxcompiler.dll\n"), std::string::npos) << message;
}
#else
TEST(DynamicLibraries, this_platform_needs_none) {
    EXPECT_TRUE(DynamicLibraries::libraries().empty());
    EXPECT_TRUE(DynamicLibraries::load());
}
#endif

TEST(DynamicLibraries, libraries_beside_the_module_are_loaded_in_order) {
    const std::string optional = library("zorv_missing_optional"), present = library("zorv_test_library_a");
    // The table holds only c_str() pointers, so the strings above must outlive it. The missing
    // optional library comes first: the load has to pass over it, silently, to reach the present
    // one.
    const Library table[] = {{optional.c_str(), false}, {present.c_str(), true}};
    CaptureStderr();
    EXPECT_TRUE(DynamicLibraries::load(table));
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(loadedTestLibraries.count("a"), 1u);
}

// The load stops at the first, and one line names every required file that is missing, the
// optional ones and those present left out.
TEST(DynamicLibraries, a_missing_required_library_stops_the_load) {
    const std::string missing = library("zorv_missing_required"), present = library("zorv_test_library_b");
    const std::string optional = library("zorv_missing_optional"), later = library("zorv_missing_later");
    const Library table[] = {{missing.c_str(), true}, {present.c_str(), true}, {optional.c_str(), false},
                             {later.c_str(), true}};
    CaptureStderr();
    EXPECT_FALSE(DynamicLibraries::load(table));
    const std::string message = GetCapturedStderr();
    // This library is present but stands after the missing one, so a load that went on would have
    // recorded it.
    EXPECT_EQ(loadedTestLibraries.count("b"), 0u);

    const std::string folder = DynamicLibraries::moduleFolder(platform::executable_path()).string();
#if defined(_WIN32)
    const std::string loader = "LoadLibraryW";
#else
    const std::string loader = "dlopen";
    EXPECT_NE(message.find(missing + ": cannot open shared object file"), std::string::npos) << message;
#endif
    // rfind with position 0 asks whether the message starts with this text; folder already ends in
    // its separator.
    EXPECT_EQ(message.rfind(loader + " with path " + folder + missing + " failed: ", 0), 0u) << message;
    EXPECT_NE(message.find("\nMissing beside the program: " + missing + ", " + later + "\n"), std::string::npos)
        << message;
}

}  // namespace
}  // namespace Zorv
