#include "zorv/dynamic_libraries.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/dynamic_library.h"

// The test libraries call this as they load; the program exports it for them.
std::set<std::string> loadedTestLibraries;
extern "C" __attribute__((visibility("default"))) void zorv_test_library_loaded(const char* name) {
    loadedTestLibraries.insert(name);
}

namespace Zorv {
namespace {

using DynamicLibraries::Library;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(DynamicLibraries, the_folder_keeps_its_last_separator) {
    EXPECT_EQ(DynamicLibraries::moduleFolder("D:\\Games\\port.exe").native(), "D:\\Games\\");
    EXPECT_EQ(DynamicLibraries::moduleFolder("/opt/velorix/bin/port").native(), "/opt/velorix/bin/");
    EXPECT_EQ(DynamicLibraries::moduleFolder("C:/mixed\\dir/port.exe").native(), "C:/mixed\\dir/");
    EXPECT_TRUE(DynamicLibraries::moduleFolder("port").empty());
}

TEST(DynamicLibraries, this_platform_needs_none) {
    EXPECT_TRUE(DynamicLibraries::libraries().empty());
    EXPECT_TRUE(DynamicLibraries::load());
}

TEST(DynamicLibraries, libraries_beside_the_module_are_loaded_in_order) {
    const Library table[] = {{"zorv_missing_optional.so", false}, {"zorv_test_library_a.so", true}};
    CaptureStderr();
    EXPECT_TRUE(DynamicLibraries::load(table));
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(loadedTestLibraries.count("a"), 1u);
}

TEST(DynamicLibraries, a_missing_required_library_stops_the_load) {
    const Library table[] = {{"zorv_missing_required.so", true}, {"zorv_test_library_b.so", true}};
    CaptureStderr();
    EXPECT_FALSE(DynamicLibraries::load(table));
    const std::string message = GetCapturedStderr();
    EXPECT_EQ(loadedTestLibraries.count("b"), 0u);

    const std::string folder = DynamicLibraries::moduleFolder(platform::executable_path()).string();
    EXPECT_EQ(message.rfind("dlopen with path " + folder + "zorv_missing_required.so failed: ", 0), 0u) << message;
    EXPECT_NE(message.find("zorv_missing_required.so: cannot open shared object file"), std::string::npos) << message;
}

}  // namespace
}  // namespace Zorv
