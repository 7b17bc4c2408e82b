// The two boot splashes: a picture that brightens, holds and darkens, then a backdrop under a logo
// that fades in and out. Each tells the flow that it is over through the splash-finished byte.

#include "presentation_steps.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::int32_t first_splash_hold_frames = 60;
constexpr std::int32_t second_splash_hold_ticks = 20000;
constexpr std::uint32_t splash_logo_id = 0x4010;
// The logo's signals to the backdrop: it is fully shown, then it has gone.
constexpr std::int16_t logo_shown = 1;
constexpr std::int16_t logo_gone = -1;

SpriteObject sprite(std::uint8_t* rdram) { return self<SpriteObject>(rdram); }

// The halfword through which the backdrop and its logo signal each other.
Field<std::int16_t> logo_signal(const GameObject& backdrop) {
    return {backdrop.rdram(), backdrop.address() + GameObject::step_state_offset};
}

// Brightens or clears a byte by 8 a frame; true once it is full (below 247 it still rises).
bool rise(const Field<std::uint8_t>& value) {
    if (value.get() < 247) {
        value.set(static_cast<std::uint8_t>(value.get() + 8));
        return false;
    }
    value.set(255);
    return true;
}

// Darkens a byte by 8 a frame; true once it is 0. The first splash stops above 7, the second's
// above 8, as the game does.
bool fall(const Field<std::uint8_t>& value, std::uint8_t stop_above) {
    if (value.get() > stop_above) {
        value.set(static_cast<std::uint8_t>(value.get() - 8));
        return false;
    }
    value.set(0);
    return true;
}

// Counts a hold down by `amount`; true when it is over.
bool hold_over(const GameObject& object, std::int32_t amount) {
    object.set_wait(object.wait() - amount);
    return object.wait() <= 0;
}

void signal_splash_finished(std::uint8_t* rdram) { attract_stage_done_u8_800EAB18.set(rdram, 1); }

}  // namespace

// The first splash: its picture starts black.
GAME_FUNCTION(init_first_splash) {
    const SpriteObject splash = sprite(rdram);
    splash.set_wait(first_splash_hold_frames);
    set_up_sprite(rdram, ctx, first_splash_sprite_8008E6F0, 110);
    splash.grey_level().set(0);
    splash.set_callback(address::first_splash_fade_in);
}

// Brightens the first splash's picture.
GAME_FUNCTION(first_splash_fade_in) {
    const SpriteObject splash = sprite(rdram);
    if (rise(splash.grey_level())) {
        splash.set_callback(address::first_splash_hold);
    }
    animate_and_draw(rdram, ctx);
}

// Shows the first splash's picture for 60 frames.
GAME_FUNCTION(first_splash_hold) {
    const SpriteObject splash = sprite(rdram);
    if (hold_over(splash, 1)) {
        splash.set_callback(address::first_splash_fade_out);
    }
    animate_and_draw(rdram, ctx);
}

// Darkens the first splash's picture, then tells the flow.
GAME_FUNCTION(first_splash_fade_out) {
    const SpriteObject splash = sprite(rdram);
    if (fall(splash.grey_level(), 7)) {
        signal_splash_finished(rdram);
        splash.set_callback(address::finish_splash);
    }
    animate_and_draw(rdram, ctx);
}

// Tells the flow a second time (its wait takes two signals) and ends the splash.
GAME_FUNCTION(finish_splash) {
    (void)ctx;
    signal_splash_finished(rdram);
    end_object(sprite(rdram));
}

// The second splash's logo: it starts transparent.
GAME_FUNCTION(init_splash_logo) {
    const SpriteObject logo = sprite(rdram);
    set_up_sprite(rdram, ctx, second_splash_logo_8008E718, 111);
    logo.alpha().set(0);
    logo.set_callback(address::splash_logo_fade_in);
}

// Fades the logo in, then lets the backdrop show.
GAME_FUNCTION(splash_logo_fade_in) {
    const SpriteObject logo = sprite(rdram);
    if (rise(logo.alpha())) {
        logo.set_wait(second_splash_hold_ticks);
        logo_signal({rdram, logo.parent()}).set(logo_shown);
        logo.set_callback(address::splash_logo_hold);
    }
    animate_and_draw(rdram, ctx);
}

// Holds the logo for two seconds of frames at 333 each.
GAME_FUNCTION(splash_logo_hold) {
    const SpriteObject logo = sprite(rdram);
    if (hold_over(logo, frame_ticks)) {
        logo.set_callback(address::splash_logo_fade_out);
    }
    animate_and_draw(rdram, ctx);
}

// Fades the logo out, then tells the backdrop and ends.
GAME_FUNCTION(splash_logo_fade_out) {
    const SpriteObject logo = sprite(rdram);
    if (fall(logo.alpha(), 8)) {
        logo_signal({rdram, logo.parent()}).set(logo_gone);
        end_object(logo);
    }
    animate_and_draw(rdram, ctx);
}

// The second splash: a full backdrop under its logo.
GAME_FUNCTION(init_second_splash) {
    const SpriteObject backdrop = sprite(rdram);
    logo_signal(backdrop).set(0);
    set_up_sprite(rdram, ctx, second_splash_backdrop_8008E704, 112);
    backdrop.grey_level().set(255);
    create_child(rdram, ctx, address::init_splash_logo, splash_logo_id);
    backdrop.set_callback(address::second_splash_wait_logo);
}

// Draws nothing until the logo is fully shown.
GAME_FUNCTION(second_splash_wait_logo) {
    (void)ctx;
    const SpriteObject backdrop = sprite(rdram);
    if (logo_signal(backdrop).get() != 0) {
        logo_signal(backdrop).set(0);
        backdrop.set_callback(address::second_splash_wait_logo_end);
    }
}

// Draws the backdrop under the logo until the logo has gone.
GAME_FUNCTION(second_splash_wait_logo_end) {
    const SpriteObject backdrop = sprite(rdram);
    animate_and_draw(rdram, ctx);
    if (logo_signal(backdrop).get() != 0) {
        backdrop.set_wait(second_splash_hold_ticks);
        backdrop.set_callback(address::second_splash_hold);
    }
}

// Holds the backdrop alone for two seconds of frames at 333 each.
GAME_FUNCTION(second_splash_hold) {
    const SpriteObject backdrop = sprite(rdram);
    if (hold_over(backdrop, frame_ticks)) {
        backdrop.set_callback(address::second_splash_fade_out);
    }
    animate_and_draw(rdram, ctx);
}

// Darkens the backdrop, then tells the flow and ends.
GAME_FUNCTION(second_splash_fade_out) {
    const SpriteObject backdrop = sprite(rdram);
    if (fall(backdrop.grey_level(), 8)) {
        signal_splash_finished(rdram);
        end_object(backdrop);
    }
    animate_and_draw(rdram, ctx);
}
