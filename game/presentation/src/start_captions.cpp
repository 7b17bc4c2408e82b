// The captions around a run's start: two prompts that alternate between two captions, the timed
// start caption that releases its player when it ends, and the start delay that releases a
// player as many frames after its set-up as the player's countdown ran.

#include "presentation_steps.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::int32_t start_prompt_frames = 255;
constexpr std::int32_t lap_start_caption_frames = 127;
constexpr std::int32_t start_caption_ticks = 20000;

// Counts an alternating caption's frames down; the caption of its two that shows now (it changes
// every 32 frames), or none once the caption has ended.
std::optional<Caption> alternating_caption(std::uint8_t* rdram, GlobalArray<std::uint8_t> captions) {
    const GameObject object = self<GameObject>(rdram);
    object.set_wait(object.wait() - 1);
    if (object.wait() < 0) {
        end_object(object);
        return std::nullopt;
    }
    return caption(rdram, captions[static_cast<std::uint32_t>(object.wait() / 32) & 1].get(rdram));
}

}  // namespace

// Starts the start prompt.
GAME_FUNCTION(init_start_prompt) {
    (void)ctx;
    const GameObject prompt = self<GameObject>(rdram);
    prompt.set_wait(start_prompt_frames);
    prompt.set_callback(address::show_start_prompt);
}

// Shows the start prompt for 255 frames.
GAME_FUNCTION(show_start_prompt) {
    if (const auto shown = alternating_caption(rdram, start_prompt_captions_u8_8008F2DC)) {
        queue_text(rdram, ctx, shown->text().get(), shown->x().get(), shown->y().get(), 6, 1);
    }
}

// Starts the lap start caption with its sound.
GAME_FUNCTION(init_lap_start_caption) {
    play_effect(rdram, ctx, effect::lap_start);
    const GameObject object = self<GameObject>(rdram);
    object.set_wait(lap_start_caption_frames);
    object.set_callback(address::show_lap_start_caption);
}

// Shows the lap start caption for 127 frames on the player's HUD base line.
GAME_FUNCTION(show_lap_start_caption) {
    if (const auto shown = alternating_caption(rdram, lap_start_captions_u8_8008F320)) {
        const RacePlayer player{rdram, self<GameObject>(rdram).parent()};
        const double y = static_cast<double>(player.hud_base().get()) + (player.full_screen() ? 80.0 : 64.0);
        queue_text(rdram, ctx, shown->text().get(), shown->x().get(), screen(y), 6, 6);
    }
}

// Starts the start delay for its player with as many frames as the player's countdown ran.
GAME_FUNCTION(init_start_delay) {
    (void)ctx;
    const StartDelay delay = self<StartDelay>(rdram);
    const RacePlayer player{rdram, delay.parent()};
    delay.player().set(player.player().get());
    delay.frames_left().set(countdown_frames_u16_80160906[delay.player().get()].get(rdram));
    delay.set_callback(address::run_start_delay);
}

// Counts the start delay's frames, then releases its player.
GAME_FUNCTION(run_start_delay) {
    (void)ctx;
    const StartDelay delay = self<StartDelay>(rdram);
    delay.frames_left().set(delay.frames_left().get() - 1);
    if (delay.frames_left().get() <= 0) {
        set_racing_bits(rdram, delay.player().get());
        end_object(delay);
    }
}

// Starts the start caption with its sound.
GAME_FUNCTION(init_start_caption) {
    const GameObject object = self<GameObject>(rdram);
    object.set_wait(start_caption_ticks);
    play_effect(rdram, ctx, effect::start_caption);
    object.set_callback(address::show_start_caption);
}

// Shows the start caption for two seconds of game time, then releases the player.
GAME_FUNCTION(show_start_caption) {
    const GameObject object = self<GameObject>(rdram);
    object.set_wait(object.wait() - frame_time(rdram));
    if (object.wait() <= 0) {
        set_racing_bits(rdram, RacePlayer{rdram, object.parent()}.player().get());
        end_object(object);
    }
    const Caption shown = caption(rdram, start_caption);
    queue_2d_element(rdram, ctx, shown.text().get(), shown.x().get(), shown.y().get(), 4, 6);
}
