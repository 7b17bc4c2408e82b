// The attract sequence and the title screen, frame by frame.

#include <gtest/gtest.h>

#include <algorithm>

#include "flow_world.h"
#include "game/addresses.h"
#include "game/flow.h"

namespace {

using namespace flow_test;
namespace address = game::address;

// Each test starts from the state FlowChainTest's constructor leaves. Entering mid-chain with
// set_step moves the flow but no other memory, so flags a step reads are written by hand.
class Attract : public FlowChainTest {};

TEST_F(Attract, without_input_the_title_times_out_on_its_600th_frame_and_restarts_the_flow) {
    set_step(address::title_start_step);
    run_frame();
    EXPECT_TRUE(has_object(game::title_object_80011110));
    ASSERT_EQ(step(), address::title_wait_step);
    // A counter of 600 stands at 1 after 599 wait frames; the next frame takes it to 0 and leaves
    // the title.
    run_frames(599);
    EXPECT_EQ(step(), address::title_wait_step);
    EXPECT_EQ(rdram.read_s32(0x800EAB1C), 1);
    EXPECT_EQ(world().count("stop_music"), 0u);
    run_frame();
    EXPECT_EQ(rdram.read_s32(0x800EAB1C), 0);
    EXPECT_EQ(world().count("stop_music"), 1u);
    EXPECT_EQ(world().count("init_resource_cache"), 1u);
    EXPECT_EQ(rdram.read_s32(0x800E882C), 4) << "wait 4";
    // A wait of 4 puts the next step 5 frames away, just as the wait of 16 after the set-up gives
    // 17.
    EXPECT_EQ(run_until(address::flow_restart_step), 5);
    EXPECT_FALSE(has_object(game::title_object_80011110));
    run_frame();
    EXPECT_EQ(step(), address::flow_reset_step);
}

TEST_F(Attract, start_in_the_frame_a_stage_ends_leaves_instead_of_starting_the_next_stage) {
    for (const std::uint32_t watch : {address::attract_watch_stage1, address::attract_watch_stage2}) {
        set_step(watch);
        rdram.write_u8(0x800EAB18, 1);
        // Mask 2 is player 1 alone, for whom press_start also raises the pad count to 2.
        press_start(2);
        run_frame();
        EXPECT_EQ(step(), address::attract_leave_step);
    }
    // The same signal without START, as run_frame has cleared the press.
    set_step(address::attract_watch_stage1);
    rdram.write_u8(0x800EAB18, 1);
    run_frame();
    EXPECT_EQ(step(), address::attract_start_stage2);
}

TEST_F(Attract, start_during_stage_3_skips_the_title_once_the_stage_has_signalled) {
    struct Case {
        std::uint8_t flag;
        std::uint32_t next;
    };
    for (const Case c : {Case{1, address::title_leave_step}, Case{0, address::attract_leave_step}}) {
        set_step(address::attract_watch_stage3);
        rdram.write_u8(0x800EAB18, c.flag);
        // Read as a signed byte this is -1, the result that also ends stage 3 when the stages run
        // in turn.
        rdram.write_u8(0x800E8835, 0xFF);  // START wins over the stage's end
        press_start(1);
        run_frame();
        EXPECT_EQ(step(), c.next);
    }
}

TEST_F(Attract, the_two_random_cars_differ_and_lie_in_1_to_14) {
    struct Case {
        std::uint32_t salt;
        std::vector<std::uint32_t> draws;
        std::uint16_t first, second;
    };
    // A draw becomes a car by taking the low four bits of draw plus flag word, wrapping at 14 and
    // adding 1. So 14 and 15 give cars 1 and 2, and 3 gives 4. With flag word 0x10, 0x2D becomes
    // 0x3D, whose low bits are 13, giving car 14.
    const Case cases[] = {
        {0, {14, 15}, 1, 2},
        {0, {3, 3, 19, 5}, 4, 6},  // repeats of the first car are drawn again (19 & 15 = 3)
        {0x10, {0x2D, 0}, 14, 1},  // the flag word is added before the mask
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draws.front());
        // random_draws counts on until the world is reset, and below it must equal this case's own
        // number of draws, rejected repeats included.
        world() = World{};
        world().randoms.assign(c.draws.begin(), c.draws.end());
        rdram.write_u32(0x800E8830, c.salt);
        set_step(address::attract_setup_step);
        run_frame();
        EXPECT_EQ(world().random_draws, static_cast<int>(c.draws.size()));
        EXPECT_EQ(rdram.read_u16(0x800E8850), c.first);
        EXPECT_EQ(rdram.read_u16(0x800E8858), c.first);
        EXPECT_EQ(rdram.read_u16(0x800E8852), c.second);
        EXPECT_EQ(rdram.read_u16(0x800E885A), c.second);
    }
}

