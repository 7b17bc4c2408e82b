// The car starts: a player-slot car waiting for the start, the grid cars on their grid lines
// until their release, and the automatically driven cars.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "car_steps_fixture.h"

namespace race_ai_test {
namespace {

namespace address = game::address;

// This speed ties the grid tests together: the constructor writes it to the address the game
// reads, joining a grid line copies it into the participant, and each step along the line then
// moves the car by it. The steps replace one another through the object's callback, from joining
// to following the grid line and then to the car's return callback, so the tests run one step at a
// time on the current object and check which callback it leaves. The game functions replaced by
// fakes record their calls and arguments.
constexpr float grid_speed = 2.0f;

// Sets up both grid lines and the slot table, so a test only has to place its car and write the
// start flags.
class CarStarts : public CarSteps {
protected:
    // The byte at 0x801626F2 must start at 0, since a value of 1 turns off the camera call of the
    // grid step. Slot entries are two bytes wide and car n uses entry n - 1, so car 3 starts out
    // in slot 2.
    CarStarts() {
        rdram.write_f32(0x801626F4, grid_speed);
        rdram.write_u8(0x801626F2, 0);
        straight_line(grid_line_a, 128, 0.0);
        straight_line(grid_line_b, 128, 5.0);
        for (std::uint32_t i = 0; i < 8; ++i) {
            rdram.write_u16(0x8015FC78 + 2 * i, static_cast<std::uint16_t>(i));  // grid slots in car order
        }
    }

