#pragma once

// What the car code's routines share: the game library's single-precision sine and cosine of
// radians, called by address, the car code's usual conversions of a single angle in degrees, the
// direction of a vector, the car object that runs, its one-shot sound effects, the fixed-point
// transform of a point, rotations and their products, the drawing of a car's models, and the
// engine curve through which the car code turns a speed into engine revolutions.

#include <cstdint>

#include "game/addresses.h"
#include "game/call.h"
#include "game/car_records.h"
#include "game/function.h"
#include "game/objects.h"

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

// The same with the division by 180 in double, where the game widens the degrees first.
GAME_HELPER float radians_wide(float degrees, double factor) {
    return static_cast<float>(static_cast<double>(degrees) / 180.0 * factor);
}

// The direction of the vector (x, z) in degrees, 0 up to 360, from the graphics code's routine.
GAME_HELPER float direction_of(std::uint8_t* rdram, vantor::RegisterContext* ctx, double x, double z) {
    return call_f32(rdram, ctx, address::atan2_degrees, x, z);
}

// `magnitude` with the sign of `value` (its own sign when `value` is not negative).
GAME_HELPER double with_sign_of(double magnitude, double value) { return value < 0.0 ? -magnitude : magnitude; }

// The car object whose callback runs.
GAME_HELPER CarObject current_car_object(std::uint8_t* rdram) {
    return {rdram, current_object_u32_800DB5D0.get(rdram)};
}

GAME_HELPER void set_bits(const Field<std::uint32_t>& word, std::uint32_t bits) { word.set(word.get() | bits); }
GAME_HELPER void clear_bits(const Field<std::uint32_t>& word, std::uint32_t bits) { word.set(word.get() & ~bits); }

// A sound effect of a car's sound source, started and stopped (the car code always plays at 128).
GAME_HELPER void play_sound_effect(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t source,
                                   std::int16_t effect) {
    call(rdram, ctx, address::play_sound_effect, source, effect, std::int16_t{128});
}
GAME_HELPER void stop_sound_effect(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t source,
                                   std::int16_t effect) {
    call(rdram, ctx, address::stop_sound_effect, source, effect);
}

// The displacement `radius` along `angle`, through `polar_to_plane` into two doubles on the game
// stack as the game keeps them.
struct PlaneOffset {
    double dx, dz;
};
GAME_HELPER PlaneOffset plane_offset(std::uint8_t* rdram, vantor::RegisterContext* ctx, double radius, double angle) {
    const StackFrame frame{ctx, 16};
    const std::uint32_t dx = frame.address(0);
    const std::uint32_t dz = frame.address(8);
    call(rdram, ctx, address::polar_to_plane, dx, dz, radius, angle);
    return {load<double>(rdram, dx), load<double>(rdram, dz)};
}

// A point of singles through a fixed-point matrix, with the three results on the game stack.
struct PointF32 {
    float x, y, z;
};
GAME_HELPER PointF32 transform_point(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix,
                                     PointF32 point) {
    const StackFrame frame{ctx, 16};
    const std::uint32_t x = frame.address(0);
    const std::uint32_t y = frame.address(4);
    const std::uint32_t z = frame.address(8);
    call(rdram, ctx, address::transform_point_fixed, matrix, point.x, point.y, point.z, x, y, z);
    return {load<float>(rdram, x), load<float>(rdram, y), load<float>(rdram, z)};
}

// A triple of singles in the game's data (an offset of a part or an effect).
GAME_HELPER PointF32 load_point(const std::uint8_t* rdram, std::uint32_t address) {
    return {load<float>(rdram, address), load<float>(rdram, address + 4), load<float>(rdram, address + 8)};
}

// The fixed-point rotation of `degrees` about one axis, built in `matrix`; and the product a × b
// built in `product` (never a or b). Each returns the matrix it built.
enum class Axis { x, y, z };
GAME_HELPER std::uint32_t rotation(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix,
                                   float degrees, Axis axis) {
    call(rdram, ctx, address::make_rotate_matrix, matrix, degrees, axis == Axis::x ? 1.0f : 0.0f,
         axis == Axis::y ? 1.0f : 0.0f, axis == Axis::z ? 1.0f : 0.0f);
    return matrix;
}
GAME_HELPER std::uint32_t concat(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t a, std::uint32_t b,
                                 std::uint32_t product) {
    call(rdram, ctx, address::concat_matrices_fixed, a, b, product);
    return product;
}

// Steps the running model object's animation and adds its model to the frame's render list,
// seen by every view or, with the car's own mask, by the views of the car's number (car 1 gives
// mask 2, car 2 mask 1).
GAME_HELPER void draw_car_model(std::uint8_t* rdram, vantor::RegisterContext* ctx, bool car_mask,
                                std::uint16_t car_number) {
    call(rdram, ctx, address::update_sprite_animation, 0u);
    const std::uint32_t mask = car_mask ? ~static_cast<std::uint32_t>(car_number) & 3u : 3u;
    call(rdram, ctx, address::add_model_to_render_list, mask);
}

// The engine revolutions of a speed in a gear, through `engine_curve_value` with the speed and the
// result on the game stack (the curve's caller leaves 10000 in the first stack word, unread).
GAME_HELPER double engine_curve(std::uint8_t* rdram, vantor::RegisterContext* ctx, double speed, std::int16_t gear,
                                std::uint32_t engine_index) {
    const StackFrame frame{ctx, 16};
    const std::uint32_t result = frame.address(0);
    const std::uint32_t input = frame.address(8);
    store<double>(rdram, input, speed);
    call(rdram, ctx, address::engine_curve_value, result, input, gear, engine_index, 10000);
    return load<double>(rdram, result);
}

}  // namespace game::car_maths
