#pragma once

// The stage for tests of the car steps outside the race proper (starts, grid lines, automatic
// driving, the AI and player pit stops), on the AI drivers' stage: the course's main line and
// pit points, a grid and pit line set built from points, recording fakes of the car routines
// these steps call, and scripted random draws.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <utility>

#include "ai_driving_fixture.h"

namespace race_ai_test {

// The grid and pit line set and its lines.
inline constexpr std::uint32_t grid_set = 0x80320000;
inline constexpr std::uint32_t grid_line_a = 0x80321000;
inline constexpr std::uint32_t grid_line_b = 0x80321800;
inline constexpr std::uint32_t start_indices = 0x80322010;  // bytes before it are written too
inline constexpr std::uint32_t bay_entry_points = 0x80322100;
inline constexpr std::uint32_t lane_exit_points = 0x80322200;
inline constexpr std::uint32_t pit_lane = 0x80323000;
inline constexpr std::uint32_t bay_entry_lines = 0x80324000;  // 0x400 apart by car index
inline constexpr std::uint32_t bay_exit_lines = 0x80326000;
inline constexpr std::uint32_t line_spacing = 0x400;
inline constexpr std::uint16_t main_line_points = 8;
inline constexpr std::uint16_t pit_lane_points = 10;
inline constexpr std::uint16_t bay_line_points = 3;
inline constexpr std::uint8_t pit_braking_point = 6;
inline constexpr std::uint8_t pit_exit_point = 4;
inline constexpr std::uint8_t bay_entry = 3;  // of every car
inline constexpr std::uint8_t lane_exit = 7;

inline constexpr std::uint32_t start_flags = 0x8015FC30;
inline constexpr std::uint32_t mask_in = 0x80162670;
inline constexpr std::uint32_t mask_out = 0x801626B0;

class CarSteps : public AiDriving {
protected:
    CarSteps() {
        for (const auto& [address, name] : {std::pair{game::address::update_car_record_from_object, "update_car_record_from_object"},
                                            {game::address::update_car_engine_and_sound, "update_car_engine_and_sound"},
                                            {game::address::compute_car_engine_state, "compute_car_engine_state"},
                                            {game::address::update_car_track_position, "update_car_track_position"},
                                            {game::address::update_car_camera, "update_car_camera"},
                                            {game::address::set_car_curve_input, "set_car_curve_input"},
                                            {game::address::create_game_object, "create_game_object"}}) {
            fakes.bind(address, name);
        }
        fakes.bind(game::address::next_random, "next_random", [this](std::uint8_t*, vantor::RegisterContext* registers) {
            registers->r2 = static_cast<std::int32_t>(next_draw(randoms));
        });
        fakes.bind(game::address::race_random, "race_random", [this](std::uint8_t*, vantor::RegisterContext* registers) {
            registers->r2 = static_cast<std::int32_t>(next_draw(race_randoms));
        });
        rdram.write_u32(0x800E8830, 0);  // the mode word added to the draws

        follow_line({{0, 0}, {0, 10}, {0, 20}, {0, 30}, {0, 40}, {0, 50}, {0, 60}, {0, 70}});
        rdram.write_u32(course + 0x00, line);
        rdram.write_u16(course + 0x14, main_line_points);
        rdram.write_u8(course + 0x1C, pit_braking_point);
        rdram.write_u8(course + 0x1D, pit_exit_point);

        rdram.write_u32(0x80162750, grid_set);
        rdram.write_u32(grid_set + 0x00, grid_line_a);
        rdram.write_u32(grid_set + 0x04, grid_line_b);
        rdram.write_u32(grid_set + 0x08, start_indices);
        rdram.write_u32(grid_set + 0x0C, bay_entry_points);
        rdram.write_u32(grid_set + 0x10, lane_exit_points);
        rdram.write_u32(grid_set + 0x14, pit_lane);
        for (std::uint32_t i = 0; i < 8; ++i) {
            rdram.write_u32(grid_set + 0x18 + 4 * i, bay_entry_lines + line_spacing * i);
            rdram.write_u32(grid_set + 0x38 + 4 * i, bay_exit_lines + line_spacing * i);
        }
        rdram.write_u16(grid_set + 0x58, pit_lane_points);
        rdram.write_u16(grid_set + 0x5A, bay_line_points);
        // A pit lane along +Z, each car's bay lines beside it.
        straight_line(pit_lane, pit_lane_points);
        for (std::uint32_t i = 0; i < 8; ++i) {
            straight_line(bay_entry_lines + line_spacing * i, bay_line_points, 20.0);
            straight_line(bay_exit_lines + line_spacing * i, bay_line_points, 40.0);
            rdram.write_u8(bay_entry_points + i, bay_entry);
            rdram.write_u8(lane_exit_points + i, lane_exit);
        }
        for (std::int32_t k = -16; k < 16; ++k) {
            rdram.write_u8(start_indices + static_cast<std::uint32_t>(k), static_cast<std::uint8_t>(k + 64));
        }
        for (std::uint32_t i = 0; i < 32; ++i) {
            rdram.write_u8(mask_in + i, 0);
            rdram.write_u8(mask_out + i, 0);
        }
        rdram.write_u16(start_flags, 0);
    }

