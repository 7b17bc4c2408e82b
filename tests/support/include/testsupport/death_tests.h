#pragma once

// Death tests that re-run the test binary for each child instead of forking it. A program that
// holds the mod manager has its save thread running from before `main`, and a forked child has
// none of the parent's threads. Use it once per file at namespace scope:
//
//     [[maybe_unused]] const bool threadsafe_death_tests = testsupport::use_threadsafe_death_tests();
//
// The style is set when the tests start, not during static initialisation, where GoogleTest's
// own flags may not be built yet and would later overwrite it.

#include <gtest/gtest.h>

namespace testsupport {

class ThreadsafeDeathTests : public ::testing::Environment {
public:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

inline bool use_threadsafe_death_tests() {
    ::testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);
    return true;
}

}  // namespace testsupport
