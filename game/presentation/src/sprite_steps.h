#pragma once

// What the HUD's sprite objects share beside presentation_steps.h's picture and drawing steps: their
// names, their layers, one animation update and a moving sprite's place.

#include <cstdint>

#include "presentation_steps.h"

namespace game::presentation {

// Names the current object from a text of the game data.
GAME_HELPER void name_object(std::uint8_t* rdram, vantor::RegisterContext* ctx, const GameObject& object,
                             std::uint32_t text) {
    print(rdram, ctx, object.name_address(), text);
}

GAME_HELPER void add_layer(const SpriteObject& sprite, std::uint32_t layer) {
    sprite.layer().set(static_cast<std::uint16_t>(sprite.layer().get() + layer));
}

GAME_HELPER void animate(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::update_sprite_animation, 1u);
}

// The screen place of a moving sprite: its definition's origin.
GAME_HELPER void place_sprite(const SpriteObject& sprite, std::int32_t x, std::int32_t y) {
    const std::uint32_t definition = sprite.definition().get();
    store<std::int16_t>(sprite.rdram(), definition + 0x0C, static_cast<std::int16_t>(x));
    store<std::int16_t>(sprite.rdram(), definition + 0x0E, static_cast<std::int16_t>(y));
}

}  // namespace game::presentation