    // Points at (x, z), written as a line at `address`.
    void write_line(std::uint32_t address, std::initializer_list<std::pair<double, double>> points) {
        std::uint32_t i = 0;
        for (const auto& [x, z] : points) {
            rdram.write_f64(address + game::LinePoint::size * i, x);
            rdram.write_f64(address + game::LinePoint::size * i + 8, z);
            ++i;
        }
    }
    // A line of `count` points 10 apart along +Z from z0, at x.
    void straight_line(std::uint32_t address, std::uint32_t count, double x = 0.0, double z0 = 0.0) {
        for (std::uint32_t i = 0; i < count; ++i) {
            rdram.write_f64(address + game::LinePoint::size * i, x);
            rdram.write_f64(address + game::LinePoint::size * i + 8, z0 + 10.0 * i);
        }
    }
    void place(const CarObject& object, double x, double z) {
        object.position().x().set(x);
        object.position().z().set(z);
    }
    // The participant on `line` at point `current` (coming from `previous`), the car standing on
    // that point so that this frame's move passes it.
    void stand_on_point(std::uint32_t on_line, std::uint16_t points, std::uint16_t current, std::int16_t previous) {
        participant.line().set(on_line);
        participant.point_count().set(points);
        participant.current_point().set(current);
        participant.previous_point().set(previous);
        const LinePoint point = participant.line_point(current);
        place(car, point.x().get(), point.z().get());
    }
    // The automatic driving rates model 2 by class 3 (the class table's entry below the model's,
    // whose own entry names class 4): top speed 300 and acceleration 2.0.
    void rate_model_2_by_class_3() {
        rdram.write_u16(0x8008EC10 + 2 * 1, 3);
        rdram.write_u16(0x8008EC10 + 2 * 2, 4);
        rdram.write_f32(0x800919C0 + 4 * 3, 300.0f);
        rdram.write_f32(0x800919C0 + 4 * 4, 999.0f);
        rdram.write_f32(0x80091A10 + 4 * 3, 2.0f);
        rdram.write_f32(0x80091A10 + 4 * 4, 99.0f);
    }
    // Runs a step of the current object (car 1 unless a test made another car current).
    void step(std::uint32_t function) { call(function); }
    RaceParticipant participant_of(std::uint16_t number) { return {rdram.base(), 0x801626B0u + 0xA8u * number}; }
    std::uint8_t mask_byte(std::uint32_t mask, std::uint32_t point) const { return rdram.read_u8(mask + point); }

    std::deque<std::uint32_t> randoms;       // next_random's answers (0 when none is left)
    std::deque<std::uint32_t> race_randoms;  // race_random's

private:
    static std::uint32_t next_draw(std::deque<std::uint32_t>& draws) {
        if (draws.empty()) {
            return 0;
        }
        const std::uint32_t value = draws.front();
        draws.pop_front();
        return value;
    }
};

}  // namespace race_ai_test
