#pragma once

// The console's time base and OS timers, both derived from one host clock: nanoseconds of the
// monotonic clock since the start time, taken once before `main`. The count register advances at
// 46.875 MHz; armed timers live on the "Timer Thread", which posts their messages as external
// messages.

#include <cstdint>
#include <cstring>

#include "vantor/rdram.h"

namespace halvane {

// Counts from nanoseconds: microseconds first, so the count advances by 46.875 per microsecond,
// truncated (1 s = 46,875,000 counts).
constexpr std::uint64_t count_from_nanoseconds(std::uint64_t nanoseconds) { return nanoseconds / 1000 * 46875 / 1000; }
constexpr std::uint64_t nanoseconds_from_count(std::uint64_t count) { return count * 1000 / 46875 * 1000; }

// The monotonic clock's value at the start time, in nanoseconds.
std::uint64_t start_time_ns();
std::int64_t elapsed_since_start();
// Counts since the start time; the game's 32-bit count register is the low half and wraps.
std::uint64_t get_count();
std::uint64_t get_time();

// The game's timer record in RDRAM. The two 64-bit fields are host integers (low half in the
// word at the lower address), read by nobody but the runtime.
class GameTimer {
public:
    GameTimer(std::uint8_t* rdram, std::uint32_t address) : rdram_(rdram), address_(address) {}

    // Re-arm period in counts; 0 = one-shot.
    std::uint64_t interval() const { return load_u64(0x08); }
    void set_interval(std::uint64_t value) { store_u64(0x08, value); }
    // Absolute count at which the timer fires.
    std::uint64_t expiry() const { return load_u64(0x10); }
    void set_expiry(std::uint64_t value) { store_u64(0x10, value); }
    // The GameMessageQueue to notify, and the message.
    std::uint32_t mq() const { return vantor::read_u32(rdram_, address_ + 0x18); }
    void set_mq(std::uint32_t queue) { vantor::write_u32(rdram_, address_ + 0x18, queue); }
    std::uint32_t msg() const { return vantor::read_u32(rdram_, address_ + 0x1C); }
    void set_msg(std::uint32_t message) { vantor::write_u32(rdram_, address_ + 0x1C, message); }

private:
    std::uint64_t load_u64(std::uint32_t offset) const {
        std::uint64_t value;
        std::memcpy(&value, vantor::host_address(rdram_, address_ + offset), sizeof value);
        return value;
    }
    void store_u64(std::uint32_t offset, std::uint64_t value) {
        std::memcpy(vantor::host_address(rdram_, address_ + offset), &value, sizeof value);
    }

    std::uint8_t* rdram_;
    std::uint32_t address_;
};

// Arms a timer: it fires `countdown` counts from now (one `interval` from now when the countdown
// is 0), then every `interval` counts after each firing unless that is 0. Always returns 0.
std::int32_t set_timer(std::uint8_t* rdram, std::uint32_t timer, std::uint64_t countdown, std::uint64_t interval,
                       std::uint32_t mq, std::uint32_t msg);

// Starts the detached "Timer Thread"; it runs until the process ends.
void start_timer_thread();

// Sleeps until a deadline of the monotonic clock, in whole milliseconds rounded up; returns at
// once when the deadline has passed.
void sleep_until(std::uint64_t deadline_ns);
void sleep_milliseconds(std::uint32_t milliseconds);

}  // namespace halvane
