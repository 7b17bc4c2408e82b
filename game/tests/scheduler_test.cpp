// The scheduler's threads run one at a time against the fake console OS: retrace pacing, task
// order on the RSP, framebuffer swaps and the reset path.

#include "game/scheduler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/addresses.h"
#include "game/boot.h"
#include "game/call.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "game/objects.h"
#include "game/system_library.h"
#include "testsupport/game_harness.h"

namespace {

using game::Scheduler;

// The state below is global because the host calls and bound functions that use it are free of
// captures. The fixture's constructor resets it for each test.
bool sixty_fps = false;
std::vector<int> task_sites;
std::vector<std::uint32_t> checked_tasks;
std::vector<std::uint32_t> swap_hooks;
testsupport::CallLog sound_stops;
testsupport::CallLog list_clears;
testsupport::CallLog fade_levels;

// Bound to both the music and the sound effect stop, so a complete sound stop records two calls.
void stop_sound(std::uint8_t*, vantor::RegisterContext* ctx) { sound_stops.record(ctx); }
void clear_list(std::uint8_t*, vantor::RegisterContext* ctx) { list_clears.record(ctx); }
void fade_level(std::uint8_t*, vantor::RegisterContext* ctx) { fade_levels.record(ctx); }

// Starts from the defaults and replaces the hooks that tests observe or steer. Frame counting and
// wheel list replacement become empty, so they have no effect on the emulated memory.
game::HostCalls recording_host_calls() {
    game::HostCalls calls = game::default_host_calls();
    calls.count_gfx_task = [] {};
    calls.task_log = [](std::uint8_t*, std::uint32_t, int site) { task_sites.push_back(site); };
    calls.swap_buffer = [](std::uint32_t framebuffer) { swap_hooks.push_back(framebuffer); };
    calls.use_60fps_frame_rate = [] { return sixty_fps; };
    calls.check_display_list = [](std::uint8_t*, std::uint32_t task) { checked_tasks.push_back(task); };
    calls.replace_wheel_display_lists = [](std::uint8_t*, std::uint32_t) {};
    return calls;
}

// These records lie above the range that the fixture clears, away from the game's own variables.
constexpr std::uint32_t client_record = 0x80200000;
constexpr std::uint32_t client_queue = 0x80200100;

// Each test starts with a scheduler already created: its queues exist and its three threads are
// registered but have not run. Tests then post messages and run one thread by its id, so no real
// concurrency is involved.
class SchedulerTest : public testsupport::GameCodeTest {
protected:
    SchedulerTest() {
        sixty_fps = false;
        task_sites.clear();
        checked_tasks.clear();
        swap_hooks.clear();
        sound_stops = {};
        list_clears = {};
        fade_levels = {};
        // The host calls are global to the program, which is why the destructor puts the defaults
        // back for the tests that follow.
        game::host_calls() = recording_host_calls();
        std::memset(rdram.base() + (game::boot_cleared_800C6D20 - testsupport::kseg0_base), 0,
                    game::boot_cleared_end_801A2520 - game::boot_cleared_800C6D20);
        bind({
            {game::address::create_scheduler, create_scheduler},
            {game::address::scheduler_event_thread, scheduler_event_thread},
            {game::address::audio_task_thread, audio_task_thread},
            {game::address::gfx_task_thread, gfx_task_thread},
            {game::address::reset_fade_step, reset_fade_step},
            {game::address::reset_stop_step, reset_stop_step},
            {game::address::empty_step, empty_step},
            {game::address::init_object_pool, init_object_pool},
            {game::address::create_game_object, create_game_object},
            {game::address::kill_current_object, kill_current_object},
            {game::address::set_object_step, set_object_step},
            {game::address::wait_step, wait_step},
            {game::address::run_objects, run_objects},
            {game::address::game_sprintf, game_sprintf},
            {game::address::stop_music, stop_sound},
            {game::address::stop_all_sound_effects, stop_sound},
            {game::address::clear_extra_draw_list, clear_list},
            {game::address::set_fade_level, fade_level},
        });
        rdram.write_u32(game::head_name_text_800AA350, 0);  // empty names
        rdram.write_u32(game::tail_name_text_800AA35C, 0);
        rdram.write_u32(game::object_name_format_800AA38C, 0);
        // This address lies below the cleared range, so it is set explicitly before
        // create_scheduler runs.
        game::tv_type_u32_80000300.set(rdram.base(), 0);
        call(create_scheduler, {2, 1});
    }
    ~SchedulerTest() override { game::host_calls() = game::default_host_calls(); }

