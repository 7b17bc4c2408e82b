// The flow framework, in address order: the flow's first step, the START test the steps share
// and the two steps that end the flow.

#include "game/flow.h"

#include <algorithm>

#include "game/addresses.h"
#include "game/boot.h"
#include "game/call.h"
#include "game/input.h"
#include "game/objects.h"

// Points the flow at its reset step; the game is still in its power-on phase.
GAME_FUNCTION(init_game_flow) {
    using namespace game;
    (void)ctx;
    GameObject{rdram, flow_object_800E8810}.set_callback(address::flow_reset_step);
    boot_phase_s16_800E8880.set(rdram, 1);
}

// Which of players 0 and 1 pressed START this frame: bit 0 player 0, bit 1 player 1.
GAME_FUNCTION(pads_pressing_start) {
    using namespace game;
    const std::int32_t players = std::min(pad_count_s32_800F1448.get(rdram), 2);
    std::uint32_t pressing = 0;
    for (std::int32_t player = 0; player < players; ++player) {
        if (pad_pressed_u16_800F1410[static_cast<std::uint32_t>(player)].get(rdram) & start_button) {
            pressing |= 1u << player;
        }
    }
    set_result(ctx, pressing);
}

// The flow's step after a console reset: nothing more happens.
GAME_FUNCTION(flow_empty_routine) {
    (void)rdram;
    (void)ctx;
}

// The flow's step for good when no controller answered at the first front-end load.
GAME_FUNCTION(flow_halt_step) {
    (void)rdram;
    (void)ctx;
}
