/*
 * Checks the deadline sleep, the clock reads, the ring of profiling times and the render hooks.
 * The first sleep tests hand preciseSleepUntil a simulated SleepSource, so the number of sleeps
 * and the end time follow from the given lengths and not from the machine. SleepStatistics carries
 * what one sleep taught to the next, and its estimate decides between sleeping on and spinning.
 */
#include "zorv/timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "zorv/profiling_timer.h"
#include "zorv/render_hooks.h"

namespace Zorv {
namespace {

using Timer::SleepStatistics;

constexpr uint64_t microsecond = 1'000;
constexpr uint64_t millisecond = 1'000'000;

// Simulated time: every clock read takes 1 us, every short sleep the next of the given lengths
// (the last one repeating).
class SimulatedSleep final : public Timer::SleepSource {
public:
    // Needs at least one length: shortSleep indexes up to lengths.size() - 1, which would wrap for
    // an empty list.
    explicit SimulatedSleep(std::vector<uint64_t> lengths) : lengths(std::move(lengths)) {}

    // Advancing on each read is what ends a spin: a loop that only polls the clock would otherwise
    // never reach its deadline.
    uint64_t now() override { return time += microsecond; }
    void shortSleep() override {
        time += lengths[std::min(sleeps, lengths.size() - 1)];
        sleeps++;
    }

