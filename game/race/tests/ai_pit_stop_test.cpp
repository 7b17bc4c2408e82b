// The AI pit stop: the drives down the pit lane, into the bay and out again with the lane masks,
// the steps from the entry through the service and the wait for a clear lane to the rejoin.

#include <gtest/gtest.h>

#include <cstdint>

#include "car_steps_fixture.h"

namespace race_ai_test {
namespace {

namespace address = game::address;
namespace flag = game::participant_flag;

// Both speeds have an exact binary form, so the tests can compare them with EXPECT_EQ.
constexpr float pit_braking_speed = 3.5f;
constexpr float lane_return_speed = 1.25f;

// Car 1 in the pit lane; it stands still unless a test gives it a speed.
class AiPitStop : public CarSteps {
protected:
    AiPitStop() {
        rdram.write_f32(0x800AB1C8, pit_braking_speed);
        rdram.write_f64(0x800AB1D0, 100.0);  // no slowing into the bay
        rdram.write_f64(0x800AB1D8, 1.0);
        rdram.write_f64(0x800AB1E0, 0.0);  // no ramp out of the bay or along the lane
        rdram.write_f64(0x800AB1E8, 1.0);
        rdram.write_f32(0x800AB1F0, lane_return_speed);
        // The half makes the rounding visible: five times 100.5 is 502.5, and the service test
        // expects 502.
        rdram.write_f64(0x800AB1F8, 100.5);
        rdram.write_f64(0x800AB200, 0.0);
        rdram.write_f64(0x800AB208, 1.0);
        // Fills just entry 1, at 0x80091BFC. A test for another level has to plant that level's
        // time first.
        rdram.write_u32(0x80091BF8 + 4 * 1, 20000);  // the service time of level 1
        rdram.write_u16(0x8015FC3A, 1);
        // With no speed, top speed or acceleration, the car stays where a test puts it, so a point
        // counts as reached or passed because of that place and not because of a move.
        participant.top_speed().set(0.0f);
        participant.effective_acceleration().set(0.0f);
        participant.current_speed().set(0.0f);
        participant.flags().set(flag::in_pit_lane);
    }
};

// Car 1 is bit 0x01 of a mask byte. From point 2 it reaches point 3, so its bit moves from byte 2
// to byte 3 and the result is 0. From point 3 it leaves the lane: its bit is cleared with no new
// one set, the line becomes the bay entry line at point 0, and the result is 1.
TEST_F(AiPitStop, down_the_lane_the_car_turns_into_its_bay_line_after_its_bay_entry_point) {
    const struct {
        const char* what;
        std::uint16_t from;
        std::uint32_t result, line_after;
        std::uint16_t current_after;
        std::uint8_t mask_from_after, mask_to_after;
    } cases[] = {
        {"reaching the bay entry point", 2, 0, pit_lane, 3, 0x00, 0x01},
        {"passing it", 3, 1, bay_entry_lines, 0, 0x00, 0x00},
    };
    for (const auto& c : cases) {
        stand_on_point(pit_lane, pit_lane_points, c.from, static_cast<std::int16_t>(c.from - 1));
        // The bit is planted on the point the car leaves and the next byte is emptied, so both
        // halves of the handover show.
        rdram.write_u8(mask_in + c.from, 0x01);
        rdram.write_u8(mask_in + c.from + 1, 0x00);
        EXPECT_EQ(call(address::drive_pit_lane_in, {participant.address()}), c.result) << c.what;
        EXPECT_EQ(participant.line().get(), c.line_after) << c.what;
        EXPECT_EQ(participant.current_point().get(), c.current_after) << c.what;
        EXPECT_EQ(mask_byte(mask_in, c.from), c.mask_from_after) << c.what;
        EXPECT_EQ(mask_byte(mask_in, c.from + 1u), c.mask_to_after) << c.what;
    }
    // These read what the last case left behind, so the case that enters the bay line has to stay
    // last. A previous point of -1 means the car has none yet on its new line.
    EXPECT_EQ(participant.point_count().get(), bay_line_points);
    EXPECT_EQ(participant.previous_point().get(), -1);
}

// Starts one point short of the braking point, so this call is the one that reaches it. The car is
// still in the lane afterwards, hence the result of 0.
TEST_F(AiPitStop, at_the_lanes_braking_point_the_car_brakes_for_its_bay) {
    stand_on_point(pit_lane, pit_lane_points, pit_braking_point - 1, pit_braking_point - 2);
    EXPECT_EQ(call(address::drive_pit_lane_in, {participant.address()}), 0u);
    // The whole word is compared, so the `in_pit_lane` bit set by the constructor has to be gone
    // as well.
    EXPECT_EQ(participant.flags().get(), flag::past_pit_braking_point);
    EXPECT_EQ(participant.ai_mode().get(), game::ai_mode::corner_braking);
    EXPECT_EQ(participant.deceleration().get(), 4.0f);
    EXPECT_EQ(participant.brake_to_speed().get(), pit_braking_speed);
}

// Both cases start from grip row 1. A wear count of -1 drops the row to 0, while 5 leaves it at 1;
// the count itself goes back to 0 either way.
TEST_F(AiPitStop, the_pit_entry_starts_the_tyre_count_again_and_a_late_stop_takes_grip_row_0) {
    const struct {
        std::int16_t wear;
        std::uint16_t grip_after;
    } cases[] = {{-1, 0}, {5, 1}};
    for (const auto& c : cases) {
        place(car, 100.0, 100.0);
        participant.wear_count().set(c.wear);
        participant.grip_row().set(1);
        step(address::ai_pit_entry_step);
        EXPECT_EQ(participant.wear_count().get(), 0) << c.wear;
        EXPECT_EQ(participant.grip_row().get(), c.grip_after) << c.wear;
        EXPECT_EQ(participant.line().get(), pit_lane);
        EXPECT_EQ(participant.point_count().get(), pit_lane_points);
        EXPECT_EQ(participant.previous_point().get(), -1);
        EXPECT_EQ(car.callback(), address::ai_pit_lane_in_step);
    }
    // The recorded calls add up over the loop: two cases of one frame make 2. Another case raises
    // this number.
    EXPECT_EQ(fakes.count("step_car"), 2u) << "the race update ran in each frame";
}

// A draw of 0x25 counts as 5, and 5 * 100.5 = 502.5 is cut to 502, giving 20000 + 502 = 20502. A
// draw of 0 adds nothing.
TEST_F(AiPitStop, in_the_bay_the_car_stops_for_its_levels_service_time_and_a_drawn_extra) {
    const struct {
        std::uint32_t draw;
        std::int32_t countdown;
    } cases[] = {{0x00, 20000}, {0x25, 20502}};  // 5 draws of 100.5, truncated
    for (const auto& c : cases) {
        // A speed above zero at the start shows that the step itself brings the car to rest.
        participant.current_speed().set(0.5f);
        stand_on_point(bay_entry_lines, bay_line_points, bay_line_points - 1, bay_line_points - 2);
        randoms = {c.draw};
        car.set_callback(address::ai_pit_bay_in_step);
        step(address::ai_pit_bay_in_step);
        EXPECT_EQ(participant.line().get(), bay_exit_lines) << "the bay exit line is next";
        EXPECT_EQ(participant.current_speed().get(), 0.0f);
        EXPECT_EQ(participant.pit_service_countdown().get(), c.countdown) << c.draw;
        EXPECT_EQ(car.callback(), address::ai_pit_service_step);
    }
}

// A frame takes 333 units: 60 frames take 19980 and leave 20, so the service is still running.
// Frame 61 brings the count to 20 - 333 = -313, and in that same frame the callback moves on. The
// count is not held at zero.
TEST_F(AiPitStop, a_service_of_20000_units_takes_61_frames) {
    participant.pit_service_countdown().set(20000);
    car.set_callback(address::ai_pit_service_step);
    for (int frame = 1; frame <= 60; ++frame) {
        step(address::ai_pit_service_step);
    }
    EXPECT_EQ(participant.pit_service_countdown().get(), 20);
    EXPECT_EQ(car.callback(), address::ai_pit_service_step);
    step(address::ai_pit_service_step);
    EXPECT_EQ(participant.pit_service_countdown().get(), -313);
    EXPECT_EQ(car.callback(), address::ai_pit_wait_clear_step);
}

// Car n is bit n - 1 of a mask byte. The cases fix who has way: a car driving in blocks those with
// a lower number, a car driving out blocks those with a higher one, and a car's own bit does not
// count. So car 4 waits for car 5 driving in (0x10) and car 3 driving out (0x04), but not for the
// two the other way round. Point 0 is looked at; the lane exit point is not.
TEST_F(AiPitStop, a_car_leaves_its_bay_when_no_car_with_way_holds_the_lane_before_it) {
    const struct {
        const char* what;
        std::uint16_t number;
        std::uint32_t point;
        std::uint8_t in, out;
        bool clear;
    } cases[] = {
        {"car 1: only itself driving in", 1, 5, 0x01, 0xFF, true},
        {"car 1: car 2 driving in", 1, 5, 0x02, 0x00, false},
        {"car 1: car 2 driving in at the lane's first point", 1, 0, 0x02, 0x00, false},
        {"car 1: car 2 driving in at its lane exit point", 1, lane_exit, 0x02, 0x00, true},
        {"car 8: every car driving in", 8, 5, 0xFF, 0x80, true},
        {"car 8: car 7 driving out", 8, 5, 0x00, 0x40, false},
        {"car 4: car 5 driving in", 4, 2, 0x10, 0x00, false},
        {"car 4: car 3 driving out", 4, 2, 0x00, 0x04, false},
        {"car 4: car 3 driving in, car 5 out", 4, 2, 0x04, 0x10, true},
    };
    for (const auto& c : cases) {
        // Both masks are emptied for each case, since a bit left by the case before would hold up
        // the next car.
        for (std::uint32_t i = 0; i < 32; ++i) {
            rdram.write_u8(mask_in + i, 0);
            rdram.write_u8(mask_out + i, 0);
        }
        rdram.write_u8(mask_in + c.point, c.in);
        rdram.write_u8(mask_out + c.point, c.out);
        const CarObject waiting = c.number == 1 ? car : car_object(c.number);
        waiting.track_position().set(10);
        waiting.surface_and_hide_bits().set(0);
        waiting.set_callback(address::ai_pit_wait_clear_step);
        // The step gets no argument and works on the current object, so the waiting car has to be
        // put there before the call.
        game::current_object_u32_800DB5D0.set(rdram.base(), waiting.address());
        call(address::ai_pit_wait_clear_step);
        EXPECT_EQ(waiting.callback(), c.clear ? address::ai_pit_bay_out_step : address::ai_pit_wait_clear_step)
            << c.what;
    }
}

// Condition 1 gives speed row 0, conditions 2 and 3 give row 1. The row starts at the opposite
// value in each case, so a step that left it alone would fail.
TEST_F(AiPitStop, out_of_the_bay_the_car_takes_the_lane_at_its_exit_point_with_the_conditions_speed_row) {
    const struct {
        std::int16_t condition;
        std::uint8_t row_before, row_after;
    } cases[] = {{1, 1, 0}, {2, 0, 1}, {3, 0, 1}};
    for (const auto& c : cases) {
        rdram.write_u16(0x8015FD60, static_cast<std::uint16_t>(c.condition));
        participant.speed_row().set(c.row_before);
        stand_on_point(bay_exit_lines, bay_line_points, bay_line_points - 1, bay_line_points - 2);
        // The bay lines use the same mask bytes as the lane, indexed by their own points, so the
        // bit of the last bay point has to go before the car is on the lane.
        rdram.write_u8(mask_out + bay_line_points - 1, 0x01);
        car.set_callback(address::ai_pit_bay_out_step);
        step(address::ai_pit_bay_out_step);
        EXPECT_EQ(participant.speed_row().get(), c.row_after) << c.condition;
        EXPECT_EQ(participant.line().get(), pit_lane);
        EXPECT_EQ(participant.current_point().get(), lane_exit);
        EXPECT_EQ(participant.current_speed().get(), lane_return_speed);
        // The yaw equals the target heading within the same frame: the car is turned at once and
        // does not steer round over several frames.
        EXPECT_EQ(car.yaw().get(), participant.target_heading().get()) << "heading for its exit point";
        EXPECT_EQ(mask_byte(mask_out, bay_line_points - 1), 0) << "its last bay point cleared";
        EXPECT_EQ(car.callback(), address::ai_pit_lane_out_step);
    }
}

// The line has 41 points so that point 40 exists on it but lies beyond the 32 mask bytes.
TEST_F(AiPitStop, along_the_lane_out_mask_b_follows_the_car_every_frame_and_ignores_points_it_does_not_hold) {
    straight_line(pit_lane, 41);
    participant.line().set(pit_lane);
    participant.point_count().set(41);
    place(car, 0.0, -100.0);  // far from every point: nothing is passed
    car.set_callback(address::ai_pit_lane_out_step);
    participant.previous_point().set(2);
    participant.current_point().set(3);
    // Bits of cars 1 and 2 together: the step may take away just its own, which leaves 0x02.
    rdram.write_u8(mask_out + 2, 0x03);
    step(address::ai_pit_lane_out_step);
    EXPECT_EQ(mask_byte(mask_out, 2), 0x02);
    EXPECT_EQ(mask_byte(mask_out, 3), 0x01);
    EXPECT_EQ(car.callback(), address::ai_pit_lane_out_step);

    // No previous point, and a point beyond the 32 the masks hold.
    participant.previous_point().set(-1);
    // With no previous point there is no bit to clear, and point 40 has no byte to set.
    participant.current_point().set(40);
    step(address::ai_pit_lane_out_step);
    EXPECT_EQ(mask_byte(mask_out, 40), testsupport::poison_byte_at(mask_out + 40));
    // A previous point of -1 read as an unsigned 16-bit index would be 0xFFFF, so this byte shows
    // whether the step wrote there.
    EXPECT_EQ(rdram.read_u8(mask_out + 0xFFFF), testsupport::poison_byte_at(mask_out + 0xFFFF));
}

// Takes two steps in a row: the first passes the last lane point and clears the car's bit there,
// the second puts the car back on the main line.
TEST_F(AiPitStop, past_the_lanes_last_point_the_car_rejoins_the_main_line_at_the_pit_exit_point) {
    participant.current_speed().set(5.0f);
    stand_on_point(pit_lane, pit_lane_points, pit_lane_points - 1, pit_lane_points - 2);
    rdram.write_u8(mask_out + pit_lane_points - 1, 0x01);
    step(address::ai_pit_lane_out_step);
    EXPECT_EQ(mask_byte(mask_out, pit_lane_points - 1), 0);
    EXPECT_EQ(car.callback(), address::ai_pit_rejoin_step);

    // Two flags go in and one comes out: the rejoin clears `past_pit_braking_point` but keeps
    // `pit_stop_done`. The `following` flag is planted to show that passing state from before the
    // stop is dropped.
    participant.flags().set(flag::past_pit_braking_point | flag::pit_stop_done);
    participant.passing_flags().set(game::passing_flag::following);
    step(address::ai_pit_rejoin_step);
    EXPECT_EQ(participant.flags().get(), flag::pit_stop_done);
    EXPECT_EQ(participant.line().get(), line);
    EXPECT_EQ(participant.point_count().get(), main_line_points);
    // The car joins the main line at the pit exit point and not at point 0, again with no previous
    // point.
    EXPECT_EQ(participant.current_point().get(), pit_exit_point);
    EXPECT_EQ(participant.previous_point().get(), -1);
    EXPECT_EQ(participant.passing_flags().get(), 0);
    EXPECT_EQ(car.callback(), address::ai_car_step);
}

}  // namespace
}  // namespace race_ai_test
