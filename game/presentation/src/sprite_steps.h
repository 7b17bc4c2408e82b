#pragma once

// What the HUD's sprite objects share: their names, the picture they show, and the end of every
// drawing step (move, animate, queue on the frame's object draw list).

#include <cstdint>

#include "presentation_steps.h"

namespace game::presentation {

// Names the current object from a text of the game data.
GAME_HELPER void name_object(std::uint8_t* rdram, vantor::RegisterContext* ctx, const GameObject& object,
                             std::uint32_t text) {
    print(rdram, ctx, object.name_address(), text);
}

// Restarts the sprite's animation at `picture` on its next update.
GAME_HELPER void show_picture(const SpriteObject& sprite, std::uint16_t picture) {
    sprite.variant().set(picture);
    sprite.animation_control().set(sprite.animation_control().get() | SpriteObject::restart_requested);
}

GAME_HELPER void add_layer(const SpriteObject& sprite, std::uint32_t layer) {
    sprite.layer().set(static_cast<std::uint16_t>(sprite.layer().get() + layer));
}

GAME_HELPER void animate(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::update_sprite_animation, 1u);
}

GAME_HELPER void animate_and_draw(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    animate(rdram, ctx);
    call(rdram, ctx, address::queue_object_draw);
}

// The screen place of a moving sprite: its definition's origin.
GAME_HELPER void place_sprite(const SpriteObject& sprite, std::int32_t x, std::int32_t y) {
    const std::uint32_t definition = sprite.definition().get();
    store<std::int16_t>(sprite.rdram(), definition + 0x0C, static_cast<std::int16_t>(x));
    store<std::int16_t>(sprite.rdram(), definition + 0x0E, static_cast<std::int16_t>(y));
}

}  // namespace game::presentation
