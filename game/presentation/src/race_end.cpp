// The close of a player's race: the finish music rises, holds while the finish sequence runs and
// fades out after it; a race ended by the rules shows its end message, waits, covers the screen
// and hands back to the game flow.

#include <algorithm>

#include "presentation_steps.h"

#include "game/flow.h"
#include "game/graphics.h"
#include "game/input.h"
#include "game/scheduler.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::int32_t first_volume = 16;
constexpr std::int32_t volume_rise = 8;
constexpr std::int32_t volume_fall = 12;
constexpr std::int32_t full_volume = 255;
constexpr std::int32_t message_ticks = 40000;
constexpr std::uint8_t race_end_pause_state = 12;
constexpr std::int8_t race_end_faded = static_cast<std::int8_t>(206);
constexpr std::int16_t fade_covered = -4;
constexpr std::int16_t rolling_start_sub_mode = 3;
constexpr std::uint32_t rolling_start_end_label = 108;
constexpr std::uint32_t end_label = 116;
constexpr std::uint32_t message_font = 6;
constexpr std::uint32_t message_palette = 3;

void set_volume(std::uint8_t* rdram, vantor::RegisterContext* ctx, const GameObject& fade, std::int32_t volume) {
    fade.set_wait(volume);
    call(rdram, ctx, address::set_music_volume, static_cast<std::uint32_t>(volume) & 0xFF);
}

void queue_label(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t label, std::int32_t y) {
    const Caption shown = caption(rdram, label);
    queue_2d_element(rdram, ctx, shown.text().get(), shown.x().get(), y, message_font, message_palette);
}

}  // namespace

// Starts the finish music low.
GAME_FUNCTION(start_music_fade_in) {
    const GameObject fade = self<GameObject>(rdram);
    set_volume(rdram, ctx, fade, first_volume);
    fade.set_callback(address::fade_music_in);
}

// Raises the music to full volume; the fade-out follows once the player's finish sequence ends.
GAME_FUNCTION(fade_music_in) {
    const GameObject fade = self<GameObject>(rdram);
    std::int32_t volume = fade.wait();
    if (volume <= 254) {
        volume = std::min(volume + volume_rise, full_volume);
    }
    set_volume(rdram, ctx, fade, volume);
    if (RacePlayer{rdram, fade.parent()}.finish_wait().get() < 0) {
        fade.set_callback(address::fade_music_out);
    }
}

// Lowers the music to silence, then ends.
GAME_FUNCTION(fade_music_out) {
    const GameObject fade = self<GameObject>(rdram);
    std::int32_t volume = fade.wait();
    if (volume > 0) {
        volume -= volume_fall;
        if (volume < 0) {
            volume = 0;
            end_object(fade);
        }
    }
    set_volume(rdram, ctx, fade, volume);
}

// Shows why the player's race ended, for one frame, and starts the wait.
GAME_FUNCTION(show_race_end_message) {
    const GameObject message = self<GameObject>(rdram);
    const RacePlayer player = make_parent_current<RacePlayer>(message);
    const std::uint16_t number = player.player().get();
    pause_state_u8_800DB24D.set(rdram, race_end_pause_state);
    race_outcome_s16_80160910.set(rdram, static_cast<std::int16_t>(number ^ 3));
    race_input_mode_s16_800F1450[0].set(rdram, 0);
    race_input_mode_s16_800F1450[1].set(rdram, 0);

    std::int32_t y = 80;
    if (game_mode_s16_800E884C.get(rdram) == 4) {
        y = number == 1 ? 40 : 144;
    }
    const std::uint32_t index = number - 1u;
    queue_label(rdram, ctx, end_message_labels_u8_8008EE2C[index].get(rdram), y);
    const std::int16_t result = Global<std::int16_t>{race_end_code_s16_8015FD18.address + 2 * index}.get(rdram);
    queue_label(rdram, ctx, end_message_results_u8_8008EE30[static_cast<std::uint32_t>(-result - 1)].get(rdram), y + 20);
    if (game_sub_mode_s16_800E884E.get(rdram) == rolling_start_sub_mode) {
        queue_label(rdram, ctx, rolling_start_end_label, y + 40);
    } else {
        queue_label(rdram, ctx, end_label, y + 48);
        time_limit_left_s32_8015FC40.set(rdram, 0);
    }
    message.set_wait(message_ticks);
    message.set_callback(address::wait_then_fade_out);
}

// Waits four seconds of measured frame time, then covers the screen in white.
GAME_FUNCTION(wait_then_fade_out) {
    const GameObject message = self<GameObject>(rdram);
    message.set_wait(message.wait() - frame_time(rdram));
    if (message.wait() <= 0) {
        call(rdram, ctx, address::start_fade_out, 255u, 255u, 255u, 16u);
        message.set_callback(address::finish_after_fade);
    }
}

// Once the screen is covered, tells the game flow that the race-end fade is done.
GAME_FUNCTION(finish_after_fade) {
    (void)ctx;
    if (fade_state_s16_8015FC0C.get(rdram) == fade_covered) {
        screen_result_s8_800E8835.set(rdram, race_end_faded);
        end_object(self<GameObject>(rdram));
    }
}
