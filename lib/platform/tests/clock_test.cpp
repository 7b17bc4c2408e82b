/*
 * Takes a monotonic reading before, between and after a millisecond and a nanosecond sleep, so
 * each difference must reach the time asked for.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Clock, never_goes_back_and_sleeps_at_least_as_asked) {
    const std::uint64_t start = monotonic_ns();
    sleep_ms(5);
    const std::uint64_t after_ms = monotonic_ns();
    sleep_ns(2'000'000);
    const std::uint64_t after_ns = monotonic_ns();
    EXPECT_GE(after_ms - start, 5'000'000u);
    EXPECT_GE(after_ns - after_ms, 2'000'000u);
}

}  // namespace
}  // namespace platform