    // Thread 16 handles events, 15 runs audio tasks and 14 runs graphics tasks.
    const testsupport::FakeThread& thread(std::int32_t id) {
        const testsupport::FakeThread* found = os.thread_with_id(id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }

    // Runs the event thread for `events` messages; returns the retrace counts at which the
    // client's queue received a message.
    std::vector<std::uint32_t> retraces_delivered(std::vector<std::uint32_t> events) {
        std::vector<std::uint32_t> delivered;
        std::size_t next = 0;
        std::size_t seen = 0;
        // The hook runs when a thread finds its queue empty. For the event queue this means that
        // the previous event is completely handled, so the hook first looks for a delivery and
        // then posts the next event. Once the events run out nothing is posted and the run ends,
        // but only after the last event's delivery has been noted.
        os.on_block = [&](std::uint32_t queue) {
            if (queue != Scheduler::event_queue) {
                return;
            }
            // Compares with the previous queue length because the messages stay in the queue.
            // Several messages for one event would count as a single delivery.
            if (os.messages_in(client_queue).size() > seen) {
                delivered.push_back(game::retrace_count_u32_800F1318.get(rdram.base()));
                seen = os.messages_in(client_queue).size();
            }
            if (next < events.size()) {
                os.post(Scheduler::event_queue, events[next++]);
            }
        };
        os.run_thread(thread(16));
        return delivered;
    }

    void add_client(std::uint32_t mask) {
        // The message buffer follows directly after the 0x18-byte queue structure and holds 16
        // messages, more than any test here delivers, so the queue does not fill up.
        call(game::address::os_create_message_queue, {client_queue, client_queue + 0x18, 16});
        call(add_scheduler_client, {client_record, client_queue, mask});
    }

    testsupport::FakeConsoleOs os{rdram};
};

TEST_F(SchedulerTest, creation_sets_up_queues_events_and_three_threads) {
    EXPECT_TRUE(os.thread_with_id(16) && thread(16).priority == 120 && thread(16).started);
    EXPECT_TRUE(os.thread_with_id(15) && thread(15).priority == 118 && thread(15).started);
    EXPECT_TRUE(os.thread_with_id(14) && thread(14).priority == 116 && thread(14).started);
    EXPECT_EQ(thread(16).entry, game::address::scheduler_event_thread);
    // A thread is given its initial stack pointer, which is the upper end of its stack because
    // stacks grow downwards.
    EXPECT_EQ(thread(14).stack, 0x800F0E00u);
    ASSERT_TRUE(os.vi_event);
    EXPECT_EQ(os.vi_event->queue, Scheduler::event_queue);
    EXPECT_EQ(os.vi_event->message, 99u);
    EXPECT_EQ(os.vi_event_count, 1u);
    // The indices are the console OS event numbers: 14 is the pre-NMI, 4 the RSP's completion and
    // 9 the RDP's.
    EXPECT_EQ(os.events[14].message, 96u);
    EXPECT_EQ(os.events[4].queue, Scheduler::sp_done_queue);
    EXPECT_EQ(os.events[9].message, 97u);
    // The screen is blanked once at creation. Lifting that is left to the graphics task thread,
    // which does it when an unblank is requested.
    EXPECT_EQ(os.black_calls, std::vector<std::uint32_t>{1});
    EXPECT_TRUE(os.vi_modes.empty());
    // Offset 0x10 of a message queue holds its capacity.
    EXPECT_EQ(rdram.read_s32(Scheduler::graphics_queue + 0x10), 16);
}

TEST_F(SchedulerTest, clients_are_paced_by_race_active_and_their_mask) {
    // Delivery drops to every second retrace when a race is active, the client's mask is 1 and 60
    // fps is off. The other rows each change one of these conditions and get all six retraces.
    const struct {
        std::int16_t race_active;
        std::uint32_t mask;
        bool sixty;
        std::vector<std::uint32_t> delivered;
    } cases[] = {
        {1, 1, false, {2, 4, 6}},
        {1, 1, true, {1, 2, 3, 4, 5, 6}},
        {0, 1, false, {1, 2, 3, 4, 5, 6}},
        {1, 0, false, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.race_active << " " << c.mask << " " << c.sixty);
        // The count has to restart at 0, as the expected values are the counts themselves.
        game::retrace_count_u32_800F1318.set(rdram.base(), 0);
        // Empties the client list first, because add_client links the same record again and would
        // otherwise insert it in front of itself.
        Scheduler::client_head.set(rdram.base(), 0);
        add_client(c.mask);
        game::race_active_s16_800DB244.set(rdram.base(), c.race_active);
        sixty_fps = c.sixty;
        EXPECT_EQ(retraces_delivered({99, 99, 99, 99, 99, 99}), c.delivered);
        EXPECT_EQ(os.messages_in(client_queue).front(), Scheduler::retrace_message.address);
    }
}

TEST_F(SchedulerTest, every_event_counts_a_retrace_salts_the_random_pick_and_adds_166_to_the_frame_time) {
    game::random_salt_u32_800E8830.set(rdram.base(), 5);
    // The third event is 97 and not the retrace message 99, yet it advances all three values as
    // well.
    retraces_delivered({99, 99, 97});
    EXPECT_EQ(game::retrace_count_u32_800F1318.get(rdram.base()), 3u);
    // The count is raised before it is added, so the salt grows by 1, 2 and 3, from 5 to 11.
    EXPECT_EQ(game::random_salt_u32_800E8830.get(rdram.base()), 5u + 1 + 2 + 3);
    EXPECT_EQ(game::elapsed_time_u16_800F131C.get(rdram.base()), 3 * 166);
}

TEST_F(SchedulerTest, the_first_event_after_a_swap_stamps_the_time_in_microseconds) {
    // At 46875 counts per millisecond this is 7 milliseconds, stored as 7000 microseconds.
    os.time = 46875 * 7;
    retraces_delivered({99});
    EXPECT_EQ(game::swap_stamp_u64_800F1310.get(rdram.base()), 7000u);
    // The stamp is written while it is 0, which is how a swap leaves it. Setting the clock back to
    // 0 shows that a second event does not write it again.
    os.time = 0;
    retraces_delivered({99});
    EXPECT_EQ(game::swap_stamp_u64_800F1310.get(rdram.base()), 7000u);
}

TEST_F(SchedulerTest, a_prenmi_stops_the_flow_leaves_only_the_reset_object_and_tells_the_clients) {
    add_client(1);
    call(init_object_pool);
    for (const std::uint32_t id : {0x1000u, 0x4000u, 0xF000u}) {
        call(create_game_object, {game::address::empty_step, id, 0});
    }
    game::pause_state_u8_800DB24D.set(rdram.base(), 0x0C);
    // Any address other than the empty routine would do, as the test checks that it gets replaced.
    game::flow_step_u32_800E8810.set(rdram.base(), 0x80002624);
    retraces_delivered({96});
    const game::GameObject head{rdram.base(), game::list_head_800DB5D8};
    const game::GameObject reset{rdram.base(), head.next()};
    EXPECT_EQ(reset.id(), 1u);
    EXPECT_EQ(reset.callback(), game::address::reset_fade_step);
    // The reset object is followed directly by the tail, so all three objects created above are
    // gone.
    EXPECT_EQ(reset.next(), game::list_tail_800DB778);
    EXPECT_EQ(game::flow_step_u32_800E8810.get(rdram.base()), game::address::flow_empty_routine);
    EXPECT_EQ(game::pause_state_u8_800DB24D.get(rdram.base()), 0);
    // One call for the music and one for the sound effects.
    EXPECT_EQ(sound_stops.calls.size(), 2u);
    EXPECT_EQ(list_clears.calls.size(), 1u);
    // The client receives the pre-NMI message and no retrace message for this event.
    EXPECT_EQ(os.messages_in(client_queue), std::vector<std::uint32_t>{Scheduler::prenmi_message.address});
}

TEST_F(SchedulerTest, the_reset_object_fades_then_holds_rom_reads_four_frames_later_and_removes_itself) {
    call(init_object_pool);
    call(create_game_object, {game::address::reset_fade_step, 1, 0});
    game::rom_read_hold_s8_8011A598.set(rdram.base(), 0);
    std::vector<std::int8_t> hold;
    for (int frame = 0; frame < 7; ++frame) {
        call(run_objects);
        hold.push_back(game::rom_read_hold_s8_8011A598.get(rdram.base()));
    }
    // The fade runs in the first frame and the hold is set in the fifth, four frames later. The
    // last two frames show that the value stays.
    EXPECT_EQ(hold, (std::vector<std::int8_t>{0, 0, 0, 0, 2, 2, 2}));
    ASSERT_EQ(fade_levels.calls.size(), 1u);
    EXPECT_EQ(fade_levels.calls[0], (std::array<std::uint32_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(game::GameObject(rdram.base(), game::list_head_800DB5D8).next(), game::list_tail_800DB778);
}

constexpr std::uint32_t task_record = 0x80210000;
constexpr std::uint32_t framebuffer = 0x80380000;

// The scheduler's fields come first and the OSTask starts at 0x28. Its data size is at offset 0x34
// within it, hence 0x5C. Fields not written here keep their earlier contents, which are zero or
// the values of the previous case.
void write_graphics_task(testsupport::Rdram& rdram, std::uint32_t flags, std::uint32_t data_size) {
    rdram.write_u32(task_record + 0x1C, flags);
    rdram.write_u32(task_record + 0x20, framebuffer);
    rdram.write_u32(task_record + 0x28, 1);  // OSTask type: graphics
    rdram.write_u32(task_record + 0x5C, data_size);
}

TEST_F(SchedulerTest, graphics_task_records_run_swap_and_unblank_as_their_flags_say) {
    // A swap needs both top flag bits, as 0x80000000 alone does not cause one. A task runs if bit
    // 0 is set or its data size is nonzero: the second row has just the bit, the third just the
    // size.
    const struct {
        std::uint32_t flags;
        std::uint32_t data_size;
        bool runs;
        bool swaps;
    } cases[] = {
        {0xC0000000u, 0, false, true},
        {0xC0000001u, 0, true, true},
        {0x00000000u, 0x100, true, false},
        {0x80000000u, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.data_size);
        os.started_tasks.clear();
        os.swapped_framebuffers.clear();
        os.black_calls.clear();
        // Requested again for each case, as the screen must be unblanked even by a record that
        // neither runs nor swaps.
        Scheduler::unblank_request.set(rdram.base(), 1);
        game::rom_read_hold_s8_8011A598.set(rdram.base(), 0);
        // A nonzero marker, so that the reset to 0 made by a swap can be told from a stamp left
        // untouched.
        game::swap_stamp_u64_800F1310.set(rdram.base(), 1234);
        write_graphics_task(rdram, c.flags, c.data_size);
        ASSERT_TRUE(os.post(Scheduler::graphics_queue, task_record));
        os.run_thread(thread(14));
        EXPECT_EQ(os.started_tasks,
                  c.runs ? std::vector<std::uint32_t>{task_record + 0x28} : std::vector<std::uint32_t>{});
        EXPECT_EQ(os.swapped_framebuffers,
                  c.swaps ? std::vector<std::uint32_t>{framebuffer} : std::vector<std::uint32_t>{});
        EXPECT_EQ(game::rom_read_hold_s8_8011A598.get(rdram.base()), c.swaps ? 1 : 0);
        EXPECT_EQ(game::swap_stamp_u64_800F1310.get(rdram.base()), c.swaps ? 0u : 1234u);
        EXPECT_EQ(os.black_calls, std::vector<std::uint32_t>{0});
        EXPECT_EQ(Scheduler::graphics_task.get(rdram.base()), 0u);
        // Both completions were taken.
        EXPECT_TRUE(os.messages_in(Scheduler::sp_done_queue).empty());
        EXPECT_TRUE(os.messages_in(Scheduler::dp_done_queue).empty());
    }
    // This log is not cleared between cases, so it holds one entry for each of the two rows that
    // run. The check receives the address of the OSTask and not of the record around it.
    EXPECT_EQ(checked_tasks, (std::vector<std::uint32_t>{task_record + 0x28, task_record + 0x28}));
}

TEST_F(SchedulerTest, a_graphics_task_waits_while_its_framebuffer_is_shown) {
    os.current_framebuffer = framebuffer;
    game::framebuffer_waits_u32_80066914.set(rdram.base(), 0);
    int retraces = 0;
    os.on_block = [&](std::uint32_t queue) {
        // Plays the retrace messages that wake the waiting thread. On the third, the framebuffer
        // is released before the message is posted, so the check after waking succeeds. A fourth
        // wait would get no message, which ends the run and fails the test instead of looping.
        if (queue == Scheduler::handshake_queue && retraces++ < 3) {
            if (retraces == 3) {
                os.current_framebuffer = 0;
            }
            os.post(queue, 0);
        }
    };
    write_graphics_task(rdram, 0xC0000001u, 0x40);
    os.post(Scheduler::graphics_queue, task_record);
    os.run_thread(thread(14));
    EXPECT_EQ(game::framebuffer_waits_u32_80066914.get(rdram.base()), 3u);
    EXPECT_EQ(os.started_tasks.size(), 1u);
    // The test adds no client itself, so an empty list means that the one registered for the wait
    // was unlinked again.
    EXPECT_EQ(Scheduler::client_head.get(rdram.base()), 0u) << "the waiting client is removed";
}

constexpr std::uint32_t audio_record = 0x80220000;
constexpr std::uint32_t reply_queue = 0x80220100;

TEST_F(SchedulerTest, an_audio_task_starts_after_the_running_graphics_task_and_hands_its_completion_back) {
    call(game::address::os_create_message_queue, {reply_queue, reply_queue + 0x18, 4});
    // The OSTask starts at 0x10 and is 0x40 bytes long, so the reply queue and the reply message
    // follow it at 0x50 and 0x54.
    rdram.write_u32(audio_record + 0x10, 2);  // OSTask type: audio
    rdram.write_u32(audio_record + 0x50, reply_queue);
    rdram.write_u32(audio_record + 0x54, 0x1234);
    write_graphics_task(rdram, 1, 0x40);
    // Marks the graphics task as running without running its thread, so the audio thread finds the
    // RSP busy.
    Scheduler::graphics_task.set(rdram.base(), task_record);
    // The graphics task's own completion, as the RSP reports it while the audio thread waits.
    os.on_block = [&, posted = false](std::uint32_t queue) mutable {
        if (queue == Scheduler::sp_done_queue && !posted) {
            posted = true;
            EXPECT_TRUE(os.started_tasks.empty()) << "audio started before the graphics task finished";
            os.post(queue, 98);
        }
    };
    os.post(Scheduler::command_queue, audio_record);
    os.run_thread(thread(15));
    EXPECT_EQ(os.started_tasks, std::vector<std::uint32_t>{audio_record + 0x10});
    EXPECT_EQ(task_sites, std::vector<int>{1});
    // Two completions arrive, one for each task. The audio thread uses them to order its work and
    // puts one back, as the graphics thread would otherwise wait for a message already taken.
    EXPECT_EQ(os.messages_in(Scheduler::sp_done_queue), std::vector<std::uint32_t>{98})
        << "the graphics-task thread still receives one SP done for its task";
    EXPECT_EQ(os.messages_in(reply_queue), std::vector<std::uint32_t>{0x1234});
    EXPECT_EQ(Scheduler::audio_task.get(rdram.base()), 0u);
}

TEST_F(SchedulerTest, a_graphics_task_waits_for_the_running_audio_task) {
    Scheduler::audio_task.set(rdram.base(), audio_record);
    // Takes the part of the audio thread: it clears the running audio task and then wakes the
    // graphics thread. Clearing comes first so that the RSP is already free when the thread
    // continues.
    os.on_block = [&](std::uint32_t queue) {
        if (queue == Scheduler::handshake_queue) {
            EXPECT_EQ(Scheduler::graphics_waiting.get(rdram.base()), task_record);
            EXPECT_TRUE(os.started_tasks.empty());
            Scheduler::audio_task.set(rdram.base(), 0);
            os.post(queue, 0);
        }
    };
    // The flags ask for a run without a swap, so the wait on the handshake queue comes from the
    // audio task and not from a framebuffer in use.
    write_graphics_task(rdram, 1, 0x40);
    os.post(Scheduler::graphics_queue, task_record);
    os.run_thread(thread(14));
    EXPECT_EQ(os.started_tasks, std::vector<std::uint32_t>{task_record + 0x28});
    EXPECT_EQ(Scheduler::graphics_waiting.get(rdram.base()), 0u);
}

TEST_F(SchedulerTest, clients_are_served_newest_first_and_unlink_cleanly) {
    const std::uint32_t a = 0x80230000, b = 0x80230010, c = 0x80230020;
    for (const std::uint32_t client : {a, b, c}) {
        call(add_scheduler_client, {client, client_queue, 0});
    }
    // Each client is added at the head, which gives the order c, b, a.
    EXPECT_EQ(Scheduler::client_head.get(rdram.base()), c);
    // Removing from the middle must repair both neighbours. Removing c afterwards covers the other
    // case, where the head itself moves and the new first client loses its previous link.
    call(remove_scheduler_client, {b});
    EXPECT_EQ(game::SchedulerClient(rdram.base(), c).next(), a);
    EXPECT_EQ(game::SchedulerClient(rdram.base(), a).previous(), c);
    call(remove_scheduler_client, {c});
    EXPECT_EQ(Scheduler::client_head.get(rdram.base()), a);
    EXPECT_EQ(game::SchedulerClient(rdram.base(), a).previous(), 0u);
    // The queue handed to callers is the one the audio task thread reads.
    EXPECT_EQ(call(get_scheduler_queue), Scheduler::command_queue);
}

}  // namespace
