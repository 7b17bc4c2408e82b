// The skip of a test that the Windows build leaves out, as CTest reports it: a fixture project that
// sees itself as the Windows build registers a test with a reason through the project's own
// registration, and CTest runs it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace {

// Runs the command in the folder; whether it ended with status 0 in time.
bool run(const testsupport::TempDir& dir, const std::string& command, const std::string& output) {
    testsupport::ChildProcess child{dir.path().string(), command, output};
    return child.wait_for_end(std::chrono::minutes(5)) && child.status() == 0;
}

TEST(WindowsSkip, a_reason_holding_a_semicolon_reaches_the_skip_whole) {
    const testsupport::TempDir dir;
    dir.write_file("fixture/empty.cpp", "int main() { return 0; }\n");
    dir.write_file("fixture/CMakeLists.txt",
                   "cmake_minimum_required(VERSION 3.25)\n"
                   "project(fixture CXX)\n"
                   "enable_testing()\n"
                   "set(WIN32 TRUE)\n"
                   "include(\"" VX_TESTING_MODULE
                   "\")\n"
                   "vantor_add_test(skipped_tests COMPONENT fixture LABEL unit SOURCES empty.cpp\n"
                   "  WINDOWS_SKIP \"needs the first thing; the second thing runs elsewhere\")\n");
    ASSERT_TRUE(run(dir, "'" VX_CMAKE "' -S fixture -B build -G Ninja", "configure.txt"))
        << testsupport::read_file(dir / "configure.txt");
    ASSERT_TRUE(run(dir, "'" VX_CTEST "' --test-dir build -V", "ctest.txt"))
        << testsupport::read_file(dir / "ctest.txt");
    const std::string report = testsupport::read_file(dir / "ctest.txt");
    EXPECT_NE(report.find("skipped on Windows: needs the first thing; the second thing runs elsewhere\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("fixture.skipped_tests (Skipped)"), std::string::npos) << report;
}

}  // namespace
