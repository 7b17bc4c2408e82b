// Timers firing from the timer thread into game queues, through the idle loop. Each scenario runs
// in a child process of its own (see game_world.h).

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "game_world.h"
#include "halvane/message_queues.h"
#include "halvane/threads.h"
#include "halvane/time.h"
#include "platform/clock.h"

namespace {

using game_world::create;
using game_world::trace;
using testing::ExitedWithCode;

constexpr std::uint32_t scratch_word = 0x80380000;
constexpr std::uint64_t counts_per_ms = 46'875;

void start_with_timers(vantor::GameFunction* receiver) {
    halvane::start_timer_thread();
    halvane::start_thread(game_world::rdram(), create(3, 10, receiver));
}

std::string receive_text(std::uint8_t* rdram, std::uint32_t queue) {
    halvane::receive_message(rdram, queue, scratch_word, 1);
    return std::string(1, static_cast<char>(vantor::read_u32(rdram, scratch_word)));
}

namespace periodic {

// Received on a game thread, so each time includes the idle loop's delivery and a switch. The
// band is lopsided because each firing re-arms from the firing itself: nothing can come early,
// while the timer thread's wake-up lateness adds to every period (up to about 5 ms per period on
// an overloaded machine). Single intervals are not bounded: a receiver woken late takes two
// queued messages back to back. A doubled or early firing still pulls the mean below 9 ms.
constexpr double min_first_ms = 9.0;
constexpr double mean_low_ms = 9.0;
constexpr double mean_high_ms = 18.0;  // a doubled period would give 20 ms
constexpr int periods = 20;

void receiver(std::uint8_t* rdram, vantor::RegisterContext*) {
    const std::uint32_t queue = game_world::make_queue(4);
    const std::uint64_t armed_at = platform::monotonic_ns();
    halvane::set_timer(rdram, game_world::make_timer(), 0, 10 * counts_per_ms, queue, 1);

    std::vector<std::uint64_t> received_at;
    for (int i = 0; i <= periods; ++i) {
        halvane::receive_message(rdram, queue, 0, 1);
        received_at.push_back(platform::monotonic_ns());
    }

    const auto ms = [](std::uint64_t ns) { return static_cast<double>(ns) / 1e6; };
    const double first = ms(received_at.front() - armed_at);
    const double mean = ms(received_at.back() - received_at.front()) / periods;
    double shortest = std::numeric_limits<double>::max();
    for (int i = 1; i <= periods; ++i) {
        shortest = std::min(shortest, ms(received_at[i] - received_at[i - 1]));
    }
    const bool in_band = first >= min_first_ms && mean >= mean_low_ms && mean <= mean_high_ms;
    char summary[96];
    std::snprintf(summary, sizeof summary, "(first %.2f ms, mean %.2f ms, shortest %.2f ms)", first, mean, shortest);
    trace(in_band ? "in-band" : "out-of-band");
    trace(summary);
    game_world::finish();
    game_world::block_forever(rdram);
}

void boot(std::uint8_t*, vantor::RegisterContext*) { start_with_timers(receiver); }

}  // namespace periodic

TEST(Timers, a_periodic_timer_fires_every_interval_measured_from_its_previous_firing) {
    EXPECT_EXIT(game_world::run(periodic::boot), ExitedWithCode(0), testing::HasSubstr("trace: in-band"));
}

namespace one_shots {

struct Armed {
    std::uint64_t expiry;
    char message;
};

void receiver(std::uint8_t* rdram, vantor::RegisterContext*) {
    const std::uint32_t queue = game_world::make_queue(4);
    const std::uint32_t late = game_world::make_timer();
    const std::uint32_t early = game_world::make_timer();
    const std::uint32_t sentinel = game_world::make_timer();
    // The expiries are read back as armed: on a loaded machine the gaps between the calls can
    // reorder them, and the timers must then fire in the order of their real expiries.
    std::vector<Armed> armed;
    const auto arm = [&](std::uint32_t timer, std::uint64_t countdown_ms, char message) {
        halvane::set_timer(rdram, timer, countdown_ms * counts_per_ms, 0, queue, static_cast<std::uint32_t>(message));
        armed.push_back({halvane::GameTimer{rdram, timer}.expiry(), message});
    };
    arm(late, 60, 'L');
    arm(early, 20, 'E');
    arm(sentinel, 150, 'S');
    // The game may rewrite an armed record; the armed set keeps the order it was armed with.
    halvane::GameTimer{rdram, early}.set_expiry(std::numeric_limits<std::uint64_t>::max());
    halvane::GameTimer{rdram, late}.set_expiry(0);

    std::stable_sort(armed.begin(), armed.end(), [](const Armed& a, const Armed& b) { return a.expiry < b.expiry; });
    std::string expected;
    std::string received;
    for (const Armed& timer : armed) {
        expected += timer.message;
        received += receive_text(rdram, queue);
    }
    // A one-shot firing again would come before the last of them.
    trace(received == expected ? "in-expiry-order" : "out-of-order");
    trace("expected " + expected + " received " + received);
    game_world::finish();
    game_world::block_forever(rdram);
}

void boot(std::uint8_t*, vantor::RegisterContext*) { start_with_timers(receiver); }

}  // namespace one_shots

TEST(Timers, one_shot_timers_fire_once_each_in_expiry_order_whatever_the_game_writes_into_their_records) {
    EXPECT_EXIT(game_world::run(one_shots::boot), ExitedWithCode(0), testing::HasSubstr("trace: in-expiry-order"));
}

namespace full_queue {

void receiver(std::uint8_t* rdram, vantor::RegisterContext*) {
    const std::uint32_t queue = game_world::make_queue(1);
    halvane::set_timer(rdram, game_world::make_timer(), 1 * counts_per_ms, 0, queue, 'a');
    halvane::set_timer(rdram, game_world::make_timer(), 2 * counts_per_ms, 0, queue, 'b');
    // Both fire while this thread keeps the processor, so both wait until its next receive,
    // which finds room for only one.
    platform::sleep_ms(30);
    trace(receive_text(rdram, queue));
    trace(receive_text(rdram, queue));
    game_world::finish();
    game_world::block_forever(rdram);
}

void boot(std::uint8_t*, vantor::RegisterContext*) { start_with_timers(receiver); }

}  // namespace full_queue

TEST(Timers, a_timer_message_that_finds_its_queue_full_is_delivered_later) {
    EXPECT_EXIT(game_world::run(full_queue::boot), ExitedWithCode(0), game_world::traced("a b"));
}

}  // namespace