TEST_F(Attract, the_set_up_loads_the_attract_race_and_starts_stage_1_after_a_wait_of_16) {
    // Start and end of a ROM range 0x8000 bytes long, then its RAM destination; the second read
    // must use these three words.
    rdram.write_u32(0x800665B4, 0x00200000);
    rdram.write_u32(0x800665B8, 0x00208000);
    rdram.write_u32(0x800665D4, 0x80250000);
    world().randoms = {1, 2};
    set_step(address::attract_setup_step);
    run_frame();
    const std::vector<std::string> loads = {"read_rom_data", "load_data_segment",   "load_track_blocks",
                                            "read_rom_data", "reset_segment_table", "load_model_banks"};
    EXPECT_EQ(world().names(), loads);
    const auto reads = world().calls_to("read_rom_data");
    // The fourth register is compared with itself and so left open.
    EXPECT_EQ(reads[0].args, (std::array<std::uint32_t, 4>{0xF0500, 0x801A2520, 0x39200, reads[0].args[3]}));
    EXPECT_EQ(reads[1].args[0], 0x00200000u);
    EXPECT_EQ(reads[1].args[1], 0x80250000u);
    EXPECT_EQ(reads[1].args[2], 0x8000u);
    // The fake read answers with destination plus size, 0x80250000 + 0x8000, and the set-up has to
    // pass that end on.
    EXPECT_EQ(world().calls_to("load_model_banks")[0].args[0], 0x80258000u) << "from the track data's end";
    EXPECT_EQ(world().calls_to("load_model_banks")[0].args[1], 2u);
    // The fake bank loader adds 0x2000 for each of the 2 in its second argument: 0x80258000 +
    // 0x4000.
    EXPECT_EQ(rdram.read_u32(0x800E883C), 0x8025C000u);
    EXPECT_EQ(rdram.read_s16(0x800E884C), 4);
    EXPECT_EQ(rdram.read_u8(0x800E8837), 1) << "no sound effects";
    EXPECT_EQ(rdram.read_s16(0x800DB244), 1);
    EXPECT_EQ(rdram.read_u16(0x8015FD9A + 2), 4u);
    EXPECT_EQ(rdram.read_u16(0x8015FDB0 + 14), 2u);
    EXPECT_EQ(run_until(address::attract_start_stage1), 17);
}

TEST_F(Attract, the_stages_run_in_turn_and_stage_3_running_out_restarts_the_flow) {
    auto stage_done = [](std::uint8_t* rdram) { game::attract_stage_done_u8_800EAB18.set(rdram, 1); };
    // Stage 1 signals twice because it has a wait step before its watch step; stage 2 has just the
    // watch step and signals once. Stage 3 ends by a screen result instead.
    world().screens[game::attract_stage1_object_80010BBC] = {effect(3, stage_done), effect(6, stage_done)};
    world().screens[game::attract_stage2_object_80010F34] = {effect(4, stage_done)};
    world().screens[game::attract_stage3_object_8000F420] = {report(5, -1)};
    set_step(address::attract_start_stage1);
    ASSERT_GE(run_until(address::flow_restart_step, 60), 0);
    const std::uint32_t order[] = {address::attract_start_stage1, address::attract_wait_stage1,
                                   address::attract_watch_stage1, address::attract_start_stage2,
                                   address::attract_watch_stage2, address::attract_start_stage3,
                                   address::attract_watch_stage3};
    auto at = trace.begin();
    for (const std::uint32_t s : order) {
        // Searching on from the last match checks the order yet lets a step last several frames.
        // After one missing step, the later ones fail too.
        at = std::find(at, trace.end(), s);
        EXPECT_NE(at, trace.end()) << std::hex << s;
    }
    EXPECT_EQ(rdram.read_s8(0x800E8835), 0);
    EXPECT_TRUE(objects().empty()) << "the stages are removed";
}

}  // namespace