    // The object of car `number` standing at (x, z) heading along +Z, made the current object.
    CarObject car_at(std::uint16_t number, double x = 0.0, double z = 0.0) {
        // Car 1 is the fixture's own car object; the others are reached by number.
        const CarObject object = number == 1 ? car : car_object(number);
        // The steps take no car argument and work on the current object, so the car placed last is
        // the one the next step drives.
        game::current_object_u32_800DB5D0.set(rdram.base(), object.address());
        place(object, x, z);
        object.position().y().set(1.0);
        object.yaw().set(0.0f);
        object.track_position().set(10);
        object.surface_and_hide_bits().set(0);
        object.state().set(0);
        // Leftovers in the participant would change how the next step behaves, and loops use the
        // same car again, so flags, mode, passing state and stun are cleared. The line and the
        // point indices are not.
        participant_of(number).flags().set(0);
        participant_of(number).ai_mode().set(game::ai_mode::free);
        participant_of(number).passing_flags().set(0);
        participant_of(number).passing_boost().set(0.0f);
        participant_of(number).stun_timer().set(0);
        return object;
    }
};

// Point 0 is the next to reach, so the point before it is the last one of the closed line. The
// waiting car is stepped every frame, including the one in which the start comes.
TEST_F(CarStarts, a_player_slot_car_comes_from_the_lines_last_point_and_starts_with_the_starts_low_byte) {
    participant.previous_point().set(3);
    participant.current_point().set(5);
    participant.passing_flags().set(game::passing_flag::blocked);
    step(address::ai_car_first_step);
    EXPECT_EQ(participant.previous_point().get(), main_line_points - 1);
    EXPECT_EQ(participant.current_point().get(), 0);
    EXPECT_EQ(participant.passing_flags().get(), 0);
    ASSERT_EQ(fakes.count("step_car"), 1u);
    EXPECT_EQ(fakes.calls_to("step_car")[0].a[0], record.address());
    EXPECT_EQ(fakes.calls_to("step_car")[0].a[1], 0x20000004u);
    EXPECT_EQ(car.callback(), address::ai_car_wait_step);

    // Only the low byte starts the car: 0x8000 has nothing in it and keeps the car waiting, while
    // 0x8080 starts it although the hold bit is set too.
    const struct {
        std::uint16_t flags;
        std::uint32_t step_after;
    } cases[] = {{0x0000, address::ai_car_wait_step},
                 {0x8000, address::ai_car_wait_step},  // the grid's hold alone
                 {0x0001, address::ai_car_step},
                 {0x8080, address::ai_car_step}};
    for (const auto& c : cases) {
        // A case that starts the car changes the callback, so the wait has to be put back for the
        // next one.
        car.set_callback(address::ai_car_wait_step);
        rdram.write_u16(start_flags, c.flags);
        fakes.calls.clear();
        step(address::ai_car_wait_step);
        EXPECT_EQ(car.callback(), c.step_after) << c.flags;
        ASSERT_EQ(fakes.count("step_car"), 1u) << "the car stands, stepped, in either case";
        EXPECT_EQ(fakes.calls_to("step_car")[0].a[1], 0x20000004u);
    }
}

// The slot numbers follow the own slot, less the first slot rounded down to even, plus 6: slot 3
// with a first slot of 1 gives 3 - 0 + 6 = 9, and slot 1 with a first slot of 10 gives 1 - 10 + 6
// = -3. Rounding to even keeps the parity of the own slot, which picks the line, odd for B and
// even for A. That must hold below zero too, where the C++ remainder of -3 by 2 is -1, not 1. The
// start point is then the number plus 64, so 75 for slot 5.
TEST_F(CarStarts, a_grid_car_joins_the_grid_line_of_its_slots_parity_from_the_slots_start_point) {
    const struct {
        const char* what;
        std::uint16_t number;
        std::int16_t first_slot, own_slot;
        std::int32_t k;  // the slot number the start index is read by
        std::uint32_t line;
    } cases[] = {
        {"slot 5", 6, 0, 5, 11, grid_line_b},
        {"slot 6", 7, 0, 6, 12, grid_line_a},
        {"an odd first slot", 4, 1, 3, 9, grid_line_b},
        {"a slot before the first, odd", 3, 10, 1, -3, grid_line_b},
        {"a slot before the first, even", 3, 12, 2, -4, grid_line_a},
    };
    for (const auto& c : cases) {
        const CarObject grid_car = car_at(c.number, 3.0, -4.0);
        const RaceParticipant own = participant_of(c.number);
        // Entry 0 gives the first slot and is also car 1's own entry, so the cases use higher car
        // numbers to set the two apart.
        rdram.write_u16(0x8015FC78, static_cast<std::uint16_t>(c.first_slot));
        rdram.write_u16(0x8015FC78 + 2 * (c.number - 1u), static_cast<std::uint16_t>(c.own_slot));
        // Joining must clear bit 0x10 and keep the two lowest bits, hence 0x03 below.
        grid_car.state().set(0x13);
        step(address::join_grid_line_step);
        EXPECT_EQ(own.line().get(), c.line) << c.what;
        EXPECT_EQ(own.current_point().get(), c.k + 64) << c.what;
        EXPECT_EQ(own.point_count().get(), 128) << c.what;
        // No point of the grid line has been passed yet.
        EXPECT_EQ(own.previous_point().get(), -1) << c.what;
        EXPECT_EQ(own.flags().get(), game::participant_flag::on_grid_line) << c.what;
        EXPECT_EQ(own.current_speed().get(), grid_speed) << c.what;
        EXPECT_EQ(grid_car.state().get(), 0x03u) << c.what;
        EXPECT_EQ(grid_car.callback(), address::follow_grid_line_step) << c.what;
    }
    EXPECT_EQ(fakes.count("update_car_record_from_object"), 0u) << "only car 1's record is set up";
}

TEST_F(CarStarts, the_grid_waits_while_held_and_car_1_takes_its_car_record_over_when_it_joins) {
    car_at(1, 3.0, -4.0);
    rdram.write_u16(start_flags, 0x8000);
    // Set explicitly, so that finding it unchanged after the step shows that the held car did
    // nothing.
    car.set_callback(address::join_grid_line_step);
    step(address::join_grid_line_step);
    EXPECT_EQ(car.callback(), address::join_grid_line_step);
    EXPECT_EQ(participant.line().get(), line);
    EXPECT_TRUE(fakes.calls.empty());

    rdram.write_u16(start_flags, 0);
    step(address::join_grid_line_step);
    const auto taken = fakes.calls_to("update_car_record_from_object");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].a[0], 3u);
    // The fakes keep arguments as 32-bit words, so a float is compared by its bit pattern and not
    // by a converted value.
    EXPECT_EQ(taken[0].a[1], std::bit_cast<std::uint32_t>(grid_speed));
}

