#pragma once

// What the computer drivers' code shares: the car being driven (the current object), its
// participant record, and the game's headings, sines, cosines and square roots. Arithmetic is in
// singles unless `widen` says double: `widen` and `narrow` are the conversions the game makes.

#include <cstdint>
#include <type_traits>

#include "game/addresses.h"
#include "game/call.h"
#include "game/car_records.h"
#include "game/race.h"

namespace game::race_ai {

GAME_HELPER constexpr double widen(float value) { return static_cast<double>(value); }
GAME_HELPER constexpr float narrow(double value) { return static_cast<float>(value); }
GAME_HELPER constexpr double squared(double value) { return value * value; }

GAME_HELPER CarObject current_car(std::uint8_t* rdram) { return {rdram, current_object_u32_800DB5D0.get(rdram)}; }

// The participant record of car number `car_number` (1-based).
GAME_HELPER RaceParticipant participant_of(std::uint8_t* rdram, std::uint16_t car_number) {
    return race_participant(rdram, car_number - 1u);
}

// The heading of the vector (dx, dz), degrees from 0 up to 360.
GAME_HELPER float heading_of(std::uint8_t* rdram, vantor::RegisterContext* ctx, double dx, double dz) {
    return call_f32(rdram, ctx, address::atan2_degrees, dx, dz);
}

// The game's radians of an angle in degrees: the angle / 180 in singles, times its factor.
GAME_HELPER float radians(const std::uint8_t* rdram, float degrees, GlobalF64 factor) {
    return narrow(widen(degrees / 180.0f) * factor.get(rdram));
}

GAME_HELPER float sine(std::uint8_t* rdram, vantor::RegisterContext* ctx, float radians) {
    return call_f32(rdram, ctx, address::game_sinf, radians);
}
GAME_HELPER float cosine(std::uint8_t* rdram, vantor::RegisterContext* ctx, float radians) {
    return call_f32(rdram, ctx, address::game_cosf, radians);
}
GAME_HELPER float square_root(std::uint8_t* rdram, vantor::RegisterContext* ctx, float value) {
    return call_f32(rdram, ctx, address::game_sqrtf, value);
}

// An angle corrected by a wrap table (above [0] it loses [1], otherwise below [2] it gains [3]).
GAME_HELPER float wrap_angle(const std::uint8_t* rdram, float angle, GlobalArray<double> wrap) {
    if (widen(angle) > wrap[0].get(rdram)) {
        return narrow(widen(angle) - wrap[1].get(rdram));
    }
    if (widen(angle) < wrap[2].get(rdram)) {
        return narrow(widen(angle) + wrap[3].get(rdram));
    }
    return angle;
}

template <typename T>
GAME_HELPER void set_bits(const Field<T>& field, std::type_identity_t<T> bits) {
    field.set(static_cast<T>(field.get() | bits));
}
template <typename T>
GAME_HELPER void clear_bits(const Field<T>& field, std::type_identity_t<T> bits) {
    field.set(static_cast<T>(field.get() & ~bits));
}

}  // namespace game::race_ai
