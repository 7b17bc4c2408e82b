#include "game_world.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <semaphore>

#include "halvane/message_queues.h"
#include "halvane/threads.h"
#include "testsupport/death_tests.h"
#include "testsupport/rdram.h"
#include "vantor/overlays.h"

namespace game_world {

namespace {

// Death tests re-run the test binary for each child, so every world starts from a fresh process.
[[maybe_unused]] const bool threadsafe_death_tests = testsupport::use_threadsafe_death_tests();

testsupport::Rdram& memory() {
    static testsupport::Rdram console_memory;
    return console_memory;
}

// Address allocators; used by the test's host thread before boot and then by game code only.
std::uint32_t next_function = 0x80001000;
std::uint32_t next_thread = 0x80100000;
std::uint32_t next_stack_top = 0x80400000;
std::uint32_t next_queue = 0x80200000;
std::uint32_t next_timer = 0x80300000;

// Threads that end after finish() may still trace, so the trace is locked.
std::mutex trace_mutex;
std::string trace_words;
std::binary_semaphore finished{0};

vantor::GameFunction* boot_function = nullptr;

void idle_entry(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    boot_function(rdram, ctx);
    halvane::idle_thread_loop(rdram);
}

std::uint32_t take(std::uint32_t& next, std::uint32_t size) {
    const std::uint32_t address = next;
    next += size;
    return address;
}

}  // namespace

std::uint8_t* rdram() { return memory().base(); }

std::uint32_t create(std::int32_t id, std::int32_t priority, vantor::GameFunction* entry, std::uint32_t argument) {
    const std::uint32_t address = take(next_function, 0x10);
    vantor::set_function_at(address, entry);
    const std::uint32_t thread = take(next_thread, 0x1B0);
    halvane::create_thread(rdram(), thread, id, address, argument, take(next_stack_top, 0x1000), priority);
    return thread;
}

std::uint32_t make_queue(std::int32_t slot_count) {
    const std::uint32_t queue = take(next_queue, 0x18);
    const std::uint32_t slots = take(next_queue, 4 * static_cast<std::uint32_t>(slot_count));
    halvane::GameMessageQueue{rdram(), queue}.initialize(slots, slot_count);
    return queue;
}

std::uint32_t make_timer() { return take(next_timer, 0x20); }

void trace(const std::string& word) {
    std::lock_guard lock{trace_mutex};
    if (!trace_words.empty()) {
        trace_words += ' ';
    }
    trace_words += word;
}

std::string labelled(const std::string& label, long long value) {
    std::string text = label;
    text += std::to_string(value);
    return text;
}

void finish() { finished.release(); }

void block_forever(std::uint8_t* rdram) {
    halvane::receive_message(rdram, make_queue(1), 0, 1);
    trace("woke-from-forever");
}

void run(vantor::GameFunction* boot, void (*after)()) {
    boot_function = boot;
    // Like the Game Start Thread at boot: the idle thread is released directly and runs beside us.
    halvane::start_thread(rdram(), create(1, 0, idle_entry));

    const bool done = finished.try_acquire_for(std::chrono::seconds(30));
    if (done && after != nullptr) {
        after();
    }
    {
        std::lock_guard lock{trace_mutex};
        std::fprintf(stderr, "trace: %s\n%s", trace_words.c_str(), done ? "" : "scenario did not finish\n");
    }
    std::fflush(stderr);
    std::_Exit(done ? 0 : 3);
}

testing::Matcher<const std::string&> traced(const std::string& words) {
    return testing::HasSubstr("trace: " + words + "\n");
}

}  // namespace game_world