// Only bit 0x8000 is taken out of the start flags; 0x0010 survives. The callback ends at following
// and not at joining, which shows that the join ran within the same step.
TEST_F(CarStarts, lifting_the_hold_clears_it_and_the_car_joins_at_once) {
    const CarObject grid_car = car_at(2);
    grid_car.state().set(0x07);
    rdram.write_u16(start_flags, 0x8010);
    step(address::release_grid_hold_step);
    EXPECT_EQ(rdram.read_u16(start_flags), 0x0010);
    EXPECT_EQ(grid_car.state().get(), 0x04u);
    EXPECT_EQ(grid_car.callback(), address::follow_grid_line_step);
}

// Each car is released by its own bit, car n by bit n - 1: 0x0004 is car 3, while 0x0003 holds
// only the bits of cars 1 and 2 and leaves it on the grid line.
TEST_F(CarStarts, a_car_released_in_its_first_grid_frame_is_on_the_main_line_after_one_step) {
    for (const bool released : {false, true}) {
        const CarObject grid_car = car_at(3);
        const RaceParticipant own = participant_of(3);
        step(address::join_grid_line_step);
        // On release the car goes on with its return callback, so it has to be set before the grid
        // step runs.
        grid_car.set_return_callback(address::ai_car_step);
        rdram.write_u16(start_flags, released ? 0x0004 : 0x0003);
        step(address::follow_grid_line_step);
        // The car moves from 0 to 2 in both cases, so a release does not cost it its step along
        // the grid line.
        EXPECT_EQ(grid_car.position().z().get(), static_cast<double>(grid_speed)) << "one step along the grid line";
        if (!released) {
            EXPECT_EQ(own.line().get(), grid_line_a);
            EXPECT_EQ(grid_car.callback(), address::follow_grid_line_step);
            continue;
        }
        EXPECT_EQ(own.line().get(), line);
        EXPECT_EQ(own.point_count().get(), main_line_points);
        EXPECT_EQ(own.current_point().get(), 0);
        EXPECT_EQ(own.previous_point().get(), main_line_points - 1);
        EXPECT_EQ(own.passing_flags().get(), 0);
        // The driving mode goes to plan, so the targets of the grid line are not carried over to
        // the main line.
        EXPECT_EQ(own.ai_mode().get(), game::ai_mode::plan);
        EXPECT_EQ(own.flags().get(), 0);
        EXPECT_EQ(grid_car.callback(), address::ai_car_step);
    }
    EXPECT_EQ(fakes.count("update_car_engine_and_sound"), 0u) << "car 3 has no engine sound, controls or camera here";
    EXPECT_EQ(fakes.count("update_player_controls_and_camera"), 0u);
}

TEST_F(CarStarts, car_1_on_the_grid_line_sounds_keeps_its_position_and_is_handed_its_record_at_release) {
    const struct {
        std::uint8_t grid_flags;
        std::uint16_t start;
        bool camera, released;
    } cases[] = {{0, 0, true, false}, {1, 0, false, false}, {0, 1, true, true}};
    for (const auto& c : cases) {
        car_at(1);
        // All the high bits are set so that the check after the loop can see them cleared. That
        // check looks at the last case, the released one, so the order of the cases matters.
        car.surface_and_hide_bits().set(0xF5);
        step(address::join_grid_line_step);
        // Turned off the line's heading, so that the move has something to steer and the record
        // can be compared with the heading it leaves.
        car.yaw().set(12.5f);
        rdram.write_u8(0x801626F2, c.grid_flags);
        rdram.write_u16(start_flags, c.start);
        // Car 1's join has already called update_car_record_from_object; without clearing the
        // calls, the count for the release below would be one too high.
        fakes.calls.clear();
        step(address::follow_grid_line_step);
        EXPECT_EQ(record.body_yaw().get(), static_cast<double>(car.yaw().get())) << "the heading after the move";
        EXPECT_EQ(record.travel_direction().get(), record.body_yaw().get());
        ASSERT_EQ(fakes.count("update_car_engine_and_sound"), 1u);
        EXPECT_EQ(fakes.calls_to("update_car_engine_and_sound")[0].a[1], std::bit_cast<std::uint32_t>(grid_speed));
        EXPECT_EQ(fakes.count("update_player_controls_and_camera"), c.camera ? 2u : 1u)
            << "the race update's camera, and the grid step's unless the front end turned it off";
        EXPECT_EQ(car.reference().z().get(), car.position().z().get());
        EXPECT_EQ(car.reference().y().get(), 1.0);
        EXPECT_EQ(fakes.count("update_car_record_from_object"), c.released ? 1u : 0u);
        // car_at() zeroed the state, so bit 0 can only have been set by the release.
        EXPECT_EQ(car.state().get() & 1, c.released ? 1u : 0u);
    }
    EXPECT_EQ(car.surface_and_hide_bits().get() & 0xF0, 0) << "released: the car's draw bits are cleared";
}

