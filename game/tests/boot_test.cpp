// The whole game core booted on a synthetic console: every function bound through the real
// section tables, the console OS faked, and fakes for the flow and controller code that has not
// landed yet.

#include "game/boot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "game/objects.h"
#include "game/scheduler.h"
#include "game/sections.h"
#include "game/sound.h"
#include "testsupport/game_harness.h"
#include "vantor/overlays.h"

namespace {

constexpr std::uint32_t fake_flow_step = 0x80002700;

int flow_steps = 0;
int menu_pad_updates = 0;
int race_polls = 0;
std::uint8_t pause_for_frames = 0;
std::vector<std::uint8_t> buffer_seen_by_flow;

// The controller code's start: its thread, as the controller subsystem creates it.
void fake_init_controllers(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    game::call(rdram, ctx, game::address::os_create_thread, 0x800F1458, 6, 0x800083F8, 0, 0x800F3608, 90);
    game::call(rdram, ctx, game::address::os_start_thread, 0x800F1458);
}
// The sound's start as far as the boot relies on it: the cartridge reader's queue and the sound
// thread (the driver's start is the sound code's own scenario).
void fake_init_sound(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    game::call(rdram, ctx, game::address::os_create_message_queue, game::rom_dma_reply_queue_801675B8,
               game::rom_dma_reply_slot_801675D0, 1);
    game::call(rdram, ctx, game::address::os_create_thread, game::sound_thread_801653D0, game::sound_thread_id,
               game::address::sound_thread, 0, game::sound_stack_80167580, game::sound_thread_priority);
    game::call(rdram, ctx, game::address::os_start_thread, game::sound_thread_801653D0);
}
// The flow's start, with the object pool that its first (reset) step sets up.
void fake_init_game_flow(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    game::flow_step_u32_800E8810.set(rdram, fake_flow_step);
    game::call(rdram, ctx, game::address::init_object_pool);
}
constexpr std::uint32_t fake_object_step = 0x80002710;
std::vector<std::uint32_t> create_in_first_flow_step;

void fake_flow_step_body(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    if (flow_steps++ == 0) {
        for (const std::uint32_t id : create_in_first_flow_step) {
            game::call(rdram, ctx, game::address::create_game_object, fake_object_step, id, 0);
        }
    }
    EXPECT_EQ(game::current_object_u32_800DB5D0.get(rdram), game::flow_object_800E8810);
    buffer_seen_by_flow.push_back(game::frame_buffer_index_u8_8011A594.get(rdram));
    game::pause_state_u8_800DB24D.set(rdram, pause_for_frames);
}
// The graphics thread outranks the main thread: once started it runs until it waits for its
// first message (having made its queue).
testsupport::FakeConsoleOs* booted_os = nullptr;
void start_and_run_graphics_thread(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    start_graphics_thread(rdram, ctx);
    booted_os->run_thread(*booted_os->thread_with_id(4));
}
int object_runs = 0;
void count_object_step(std::uint8_t*, vantor::RegisterContext*) { ++object_runs; }
void fake_update_menu_pads(std::uint8_t*, vantor::RegisterContext*) { ++menu_pad_updates; }
void fake_poll_race_input(std::uint8_t*, vantor::RegisterContext*) { ++race_polls; }

class Boot : public testsupport::GameCodeTest {
protected:
    Boot() {
        flow_steps = menu_pad_updates = race_polls = object_runs = 0;
        pause_for_frames = 0;
        buffer_seen_by_flow.clear();
        create_in_first_flow_step.clear();
        game::register_code_sections();
        vantor::overlays::init_overlays();
        vantor::overlays::load_overlays(0x1000, 0x80000400, 0x5C5D0);
        os.emplace(rdram);
        os->rom = &rom;
        booted_os = &*os;
        bind(game::address::start_graphics_thread, start_and_run_graphics_thread);
        bind(game::address::init_controllers, fake_init_controllers);
        bind(game::address::init_sound, fake_init_sound);
        bind(game::address::init_game_flow, fake_init_game_flow);
        bind(game::address::update_menu_pads, fake_update_menu_pads);
        bind(game::address::poll_race_input, fake_poll_race_input);
        bind(fake_flow_step, fake_flow_step_body);
        bind(fake_object_step, count_object_step);
        game::HostCalls calls = game::default_host_calls();
        calls.idle_loop = [](std::uint8_t*) { throw testsupport::ScenarioEnd{"idle"}; };
        calls.rom_read = [](std::uint32_t, std::uint32_t, std::uint32_t) {};
        game::host_calls() = calls;
        // Game data that the boot leaves alone.
        rdram.write_u32(game::head_name_text_800AA350, 0);
        rdram.write_u32(game::tail_name_text_800AA35C, 0);
        rdram.write_u32(game::object_name_format_800AA38C, 0);
        for (const std::uint32_t format : {game::rotating_task_name_format_800AA4B4, game::text_task_name_format_800AA4D4,
                                           game::object_task_name_format_800AA4E4}) {
            rdram.write_u32(format, 0);
        }
        game::tv_type_u32_80000300.set(rdram.base(), 1);
        game::completed_frames_s32_800664F0.set(rdram.base(), 0);
    }
    ~Boot() override {
        os.reset();
        vantor::overlays::init_overlays();
        game::host_calls() = game::default_host_calls();
    }

