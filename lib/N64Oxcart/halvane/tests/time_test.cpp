// The count time base and the timer thread's armed set, without the timer thread.

#include "halvane/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "testsupport/rdram.h"
#include "timer_set.h"

namespace {

// Checks the conversions between nanoseconds and console counts, the record that setting a timer
// writes, and the ordered set of armed timers. Everything runs on the test's own thread.
// Conversions go through whole microseconds and round down, so converting there and back can lose
// time. Where the live clock is involved, a test reads it before and after the call and checks
// that the result lies between. The armed set is driven with made-up expiries through its add,
// apply and take_first calls, so no waiting is needed.
TEST(CountTimeBase, nanoseconds_become_counts_of_46_875_mhz_through_whole_microseconds) {
    struct Case {
        std::uint64_t nanoseconds;
        std::uint64_t count;
    };
    // One microsecond is 46.875 counts. 1,999 ns is cut to 1 microsecond and then to 46 counts;
    // without the first cut it would be 93. The largest case stays 45,421 counts below 2^32.
    for (const Case& c : std::vector<Case>{
             {1'000'000'000, 46'875'000},
             {1'000, 46},
             {999, 0},
             {1'999, 46},
             {10'000'000, 468'750},
             {91'625'000'000, 4'294'921'875},  // the 32-bit count register wraps soon after
         }) {
        EXPECT_EQ(halvane::count_from_nanoseconds(c.nanoseconds), c.count) << c.nanoseconds << " ns";
    }
}

TEST(CountTimeBase, counts_become_nanoseconds_truncated_to_whole_microseconds) {
    EXPECT_EQ(halvane::nanoseconds_from_count(46'875'000), 1'000'000'000u);
    EXPECT_EQ(halvane::nanoseconds_from_count(468'750), 10'000'000u);
    // 93 counts last 1,984 ns, which is cut to 1 microsecond. 46 counts last about 981 ns and
    // become 0, so 1,000 ns converted to counts and back is lost entirely.
    EXPECT_EQ(halvane::nanoseconds_from_count(93), 1'000u);
    EXPECT_EQ(halvane::nanoseconds_from_count(46), 0u);
}

TEST(CountTimeBase, the_count_and_the_time_advance_together_from_the_start_time) {
    // The time is read between two counts, so the ordering holds however long the thread is paused
    // between the calls.
    const std::uint64_t before = halvane::get_count();
    const std::uint64_t time = halvane::get_time();
    const std::uint64_t after = halvane::get_count();
    EXPECT_LE(before, time);
    EXPECT_LE(time, after);
    EXPECT_GE(halvane::elapsed_since_start(), 0);
}

TEST(CountTimeBase, sleeping_until_a_deadline_returns_no_earlier_than_it) {
    const std::uint64_t deadline = platform::monotonic_ns() + 1'500'000;
    halvane::sleep_until(deadline);
    // There is no upper bound, because the host may wake the thread arbitrarily late.
    EXPECT_GE(platform::monotonic_ns(), deadline);
}

class SettingTimers : public testsupport::RdramTest {};

TEST_F(SettingTimers, setting_a_timer_writes_its_record_and_a_countdown_of_0_waits_one_interval) {
    constexpr std::uint32_t timer = 0x80100000;
    struct Case {
        std::uint64_t countdown;
        std::uint64_t interval;
        std::uint64_t delay;
    };
    // The cases are a one-shot after 1 ms, a countdown of 0 that takes the 10 ms interval as its
    // first delay, and a nonzero countdown that wins over a different interval.
    for (const Case& c : std::vector<Case>{{46'875, 0, 46'875}, {0, 468'750, 468'750}, {1'000, 2'000, 1'000}}) {
        const std::uint64_t before = halvane::get_count();
        EXPECT_EQ(halvane::set_timer(rdram.base(), timer, c.countdown, c.interval, 0x80200000, 0x1234), 0);
        const std::uint64_t after = halvane::get_count();

        const halvane::GameTimer record{rdram.base(), timer};
        // The count used inside the call lies between the two readings, so the expiry must lie
        // between them once the delay is added to both.
        EXPECT_GE(record.expiry(), before + c.delay);
        EXPECT_LE(record.expiry(), after + c.delay);
        EXPECT_EQ(record.interval(), c.interval);
        EXPECT_EQ(rdram.read_u32(timer + 0x18), 0x80200000u);
        EXPECT_EQ(rdram.read_u32(timer + 0x1C), 0x1234u);
        // Host order: the low half lies in the word at the lower address.
        EXPECT_EQ(rdram.read_u32(timer + 0x08), static_cast<std::uint32_t>(c.interval));
    }
}

// Tests vary just the record address and the expiry; the address is repeated in the last field.
halvane::TimerArming arming(std::uint32_t timer, std::uint64_t expiry) { return {timer, expiry, 0, 0x80200000, timer}; }

// Drains the set through the reference, so the caller's set is empty afterwards.
std::vector<std::uint32_t> firing_order(halvane::TimerSet& armed) {
    std::vector<std::uint32_t> order;
    while (!armed.empty()) {
        order.push_back(armed.take_first().timer);
    }
    return order;
}

TEST(ArmedTimers, earlier_expiries_fire_first_and_equal_ones_by_lower_record_address) {
    halvane::TimerSet armed;
    // The higher address goes in first among the two that expire at 500, so insertion order cannot
    // produce the expected result.
    armed.add(arming(0x80100040, 500));
    armed.add(arming(0x80100020, 900));
    armed.add(arming(0x80100000, 500));

    EXPECT_EQ(firing_order(armed), (std::vector<std::uint32_t>{0x80100000, 0x80100040, 0x80100020}));
}

TEST(ArmedTimers, arming_an_armed_timer_again_replaces_its_earlier_arming) {
    halvane::TimerSet armed;
    armed.add(arming(0x80100000, 100));
    armed.add(arming(0x80100020, 200));
    // The new expiry moves the timer from first to last. If the arming at 100 stayed behind, the
    // size would be 3 and this timer would come out first.
    armed.apply(halvane::AddTimerAction{arming(0x80100000, 300)});

    ASSERT_EQ(armed.size(), 2u);
    EXPECT_EQ(armed.take_first().timer, 0x80100020u);
    EXPECT_EQ(armed.take_first().expiry, 300u);
}

TEST(ArmedTimers, a_remove_action_disarms_the_timer) {
    halvane::TimerSet armed;
    armed.add(arming(0x80100000, 100));
    armed.add(arming(0x80100020, 200));
    armed.apply(halvane::RemoveTimerAction{0x80100000});
    // This timer was never armed, and removing it must have no effect on the others.
    armed.apply(halvane::RemoveTimerAction{0x80100040});

    EXPECT_EQ(firing_order(armed), (std::vector<std::uint32_t>{0x80100020}));
}

}  // namespace