// An automatically driven car of model 2.
class AutomaticDriving : public CarStarts {
protected:
    // Entry 2 of the float table scales the acceleration: the base of 2.0 becomes 3.0. The factors
    // 2.0 and 0.5 cancel out, so the entry speed equals the car's speed value. The value is set to
    // 0 here, and the car enters at rest unless a test changes it.
    AutomaticDriving() {
        rate_model_2_by_class_3();
        rdram.write_u16(0x8015FD64, 2);
        rdram.write_f32(0x80091A60 + 4 * 2, 1.5f);
        rdram.write_f64(0x800AB178, 50.0);
        rdram.write_f64(0x800AB180, 2.0);
        rdram.write_f64(0x800AB188, 0.5);
        automatic = car_at(3);
        automatic.model_set().set(2);
        automatic.secondary_engine_value().set(0.0f);
    }
    void start() {
        // A test may have made another object current, so the automatic car is selected again
        // before its start step.
        game::current_object_u32_800DB5D0.set(rdram.base(), automatic.address());
        step(address::auto_drive_start_step);
    }
    // Wraps address 0 only until the constructor body assigns car 3; members are initialised
    // before that body runs.
    CarObject automatic{rdram.base(), 0};
    const RaceParticipant driven = participant_of(3);
};

TEST_F(AutomaticDriving, the_car_takes_the_main_line_with_plain_ratings_of_the_class_one_entry_below) {
    write_line(line, {{0, 100}});  // not reached in the first frame
    // The two lowest bits must be cleared and bit 0x100 kept, which gives the 0x100 checked below.
    automatic.state().set(0x103);
    driven.stun_timer().set(500);
    driven.passing_boost().set(0.5f);
    start();
    EXPECT_EQ(driven.line().get(), line);
    EXPECT_EQ(driven.previous_point().get(), main_line_points - 1);
    EXPECT_EQ(driven.stun_timer().get(), 0);
    EXPECT_EQ(driven.passing_boost().get(), 0.0f);
    EXPECT_EQ(driven.top_speed().get(), 300.0f);
    EXPECT_EQ(driven.base_acceleration().get(), 2.0f);
    EXPECT_EQ(driven.effective_acceleration().get(), 3.0f);
    EXPECT_EQ(driven.base_rating().get(), 1.0f);
    EXPECT_EQ(driven.cruise_speed().get(), 1.0f);
    EXPECT_EQ(driven.effective_cruise_speed().get(), 1.5f);
    EXPECT_EQ(driven.high_speed_factor().get(), 0.5f);
    EXPECT_EQ(automatic.state().get(), 0x100u);
    // 0x80 marks the automatic car and 0x40 the near one, together 0xC0.
    EXPECT_EQ(automatic.surface_and_hide_bits().get(), 0xC0) << "automatic, and near from its first step";
    EXPECT_EQ(automatic.callback(), address::auto_drive_step);
    ASSERT_EQ(fakes.count("step_car"), 1u) << "the first drive runs in the start's frame";
    EXPECT_EQ(fakes.calls_to("step_car")[0].a[1], 0x20000006u);
}

