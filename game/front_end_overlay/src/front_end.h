#pragma once

// What the overlay's steps share: the running object and its parent, the sprite set-up and the
// per-frame draw, the menu sounds, the white screen fades and the creation of page elements.

#include <cstdint>

#include "game/addresses.h"
#include "game/call.h"
#include "game/front_end_overlay.h"
#include "game/graphics.h"
#include "game/objects.h"

namespace game::front_end {

// Menu sounds all come from source 4 with 128 as the third argument.
enum class MenuSound : std::uint32_t { cancel = 0, confirm = 1, move = 2 };

inline void play_menu_sound(std::uint8_t* rdram, vantor::RegisterContext* ctx, MenuSound sound) {
    call(rdram, ctx, address::play_sound_effect, 4u, static_cast<std::uint32_t>(sound), 128u);
}

// The screen fades of the front end are white and take 16 frames.
inline constexpr std::int16_t fade_idle = 0;
inline constexpr std::int16_t fade_covered = -4;

inline void fade_in(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::start_fade_in, 255u, 255u, 255u, 16u);
}
inline void fade_out(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::start_fade_out, 255u, 255u, 255u, 16u);
}
inline bool fade_is(const std::uint8_t* rdram, std::int16_t state) {
    return fade_state_s16_8015FC0C.get(rdram) == state;
}

// The object whose step runs.
template <typename View = ScreenSprite>
View self(std::uint8_t* rdram) {
    return {rdram, current_object_u32_800DB5D0.get(rdram)};
}

// The running object's parent, made the current parent first as every step that uses its
// parent's fields does.
template <typename View = PageScroller>
View parent_of(const GameObject& object) {
    current_parent_u32_800DB5D4.set(object.rdram(), object.parent());
    return {object.rdram(), object.parent()};
}

// A page element: a child of the running object (the entry object, while a page set-up runs).
inline std::uint32_t create_child(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t step,
                                  std::uint32_t id) {
    return call(rdram, ctx, address::create_game_object, step, id, 1u);
}
inline std::uint32_t create_unparented(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t step,
                                       std::uint32_t id) {
    return call(rdram, ctx, address::create_game_object, step, id, 0u);
}

// Sets the running object up as a sprite from `descriptor` (overlay data) showing `animation`
// from its first frame at the next update.
inline void set_up_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ScreenSprite& sprite,
                          std::uint32_t descriptor, std::uint16_t animation) {
    call(rdram, ctx, address::init_sprite_object, descriptor);
    sprite.set_animation(animation);
    sprite.set_animation_control(sprite.animation_control() | ScreenSprite::restart_animation);
}

// The end of every sprite step: animate (moving by the sprite's step) and draw.
inline void animate_and_draw(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::update_sprite_animation, 1u);
    call(rdram, ctx, address::queue_object_draw);
}

// Page-relative sprites keep their x in page coordinates: where they stand once the strip has
// reached the target it had when they were set up.
inline void anchor_to_page(const ScreenSprite& sprite, const PageScroller& page) {
    sprite.set_anchor(static_cast<float>(sprite.x() + page.target()));
}
inline void follow_page(const ScreenSprite& sprite, const PageScroller& page) {
    sprite.set_x(static_cast<double>(sprite.anchor()) - page.x());
}

// A page set-up's title panel: a page frame object (`frame_step`, id 0x4080) showing `picture`.
inline PageScroller create_page_frame(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t frame_step,
                                      std::int16_t picture) {
    create_child(rdram, ctx, frame_step, 0x4080);
    const auto page = self<PageScroller>(rdram);
    page.set_frame_picture(picture);
    return page;
}

// The slide of a set-up one page deeper or one page back: 16 pixels a frame, and the new frame
// comes in from the side the strip leaves.
inline void aim_forward(const PageScroller& page) {
    page.set_frame_direction(PageScroller::forward);
    page.set_target(page.target() + PageScroller::page_width);
    page.set_step(16.0);
}
inline void aim_back(const PageScroller& page) {
    page.set_frame_direction(PageScroller::back);
    page.set_target(page.target() - PageScroller::page_width);
    page.set_step(-16.0);
}

// The main menu page: its title panel and its place on the strip.
inline constexpr std::int16_t main_menu_frame_picture = 272;
inline constexpr double main_menu_x = 288.0;

}  // namespace game::front_end