    uint64_t time = 1'000 * millisecond;
    std::size_t sleeps = 0;

private:
    std::vector<uint64_t> lengths;
};

TEST(PreciseSleep, a_past_deadline_returns_without_sleeping) {
    SimulatedSleep source({millisecond});
    SleepStatistics statistics;
    const uint64_t start = source.time;
    Timer::preciseSleepUntil(start - millisecond, statistics, source);
    EXPECT_EQ(source.sleeps, 0u);
    EXPECT_EQ(source.time, start + microsecond);  // one clock read
}

TEST(PreciseSleep, a_deadline_within_the_estimate_only_spins) {
    SimulatedSleep source({millisecond});
    SleepStatistics statistics;
    // 50 us is below the 0.1 ms that fresh statistics start from, so no sleep is tried.
    const uint64_t deadline = source.time + 50 * microsecond;
    Timer::preciseSleepUntil(deadline, statistics, source);
    EXPECT_EQ(source.sleeps, 0u);
    EXPECT_GE(source.time, deadline);
    EXPECT_LT(source.time, deadline + 2 * microsecond);
    EXPECT_EQ(statistics.count, 1);
}

TEST(PreciseSleep, sleeps_while_the_remaining_time_exceeds_the_estimate_then_spins_to_the_deadline) {
    SimulatedSleep source({1 * millisecond});
    SleepStatistics statistics;
    const uint64_t deadline = source.time + 16'670 * microsecond;
    Timer::preciseSleepUntil(deadline, statistics, source);
    EXPECT_GT(source.sleeps, 10u);
    EXPECT_GE(source.time, deadline);
    EXPECT_LT(source.time, deadline + 2 * microsecond);
    // Each sleep adds one sample to the initial one. After n sleeps the mean is about (n + 0.1) /
    // (n + 1) ms, which passes 0.9 ms only from the ninth sleep on, so the next check needs a
    // deadline this long.
    EXPECT_EQ(statistics.count, static_cast<int64_t>(1 + source.sleeps));
    // Every sleep took about 1 ms: the estimate has grown from 0.1 ms towards it.
    EXPECT_GT(statistics.mean, 0.0009);
    // The lone 0.1 ms sample keeps the deviation above zero, and the estimate adds two deviations
    // to the mean.
    EXPECT_GT(statistics.estimate, statistics.mean);
}

TEST(PreciseSleep, a_sleep_of_two_milliseconds_or_more_stays_out_of_the_statistics) {
    // The first two sleeps use up 5 of the 6 ms. About 1 ms is left, still above the untouched 0.1
    // ms estimate, so a 0.5 ms sleep follows.
    SimulatedSleep source({3 * millisecond, 2 * millisecond, 500 * microsecond});
    SleepStatistics statistics;
    const uint64_t deadline = source.time + 6 * millisecond;
    Timer::preciseSleepUntil(deadline, statistics, source);
    EXPECT_GE(source.time, deadline);
    // Only the 0.5 ms sleeps were counted.
    EXPECT_EQ(statistics.count, static_cast<int64_t>(1 + source.sleeps - 2));
    EXPECT_LT(statistics.mean, 0.0006);
}

TEST(PreciseSleep, statistics_are_the_running_mean_and_two_standard_deviations) {
    // The initial state counts as one sample of 0.1 ms.
    const double samples[] = {0.0001, 0.0011, 0.0013, 0.0009};
    SleepStatistics statistics;
    for (int i = 1; i < 4; i++) statistics.add(samples[i]);

    double mean = 0.0;
    for (double s : samples) mean += s / 4.0;
    double squares = 0.0;
    for (double s : samples) squares += (s - mean) * (s - mean);
    // Divides by n - 1 = 3. The mean is 0.85 ms and the deviation about 0.526 ms, so the estimate
    // is near 1.9 ms.
    const double deviation = std::sqrt(squares / 3.0);
    EXPECT_EQ(statistics.count, 4);
    EXPECT_NEAR(statistics.mean, mean, 1e-15);
    EXPECT_NEAR(statistics.estimate, mean + 2.0 * deviation, 1e-12);
}

TEST(PreciseSleep, the_platform_sleep_returns_no_earlier_than_the_deadline) {
    const uint64_t deadline = Timer::now() + 3 * millisecond;
    Timer::preciseSleepUntil(deadline);
    EXPECT_GE(Timer::now(), deadline);
}

TEST(Timer, reads_the_monotonic_clock) {
    const uint64_t before = platform::monotonic_ns();
    const uint64_t now = Timer::now();
    EXPECT_GE(now, before);
    EXPECT_GE(Timer::microsecondsSince(now - 5 * millisecond), 5'000);
    EXPECT_LT(Timer::microsecondsSince(now + 5 * millisecond), 0);
}

TEST(ProfilingTimer, the_ring_wraps_after_its_last_entry) {
    ProfilingTimer timer(120);
    EXPECT_EQ(timer.historySize(), 120u);
    for (int i = 0; i < 120; i++) timer.addLog(i + 1.0);
    EXPECT_EQ(timer.historyIndex(), 0u);
    // Clearing does not wipe the ring: slot 1 still holds its 2.0 afterwards, and only the log
    // replaces the 1.0 in slot 0.
    timer.clear();
    timer.log();  // the 121st entry: the accumulated 0
    EXPECT_EQ(timer.history()[0].load(), 0.0);
    EXPECT_EQ(timer.history()[1].load(), 2.0);
    EXPECT_EQ(timer.historyIndex(), 1u);
}

TEST(ProfilingTimer, average_is_over_the_whole_ring) {
    ProfilingTimer timer(4);
    EXPECT_EQ(timer.average(), 0.0);
    timer.addLog(1.0);
    timer.addLog(2.0);
    timer.addLog(3.0);
    // (1 + 2 + 3 + 0) / 4: the slot not yet written counts as zero.
    EXPECT_EQ(timer.average(), 1.5);
}

TEST(ProfilingTimer, measured_spans_accumulate_until_logged) {
    ProfilingTimer timer(8);
    timer.start();
    platform::sleep_ms(2);
    const uint64_t first = timer.end();
    EXPECT_GE(first, 2'000u);
    timer.start();
    const uint64_t second = timer.end();
    timer.log();
    // end() returns the microseconds of its own span, while the ring receives the sum of both in
    // milliseconds.
    EXPECT_NEAR(timer.history()[0].load(), static_cast<double>(first + second) / 1000.0, 1e-9);
}

TEST(ProfilingTimer, log_and_restart_measures_from_call_to_call) {
    ProfilingTimer timer(8);
    timer.logAndRestart();  // never ran: starts and logs about 0
    EXPECT_GE(timer.history()[0].load(), 0.0);
    EXPECT_LT(timer.history()[0].load(), 50.0);
    platform::sleep_ms(3);
    timer.logAndRestart();
    EXPECT_GE(timer.history()[1].load(), 3.0);
    EXPECT_EQ(timer.historyIndex(), 2u);
}

int initCalls = 0;
void init(brell::RenderInterface*, brell::RenderDevice*) { initCalls++; }
void draw(brell::RenderCommandList*, brell::RenderFramebuffer*) {}

TEST(RenderHooks, are_stored_and_may_be_null) {
    EXPECT_EQ(getRenderInitHook(), nullptr);
    setRenderHooks(init, draw, nullptr);
    EXPECT_EQ(getRenderInitHook(), &init);
    EXPECT_EQ(getRenderDrawHook(), &draw);
    EXPECT_EQ(getRenderDeinitHook(), nullptr);
    getRenderInitHook()(nullptr, nullptr);
    EXPECT_EQ(initCalls, 1);
    // The hooks outlive the test, so they go back to the null that its first check expects.
    setRenderHooks(nullptr, nullptr, nullptr);
    EXPECT_EQ(getRenderDrawHook(), nullptr);
}

}  // namespace
}  // namespace Zorv
