#include "halvane/events.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>

#include "halvane/message_queues.h"
#include "halvane/renderer_context.h"
#include "halvane/replacements.h"
#include "halvane/threads.h"
#include "halvane/time.h"
#include "host_sync.h"
#include "platform/clock.h"
#include "vantor/rsp.h"
#include "vantor/runtime.h"

namespace halvane {

namespace {

// The game's VI mode record: twenty words, read in place (RDRAM words are in host order, so a
// host pointer reads a record in RDRAM and the built-in one alike).
using ViModeWords = std::uint32_t[20];

class ViMode {
public:
    explicit ViMode(const std::uint32_t* words) : words_(words) {}

    std::uint32_t control() const { return word(0x04); }
    std::uint32_t width() const { return word(0x08); }
    std::uint32_t burst() const { return word(0x0C); }
    std::uint32_t v_sync() const { return word(0x10); }
    std::uint32_t h_sync() const { return word(0x14); }
    std::uint32_t leap() const { return word(0x18); }
    std::uint32_t h_start() const { return word(0x1C); }
    std::uint32_t x_scale() const { return word(0x20); }
    // The first field's words; the runtime never uses the second field.
    std::uint32_t origin_offset() const { return word(0x28); }
    std::uint32_t y_scale() const { return word(0x2C); }
    std::uint32_t v_start() const { return word(0x30); }
    std::uint32_t v_burst() const { return word(0x34); }
    std::uint32_t v_intr() const { return word(0x38); }

private:
    std::uint32_t word(std::uint32_t offset) const { return words_[offset / 4]; }

