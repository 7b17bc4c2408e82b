// The start countdown of a player's view: a sprite that slides in, holds, counts three, two, one
// with a beep each, shows the start picture with the start sound as it starts the player, and
// leaves.

#include "presentation_steps.h"

#include "game/flow.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint8_t frame_changed = 0x80;
constexpr std::uint16_t sliding_frame = 198;
constexpr std::uint16_t start_frame = 202;
// The hold before the numbers (3.5 s), the numbers start at 3 s, the start picture holds 0.5 s
// and leaves in 30 frames.
constexpr std::int32_t hold_ticks = 35000;
constexpr std::int32_t numbers_below = 40000;
constexpr std::int16_t before_numbers = 4;
constexpr std::int32_t start_picture_ticks = 5000;
constexpr std::int32_t leaving_frames = 30;
constexpr std::int16_t handicap_mode = 4;

void show_frame(const StartCountdown& countdown, std::uint16_t frame) {
    countdown.sprite_frame().set(frame);
    countdown.animation_control().set(countdown.animation_control().get() | frame_changed);
}

// Game mode 4's handicap delays the start of one of the two players.
std::int32_t handicap_delay(const std::uint8_t* rdram, std::uint16_t player) {
    const std::int16_t level = start_handicap_s16_8015FD8C.get(rdram);
    if (game_mode_s16_800E884C.get(rdram) != handicap_mode || level == no_handicap) {
        return 0;
    }
    if (player == 2 && level < no_handicap) {
        return handicap_delays_s32_8008F2F4[static_cast<std::uint32_t>(8 - level)].get(rdram);
    }
    if (player == 1 && level > no_handicap) {
        return handicap_delays_s32_8008F2F4[static_cast<std::uint32_t>(level - 10)].get(rdram);
    }
    return 0;
}

}  // namespace

// Sets the countdown sprite up in its view, above it, sliding down.
GAME_FUNCTION(init_start_countdown) {
    const StartCountdown countdown = self<StartCountdown>(rdram);
    call(rdram, ctx, address::init_sprite_object, countdown_sprite_8008F2E0);
    const RacePlayer view{rdram, countdown.parent()};
    if (view.full_screen()) {
        countdown.origin().set(160.0);
        countdown.offset().set(96.0);
        countdown.speed().set(-4.0f);
    } else {
        countdown.origin().set(static_cast<double>(view.view_left().get()) + 68.0);
        countdown.offset().set(50.0);
        countdown.speed().set(-3.0f);
        countdown.scale().set(0.75f);
    }
    countdown.layer().set(static_cast<std::uint16_t>(countdown.layer().get() + view.layer().get()));
    countdown.player().set(view.player().get());
    show_frame(countdown, sliding_frame);
    countdown.set_callback(address::slide_start_countdown);
}

// Slides the countdown in; in place it holds for 3.5 s (and the handicap's delay).
GAME_FUNCTION(slide_start_countdown) {
    const StartCountdown countdown = self<StartCountdown>(rdram);
    if (countdown.offset().get() + static_cast<double>(countdown.speed().get()) <= 0.0) {
        countdown.wait_ticks().set(hold_ticks + handicap_delay(rdram, countdown.player().get()));
        countdown.offset().set(0.0);
        countdown.speed().set(0.0f);
        countdown.number_shown().set(before_numbers);
        countdown.set_callback(address::run_start_countdown);
    }
    countdown.frame_count().set(static_cast<std::int16_t>(countdown.frame_count().get() + 1));
    animate_and_draw(rdram, ctx);
}

// Counts three, two, one by the whole seconds left, then starts the player with the start picture.
GAME_FUNCTION(run_start_countdown) {
    const StartCountdown countdown = self<StartCountdown>(rdram);
    const std::int32_t wait = countdown.wait_ticks().get();
    const std::int32_t seconds_left = (wait + 9999) / 10000;
    if (seconds_left != countdown.number_shown().get() && wait + 9999 < numbers_below) {
        play_effect(rdram, ctx, effect::start_number);
        show_frame(countdown, countdown_number_frames_u16_8008F318[static_cast<std::uint32_t>(seconds_left - 1)].get(rdram));
        countdown.number_shown().set(static_cast<std::int16_t>(seconds_left));
    }
    countdown.frame_count().set(static_cast<std::int16_t>(countdown.frame_count().get() + 1));
    countdown.wait_ticks().set(wait - frame_time(rdram));
    if (countdown.wait_ticks().get() < 1) {
        const std::uint16_t player = countdown.player().get();
        countdown_frames_u16_80160906[player].set(rdram, static_cast<std::uint16_t>(countdown.frame_count().get()));
        set_racing_bits(rdram, player);
        countdown.wait_ticks().set(start_picture_ticks);
        show_frame(countdown, start_frame);
        play_effect(rdram, ctx, effect::start);
        countdown.set_callback(address::hold_start_picture);
    }
    animate_and_draw(rdram, ctx);
}

// Holds the start picture, then sends it off the view.
GAME_FUNCTION(hold_start_picture) {
    const StartCountdown countdown = self<StartCountdown>(rdram);
    countdown.wait_ticks().set(countdown.wait_ticks().get() - frame_time(rdram));
    if (countdown.wait_ticks().get() < 1) {
        const RacePlayer view{rdram, countdown.parent()};
        countdown.speed().set(view.full_screen() ? 8.0f : countdown_split_leave_speed_f32_800AADE0.get(rdram));
        countdown.wait_ticks().set(leaving_frames);
        countdown.set_callback(address::leave_start_picture);
    }
    animate_and_draw(rdram, ctx);
}

// Moves the start picture away for 30 frames and ends.
GAME_FUNCTION(leave_start_picture) {
    const StartCountdown countdown = self<StartCountdown>(rdram);
    countdown.wait_ticks().set(countdown.wait_ticks().get() - 1);
    if (countdown.wait_ticks().get() < 1) {
        end_object(countdown);
    }
    animate_and_draw(rdram, ctx);
}
