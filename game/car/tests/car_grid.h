#pragma once

// A full grid of eight front-end cars on the object stage, as the car-model previews make them:
// each preview object spawns its car and then runs the car's frame, its nine children start and
// step, and a pass object runs the car pass after them. The game's data is planted small: three
// car models (one with an extra part), their parameters, wheel offsets and outlines, a start
// grid of eight slots 100 apart along x at heading 0, the car specifications and a route. The
// race control's tracking is the harness's
// stand-in with a flat track, and the dynamics frame a stand-in of a car at rest whose pedals
// are not pressed (its stages have tests of their own); the surfaces, wall code, outline,
// contacts, pushes, attitude and fuel are the real ones.

#include <array>
#include <cstdint>

#include "game/car.h"
#include "object_stage.h"

namespace car_test {

class CarGrid : public ObjectStage {
public:
    static constexpr unsigned cars = 8;

protected:
    static constexpr std::uint32_t pass_id = 0x7000;

    CarGrid();

    // What the grid plants: the models' data and the car code's constants; the start grid and
    // the route (game data too); the race's choices in the memory the game's boot clears.
    void plant_models();
    void plant_grid();
    void plant_race();

    // Creates the eight preview objects and the pass object, and runs the frame in which the
    // cars spawn (their children start after them in the same frame).
    void spawn_grid();

    // The model number of car index k, its model index (model number - 1) and its wheel
    // offsets (front, then rear) and outline corners.
    static std::int16_t model_number(unsigned car_index) { return static_cast<std::int16_t>(car_index % 3 + 1); }
    static std::uint32_t model_index(unsigned car_index) { return car_index % 3; }
    static std::array<float, 3> wheel_offset(std::uint32_t model, bool rear);
    static std::array<float, 3> outline_corner(std::uint32_t model, unsigned corner);
    static bool has_extra_part(std::int16_t model_number) { return model_number == 2; }

    // The car objects of the grid, by car index.
    game::CarObject car_object_of(unsigned car_index);

    // Puts quiet stand-ins in place of the recording fakes and hooks the frames reach (for a
    // benchmark): no call is recorded any more.
    void stop_recording();

    std::array<std::uint32_t, cars> car_objects_{};
};

}  // namespace car_test