    const std::uint32_t* words_;
};

// 320 pixels wide, NTSC timing: the mode of the placeholder frames before the game starts.
constexpr ViModeWords default_vi_mode = {
    0x02000000, 0x311E, 0x140,      0x03E52239, 0x20D, 0xC15, 0x0C150C15, 0x006C02EC, 0x200,      0,
    0x280,      0x400,  0x002501FF, 0x000E0204, 2,     0x280, 0x400,      0x002501FF, 0x000E0204, 2,
};
// Latched while the game has started without setting a mode.
constexpr ViModeWords no_vi_mode = {};
constexpr std::uint32_t default_control = 0x311E;
constexpr std::uint32_t black_flag = 0x20;

struct ViState {
    const std::uint32_t* mode = nullptr;
    std::uint32_t framebuffer = 0;  // read without the lock by the framebuffer getters
    std::int32_t event_queue = 0;
    std::int32_t event_message = 0;
    std::uint32_t flags = 0;
    std::uint32_t control = 0;
    std::int32_t retrace_count = 1;
};

struct EventMessage {
    std::uint32_t queue = 0;
    std::uint32_t message = 0;
};

// The events mutex guards the event table and both VI states; the VI thread holds it while it
// writes placeholder settings, latches and flips. Only the framebuffer words are read without it,
// through atomic references.
std::mutex events_mutex;
std::array<EventMessage, 10> event_table;  // by event type; only SP, SI, AI and DP are used
std::array<ViState, 2> vi_states;
int next_vi = 0;  // `next` is vi_states[next_vi], `current` the other one

ViState& next_state() { return vi_states[next_vi]; }
ViState& current_state() { return vi_states[next_vi ^ 1]; }

std::uint32_t load_framebuffer(ViState& state) {
    return std::atomic_ref<std::uint32_t>{state.framebuffer}.load(std::memory_order_relaxed);
}
void store_framebuffer(ViState& state, std::uint32_t framebuffer) {
    std::atomic_ref<std::uint32_t>{state.framebuffer}.store(framebuffer, std::memory_order_relaxed);
}

bool is_event_type(std::uint32_t type) {
    const auto event = static_cast<EventType>(type);
    return event == EventType::sp || event == EventType::si || event == EventType::ai || event == EventType::dp;
}

// Caller holds the events mutex.
void post_pair(const EventMessage& pair, bool requeue_when_full) {
    if (pair.queue != 0) {
        enqueue_external_message(pair.queue, pair.message, false, requeue_when_full);
    }
}

void post_event(EventType type) {
    std::lock_guard lock{events_mutex};
    post_pair(event_table[static_cast<std::size_t>(type)], true);
}

struct SpTaskAction {
    vantor::OSTask task;
};
struct ScreenUpdateAction {
    ViRegisters registers;
};
struct UpdateConfigAction {};
struct DummyWorkloadAction {
    std::uint32_t framebuffer;
};
using GraphicsAction = std::variant<SpTaskAction, ScreenUpdateAction, UpdateConfigAction, DummyWorkloadAction>;

// Screen updates queued that the graphics thread has not taken yet. A renderer slower than the
// retraces (a busy machine, a software driver) would otherwise let them pile up without end: the
// queue's memory grows for good and the frame shown falls ever further behind. While this many
// wait, a retrace queues no frame; the renderer shows the newest state when it comes to it.
constexpr int max_waiting_screen_updates = 2;
std::atomic<int> waiting_screen_updates{0};

// Never destroyed: the runtime's threads may still use them while the process ends.
BlockingQueue<GraphicsAction>& graphics_actions() {
    static auto* queue = new BlockingQueue<GraphicsAction>(host_queue_capacity);
    return *queue;
}
// Tasks in RDRAM, by address; null stops the task thread.
BlockingQueue<const vantor::OSTask*>& rsp_tasks() {
    static auto* queue = new BlockingQueue<const vantor::OSTask*>(host_queue_capacity);
    return *queue;
}

struct EventThreads {
    std::thread graphics;
    std::thread task;
    std::thread vi;
};
EventThreads& event_threads() {
    static auto* threads = new EventThreads;
    return *threads;
}

// Written by the graphics thread before it releases ready, read by init_events after the wait.
std::atomic<std::uint32_t> renderer_setup_result{0};
std::atomic<std::uint32_t> renderer_chosen_api{0};

// Touched by the graphics thread only (the renderer reads it from `update_screen`).
ViRegisters presented_vi_registers{};

constexpr int ready_spins = 10000;

std::uint32_t retrace_counter = 0;  // VI thread only

void gfx_thread_func(std::uint8_t* rdram, moodycamel::LightweightSemaphore* ready, WindowHandle window) {
    set_native_thread_name("Gfx Thread");
    set_native_thread_priority(1);

    renderer::GraphicsConfig applied = renderer::current_graphics_config();
    std::unique_ptr<renderer::RendererContext> context =
        renderer::create_render_context(rdram, window, applied.developer_mode);
    renderer_chosen_api.exchange(context->get_chosen_api());
    if (!context->valid()) {
        renderer_setup_result.exchange(context->get_setup_result());
        ready->signal();
        return;
    }
    if (const auto init = get_events_callbacks().gfx_init_callback) {
        init();
    }
    if (const auto init = get_rsp_runner_callbacks().init) {
        init();
    }
    ready->signal();

    auto& actions = graphics_actions();
    constexpr std::int64_t wait_us = 1000;
    GraphicsAction action;
    while (!vantor::exit_flag.load()) {
        if (!actions.wait_dequeue_timed(action, wait_us)) {
            continue;
        }
        if (auto* task = std::get_if<SpTaskAction>(&action)) {
            // The game sees SP first and DP once the renderer has taken the display list.
            post_event(EventType::sp);
            context->send_dl(&task->task);
            post_event(EventType::dp);
        } else if (auto* update = std::get_if<ScreenUpdateAction>(&action)) {
            waiting_screen_updates.fetch_sub(1);
            presented_vi_registers = update->registers;
            context->update_screen();
        } else if (std::holds_alternative<UpdateConfigAction>(action)) {
            const renderer::GraphicsConfig latest = renderer::current_graphics_config();
            if (context->update_config(applied, latest)) {
                applied = latest;
            }
        } else if (auto* dummy = std::get_if<DummyWorkloadAction>(&action)) {
            context->send_dummy_workload(dummy->framebuffer);
        }
    }

    if (const auto wait = get_runtime_hooks().wait_for_shutdown) {
        wait();
    }
    context->shutdown();
}

void task_thread_func(std::uint8_t* rdram, moodycamel::LightweightSemaphore* ready) {
    set_native_thread_name("SP Task Thread");
    set_native_thread_priority(1);
    ready->signal();

    auto& tasks = rsp_tasks();
    for (;;) {
        const vantor::OSTask* task;
        tasks.wait_dequeue(task);
        if (task == nullptr) {
            return;
        }
        // Without a runner the task cannot run, which the game would take for a finished one.
        const auto run_task = get_rsp_runner_callbacks().run_task;
        if (run_task == nullptr || !run_task(rdram, task)) {
            std::fprintf(stderr, "Failed to execute task type: %u\n", task->type);
            exit_program("lib/N64Oxcart/halvane/src/events", 290, "task_thread_func", 1);
        }
        post_event(EventType::sp);
    }
}

ViRegisters latch(const ViState& state) {
    const ViMode mode{state.mode != nullptr ? state.mode : no_vi_mode};
    ViRegisters registers{};
    registers.status = state.control;
    registers.origin = virtual_to_physical(state.framebuffer) + mode.origin_offset();
    registers.width = mode.width();
    registers.v_intr = mode.v_intr();
    registers.v_current = 0;
    registers.burst = mode.burst();
    registers.v_sync = mode.v_sync();
    registers.h_sync = mode.h_sync();
    registers.leap = mode.leap();
    registers.h_start = (state.flags & black_flag) != 0 ? 0 : mode.h_start();
    registers.v_start = mode.v_start();
    registers.v_burst = mode.v_burst();
    registers.x_scale = mode.x_scale();
    registers.y_scale = mode.y_scale();
    return registers;
}

void vi_thread_func() {
    set_native_thread_name("VI Thread");
    set_native_thread_priority(4);

    const std::uint64_t start = start_time_ns();
    std::int32_t countdown = 1;
    std::size_t placeholder = 0;
    auto& actions = graphics_actions();
    while (!vantor::exit_flag.load()) {
        // The clock is derived from the elapsed time at every retrace, so sleep overshoot never
        // accumulates and missed retraces are skipped instead of caught up.
        std::uint64_t deadline = start + std::uint64_t{retrace_counter} * 1'000'000 / 60 * 1000;
        const std::uint64_t now = platform::monotonic_ns();
        if (deadline - now >= 2'000'000'000) {
            deadline = now;
        }
        sleep_until(deadline);
        retrace_counter =
            static_cast<std::uint32_t>(60 * static_cast<std::uint64_t>(elapsed_since_start()) / 1'000'000'000) + 1;

        const bool game_started = is_game_started();
        const bool frame_room = waiting_screen_updates.load() < max_waiting_screen_updates;
        if (!game_started && frame_room) {
            const std::uint32_t framebuffer = placeholder_framebuffers[placeholder];
            placeholder ^= 1;
            {
                std::lock_guard lock{events_mutex};
                next_state().mode = default_vi_mode;
                next_state().control = default_control;
                store_framebuffer(next_state(), framebuffer);
            }
            actions.enqueue(DummyWorkloadAction{framebuffer});
        }

        ViRegisters registers;
        {
            std::lock_guard lock{events_mutex};
            registers = latch(next_state());
            next_vi ^= 1;
            // The game's next changes start from what was latched.
            next_state() = current_state();
        }
        if (frame_room) {
            waiting_screen_updates.fetch_add(1);
            actions.enqueue(ScreenUpdateAction{registers});
        }

        if (game_started) {
            std::lock_guard lock{events_mutex};
            if (countdown == 1) {
                const ViState& current = current_state();
                post_pair({static_cast<std::uint32_t>(current.event_queue),
                           static_cast<std::uint32_t>(current.event_message)},
                          false);
                countdown = current.retrace_count;
            } else {
                --countdown;
            }
            post_pair(event_table[static_cast<std::size_t>(EventType::ai)], false);
        }

        if (const auto callback = get_events_callbacks().vi_callback) {
            callback();
        }
    }
}

std::string startup_error_message(std::uint32_t result, std::uint32_t api) {
    static const std::string suffix = "\nPlease make sure your GPU drivers and your OS are up to date.";
    switch (static_cast<renderer::SetupResult>(result)) {
        case renderer::SetupResult::missing_libraries:
            return "Failed to load dynamic libraries. Make sure the DLLs are next to the vantor executable.";
        case renderer::SetupResult::api_not_supported:
            return renderer::get_graphics_api_name(api) +
                   " is not supported on this platform. Please select a different graphics API.";
        case renderer::SetupResult::api_init_failed:
            return "Unable to initialize " + renderer::get_graphics_api_name(api) + "." + suffix;
        case renderer::SetupResult::no_compatible_device:
            return "Unable to find compatible graphics device." + suffix;
        default:
            return {};
    }
}

}  // namespace

void set_event_message(std::uint32_t event_type, std::uint32_t queue, std::uint32_t message) {
    if (!is_event_type(event_type)) {
        return;
    }
    std::lock_guard lock{events_mutex};
    event_table[event_type] = {queue, message};
}

void vi_set_event(std::uint32_t queue, std::uint32_t message, std::int32_t retrace_count) {
    std::lock_guard lock{events_mutex};
    ViState& next = next_state();
    next.event_queue = static_cast<std::int32_t>(queue);
    next.event_message = static_cast<std::int32_t>(message);
    next.retrace_count = retrace_count;
}

void vi_swap_buffer(std::uint32_t framebuffer) {
    std::lock_guard lock{events_mutex};
    store_framebuffer(next_state(), framebuffer);
}

void vi_set_mode(std::uint8_t* rdram, std::uint32_t mode) {
    const auto* words = reinterpret_cast<const std::uint32_t*>(vantor::host_address(rdram, mode));
    std::lock_guard lock{events_mutex};
    next_state().mode = words;
    next_state().control = ViMode{words}.control();
}

void vi_set_features(std::uint32_t features) {
    std::lock_guard lock{events_mutex};
    ViState& next = next_state();
    std::uint32_t control = next.control;
    if (features & 0x01) control |= 0x08;  // gamma
    if (features & 0x02) control &= ~0x08u;
    if (features & 0x04) control |= 0x04;  // gamma dither
    if (features & 0x08) control &= ~0x04u;
    if (features & 0x10) control |= 0x10;  // divot
    if (features & 0x20) control &= ~0x10u;
    if (features & 0x40) {
        // Dither filter on: it replaces the anti-alias mode.
        control = (control & ~0x10300u) | 0x10000;
    }
    if (features & 0x80) {
        // Dither filter off: the anti-alias mode comes back from the mode record.
        const std::uint32_t mode_aa = next.mode != nullptr ? ViMode{next.mode}.control() & 0x300 : 0;
        control = (control & ~0x10000u) | mode_aa;
    }
    next.control = control;
}

void vi_set_black(std::uint32_t black) {
    std::lock_guard lock{events_mutex};
    ViState& next = next_state();
    if ((black & 0xFF) != 0) {
        next.flags |= black_flag;
    } else {
        next.flags &= ~black_flag;
    }
}

std::uint32_t vi_get_current_framebuffer() { return load_framebuffer(current_state()); }

std::uint32_t vi_get_next_framebuffer() { return load_framebuffer(next_state()); }

void submit_rsp_task(std::uint8_t* rdram, std::uint32_t task) {
    const auto* record = reinterpret_cast<const vantor::OSTask*>(vantor::host_address(rdram, task));
    if (record->type == 1) {
        SpTaskAction action;
        std::memcpy(&action.task, record, sizeof action.task);
        graphics_actions().enqueue(action);
    } else {
        rsp_tasks().enqueue(record);
    }
}

void send_si_message() { post_event(EventType::si); }

void queue_update_config_action() { graphics_actions().enqueue(UpdateConfigAction{}); }

const ViRegisters* get_presented_vi_state() { return &presented_vi_registers; }

void init_events(std::uint8_t* rdram, WindowHandle window) {
    // Kept for the process: a signalling thread may still be inside the semaphore when we wake.
    auto* graphics_ready = new moodycamel::LightweightSemaphore(0, ready_spins);
    auto* task_ready = new moodycamel::LightweightSemaphore(0, ready_spins);
    EventThreads& threads = event_threads();
    threads.graphics = std::thread(gfx_thread_func, rdram, graphics_ready, window);
    threads.task = std::thread(task_thread_func, rdram, task_ready);
    graphics_ready->wait();
    task_ready->wait();

    const std::uint32_t result = renderer_setup_result.load();
    if (result == 0) {
        threads.vi = std::thread(vi_thread_func);
        return;
    }
    const std::string message = startup_error_message(result, renderer_chosen_api.load());
    if (!message.empty()) {
        report_error("An error has been encountered on startup: " + message);
    }
    throw std::runtime_error("Failed to initialize the renderer");
}

void join_event_threads() {
    EventThreads& threads = event_threads();
    if (threads.graphics.joinable()) {
        threads.graphics.join();
    }
    if (threads.vi.joinable()) {
        threads.vi.join();
    }
    rsp_tasks().enqueue(nullptr);
    if (threads.task.joinable()) {
        threads.task.join();
    }
}

}  // namespace halvane
