// The flow framework: its first step, the START test the steps share, and the delayed handover
// through `wait_step` as the main loop runs the flow object once per frame.

#include "game/flow.h"

#include <gtest/gtest.h>

#include "game/addresses.h"
#include "game/boot.h"
#include "game/call.h"
#include "game/input.h"
#include "game/objects.h"
#include "testsupport/game_harness.h"

namespace {

using game::GameObject;

constexpr std::uint32_t next_step = 0x80004000;
std::int32_t waiting_frames = 0;
int next_step_frame = -1;
int frame = 0;

// A step that hands over to `next_step` after `waiting_frames`.
void delaying_step(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    game::call(rdram, ctx, game::address::set_object_step, game::address::wait_step, next_step);
    GameObject{rdram, game::flow_object_800E8810}.set_wait(waiting_frames);
}
void marking_step(std::uint8_t*, vantor::RegisterContext*) {
    if (next_step_frame < 0) {
        next_step_frame = frame;
    }
}

class GameFlow : public testsupport::GameCodeTest {
protected:
    GameFlow() {
        bind(game::address::init_game_flow, init_game_flow);
        bind(game::address::pads_pressing_start, pads_pressing_start);
        bind(game::address::set_object_step, set_object_step);
        bind(game::address::wait_step, wait_step);
        bind(next_step, marking_step);
    }

    // One frame of the main loop's flow pass.
    void run_flow_frame() {
        game::current_object_u32_800DB5D0.set(rdram.base(), game::flow_object_800E8810);
        call(GameObject{rdram.base(), game::flow_object_800E8810}.callback());
    }
};

TEST_F(GameFlow, the_flow_starts_at_its_reset_step_in_the_power_on_phase) {
    call(game::address::init_game_flow);
    EXPECT_EQ(rdram.read_u32(game::flow_object_800E8810), 0x80002624u);
    EXPECT_EQ(rdram.read_s16(0x800E8880), 1);
}

TEST_F(GameFlow, only_players_0_and_1_of_the_connected_pads_count_for_start) {
    struct Case {
        std::int32_t pads;
        std::array<std::uint16_t, 4> pressed;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, {0x1000, 0x1000, 0, 0}, 0},                                       // stale pressed sets of no pads
        {1, {0x1000, 0x1000, 0, 0}, 1},                                       // player 1 is not connected
        {2, {0x1000, 0x1000, 0, 0}, 3},      {2, {0x0FFF, 0xEFFF, 0, 0}, 0},  // any button but START
        {4, {0, 0x1000, 0x1000, 0x1000}, 2},                                  // players 2 and 3 never count
    };
    for (const Case& c : cases) {
        rdram.write_u32(0x800F1448, static_cast<std::uint32_t>(c.pads));
        for (std::uint32_t i = 0; i < 4; ++i) {
            rdram.write_u16(0x800F1410 + 2 * i, c.pressed[i]);
        }
        EXPECT_EQ(call(game::address::pads_pressing_start), c.expected) << c.pads << " pads";
    }
}

TEST_F(GameFlow, a_delayed_handover_of_n_frames_runs_the_next_step_n_plus_2_frames_later) {
    for (const std::int32_t n : {0, 2, 16}) {
        waiting_frames = n;
        next_step_frame = -1;
        bind(0x80003F00, delaying_step);
        GameObject{rdram.base(), game::flow_object_800E8810}.set_callback(0x80003F00);
        for (frame = 0; frame < 40 && next_step_frame < 0; ++frame) {
            run_flow_frame();
        }
        EXPECT_EQ(next_step_frame, n + 2) << "wait word " << n;
    }
}

}  // namespace
