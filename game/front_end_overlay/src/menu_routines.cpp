// The menu routines, in address order: the cursor movers and confirm reader that every page and
// prompt of the overlay reads its pad through, and the object that fades the music out for the
// result and end screens.

#include "front_end.h"
#include "game/input.h"

namespace {

using namespace game;
using namespace game::front_end;

// Moves the cursor at `cursor_address` one item by the pad's repeat set: `forward` adds one and
// wins over `backward`. With three or more items (last index 2 or more) the cursor wraps, and
// wrapping counts as a move; with fewer it stops at the bounds, which does not. Plays the move
// sound; true when the cursor moved.
bool step_cursor(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t cursor_address, std::int32_t last,
                 std::uint32_t pad, std::uint16_t forward, std::uint16_t backward) {
    const std::uint16_t repeat = pad_repeat_u16_800F1418[pad].get(rdram);
    const bool wraps = last >= 2;
    const std::int32_t cursor = load<std::int16_t>(rdram, cursor_address);
    std::int32_t next = cursor;
    bool moved = false;
    if ((repeat & forward) != 0) {
        next = cursor + 1;
        moved = true;
        if (next > last) {
            next = wraps ? 0 : last;
            moved = wraps;
        }
    } else if ((repeat & backward) != 0) {
        next = cursor - 1;
        moved = true;
        if (next < 0) {
            next = wraps ? last : 0;
            moved = wraps;
        }
    } else {
        return false;
    }
    store<std::int16_t>(rdram, cursor_address, static_cast<std::int16_t>(next));
    if (moved) {
        play_menu_sound(rdram, ctx, MenuSound::move);
    }
    return moved;
}

std::uint32_t last_index(const std::uint8_t* rdram, const vantor::RegisterContext* ctx) {
    return argument(rdram, ctx, 1) & 0xFF;
}

}  // namespace

// Moves a menu cursor left or right with a pad.
GAME_FUNCTION(move_menu_cursor_horizontally) {
    const std::uint32_t pad = game::argument(rdram, ctx, 2) & 0xFF;
    step_cursor(rdram, ctx, game::argument(rdram, ctx, 0), static_cast<std::int32_t>(last_index(rdram, ctx)), pad,
                pad_right, pad_left);
}

// Moves a menu cursor left or right with the first pad.
GAME_FUNCTION(move_menu_cursor_horizontally_first_pad) {
    game::call(rdram, ctx, move_menu_cursor_horizontally, game::argument(rdram, ctx, 0), last_index(rdram, ctx), 0u);
}

// Moves a menu cursor left or right with the second pad.
GAME_FUNCTION(move_menu_cursor_horizontally_second_pad) {
    game::call(rdram, ctx, move_menu_cursor_horizontally, game::argument(rdram, ctx, 0), last_index(rdram, ctx), 1u);
}

// Moves a menu cursor up or down with a pad (a list of one item keeps it on that item);
// v0 = 1 when it moved.
GAME_FUNCTION(play_menu_sound_for_input) {
    using namespace game;
    const std::uint32_t cursor_address = argument(rdram, ctx, 0);
    const std::uint32_t last = last_index(rdram, ctx);
    const std::uint32_t pad = argument(rdram, ctx, 2) & 0xFF;
    if (last == 0) {
        store<std::int16_t>(rdram, cursor_address, 0);
        set_result(ctx, 0);
        return;
    }
    const bool moved = step_cursor(rdram, ctx, cursor_address, static_cast<std::int32_t>(last), pad, pad_down, pad_up);
    set_result(ctx, moved ? 1 : 0);
}

// Moves a menu cursor up or down with the first pad; v0 = 1 when it moved.
GAME_FUNCTION(play_menu_sound_for_input_first_pad) {
    game::call(rdram, ctx, play_menu_sound_for_input, game::argument(rdram, ctx, 0), last_index(rdram, ctx), 0u);
}

// Moves a menu cursor up or down with the second pad; v0 = 1 when it moved.
GAME_FUNCTION(play_menu_sound_for_input_second_pad) {
    game::call(rdram, ctx, play_menu_sound_for_input, game::argument(rdram, ctx, 0), last_index(rdram, ctx), 1u);
}

// Reads a pad's confirm (A, v0 = 1) and cancel (B, v0 = -1) buttons with their sounds; A wins.
GAME_FUNCTION(read_menu_confirm_input) {
    using namespace game;
    const std::uint16_t pressed = pad_pressed_u16_800F1410[argument(rdram, ctx, 0)].get(rdram);
    if ((pressed & pad_a) != 0) {
        play_menu_sound(rdram, ctx, MenuSound::confirm);
        set_result(ctx, 1);
    } else if ((pressed & pad_b) != 0) {
        play_menu_sound(rdram, ctx, MenuSound::cancel);
        set_result(ctx, static_cast<std::uint32_t>(-1));
    } else {
        set_result(ctx, 0);
    }
}

// Starts fading the music out from full volume.
GAME_FUNCTION(start_music_fade_out) {
    (void)ctx;
    const game::GameObject fade = self<game::GameObject>(rdram);
    fade.set_wait(255);
    fade.set_callback(game::address::run_music_fade_out);
}

// Lowers the music by the parent's step each frame; below silence the object ends, while an
// exact silence leaves it idle until its screen removes it.
GAME_FUNCTION(run_music_fade_out) {
    using namespace game;
    const GameObject fade = self<GameObject>(rdram);
    if (fade.wait() <= 0) {
        return;
    }
    const GameObject screen = parent_of<GameObject>(fade);
    auto volume =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(fade.wait()) - static_cast<std::uint32_t>(screen.wait()));
    if (volume < 0) {
        volume = 0;
        fade.set_callback(address::kill_current_object);
    }
    fade.set_wait(volume);
    call(rdram, ctx, address::set_music_volume, static_cast<std::uint32_t>(volume) & 0xFF);
}
