// The graphics, task and VI threads with a recording fake renderer context. The threads never end
// inside a test, so each scenario runs in a child process of its own and ends it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "halvane/callbacks.h"
#include "halvane/events.h"
#include "halvane/message_queues.h"
#include "halvane/renderer_context.h"
#include "platform/clock.h"
#include "testsupport/death_tests.h"
#include "testsupport/rdram.h"
#include "testsupport/waiting.h"
#include "vantor/rsp.h"

namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

[[maybe_unused]] const bool threadsafe_death_tests = testsupport::use_threadsafe_death_tests();

testsupport::Rdram& memory() {
    static testsupport::Rdram console_memory;
    return console_memory;
}
std::uint8_t* rdram() { return memory().base(); }

// What the fake context was asked to do, in order.
std::mutex log_mutex;
std::vector<std::string> calls;
std::vector<std::uint64_t> retrace_times;

void record(const std::string& call) {
    std::lock_guard lock{log_mutex};
    calls.push_back(call);
}

std::string hex(std::uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", width, value);
    return text;
}

// A letter and an address in hex.
std::string tagged(char tag, std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%08X", tag, value);
    return text;
}

void (*on_send_dl)(const vantor::OSTask* task) = nullptr;

// A renderer that takes 100 ms a screen update while it is set; the retraces counted by the VI
// callback, and the count at each screen update.
std::atomic<bool> slow_screen{false};
std::atomic<int> retrace_count{0};
std::vector<int> screen_retraces;
// The configuration updates the context has been given.
std::atomic<int> config_updates{0};

class RecordingContext : public halvane::renderer::RendererContext {
public:
    RecordingContext(bool valid, std::uint32_t setup_result, std::uint32_t api)
        : valid_(valid), setup_result_(setup_result), api_(api) {}

    bool valid() override { return valid_; }
    std::uint32_t get_setup_result() override { return setup_result_; }
    std::uint32_t get_chosen_api() override { return api_; }
    bool update_config(const halvane::renderer::GraphicsConfig& old_config,
                       const halvane::renderer::GraphicsConfig& new_config) override {
        const bool changed = old_config.res_option != new_config.res_option;
        record("C" + std::to_string(new_config.res_option) + (changed ? "+" : "="));
        ++config_updates;
        return changed;
    }
    void enable_instant_present() override {}
    void send_dl(const vantor::OSTask* task) override {
        record(tagged('L', task->data_ptr));
        if (on_send_dl != nullptr) {
            on_send_dl(task);
        }
    }
    void send_dummy_workload(std::uint32_t framebuffer) override { record(tagged('D', framebuffer)); }
    void update_screen() override {
        if (slow_screen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const halvane::ViRegisters* vi = halvane::get_presented_vi_state();
        std::lock_guard lock{log_mutex};
        calls.push_back("S" + hex(vi->status, 4) + ":" + hex(vi->origin, 8));
        screen_retraces.push_back(retrace_count.load());
    }
    void shutdown() override {}
    std::int32_t get_display_framerate() override { return 60; }
    float get_resolution_scale() override { return 1.0f; }

private:
    bool valid_;
    std::uint32_t setup_result_;
    std::uint32_t api_;
};

bool context_valid = true;
std::uint32_t context_setup_result = 0;
std::uint32_t context_api = 2;
std::atomic<bool> game_started{false};

void create_recording_context(std::unique_ptr<halvane::renderer::RendererContext>& out, std::uint8_t*,
                              halvane::WindowHandle, bool) {
    out = std::make_unique<RecordingContext>(context_valid, context_setup_result, context_api);
}

void install(const halvane::events_callbacks& events = {}, const halvane::rsp_runner_callbacks& rsp = {},
             const halvane::error_callbacks& error = {}) {
    halvane::renderer_callbacks renderer{};
    renderer.create_render_context = create_recording_context;
    halvane::set_callbacks(rsp, renderer, {}, {}, {}, events, error, {});
    halvane::set_runtime_hooks({[] { return game_started.load(); }, nullptr});
}

std::size_t call_count() {
    std::lock_guard lock{log_mutex};
    return calls.size();
}

// The scenarios print what they saw; one whose event never came says so first.
void wait_for(bool (*done)()) {
    if (!testsupport::wait_until(done)) {
        std::fprintf(stderr, "gave up waiting; ");
    }
}

// Returns once the graphics thread has taken every action queued so far: a configuration update
// queued now is behind them all.
void wait_for_the_graphics_thread() {
    static int updates = 0;
    updates = config_updates.load();
    halvane::queue_update_config_action();
    wait_for([] { return config_updates.load() > updates; });
}

std::size_t screen_update_count() {
    std::lock_guard lock{log_mutex};
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call[0] == 'S'; }));
}