// With 8 the entry speed is 8 * 2.0 * 0.5 = 8. The drive runs in the same frame as the start, so
// any acceleration would already have changed the speed by the time it is read.
TEST_F(AutomaticDriving, the_entry_speed_comes_from_the_cars_speed_value) {
    rdram.write_f32(0x80091A60 + 4 * 2, 0.0f);  // no acceleration: the first frame keeps the entry speed
    for (const float value : {0.0f, 8.0f}) {
        automatic.secondary_engine_value().set(value);
        fakes.calls.clear();
        start();
        EXPECT_EQ(driven.current_speed().get(), value) << "times 2.0 times 0.5";
        EXPECT_EQ(fakes.calls_to("compute_car_engine_state").at(0).a[1], std::bit_cast<std::uint32_t>(value));
    }
}

// The first point is at (100, 0) and the car at the origin, so the heading to it is 90. Entering
// at 0 the car need not brake and is set to that heading at once. Entering at 30 for a corner
// speed of 20 it must brake, and so keeps its 45 degrees apart from the turn made by the drive
// itself.
TEST_F(AutomaticDriving, the_car_is_turned_to_its_first_point_unless_it_must_brake_for_it) {
    // The first point lies 100 to the right; the line turns sharply there (a corner speed of 20).
    write_line(line, {{100, 0}, {100, 10}, {100, 20}, {100, 30}, {100, 40}, {100, 50}, {100, 60}, {100, 70}});
    direction(10, 90.0f);  // the course runs that way too
    for (const float value : {0.0f, 30.0f}) {
        automatic.yaw().set(45.0f);
        automatic.secondary_engine_value().set(value);
        // Losing 10 over 100 units, which take 100 / 30 frames at speed 30, comes to 3 a frame.
        driven.braking_distance().set(100.0f);  // braking from 30 takes 3 a frame
        start();
        if (value == 0.0f) {
            EXPECT_EQ(automatic.yaw().get(), 90.0f) << "turned, then driven straight at it";
        } else {
            EXPECT_LT(automatic.yaw().get(), 90.0f) << "braking: only the drive's scaled turn";
            EXPECT_GT(automatic.yaw().get(), 45.0f);
        }
    }
}

TEST_F(AutomaticDriving, each_frame_runs_the_full_car_and_its_players_camera_without_traffic_or_hooks) {
    start();
    driven.current_speed().set(4.0f);
    automatic.yaw().set(30.0f);
    // Bit 0x40 is left out on purpose, as the step has to set it again every frame for the 0xC0
    // below.
    automatic.surface_and_hide_bits().set(0x80);
    // The start already ran one drive with the same calls, which would otherwise appear twice in
    // the list.
    fakes.calls.clear();
    step(address::auto_drive_step);
    // The filter also names four calls that must not appear: begin_car_update, update_ai_heading,
    // car_update_draw_flags and reduce_ai_speed. The comparison checks the order of the others as
    // well.
    EXPECT_EQ(calls_among({"step_car", "compute_car_engine_state", "update_car_engine_and_sound",
                           "update_car_track_position", "update_player_controls_and_camera", "begin_car_update",
                           "update_ai_heading", "car_update_draw_flags", "reduce_ai_speed"}),
              (std::vector<std::string>{"step_car", "compute_car_engine_state", "update_car_engine_and_sound",
                                        "update_car_track_position", "update_player_controls_and_camera"}));
    const game::CarRecord own_record = car_record(3);
    EXPECT_EQ(fakes.calls_to("update_car_track_position")[0].a[0], own_record.address());
    EXPECT_EQ(fakes.calls_to("update_car_track_position")[0].a[1], 0x60000000u);
    const auto camera = fakes.calls_to("update_player_controls_and_camera")[0];
    EXPECT_EQ(camera.a[1], camera.a[2]);
    EXPECT_EQ(camera.a[3], 2u) << "player index: car number - 1";
    EXPECT_EQ(automatic.surface_and_hide_bits().get(), 0xC0);
    // The speed is written back to the car record, which is where the traffic search reads the
    // speed of the cars ahead.
    EXPECT_EQ(own_record.distance_per_frame().get(), static_cast<double>(driven.current_speed().get()));
}

}  // namespace
}  // namespace race_ai_test
