#include "halvane/time.h"

#include <algorithm>
#include <limits>

#include "halvane/message_queues.h"
#include "halvane/threads.h"
#include "host_sync.h"
#include "platform/clock.h"
#include "timer_set.h"

namespace halvane {

namespace {

// Taken during static initialisation, before `main`, and fixed for the whole process.
[[maybe_unused]] const std::uint64_t start_time_taken = start_time_ns();

// Never destroyed: the detached timer thread waits on it until the process ends.
BlockingQueue<TimerAction>& timer_actions() {
    static auto* queue = new BlockingQueue<TimerAction>(host_queue_capacity);
    return *queue;
}

// Nanoseconds from now until the count `expiry`; a count beyond the clock's range never comes.
std::int64_t nanoseconds_until(std::uint64_t expiry) {
    constexpr std::uint64_t never = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t due = expiry > never / 1000 ? never : nanoseconds_from_count(expiry);
    return static_cast<std::int64_t>(due) - elapsed_since_start();
}

[[noreturn]] void timer_thread_func() {
    set_native_thread_name("Timer Thread");
    set_native_thread_priority(3);

    auto& actions = timer_actions();
    TimerSet armed;
    TimerAction action;
    for (;;) {
        while (actions.try_dequeue(action)) {
            armed.apply(action);
        }
        while (armed.empty()) {
            actions.wait_dequeue(action);
            armed.apply(action);
        }

        TimerArming next = armed.take_first();
        const std::int64_t remaining = nanoseconds_until(next.expiry);
        if (remaining >= 0) {
            // Woken early by a new action: the earliest timer may have changed.
            if (actions.wait_dequeue_timed(action, remaining / 1000)) {
                armed.add(next);
                armed.apply(action);
                continue;
            }
            // The semaphore's timed wait follows the wall clock, which can step forward: fire only
            // within the last millisecond.
            if (nanoseconds_until(next.expiry) >= 1'000'000) {
                armed.add(next);
                continue;
            }
        }

        enqueue_external_message(next.queue, next.message, false, true);
        if (next.interval != 0) {
            // Measured from the firing, not from the old expiry.
            next.expiry = get_count() + next.interval;
            armed.add(next);
        }
    }
}

}  // namespace

std::uint64_t start_time_ns() {
    static const std::uint64_t start = platform::monotonic_ns();
    return start;
}

std::int64_t elapsed_since_start() { return static_cast<std::int64_t>(platform::monotonic_ns() - start_time_ns()); }

std::uint64_t get_count() { return count_from_nanoseconds(static_cast<std::uint64_t>(elapsed_since_start())); }

std::uint64_t get_time() { return get_count(); }

std::int32_t set_timer(std::uint8_t* rdram, std::uint32_t timer, std::uint64_t countdown, std::uint64_t interval,
                       std::uint32_t mq, std::uint32_t msg) {
    const std::uint64_t now = get_count();
    const std::uint64_t expiry = (countdown != 0 ? countdown : interval) + now;
    GameTimer record{rdram, timer};
    record.set_expiry(expiry);
    record.set_interval(interval);
    record.set_mq(mq);
    record.set_msg(msg);
    timer_actions().enqueue(AddTimerAction{TimerArming{timer, expiry, interval, mq, msg}});
    return 0;
}

void start_timer_thread() { std::thread(timer_thread_func).detach(); }

void sleep_until(std::uint64_t deadline_ns) {
    const std::uint64_t now = platform::monotonic_ns();
    if (deadline_ns <= now) {
        return;
    }
    const std::uint64_t milliseconds = (deadline_ns - now + 999'999) / 1'000'000;
    platform::sleep_ms(static_cast<std::uint32_t>(std::min<std::uint64_t>(milliseconds, UINT32_MAX)));
}

void sleep_milliseconds(std::uint32_t milliseconds) { platform::sleep_ms(milliseconds); }

}  // namespace halvane
