#pragma once

// What the computer drivers' code shares: the car being driven (the current object), its
// participant record, and the game's headings, sines, cosines and square roots. Arithmetic is in
// singles unless `widen` says double: `widen` and `narrow` are the conversions the game makes.

#include <cstdint>
#include <type_traits>

#include "game/addresses.h"
#include "game/call.h"
#include "game/car_records.h"
#include "game/flow_chains.h"
#include "game/race.h"
#include "game/scheduler.h"

namespace game::race_ai {

GAME_HELPER constexpr double widen(float value) { return static_cast<double>(value); }
GAME_HELPER constexpr float narrow(double value) { return static_cast<float>(value); }
GAME_HELPER constexpr double squared(double value) { return value * value; }

GAME_HELPER CarObject current_car(std::uint8_t* rdram) { return {rdram, current_object_u32_800DB5D0.get(rdram)}; }

// The participant record of car number `car_number` (1-based).
GAME_HELPER RaceParticipant participant_of(std::uint8_t* rdram, std::uint16_t car_number) {
    return race_participant(rdram, car_number - 1u);
}

// The car's record in the car table, by its car number read signed as the game reads it.
GAME_HELPER CarRecord car_record_of(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarObject& car) {
    return {rdram, call(rdram, ctx, address::get_car_record, static_cast<std::int16_t>(car.car_number().get()))};
}

// The car's bit in the per-car masks: bit i for car index i (car number i + 1).
GAME_HELPER std::uint32_t car_bit(const CarObject& car) { return 1u << (car.car_number().get() - 1u); }

// A random draw of the race code: the shared generator plus the mode word.
GAME_HELPER std::uint32_t draw_random(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    return call(rdram, ctx, address::next_random) + random_salt_u32_800E8830.get(rdram);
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

// Aims at the participant's current point and moves towards it: 1 for a point passed, -1 for the
// line's last point passed (its first point is then the current one), 0 for neither.
GAME_HELPER std::int32_t drive_line(std::uint8_t* rdram, vantor::RegisterContext* ctx,
                                    const RaceParticipant& participant) {
    call(rdram, ctx, update_ai_line_target, participant.address(), std::uint32_t{participant.current_point().get()});
    return static_cast<std::int32_t>(call(rdram, ctx, move_ai_car_along_line, participant.address()));
}

// The participant follows `line` (of `points` points) from point `current`, with no previous
// point and no pass under way.
GAME_HELPER void switch_line(const RaceParticipant& participant, std::uint32_t line, std::uint16_t points,
                             std::uint16_t current) {
    participant.line().set(line);
    participant.point_count().set(points);
    participant.current_point().set(current);
    participant.previous_point().set(-1);
    participant.passing_flags().set(0);
}

// The participant follows the course's main racing line from its first point, coming from the
// last one.
GAME_HELPER void start_main_line(std::uint8_t* rdram, const RaceParticipant& participant) {
    const CourseRecord course = course_record(rdram);
    const std::uint16_t points = course.main_line_points().get();
    switch_line(participant, course.main_line().get(), points, 0);
    participant.previous_point().set(static_cast<std::int16_t>(points - 1));
}

// The pit lane masks follow the lines' first 32 points: a point outside them (and "none",
// 0xFFFF) is neither marked nor cleared, and holds no car.
GAME_HELPER bool lane_point_tracked(GlobalArray<std::uint8_t> mask, std::int32_t point) {
    return point >= 0 && static_cast<std::uint32_t>(point) < mask.count;
}
GAME_HELPER std::uint8_t cars_at_lane_point(const std::uint8_t* rdram, GlobalArray<std::uint8_t> mask,
                                            std::int32_t point) {
    return lane_point_tracked(mask, point) ? mask[static_cast<std::uint32_t>(point)].get(rdram) : 0;
}
GAME_HELPER void mark_lane_point(std::uint8_t* rdram, GlobalArray<std::uint8_t> mask, std::int32_t point,
                                 std::uint32_t car) {
    if (lane_point_tracked(mask, point)) {
        const Global<std::uint8_t> cars = mask[static_cast<std::uint32_t>(point)];
        cars.set(rdram, static_cast<std::uint8_t>(cars.get(rdram) | car));
    }
}
GAME_HELPER void clear_lane_point(std::uint8_t* rdram, GlobalArray<std::uint8_t> mask, std::int32_t point,
                                  std::uint32_t car) {
    if (lane_point_tracked(mask, point)) {
        const Global<std::uint8_t> cars = mask[static_cast<std::uint32_t>(point)];
        cars.set(rdram, static_cast<std::uint8_t>(cars.get(rdram) & ~car));
    }
}
// The car leaves the participant's previous point for its current one.
GAME_HELPER void move_lane_mark(std::uint8_t* rdram, GlobalArray<std::uint8_t> mask,
                                const RaceParticipant& participant, std::uint32_t car) {
    clear_lane_point(rdram, mask, participant.previous_point().get(), car);
    mark_lane_point(rdram, mask, participant.current_point().get(), car);
}

// The ratings of an automatically driven car: the top speed and acceleration of a class read
// from the class table one entry below the model's (as the game reads it), plain ratings and
// cruise speeds of 1.0 with the automatic driving's speed-row factor, and the band factor from
// `numerator`.
GAME_HELPER void rate_automatic_car(std::uint8_t* rdram, const RaceParticipant& participant, std::int16_t model,
                                    GlobalF64 numerator) {
    const auto model_class = load<std::uint16_t>(
        rdram, car_model_class_u16_8008EC10.address + 2 * static_cast<std::uint32_t>(model) - 2);
    participant.top_speed().set(top_speeds_f32_800919C0[model_class].get(rdram));
    participant.base_acceleration().set(accelerations_f32_80091A10[model_class].get(rdram));
    participant.base_rating().set(1.0f);
    participant.cruise_speed().set(1.0f);
    const float factor = speed_row_factors_f32_80091A60[flow_cleared_u16_8015FD64.get(rdram)].get(rdram);
    participant.effective_acceleration().set(factor * participant.base_acceleration().get());
    participant.effective_cruise_speed().set(factor);
    const float above_200 = narrow(widen(participant.top_speed().get()) - 200.0);
    participant.high_speed_factor().set(narrow(numerator.get(rdram) / widen(above_200)));
}

}  // namespace game::race_ai
