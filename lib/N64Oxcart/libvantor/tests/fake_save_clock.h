#pragma once

// A clock for the mod save thread that moves only when the test moves it. `advance` first lets
// the thread take every request queued so far at the present time, then moves the time on and
// waits until the thread has done what the new time asks for and waits again.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "vantor/mods/mod_config.h"

namespace mod_test {

class FakeSaveClock final : public vantor::mods::ModSaveClock {
public:
    bool wait(vantor::mods::ModConfigQueue& queue, vantor::mods::ModConfigQueueMessage& message,
              std::optional<std::chrono::milliseconds> timeout) override {
        std::unique_lock lock{mutex_};
        const std::optional<std::chrono::milliseconds> deadline =
            timeout ? std::optional{now_ + *timeout} : std::nullopt;
        for (;;) {
            const std::uint64_t seen = generation_;
            if (queue.try_dequeue(message)) {
                return true;
            }
            if (deadline && now_ >= *deadline) {
                return false;
            }
            idle_generation_ = seen;
            changed_.notify_all();
            changed_.wait(lock, [&] { return generation_ != seen; });
        }
    }

    void queued() override { poke(); }

    void advance(std::chrono::milliseconds step) {
        settle();
        {
            std::lock_guard lock{mutex_};
            now_ += step;
        }
        settle();
    }

    std::chrono::milliseconds now() const {
        std::lock_guard lock{mutex_};
        return now_;
    }

private:
    void poke() {
        std::lock_guard lock{mutex_};
        ++generation_;
        changed_.notify_all();
    }

    // Returns once the thread has looked at the queue and the time after this call began and
    // found nothing left to do.
    void settle() {
        std::unique_lock lock{mutex_};
        const std::uint64_t target = ++generation_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return idle_generation_ >= target; });
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::milliseconds now_{0};
    std::uint64_t generation_ = 0;
    std::uint64_t idle_generation_ = 0;
};

}  // namespace mod_test
