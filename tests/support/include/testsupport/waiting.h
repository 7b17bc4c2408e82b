#pragma once

// Waiting in a test for what another thread or process brings about. The deadline only matters
// when the event never comes, so it is long: on a machine busy with other builds and tests an
// event can come tens of seconds late, and a test must not fail for that.

#include <chrono>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::seconds event_deadline{120};

// Polls `condition` every `interval` until it holds or `deadline` has passed; whether it held. A
// test that fails on false says what it saw instead.
template <typename Condition>
bool wait_until(Condition&& condition, std::chrono::steady_clock::duration deadline = event_deadline,
                std::chrono::steady_clock::duration interval = std::chrono::milliseconds(1)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) {
            return condition();
        }
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace testsupport
