// Cost of a game-thread switch beside the raw semaphore hand-off it is built on, and of message
// calls that do not switch.

#include <benchmark/benchmark.h>
#include <concurrentqueue/blockingconcurrentqueue.h>

#include <atomic>
#include <cstdint>
#include <semaphore>
#include <thread>
#include <vector>

#include "halvane/message_queues.h"
#include "halvane/threads.h"
#include "vantor/overlays.h"

namespace {

constexpr std::uint32_t ping_queue = 0x80200000;
constexpr std::uint32_t pong_queue = 0x80200040;
constexpr std::uint32_t switch_requests = 0x80200080;
constexpr std::uint32_t message_requests = 0x802000C0;
constexpr std::uint32_t local_queue = 0x80200100;
constexpr std::uint32_t scratch_word = 0x80380000;
constexpr std::uint32_t rounds_per_batch = 1000;

std::vector<std::uint8_t> memory(8u << 20);
std::uint8_t* rdram() { return memory.data(); }

std::binary_semaphore batch_done{0};

void make_queue(std::uint32_t queue, std::int32_t slots) {
    halvane::GameMessageQueue{rdram(), queue}.initialize(queue + 0x18, slots);
}

// A batch is requested by an external message carrying its round count, as hardware would.
std::uint32_t next_batch(std::uint8_t* rdram, std::uint32_t requests) {
    halvane::receive_message(rdram, requests, scratch_word, 1);
    return vantor::read_u32(rdram, scratch_word);
}

// Two threads of equal priority: each send wakes the other without preempting, each receive
// then blocks, so every round is two switches.
void pinger(std::uint8_t* rdram, vantor::RegisterContext*) {
    for (;;) {
        const std::uint32_t rounds = next_batch(rdram, switch_requests);
        for (std::uint32_t i = 0; i < rounds; ++i) {
            halvane::send_message(rdram, ping_queue, i, 1);
            halvane::receive_message(rdram, pong_queue, 0, 1);
        }
        batch_done.release();
    }
}
void ponger(std::uint8_t* rdram, vantor::RegisterContext*) {
    for (;;) {
        halvane::receive_message(rdram, ping_queue, 0, 1);
        halvane::send_message(rdram, pong_queue, 0, 1);
    }
}

void messenger(std::uint8_t* rdram, vantor::RegisterContext*) {
    for (;;) {
        const std::uint32_t rounds = next_batch(rdram, message_requests);
        for (std::uint32_t i = 0; i < rounds; ++i) {
            halvane::send_message(rdram, local_queue, i, 0);
            halvane::receive_message(rdram, local_queue, 0, 0);
        }
        batch_done.release();
    }
}

constexpr std::uint32_t thread_record(std::uint32_t index) { return 0x80100000 + 0x100 * index; }

void create(std::uint32_t index, std::int32_t priority, vantor::GameFunction* entry) {
    const std::uint32_t address = 0x80001000 + 0x10 * index;
    vantor::set_function_at(address, entry);
    halvane::create_thread(rdram(), thread_record(index), static_cast<std::int32_t>(index + 1), address, 0,
                           0x80400000 + 0x1000 * index, priority);
}

// Like the game's idle thread: starts the others, each of which runs at once and blocks.
void idle(std::uint8_t* rdram, vantor::RegisterContext*) {
    create(1, 10, pinger);
    create(2, 10, ponger);
    create(3, 10, messenger);
    for (std::uint32_t index = 1; index <= 3; ++index) {
        halvane::start_thread(rdram, thread_record(index));
    }
    halvane::idle_thread_loop(rdram);
}

void start_world() {
    static const bool started = [] {
        make_queue(ping_queue, 1);
        make_queue(pong_queue, 1);
        make_queue(switch_requests, 1);
        make_queue(message_requests, 1);
        make_queue(local_queue, 8);
        create(0, 0, idle);
        // Released directly from this host thread, as the boot starts the game's first thread.
        halvane::start_thread(rdram(), thread_record(0));
        return true;
    }();
    (void)started;
}

void run_batches(benchmark::State& state, std::uint32_t requests, std::int64_t items_per_round) {
    start_world();
    for (auto _ : state) {
        halvane::enqueue_external_message(requests, rounds_per_batch, false, true);
        batch_done.acquire();
    }
    state.SetItemsProcessed(state.iterations() * rounds_per_batch * items_per_round);
}

void game_thread_switches(benchmark::State& state) { run_batches(state, switch_requests, 2); }
BENCHMARK(game_thread_switches)->UseRealTime();

void message_sends_and_receives(benchmark::State& state) { run_batches(state, message_requests, 2); }
BENCHMARK(message_sends_and_receives)->UseRealTime();

// The floor under a game-thread switch: one release and one wait between two host threads.
void host_semaphore_hand_offs(benchmark::State& state) {
    moodycamel::LightweightSemaphore ping{0, 10000};
    moodycamel::LightweightSemaphore pong{0, 10000};
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        for (;;) {
            ping.wait();
            if (stop.load()) {
                return;
            }
            pong.signal();
        }
    });
    for (auto _ : state) {
        ping.signal();
        pong.wait();
    }
    stop = true;
    ping.signal();
    partner.join();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(host_semaphore_hand_offs)->UseRealTime();

}  // namespace
