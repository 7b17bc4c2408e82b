// Game threads scheduled one at a time. Each scenario runs in a child process of its own (see
// game_world.h); the functions in each namespace are the scenario's game code.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "game_world.h"
#include "halvane/callbacks.h"
#include "halvane/message_queues.h"
#include "halvane/threads.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "testsupport/waiting.h"
#include "vantor/runtime.h"

namespace {

using game_world::create;
using game_world::trace;
using testing::ExitedWithCode;

// Each scenario turns scheduling decisions into a sequence of trace words. Its boot function runs
// on the idle thread at priority 0, so any thread it starts takes over at once. That thread
// creates the others with chosen priorities, and the last word expected is traced before finish()
// lets the host print the result. Two tests differ: one has no idle thread and expects the process
// to die, and the cleaner test also counts host threads after the scenario.
constexpr std::uint32_t scratch_word = 0x80380000;

namespace priority_order {

void thread_a(std::uint8_t*, vantor::RegisterContext*) {
    // Of the three started threads this one runs last, so it ends the scenario.
    trace("A");
    game_world::finish();
}
void thread_b(std::uint8_t*, vantor::RegisterContext*) { trace("B"); }
void thread_c(std::uint8_t*, vantor::RegisterContext*) { trace("C"); }

// Runs at 50, above all three, so none of them can preempt it while it is still starting the
// others.
void starter(std::uint8_t* rdram, vantor::RegisterContext*) {
    const std::uint32_t a = create(10, 10, thread_a);
    const std::uint32_t b = create(11, 10, thread_b);
    const std::uint32_t c = create(12, 20, thread_c);
    // C goes first with 20. A and B tie at 10, and B, started later, runs before A.
    for (std::uint32_t thread : {a, b, c}) {
        halvane::start_thread(rdram, thread);
    }
    trace("started");
    game_world::block_forever(rdram);
}

void boot(std::uint8_t* rdram, vantor::RegisterContext*) { halvane::start_thread(rdram, create(2, 50, starter)); }

}  // namespace priority_order

TEST(GameThreads, threads_started_by_a_thread_that_then_blocks_run_by_priority_and_the_later_of_equals_first) {
    // Each thread that returns from its entry function hands the processor to the next.
    EXPECT_EXIT(game_world::run(priority_order::boot), ExitedWithCode(0), game_world::traced("started C B A"));
}

namespace start_switch {

void higher(std::uint8_t*, vantor::RegisterContext*) { trace("higher"); }
void equal(std::uint8_t*, vantor::RegisterContext*) {
    trace("equal");
    game_world::finish();
}

void main_thread(std::uint8_t* rdram, vantor::RegisterContext*) {
    halvane::start_thread(rdram, create(20, 20, higher));
    trace("after-higher");
    // Equal priority does not preempt, so the new thread stays ready until this one blocks below.
    halvane::start_thread(rdram, create(21, 10, equal));
    trace("after-equal");
    game_world::block_forever(rdram);
}

void boot(std::uint8_t* rdram, vantor::RegisterContext*) { halvane::start_thread(rdram, create(3, 10, main_thread)); }

}  // namespace start_switch

TEST(GameThreads, starting_a_higher_priority_thread_switches_to_it_before_returning_and_an_equal_one_does_not) {
    EXPECT_EXIT(game_world::run(start_switch::boot), ExitedWithCode(0),
                game_world::traced("higher after-higher after-equal equal"));
}

namespace priority_change {

std::uint32_t queue;

void waiter(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // Destination 0 discards the message; only the wake-up matters here.
    halvane::receive_message(rdram, queue, 0, 1);
    // r4 carries the argument given to create(), so the waiters trace W1, W2 and W3.
    trace(game_world::labelled("W", ctx->r4));
}
void ready(std::uint8_t*, vantor::RegisterContext*) { trace("ready"); }

void main_thread(std::uint8_t* rdram, vantor::RegisterContext*) {
    // Thread 0 stands for the running thread, so this reads the priority 5 given in boot.
    trace("main=" + std::to_string(halvane::get_thread_priority(rdram, 0)));
    queue = game_world::make_queue(4);
    // Each waiter preempts this thread and blocks on the queue: its list is W1, W2, W3.
    halvane::start_thread(rdram, create(31, 30, waiter, 1));
    halvane::start_thread(rdram, create(32, 20, waiter, 2));
    const std::uint32_t third = create(33, 10, waiter, 3);
    halvane::start_thread(rdram, third);

    // Raising W3 from 10 to 25 puts it between W1 at 30 and W2 at 20. It is blocked, so nothing
    // switches yet.
    halvane::set_thread_priority(rdram, third, 25);
    trace("W3=" + std::to_string(halvane::get_thread_priority(rdram, third)));
    // One message at a time: each wakes the head of the list, which runs at once.
    for (std::uint32_t message = 1; message <= 3; ++message) {
        halvane::send_message(rdram, queue, message, 1);
    }

    // Lowering the running thread below a ready one hands the processor over at once.
    halvane::start_thread(rdram, create(34, 3, ready));
    // At 1 this thread is below `ready` at 3 but still above the idle thread at 0, so it resumes
    // once `ready` has ended.
    halvane::set_thread_priority(rdram, 0, 1);
    trace("lowered");
    game_world::finish();
    game_world::block_forever(rdram);
}

void boot(std::uint8_t* rdram, vantor::RegisterContext*) { halvane::start_thread(rdram, create(3, 5, main_thread)); }

}  // namespace priority_change

TEST(GameThreads, a_new_priority_moves_a_waiting_thread_within_its_list_and_can_preempt_the_running_one) {
    EXPECT_EXIT(game_world::run(priority_change::boot), ExitedWithCode(0),
                game_world::traced("main=5 W3=25 W1 W3 W2 ready lowered"));
}

namespace destruction {

std::uint32_t queue;

void waiter(std::uint8_t* rdram, vantor::RegisterContext*) {
    halvane::receive_message(rdram, queue, 0, 1);
    trace("destroyed-waiter-woke");
}
void never_started(std::uint8_t*, vantor::RegisterContext*) { trace("never-started-ran"); }
void successor(std::uint8_t*, vantor::RegisterContext*) {
    trace("successor");
    game_world::finish();
}

void main_thread(std::uint8_t* rdram, vantor::RegisterContext*) {
    queue = game_world::make_queue(2);
    const std::uint32_t blocked = create(20, 20, waiter);
    // The waiter preempts at 20 and blocks on the empty queue, so it is in the queue's list when
    // it is destroyed.
    halvane::start_thread(rdram, blocked);
    halvane::destroy_thread(rdram, blocked);
    // The destroyed waiter left the queue's list, so this message stays in the ring.
    halvane::send_message(rdram, queue, 7, 0);
    // Does not block, so a message lost to the destroyed waiter would give a wrong word and not a
    // hang.
    halvane::receive_message(rdram, queue, scratch_word, 0);
    trace("kept=" + std::to_string(vantor::read_u32(rdram, scratch_word)));

    // Destroyed before it was ever started. Its priority 9 is above the running 5, so it would
    // have run at once if started.
    halvane::destroy_thread(rdram, create(21, 9, never_started));

    // Priority 3 keeps the successor ready but not running until this thread is gone.
    halvane::start_thread(rdram, create(22, 3, successor));
    trace("destroying-self");
    // 0 destroys the running thread. The call does not return, and the processor goes to the
    // successor.
    halvane::destroy_thread(rdram, 0);
    trace("survived-destroy");
}

void boot(std::uint8_t* rdram, vantor::RegisterContext*) { halvane::start_thread(rdram, create(3, 5, main_thread)); }

}  // namespace destruction

TEST(GameThreads, destroyed_threads_leave_their_queues_and_never_run_again) {
    EXPECT_EXIT(game_world::run(destruction::boot), ExitedWithCode(0),
                game_world::traced("kept=7 destroying-self successor"));
}

namespace alone {

void blocks(std::uint8_t* rdram, vantor::RegisterContext*) { game_world::block_forever(rdram); }
void returns(std::uint8_t*, vantor::RegisterContext*) {}

// Starts the thread without the idle thread that game_world::run() provides, so nothing is ready
// once `entry` blocks or returns. The host thread only sleeps, which leaves ending the process to
// the scheduler.
[[noreturn]] void run(vantor::GameFunction* entry) {
    halvane::start_thread(game_world::rdram(), create(2, 10, entry));
    for (;;) {
        platform::sleep_ms(1000);
    }
}

}  // namespace alone

TEST(GameThreads, a_thread_that_blocks_or_ends_with_nothing_left_to_run_ends_the_program) {
    EXPECT_DEATH(alone::run(alone::blocks), "No threads left to run!");
    EXPECT_DEATH(alone::run(alone::returns), "No threads left to run!");
}

namespace names {

std::string bracketed(const halvane::GameThread& thread) { return "[Game] " + std::to_string(thread.id()); }

void report_name(std::uint8_t*, vantor::RegisterContext*) { trace(platform::current_thread_name()); }
void report_name_and_finish(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    report_name(rdram, ctx);
    game_world::finish();
}

void boot(std::uint8_t* rdram, vantor::RegisterContext*) {
    // This thread runs to its end before the call returns, so it is named before the callback is
    // installed and gets the default "Game Thread 7".
    halvane::start_thread(rdram, create(7, 10, report_name));
    // Only the threads callbacks are filled in. They apply to threads started from here on, so
    // thread 8 becomes "[Game] 8".
    halvane::set_callbacks({}, {}, {}, {}, {}, {}, {}, halvane::threads_callbacks{bracketed});
    halvane::start_thread(rdram, create(8, 10, report_name_and_finish));
}

}  // namespace names

TEST(GameThreads, host_threads_are_named_by_the_threads_callback_or_after_the_game_thread_id) {
    EXPECT_EXIT(game_world::run(names::boot), ExitedWithCode(0), game_world::traced("Game Thread 7 [Game] 8"));
}

namespace cleaner {

// Linux lists one directory per live thread of the process there, so the count covers host threads
// of every kind.
std::size_t host_thread_count() {
    const std::filesystem::directory_iterator tasks{"/proc/self/task"};
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Written by game code before finish() and read by after() once the host has seen finish(), so it
// needs no lock.
std::size_t threads_before;

void never_runs(std::uint8_t*, vantor::RegisterContext*) { trace("ran"); }
void returns(std::uint8_t*, vantor::RegisterContext*) {}

void main_thread(std::uint8_t* rdram, vantor::RegisterContext*) {
    // Taken while this thread and the cleaner are both alive, so both belong to the baseline.
    threads_before = host_thread_count();
    for (std::int32_t i = 0; i < 30; ++i) {
        // Each round ends three threads in different ways: destroyed before starting, returned
        // from its entry after preempting at 20, and destroyed while ready at 3. Thirty rounds
        // make 90 threads to reap.
        halvane::destroy_thread(rdram, create(100 + i, 9, never_runs));
        halvane::start_thread(rdram, create(200 + i, 20, returns));
        const std::uint32_t queued = create(300 + i, 3, never_runs);
        halvane::start_thread(rdram, queued);
        halvane::destroy_thread(rdram, queued);
    }
    game_world::finish();
    // Keeps this thread alive. If it returned, its host thread could end too and the count could
    // fall below the baseline.
    game_world::block_forever(rdram);
}

void boot(std::uint8_t* rdram, vantor::RegisterContext*) {
    // Must come before main_thread starts, or the cleaner's own thread would be missing from the
    // baseline.
    halvane::start_thread_cleaner();
    halvane::start_thread(rdram, create(3, 5, main_thread));
}

void after() {
    // Reaping goes on beside this host thread, so the count may still be high when the scenario
    // finishes.
    testsupport::wait_until([] { return host_thread_count() <= threads_before; });
    const std::size_t now = host_thread_count();
    // The wait accepts a lower count, but only an exact match traces "reaped". Otherwise both
    // numbers go into the trace and show up in the failed match.
    trace(now == threads_before ? "reaped"
                                : "threads " + std::to_string(threads_before) + " -> " + std::to_string(now));

    // Set before the join, because the cleaner stops at exit and the join waits for it. The count
    // is taken earlier, as the stopped cleaner would lower it.
    vantor::exit_flag = true;
    halvane::join_thread_cleaner();
    trace("cleaner-stopped");
}

}  // namespace cleaner

TEST(GameThreads, the_cleaner_reaps_ended_threads_while_others_are_created_and_stops_at_exit) {
    EXPECT_EXIT(game_world::run(cleaner::boot, cleaner::after), ExitedWithCode(0),
                game_world::traced("reaped cleaner-stopped"));
}

}  // namespace
