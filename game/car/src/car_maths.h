#pragma once

// What the car code's routines share: the game library's single-precision sine and cosine of
// radians, called by address, and the car code's usual conversion of a single angle in degrees.

#include <cstdint>

#include "game/addresses.h"
#include "game/call.h"
#include "game/function.h"

namespace game::car_maths {

GAME_HELPER float sine(std::uint8_t* rdram, vantor::RegisterContext* ctx, float radians) {
    return call_f32(rdram, ctx, address::game_sinf, radians);
}

GAME_HELPER float cosine(std::uint8_t* rdram, vantor::RegisterContext* ctx, float radians) {
    return call_f32(rdram, ctx, address::game_cosf, radians);
}

// Degrees divided by 180 in single precision, then times a degrees-to-radians factor of the
// game's data in double, rounded to single.
GAME_HELPER float radians(float degrees, double factor) {
    return static_cast<float>(static_cast<double>(degrees / 180.0f) * factor);
}

}  // namespace game::car_maths
