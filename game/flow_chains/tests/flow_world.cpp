/*
 * Runs the game's flow and object routines frame by frame in a test, with loaders, sound, random
 * numbers and the message queue replaced by fakes. The constructor prepares memory, bindings and
 * the flow; a test then scripts answers in world() and calls run_frame, which answers posted
 * requests, runs the flow's step and then the objects. The fakes log into that same world, and
 * scripted_screen stands in for the screens, reporting results on chosen frames. After
 * follow_overlay_rule, each ROM read also rebinds the overlay's addresses to match what is loaded.
 */
#include "flow_world.h"

#include <cstdio>
#include <stdexcept>

#include "game/addresses.h"
#include "game/boot.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/input.h"
#include "game/objects.h"
#include "game/race.h"
#include "game/saves.h"
#include "game/scheduler.h"
#include "game/sections.h"
#include "vantor/overlays.h"

namespace flow_test {

using game::GameObject;

// One shared instance, because the fakes' fixed signature has no room for a pointer to the test.
// FlowChainTest's constructor replaces its contents, so tests do not see each other's state.
World& world() {
    static World instance;
    return instance;
}

std::vector<Call> World::calls_to(const std::string& name) const {
    std::vector<Call> out;
    for (const Call& call : calls) {
        if (call.name == name) {
            out.push_back(call);
        }
    }
    return out;
}

std::vector<std::string> World::names() const {
    std::vector<std::string> out;
    for (const Call& call : calls) {
        out.push_back(call.name);
    }
    return out;
}

namespace {

// Logs the registers r4 to r7 cut to 32 bits, however many arguments the routine takes; unused
// ones hold whatever the caller left there.
void record(const char* name, const vantor::RegisterContext* ctx) {
    world().calls.push_back({name,
                             {static_cast<std::uint32_t>(ctx->r4), static_cast<std::uint32_t>(ctx->r5),
                              static_cast<std::uint32_t>(ctx->r6), static_cast<std::uint32_t>(ctx->r7)}});
}

// Counts n from 0 and steps on from r4, which relies on the argument registers lying side by side
// in the context.
std::uint32_t arg(const vantor::RegisterContext* ctx, int n) { return static_cast<std::uint32_t>((&ctx->r4)[n]); }

void follow_overlay_state();

// Every read passes the ROM-read hook first, as the game's does (also when reads are held).
void fake_read_rom_data(std::uint8_t*, vantor::RegisterContext* ctx) {
    record("read_rom_data", ctx);
    if (world().overlay_hooks != nullptr) {
        world().overlay_hooks->rom_read(arg(ctx, 0), arg(ctx, 1), arg(ctx, 2));
        // Has to follow the hook, whose view of what is loaded decides the new bindings.
        follow_overlay_state();
    }
    // The answer is the end of the data in RAM, though no bytes are copied.
    game::set_result(ctx, arg(ctx, 1) + arg(ctx, 2));
}

// The loaders answer with an end address that tells which load it was.
#define RECORDING_FAKE(name, answer)                                      \
    void fake_##name(std::uint8_t* rdram, vantor::RegisterContext* ctx) { \
        (void)rdram;                                                      \
        record(#name, ctx);                                               \
        game::set_result(ctx, answer);                                    \
    }
// The answers are formulas so that a test can tell the load: segment 4 ends at 0x80340000. Fakes
// that answer 0 matter for their log entry.
RECORDING_FAKE(load_data_segment, 0x80300000u + 0x10000u * arg(ctx, 0))
RECORDING_FAKE(load_all_model_banks, arg(ctx, 0) + 0x1000u)
RECORDING_FAKE(load_model_banks, arg(ctx, 0) + 0x2000u * arg(ctx, 1))
RECORDING_FAKE(load_race_banks, arg(ctx, 0) + 0x3000u)
RECORDING_FAKE(load_track_blocks, 0x801DE000u + 0x100u * arg(ctx, 0))
RECORDING_FAKE(reset_segment_table, 0)
RECORDING_FAKE(init_resource_cache, 0)
RECORDING_FAKE(set_current_track, 0)
RECORDING_FAKE(clear_extra_draw_list, 0)
RECORDING_FAKE(start_fade_in, 0)
RECORDING_FAKE(start_fade_out, 0)
RECORDING_FAKE(stop_music, 0)
RECORDING_FAKE(stop_engine_voices, 0)
RECORDING_FAKE(stop_all_sound_effects, 0)
RECORDING_FAKE(seed_race_random, 0)
RECORDING_FAKE(clear_rumble_pattern, 0)
RECORDING_FAKE(game_sprintf, 0)

void fake_next_random(std::uint8_t*, vantor::RegisterContext* ctx) {
    // Past the scripted values a count, so that a loop drawing until a value changes ends.
    std::uint32_t value = static_cast<std::uint32_t>(world().random_draws++);
    // The count advances for scripted values too, so after two of them the next draws give 2, then
    // 3.
    if (!world().randoms.empty()) {
        value = world().randoms.front();
        world().randoms.pop_front();
    }
    game::set_result(ctx, value);
}

// The object runner's timing routines.
void fake_zero_u64(std::uint8_t*, vantor::RegisterContext* ctx) {
    // A 64-bit result comes back in the pair r2 and r3, so both halves are cleared.
    ctx->r2 = 0;
    ctx->r3 = 0;
}

void fake_send_message(std::uint8_t*, vantor::RegisterContext* ctx) {
    EXPECT_EQ(arg(ctx, 0), game::save_request_queue_800F1330);
    EXPECT_EQ(arg(ctx, 2), 1u) << "mailbox requests are sent blocking";
    // posted is the history a test checks; pending is what run_frame still has to answer.
    world().posted.push_back(arg(ctx, 1));
    world().pending.push_back(arg(ctx, 1));
    game::set_result(ctx, 0);
}

// The kill range queue, recorded on its way to the real one.
void recording_kill_range(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // Logged first, since the real routine works on the same context and may change the argument
    // registers.
    record("queue_object_kill_range", ctx);
    queue_object_kill_range(rdram, ctx);
}

// Every scripted screen: counts its runs in its wait word and reports when its frame comes.
void scripted_screen(std::uint8_t* rdram, vantor::RegisterContext*) {
    const GameObject self{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    const auto script = world().screens.find(self.callback());
    if (script == world().screens.end()) {
        return;
    }
    // Frames count from 1: with the wait word at 0, report(3, -9) writes its result on the third
    // run. The count lives in the object, so each screen keeps its own.
    const int frame = self.wait() + 1;
    self.set_wait(frame);
    for (const Report& report : script->second) {
        if (report.frame != frame) {
            continue;
        }
        // A result of 0 is written, while an unset one leaves the byte as it is. The effect runs
        // last and finds both in place.
        if (report.subresult) {
            game::screen_subresult_s8_800E8836.set(rdram, *report.subresult);
        }
        if (report.result) {
            game::screen_result_s8_800E8835.set(rdram, *report.result);
        }
        if (report.effect) {
            report.effect(rdram);
        }
    }
}

// Addresses that get scripted_screen. The constructor binds them all; those inside the overlay are
// bound again after a load, which puts the overlay's own code there.
constexpr std::uint32_t screen_steps[] = {
    game::attract_stage1_object_80010BBC,  game::attract_stage2_object_80010F34,
    game::attract_stage3_object_8000F420,  game::title_object_80011110,
    game::second_prerace_screen_800112D0,  game::race_object_80012100,
    game::pause_menu_object_80024BD4,      game::extra_race_object_80010614,
    game::address::open_no_controller_notice,   game::address::open_pak_check_prompt,
    game::address::open_pak_error_prompt,      game::address::open_pak_notice,
    game::address::open_pak_note_warning,   game::address::open_pak_space_warning,
    game::address::start_front_end_menus,  game::address::return_to_front_end_menus,
    game::address::resume_front_end_menus, game::address::start_mode6_end_screen,
    game::address::start_mode_menu,        game::address::start_break_menu,
    game::address::start_name_entry_screen,          game::address::init_shared_background,
    game::address::start_new_record_notice,          game::address::dispatch_mode_screen,
    game::address::start_credits_roll,           game::address::scene_banner_start_step,
    game::address::note_screen_start,
};

// Testing the lower bound first keeps the unsigned difference from wrapping; the end address
// itself is outside.
bool overlay_code(std::uint32_t address) {
    return address >= vantor::frontend_overlay_ram &&
           address - vantor::frontend_overlay_ram < vantor::frontend_overlay_size;
}

// What stands at an overlay routine's address while the overlay is not loaded: the program would
// end there with "Failed to find function"; the test ends with the object that got there.
void unloaded_overlay_routine(std::uint8_t* rdram, vantor::RegisterContext*) {
    const std::uint32_t object = game::current_object_u32_800DB5D0.get(rdram);
    char text[96];
    std::snprintf(text, sizeof text, "overlay code reached while the overlay is not loaded: object %08X at step %08X",
                  object, GameObject{rdram, object}.callback());
    // The exception leaves through the running frame, so nothing after this point in the frame is
    // carried out.
    throw std::logic_error(text);
}

// After a read under the overlay rule: the overlay's code is bound as the hook left it; the
// scripted screens stand in for its own unless the test runs those.
void follow_overlay_state() {
    // Scripted or real, the routines listed for the overlay throw from here on, until a later read
    // loads it again.
    if (!world().overlay_hooks->frontend_overlay_loaded()) {
        for (const game::FunctionEntry& entry : game::overlay_code_section().functions) {
            vantor::set_function_at(entry.address, unloaded_overlay_routine);
        }
        return;
    }
    if (!world().real_overlay_screens) {
        for (const std::uint32_t screen : screen_steps) {
            if (overlay_code(screen)) {
                vantor::set_function_at(screen, scripted_screen);
            }
        }
    }
}

}  // namespace

FlowChainTest::FlowChainTest() {
    // The game's start: the code tables registered, nothing of them bound yet.
    game::register_code_sections();
    vantor::overlays::init_overlays();
    // Comes before any fake can log, and drops the hook pointer of an earlier test, whose fixture
    // no longer exists.
    world() = World{};
    // What the boot leaves: the cleared area, an object pool, the flow at its first step.
    for (std::uint32_t a = game::boot_cleared_800C6D20; a < game::boot_cleared_end_801A2520; a += 4) {
        rdram.write_u32(a, 0);
    }
    // Two stretches of the game stay real, the object routines and the flow. Other routines stay
    // unbound unless named below.
    for (const game::FunctionEntry& entry : game::main_code_section().functions) {
        const bool objects =
            entry.address >= game::address::empty_step && entry.address < game::address::post_dma_request;
        const bool flow = entry.address >= game::address::init_game_flow && entry.address < 0x80005B80;
        if (objects || flow) {
            bind(entry.address, entry.function);
        }
    }
    // These binds follow the loop because they must replace whatever it put at the same addresses.
    bind(game::address::queue_object_kill_range, recording_kill_range);
    bind(game::address::read_rom_data, fake_read_rom_data);
    bind(game::address::load_data_segment, fake_load_data_segment);
    bind(game::address::load_all_model_banks, fake_load_all_model_banks);
    bind(game::address::load_model_banks, fake_load_model_banks);
    bind(game::address::load_race_banks, fake_load_race_banks);
    bind(game::address::load_track_blocks, fake_load_track_blocks);
    bind(game::address::reset_segment_table, fake_reset_segment_table);
    bind(game::address::init_resource_cache, fake_init_resource_cache);
    bind(game::address::set_current_track, fake_set_current_track);
    bind(game::address::clear_extra_draw_list, fake_clear_extra_draw_list);
    bind(game::address::start_fade_in, fake_start_fade_in);
    bind(game::address::start_fade_out, fake_start_fade_out);
    bind(game::address::stop_music, fake_stop_music);
    bind(game::address::stop_engine_voices, fake_stop_engine_voices);
    bind(game::address::stop_all_sound_effects, fake_stop_all_sound_effects);
    bind(game::address::seed_race_random, fake_seed_race_random);
    bind(game::address::clear_rumble_pattern, fake_clear_rumble_pattern);
    bind(game::address::game_sprintf, fake_game_sprintf);
    bind(game::address::next_random, fake_next_random);
    bind(game::address::os_get_time, fake_zero_u64);
    bind(game::address::multiply_64, fake_zero_u64);
    bind(game::address::divide_u64, fake_zero_u64);
    bind(game::address::os_send_message, fake_send_message);
    bind(game::address::request_scene_step_a, request_scene_step_a);
    bind(game::address::request_scene_step_b, request_scene_step_b);
    for (const std::uint32_t screen : screen_steps) {
        bind(screen, scripted_screen);
    }

    call(game::address::init_object_pool);
    call(game::address::init_game_flow);
    rdram.write_u32(game::pad_count_s32_800F1448.address, 1);
    rdram.write_u16(0x8015FC30, 0xFFFF);  // pausing allowed
    // Drops what the init calls logged, so that names() begins with the test's own calls.
    world().calls.clear();
}

// The overlay's functions that the hook bound go with the test.
FlowChainTest::~FlowChainTest() { vantor::overlays::init_overlays(); }

// The world keeps a bare pointer to hooks_, a member of this fixture. Both fields are set before
// follow_overlay_state, which reads them and binds at once for the present state.
void FlowChainTest::follow_overlay_rule(OverlayScreens screens) {
    world().overlay_hooks = &hooks_;
    world().real_overlay_screens = screens == OverlayScreens::real;
    follow_overlay_state();
}

void FlowChainTest::read_front_end_overlay() {
    call(game::address::read_rom_data,
         {game::front_end_overlay_rom, game::overlay_area_801A2520, game::front_end_overlay_size});
}

// Lands at the same RAM address as the front-end overlay. Going through the bound address logs the
// read and passes it to the hook.
void FlowChainTest::read_race_block() {
    call(game::address::read_rom_data, {game::race_block_rom, game::overlay_area_801A2520, game::race_block_size});
}

std::uint32_t FlowChainTest::step() const { return rdram.read_u32(game::flow_object_800E8810); }
// Leaves the flow's wait word and its other data as they are.
void FlowChainTest::set_step(std::uint32_t next) { rdram.write_u32(game::flow_object_800E8810, next); }

void FlowChainTest::run_frame() {
    std::uint8_t* base = rdram.base();
    // A request posted in one frame is answered at the start of the next, before the step runs.
    // While requests are held, they stay pending.
    if (!world().hold_requests) {
        for (const std::uint32_t request : world().pending) {
            std::int16_t answer = 0;
            if (request == game::pak_request_800E8888) {
                // The command must be read before the answer overwrites the same halfword. An
                // unscripted command gets an empty list and so the answer 0, as other requests do.
                auto& answers = world().pak_answers[rdram.read_s16(request)];
                if (!answers.empty()) {
                    answer = answers.front();
                    answers.pop_front();
                }
            }
            rdram.write_u16(request, static_cast<std::uint16_t>(answer));
        }
        world().pending.clear();
    }
    // Recorded before the call, so the step a run ends in is not in the trace yet.
    trace.push_back(step());
    // Steps find their own object through this word, as scripted_screen does, so it is set before
    // the call.
    game::current_object_u32_800DB5D0.set(base, game::flow_object_800E8810);
    call(step());
    // Both bits are needed: 0x0C runs the system objects, while 0x04 or 0x08 alone still takes the
    // usual path.
    if ((game::pause_state_u8_800DB24D.get(base) & 0x0C) == 0x0C) {
        call(game::address::run_system_objects);
    } else {
        call(game::address::run_objects);
    }
    // A press lasts one frame; for another, a test calls press_start again.
    for (std::uint32_t player = 0; player < 2; ++player) {
        rdram.write_u16(game::pad_pressed_u16_800F1410[player].address, 0);
    }
}

void FlowChainTest::run_frames(int frames) {
    for (int i = 0; i < frames; ++i) {
        run_frame();
    }
}

int FlowChainTest::run_until(std::uint32_t target, int limit) {
    for (int frames = 0; frames <= limit; ++frames) {
        // Checked before running, so a flow already at the target gives 0, and the target's own
        // step has not run when this returns. The result is the number of frames run, or -1 if the
        // target is not seen within limit frames.
        if (step() == target) {
            return frames;
        }
        run_frame();
    }
    return -1;
}

// A bit mask: 1 is player 0, 2 is player 1, 3 is both. Both pressed words are written, so a player
// outside the mask is released.
void FlowChainTest::press_start(std::uint32_t players) {
    if (rdram.read_u32(game::pad_count_s32_800F1448.address) < 2 && (players & 2)) {
        rdram.write_u32(game::pad_count_s32_800F1448.address, 2);
    }
    for (std::uint32_t player = 0; player < 2; ++player) {
        rdram.write_u16(game::pad_pressed_u16_800F1410[player].address, (players >> player) & 1 ? 0x1000 : 0);
    }
}

// Follows the game's linked list by the next pointer at +4, from the record after the head to the
// tail or none. Head and tail are markers and are left out.
std::vector<FlowChainTest::LiveObject> FlowChainTest::objects() const {
    std::vector<LiveObject> out;
    std::uint32_t record = rdram.read_u32(game::list_head_800DB5D8 + 4);
    while (record != GameObject::none && record != game::list_tail_800DB778) {
        out.push_back({rdram.read_u32(record), rdram.read_u32(record + 0x10), rdram.read_u32(record + 0x0C)});
        record = rdram.read_u32(record + 4);
    }
    return out;
}

// Compares the present step, so an object that has moved on is no longer found by its starting
// address.
bool FlowChainTest::has_object(std::uint32_t object_step) const {
    for (const LiveObject& object : objects()) {
        if (object.step == object_step) {
            return true;
        }
    }
    return false;
}

}  // namespace flow_test