[[noreturn]] void print_calls_and_exit(std::size_t first, std::size_t count) {
    std::string text = "calls:";
    {
        std::lock_guard lock{log_mutex};
        for (std::size_t i = first; i < first + count && i < calls.size(); ++i) {
            text += " " + calls[i];
        }
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(0);
}

std::uint32_t make_queue(std::uint32_t address, std::int32_t slots) {
    halvane::GameMessageQueue{rdram(), address}.initialize(address + 0x20, slots);
    return address;
}

// Empties a ring, returning how many messages it held.
int take_all(std::uint32_t queue) {
    halvane::GameMessageQueue ring{rdram(), queue};
    const int count = ring.valid_count();
    ring.set_valid_count(0);
    return count;
}

// Before the game starts.

[[noreturn]] void placeholder_scenario() {
    install();
    halvane::init_events(rdram(), {});
    wait_for([] { return call_count() >= 6; });
    print_calls_and_exit(0, 6);
}

TEST(EventThreads, before_the_game_starts_placeholder_frames_alternate_between_two_framebuffers) {
    EXPECT_EXIT(placeholder_scenario(), ExitedWithCode(0),
                HasSubstr("calls: D80700000 S311E:00700280 D80725800 S311E:00725A80 D80700000 S311E:00700280\n"));
}

// A renderer slower than the retraces is given few of them to catch up with: once it is fast
// again, it shows the newest state within a retrace or two, instead of every one it missed (which
// also grew the queue's memory without end). Between two retraces it can show at most four: the
// one it had taken, the two still waiting and the next retrace's, which is queued before that
// retrace is counted; a busy machine can delay it that far.
std::size_t slow_phase_updates = 0;

[[noreturn]] void slow_renderer_scenario() {
    install({[] { ++retrace_count; }, nullptr});
    slow_screen = true;
    halvane::init_events(rdram(), {});
    // A second of the slow renderer: some sixty retraces for ten screen updates.
    wait_for([] { return screen_update_count() >= 10; });
    {
        std::lock_guard lock{log_mutex};
        slow_phase_updates = screen_retraces.size();
    }
    slow_screen = false;
    static int fast_from = 0;
    fast_from = retrace_count.load();
    wait_for([] { return retrace_count.load() >= fast_from + 30; });

    int most = 0;
    {
        std::lock_guard lock{log_mutex};
        for (std::size_t i = slow_phase_updates; i < screen_retraces.size();) {
            std::size_t end = i;
            while (end < screen_retraces.size() && screen_retraces[end] == screen_retraces[i]) {
                ++end;
            }
            most = std::max(most, static_cast<int>(end - i));
            i = end;
        }
    }
    std::fprintf(stderr, "%s: at most %d screen updates in one retrace\n", most <= 4 ? "caught up" : "backlog", most);
    std::_Exit(0);
}

TEST(EventThreads, a_renderer_slower_than_the_retraces_is_given_the_newest_frame_not_a_backlog) {
    EXPECT_EXIT(slow_renderer_scenario(), ExitedWithCode(0), HasSubstr("caught up: "));
}

// After the game starts: VI messages every retrace count, AI messages every retrace, and the VI
// settings the game makes latched at the next retrace.

constexpr std::uint32_t vi_queue = 0x80200000;
constexpr std::uint32_t ai_queue = 0x80210000;
constexpr std::uint32_t game_mode = 0x80220000;
std::string retrace_trace;
int retraces = 0;
std::atomic<bool> retraces_done{false};

void game_vi_callback() {
    ++retraces;
    halvane::drain_external_messages(rdram());
    if (retraces == 3) {
        memory().write_u32(game_mode + 0x04, 0x3216);  // anti-alias bits 0x300
        memory().write_u32(game_mode + 0x28, 0x500);
        halvane::vi_set_mode(rdram(), game_mode);
        halvane::vi_set_features(0x41);
        halvane::vi_swap_buffer(0x80400000);
        retrace_trace += halvane::vi_get_next_framebuffer() == 0x80400000 ? "next " : "next-wrong ";
        retrace_trace += halvane::vi_get_current_framebuffer() != 0x80400000 ? "current-old" : "current-early";
        game_started = true;
        // A slow graphics thread with screen updates waiting would have the next retrace drop its
        // frame, the only one with these settings.
        wait_for_the_graphics_thread();
        return;
    }
    if (retraces < 3 || retraces_done) {
        return;
    }
    if (retraces == 4) {
        retrace_trace += halvane::vi_get_current_framebuffer() == 0x80400000 ? " current-new |" : " current-wrong |";
        halvane::vi_set_features(0x80);
    }
    retrace_trace += " ";
    retrace_trace += take_all(vi_queue) == 1 ? "V" : "";
    retrace_trace += take_all(ai_queue) == 1 ? "A" : "";
    if (retraces == 9) {
        retraces_done = true;
    }
}

[[noreturn]] void retrace_scenario() {
    install({game_vi_callback, nullptr});
    make_queue(vi_queue, 8);
    make_queue(ai_queue, 8);
    halvane::vi_set_event(vi_queue, 'V', 2);
    halvane::set_event_message(static_cast<std::uint32_t>(halvane::EventType::ai), ai_queue, 'A');
    halvane::set_event_message(3, ai_queue, 'X');  // not an event type: ignored
    halvane::init_events(rdram(), {});
    wait_for([] { return retraces_done.load(); });
    // Each retrace queues its screen update before the VI callback runs: the graphics thread
    // records the ninth one at the latest after the callback has seen the ninth retrace.
    wait_for([] { return screen_update_count() >= 9; });
    std::fprintf(stderr, "trace: %s\n", retrace_trace.c_str());
    print_calls_and_exit(0, 100);
}

TEST(EventThreads, once_the_game_runs_vi_messages_follow_the_retrace_count_and_ai_messages_every_retrace) {
    EXPECT_EXIT(retrace_scenario(), ExitedWithCode(0),
                HasSubstr("trace: next current-old current-new | VA A VA A VA A\n"));
}

TEST(EventThreads, vi_features_switch_the_dither_filter_against_the_anti_alias_bits_of_the_mode) {
    // 0x41: gamma and dither filter on, anti-alias bits cleared; then 0x80 brings them back.
    EXPECT_EXIT(retrace_scenario(), ExitedWithCode(0),
                testing::ContainsRegex("S1301E:00400500 (S1301E:00400500 )?S321E:00400500"));
}

// Graphics tasks, audio tasks and configuration updates.

constexpr std::uint32_t sp_queue = 0x80230000;
constexpr std::uint32_t dp_queue = 0x80240000;
std::atomic<int> tasks_run{0};

bool run_audio_task(std::uint8_t*, const vantor::OSTask* task) {
    record(tagged('T', task->data_ptr));
    ++tasks_run;
    return true;
}

void check_sp_before_dp(const vantor::OSTask*) {
    halvane::drain_external_messages(rdram());
    record("sp" + std::to_string(take_all(sp_queue)) + "dp" + std::to_string(take_all(dp_queue)));
}

void write_task(std::uint32_t address, std::uint32_t type, std::uint32_t data_ptr) {
    memory().write_u32(address, type);
    memory().write_u32(address + 0x30, data_ptr);
}

[[noreturn]] void task_scenario() {
    game_started = true;  // no placeholder frames in the log
    on_send_dl = check_sp_before_dp;
    install({}, {nullptr, run_audio_task});
    make_queue(sp_queue, 8);
    make_queue(dp_queue, 8);
    halvane::set_event_message(static_cast<std::uint32_t>(halvane::EventType::sp), sp_queue, 1);
    halvane::set_event_message(static_cast<std::uint32_t>(halvane::EventType::dp), dp_queue, 2);
    halvane::init_events(rdram(), {});

    write_task(0x80250000, 1, 0x80123450);
    halvane::submit_rsp_task(rdram(), 0x80250000);
    // The graphics thread works on a copy: the game may reuse its record at once.
    write_task(0x80250000, 1, 0xDEADBEEF);
    wait_for([] {
        std::lock_guard lock{log_mutex};
        for (const std::string& call : calls) {
            if (call.rfind("sp", 0) == 0) return true;
        }
        return false;
    });

    // Audio tasks are read in place, in order, one SP message each.
    write_task(0x80260000, 2, 0xA0);
    write_task(0x80260040, 2, 0xA1);
    halvane::submit_rsp_task(rdram(), 0x80260000);
    halvane::submit_rsp_task(rdram(), 0x80260040);
    wait_for([] { return tasks_run.load() == 2; });

    halvane::renderer::GraphicsConfig config;
    config.res_option = 3;
    halvane::renderer::apply_graphics_config(config);
    halvane::renderer::apply_graphics_config(config);
    // The retraces go on queueing screen updates, which may follow it at once.
    wait_for([] {
        std::lock_guard lock{log_mutex};
        return std::find(calls.begin(), calls.end(), "C3=") != calls.end();
    });
    // The SP message of the second audio task follows its run on the task thread.
    static int sp = 0;
    static int dp = 0;
    wait_for([] {
        halvane::drain_external_messages(rdram());
        sp += take_all(sp_queue);
        dp += take_all(dp_queue);
        return sp >= 2 && dp >= 1;
    });
    std::fprintf(stderr, "after: sp%d dp%d\n", sp, dp);
    std::string text = "calls:";
    {
        std::lock_guard lock{log_mutex};
        for (const std::string& call : calls) {
            if (call[0] != 'S') text += " " + call;
        }
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::_Exit(0);
}

TEST(EventThreads, graphics_tasks_send_sp_before_the_display_list_and_dp_after_it) {
    EXPECT_EXIT(task_scenario(), ExitedWithCode(0),
                testing::AllOf(HasSubstr("calls: L80123450 sp1dp0 T000000A0 T000000A1 C3+ C3=\n"),
                               HasSubstr("after: sp2 dp1\n")));
}

// Set-up failures and the runtime's fatal path.

std::string shown_error;

[[noreturn]] void failed_setup_scenario() {
    context_valid = false;
    context_setup_result = 3;
    context_api = 2;
    install({}, {}, {[](const char* message) { shown_error = message; }});
    try {
        halvane::init_events(rdram(), {});
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "threw: %s\nshown: %s|\n", error.what(), shown_error.c_str());
    }
    std::_Exit(0);
}

TEST(EventThreads, a_renderer_that_fails_to_set_up_is_reported_and_stops_the_start) {
    const std::string message =
        "An error has been encountered on startup: Unable to initialize Vulkan.\n"
        "Please make sure your GPU drivers and your OS are up to date.";
    EXPECT_EXIT(failed_setup_scenario(), ExitedWithCode(0),
                testing::AllOf(HasSubstr(message + "\nthrew: Failed to initialize the renderer\n"),
                               HasSubstr("shown: " + message + "|")));
}

[[noreturn]] void missing_renderer_scenario() {
    halvane::set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
    halvane::init_events(rdram(), {});
    std::_Exit(0);
}

TEST(EventThreads, without_a_renderer_factory_the_program_ends) {
    EXPECT_EXIT(missing_renderer_scenario(), ExitedWithCode(1),
                HasSubstr("[Error] The mandatory render callback `create_render_context` was not registered\n"
                          "Exiting with exit status '1'. Function create_render_context, at file "
                          "lib/N64Oxcart/halvane/src/renderer_context:17\n"));
}

TEST(EventThreads, exit_program_prints_where_the_runtime_gave_up_and_ends_with_the_status) {
    EXPECT_EXIT(halvane::exit_program("lib/N64Oxcart/halvane/src/events", 290, "task_thread_func", 1),
                ExitedWithCode(1),
                HasSubstr("Exiting with exit status '1'. Function task_thread_func, at file "
                          "lib/N64Oxcart/halvane/src/events:290\n"));
}

// The error record's wait comes first: the box that says why stays until the user closes it.
[[noreturn]] void exit_after_the_boxes_scenario() {
    halvane::set_callbacks({}, {}, {}, {}, {}, {},
                           halvane::error_callbacks{nullptr, [] { std::fputs("boxes closed\n", stderr); }}, {});
    halvane::exit_program("lib/N64Oxcart/halvane/src/events", 290, "task_thread_func", 1);
}

TEST(EventThreads, exit_program_waits_for_the_error_boxes_before_it_ends) {
    EXPECT_EXIT(exit_after_the_boxes_scenario(), ExitedWithCode(1),
                HasSubstr("boxes closed\nExiting with exit status '1'. Function task_thread_func"));
}

[[noreturn]] void failed_task_scenario() {
    install({}, {nullptr, [](std::uint8_t*, const vantor::OSTask*) { return false; }});
    halvane::init_events(rdram(), {});
    write_task(0x80260000, 2, 0);
    halvane::submit_rsp_task(rdram(), 0x80260000);
    // The task thread ends the process; the scenario fails with status 0 if it never does.
    std::this_thread::sleep_for(testsupport::event_deadline);
    std::_Exit(0);
}

TEST(EventThreads, a_task_the_runner_cannot_execute_ends_the_program) {
    EXPECT_EXIT(failed_task_scenario(), ExitedWithCode(1),
                HasSubstr("Failed to execute task type: 2\nExiting with exit status '1'. Function task_thread_func"));
}

// The 60 Hz clock, as the VI callback sees it every retrace (a busy graphics thread may be given
// fewer frames). The band is wide so that a loaded machine never fails it, yet it catches a
// free-running loop, a halved rate (33 ms) or a clock that loses more than one retrace in three.
constexpr double mean_low_ms = 15.0;
constexpr double mean_high_ms = 25.0;

[[noreturn]] void pacing_scenario() {
    install({[] {
                 std::lock_guard lock{log_mutex};
                 retrace_times.push_back(platform::monotonic_ns());
             },
             nullptr});
    halvane::init_events(rdram(), {});
    // Three seconds' worth of retraces, however long a busy machine takes to give them.
    wait_for([] {
        std::lock_guard lock{log_mutex};
        return retrace_times.size() >= 180;
    });
    std::vector<std::uint64_t> times;
    {
        std::lock_guard lock{log_mutex};
        times = retrace_times;
    }
    const double mean =
        times.size() < 2 ? 0.0 : static_cast<double>(times.back() - times.front()) / 1e6 / (times.size() - 1);
    std::fprintf(stderr, "%s (mean %.3f ms over %zu retraces)\n",
                 mean >= mean_low_ms && mean <= mean_high_ms ? "in-band" : "out-of-band", mean, times.size());
    std::_Exit(0);
}

TEST(EventThreads, the_vi_clock_holds_sixty_retraces_a_second_on_average) {
    EXPECT_EXIT(pacing_scenario(), ExitedWithCode(0), HasSubstr("in-band"));
}

}  // namespace