    void boot() {
        call(game::address::game_entry);
        os->run_thread(*os->thread_with_id(1));
    }

    std::uint32_t main_queue() {
        return game::SchedulerClient{rdram.base(), game::Scheduler::client_head.get(rdram.base())}.queue();
    }

    // Runs the main thread through its set-up and one frame per message; returns the frame
    // counter after each frame.
    std::vector<std::int32_t> run_main_thread(std::vector<std::uint32_t> messages) {
        std::vector<std::int32_t> counters;
        std::size_t next = 0;
        bool in_loop = false;
        os->on_block = [&](std::uint32_t queue) {
            if (queue != main_queue()) {
                return;
            }
            if (in_loop) {
                counters.push_back(game::frame_counter_s32_800DB240.get(rdram.base()));
            }
            in_loop = true;
            if (next < messages.size()) {
                os->post(queue, messages[next++]);
            }
        };
        os->run_thread(*os->thread_with_id(3));
        return counters;
    }

    testsupport::SyntheticRom rom{0x200000, 7};
    std::optional<testsupport::FakeConsoleOs> os;
};

TEST_F(Boot, the_entry_clears_the_game_memory_up_to_the_code_overlay) {
    call(game::address::game_entry);
    // All zero but the idle thread's record and the boot's own stack frames below 0x800C9230.
    for (std::uint32_t at = game::boot_cleared_800C6D20 + 0x1B0; at < game::boot_cleared_end_801A2520; at += 4) {
        if (at < game::boot_stack_800C9230 - 0x100 || at >= game::boot_stack_800C9230) {
            ASSERT_EQ(rdram.read_u32(at), 0u) << std::hex << at;
        }
    }
    EXPECT_EQ(rdram.read_u32(game::boot_cleared_800C6D20 - 4), testsupport::poison_word);
    EXPECT_EQ(rdram.read_u32(game::boot_cleared_end_801A2520), testsupport::poison_word);
    ASSERT_EQ(os->threads.size(), 1u);
    EXPECT_TRUE(os->threads[0].started);
    EXPECT_EQ(os->threads[0].stack, game::idle_stack_800CB230);
    EXPECT_EQ(os->threads[0].entry, game::address::idle_thread_entry);
}

TEST_F(Boot, the_boot_starts_every_game_thread_with_its_id_and_priority) {
    boot();
    run_main_thread({});
    std::vector<std::pair<std::int32_t, std::int32_t>> threads;
    for (const testsupport::FakeThread& thread : os->threads) {
        threads.emplace_back(thread.id, thread.priority);
        EXPECT_TRUE(thread.started) << thread.id;
    }
    EXPECT_EQ(threads, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                           {1, 0}, {3, 5}, {16, 120}, {15, 118}, {14, 116}, {7, 109}, {40, 70}, {4, 10}, {6, 90}}));
    EXPECT_EQ(os->vi_modes, std::vector<std::uint32_t>{game::vi_mode_ntsc_800A82B0});
    EXPECT_EQ(game::flow_step_u32_800E8810.get(rdram.base()), fake_flow_step);
    EXPECT_EQ(game::main_loop_flag_u8_800DB24E.get(rdram.base()), 1);
    EXPECT_EQ(static_cast<std::int16_t>(
                  game::SchedulerClient(rdram.base(), game::Scheduler::client_head.get(rdram.base())).mask()),
              1);
}

