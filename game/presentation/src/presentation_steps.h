#pragma once

// What the race presentation's functions share: the running object and the car, the 2D texts and
// effects they queue, the texts of the current language, and the end of an object.

#include <array>
#include <cstdint>
#include <optional>

#include "game/addresses.h"
#include "game/boot.h"
#include "game/call.h"
#include "game/car_records.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/input.h"
#include "game/loader.h"
#include "game/presentation.h"
#include "game/scheduler.h"
#include "game/sprite_objects.h"
#include "vantor/console_math.h"

namespace game::presentation {

// The object whose step runs.
template <typename View = RacePlayer>
GAME_HELPER View self(std::uint8_t* rdram) {
    return {rdram, current_object_u32_800DB5D0.get(rdram)};
}

// The car that the race functions read: the current parent, which the calling step has made the
// player object's parent.
GAME_HELPER CarObject current_car(std::uint8_t* rdram) { return {rdram, current_parent_u32_800DB5D4.get(rdram)}; }

// Makes the object's parent the current parent, as a step does before reading it through the
// routines that take the current parent.
template <typename View = CarObject>
GAME_HELPER View make_parent_current(const GameObject& object) {
    current_parent_u32_800DB5D4.set(object.rdram(), object.parent());
    return {object.rdram(), object.parent()};
}

// An object ends itself: the object runner frees it at its next step.
GAME_HELPER void end_object(const GameObject& object) { object.set_callback(address::kill_current_object); }

GAME_HELPER std::uint32_t create_child(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t step,
                                       std::uint32_t id) {
    return call(rdram, ctx, address::create_game_object, step, id, 1u);
}

// A screen coordinate from a float or double: truncated toward zero.
GAME_HELPER std::int32_t screen(double value) { return vantor::trunc_to_s32(value); }

// A text copied into the frame's text pool, and one read where it stays when the list is drawn.
GAME_HELPER void queue_text(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t text, std::int32_t x,
                            std::int32_t y, std::uint32_t font, std::uint32_t palette) {
    call(rdram, ctx, address::queue_text, text, x, y, font, palette);
}
GAME_HELPER void queue_2d_element(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t text,
                                  std::int32_t x, std::int32_t y, std::uint32_t font, std::uint32_t palette) {
    call(rdram, ctx, address::queue_2d_element, text, x, y, font, palette);
}

// The racing mask: a player's number is its bit while the player races.
GAME_HELPER void set_racing_bits(std::uint8_t* rdram, std::uint16_t bits) {
    pause_mask_u16_8015FC30.set(rdram, static_cast<std::uint16_t>(pause_mask_u16_8015FC30.get(rdram) | bits));
}
GAME_HELPER void clear_racing_bits(std::uint8_t* rdram, std::uint16_t bits) {
    pause_mask_u16_8015FC30.set(rdram, static_cast<std::uint16_t>(pause_mask_u16_8015FC30.get(rdram) & ~bits));
}

// The race presentation's effects all play from source 4 with 128 as the third value.
namespace effect {
inline constexpr std::uint32_t start_number = 25;
inline constexpr std::uint32_t notice = 31;
inline constexpr std::uint32_t start = 32;
inline constexpr std::uint32_t final_lap = 34;
inline constexpr std::uint32_t lap_start = 36;
inline constexpr std::uint32_t start_caption = 39;
}  // namespace effect
GAME_HELPER void play_effect(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t number) {
    call(rdram, ctx, address::play_sound_effect, 4u, number, 128u);
}

// The language's variant of a text; none for a language other than 0, 1 and 2.
GAME_HELPER std::optional<std::uint32_t> for_language(const std::uint8_t* rdram,
                                                      const std::array<std::uint32_t, 3>& texts) {
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (language >= texts.size()) {
        return std::nullopt;
    }
    return texts[language];
}

// Caption n of the text table in the current language.
GAME_HELPER Caption caption(std::uint8_t* rdram, std::uint32_t number) {
    return {rdram, caption_table_80093850 + Caption::size * (3 * number + language_u16_80093790.get(rdram))};
}

// The game's sprintf; v0 = the length written.
template <GameArgument... Args>
GAME_HELPER std::uint32_t print(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t buffer,
                                std::uint32_t format, Args... args) {
    return call(rdram, ctx, address::game_sprintf, buffer, format, args...);
}

// The game's radians of an angle in degrees: the angle / 180, times a factor of its data.
GAME_HELPER float radians(const std::uint8_t* rdram, float degrees, GlobalF64 factor) {
    return static_cast<float>(static_cast<double>(degrees / 180.0f) * factor.get(rdram));
}
GAME_HELPER float sine(std::uint8_t* rdram, vantor::RegisterContext* ctx, float angle) {
    return call_f32(rdram, ctx, address::game_sinf, angle);
}
GAME_HELPER float cosine(std::uint8_t* rdram, vantor::RegisterContext* ctx, float angle) {
    return call_f32(rdram, ctx, address::game_cosf, angle);
}
// The direction of (dx, dz) in degrees, 0 up to 360.
GAME_HELPER float bearing(std::uint8_t* rdram, vantor::RegisterContext* ctx, float dx, float dz) {
    return call_f32(rdram, ctx, address::atan2_degrees, static_cast<double>(dx), static_cast<double>(dz));
}

// A sprite object's frame: its animation runs one update and it joins the frame's draw list.
GAME_HELPER void animate_and_draw(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::update_sprite_animation, 1u);
    call(rdram, ctx, address::queue_object_draw);
}

// Asks the sprite object's animation to start again from `animation` at its next update.
GAME_HELPER void restart_animation(const SpriteObject& sprite, std::uint16_t animation) {
    sprite.variant().set(animation);
    sprite.animation_control().set(
        static_cast<std::uint8_t>(sprite.animation_control().get() | SpriteObject::restart_requested));
}

// Sets the current object up as the sprite of `descriptor` whose animation starts at `animation`.
GAME_HELPER void set_up_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t descriptor,
                               std::uint16_t animation) {
    call(rdram, ctx, address::init_sprite_object, descriptor);
    restart_animation(self<SpriteObject>(rdram), animation);
}

// The camera range of a range table (which has no end marker) that holds `section`; the search
// gives up at the end of the console's memory or after 4096 entries.
GAME_HELPER std::optional<CameraRange> camera_range_of_section(std::uint8_t* rdram, std::uint32_t table,
                                                               std::uint16_t section) {
    constexpr std::uint32_t console_memory_end = 0x80800000;
    constexpr std::uint32_t most_ranges = 4096;
    for (std::uint32_t i = 0; i < most_ranges; ++i) {
        const std::uint32_t entry = table + CameraRange::size * i;
        if (entry < vantor::kseg0_base || entry > console_memory_end - CameraRange::size) {
            break;
        }
        const CameraRange range{rdram, entry};
        if (section >= range.first_section().get() && section <= range.last_section().get()) {
            return range;
        }
    }
    return std::nullopt;
}

// Milliseconds of a timer in ticks.
GAME_HELPER std::int32_t milliseconds(std::int32_t ticks) { return ticks / 10; }

// Ticks of the last frame.
GAME_HELPER std::int32_t frame_time(const std::uint8_t* rdram) { return frame_time_s16_800DB24A.get(rdram); }

}  // namespace game::presentation