TEST_F(Boot, each_vi_message_is_one_frame_and_the_graphics_thread_gets_its_type) {
    boot();
    EXPECT_EQ(run_main_thread({0x800DB3C4, 0x800DB3C4, 0x800DB3C6, 0x800DB3C4}),
              (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(flow_steps, 4);
    EXPECT_EQ(menu_pad_updates, 4);
    EXPECT_EQ(race_polls, 4);
    EXPECT_EQ(game::completed_frames_s32_800664F0.get(rdram.base()), 4);
    EXPECT_EQ(rdram.read_s16(0x800DB246), 4);
    EXPECT_EQ(rdram.read_s16(0x800DB248), -4);
    const std::vector<std::uint32_t> sent = os->messages_in(game::graphics_queue_800F57D8);
    ASSERT_EQ(sent.size(), 4u);
    // The message is the address of one halfword on the main thread's stack, holding the last type.
    EXPECT_EQ(rdram.read_u16(sent.back()), 99);
    EXPECT_EQ(game::current_object_u32_800DB5D0.get(rdram.base()), game::GameObject::none);
}

TEST_F(Boot, a_prenmi_message_makes_a_normal_pass_and_forwards_type_96) {
    boot();
    run_main_thread({0x800DB3C6});
    const std::vector<std::uint32_t> sent = os->messages_in(game::graphics_queue_800F57D8);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(rdram.read_u16(sent[0]), 96);
    EXPECT_EQ(race_polls, 1);
}

TEST_F(Boot, the_draw_buffer_flips_only_when_the_graphics_thread_took_the_last_frame) {
    boot();
    // The graphics thread never runs here, so the handover byte keeps bit 7 after the first frame.
    run_main_thread({0x800DB3C4, 0x800DB3C4, 0x800DB3C4});
    EXPECT_EQ(buffer_seen_by_flow, (std::vector<std::uint8_t>{0, 1, 1}));
    EXPECT_EQ(game::frame_handover_u8_8011A595.get(rdram.base()), 0x81);
}

TEST_F(Boot, a_paused_race_runs_the_flow_and_only_the_system_objects_and_keeps_the_buffer) {
    boot();
    create_in_first_flow_step = {0x4000, 0xF000};
    pause_for_frames = 0x0C;  // the flow pauses the race in its step, before the objects run
    run_main_thread({0x800DB3C4, 0x800DB3C4, 0x800DB3C4});
    EXPECT_EQ(flow_steps, 3);
    EXPECT_EQ(object_runs, 3) << "only the system object";
    EXPECT_EQ(race_polls, 0);
    EXPECT_EQ(buffer_seen_by_flow, (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(game::frame_handover_u8_8011A595.get(rdram.base()) & 0x80, 0x80);
}

TEST_F(Boot, rom_reads_are_served_after_boot_and_refused_while_held) {
    boot();
    run_main_thread({});
    game::rom_read_hold_s8_8011A598.set(rdram.base(), 0);
    EXPECT_EQ(call(game::address::read_rom_data, {0x1000, 0x80300000, 0x100}), 0x80300100u);
    EXPECT_EQ(rdram.read_u8(0x80300010), rom.byte(0x1010));
    game::rom_read_hold_s8_8011A598.set(rdram.base(), 1);
    EXPECT_EQ(call(game::address::read_rom_data, {0x1000, 0x80300000, 0x100}), 0u);
}

}  // namespace
