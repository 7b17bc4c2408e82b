// The AI race car: the speed control (speed rows, braking, speed bands, stun time, contacts),
// the display values, the AI car step with its pit entry, and the per-car race update with its
// level of detail, hooks and car 1's camera.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "ai_driving_fixture.h"
#include "vantor/console_math.h"

namespace race_ai_test {
namespace {

namespace ai_mode = game::ai_mode;
// The bit of the car's state that the braking cases expect to stay set while the car is still
// slowing, and to be cleared once its braking speed is reached.
constexpr std::uint32_t brake_light = 0x10;

// The game's cosine of an angle in degrees, as the speed bands take it.
float band_cosine(float degrees) { return static_cast<float>(car_test::game_cosine(degrees)); }

// A car whose speed this frame comes from its speed control alone.
class SpeedControl : public AiDriving {
protected:
    // An acceleration of 1 makes the expected gain in the lowest band just the cosine, and a
    // braking speed of 0 keeps the braking speed out of tests that do not set one. The factor of
    // 0.5 matters only above 200, where it scales the angle.
    SpeedControl() {
        participant.effective_acceleration().set(1.0f);
        participant.high_speed_factor().set(0.5f);
        participant.top_speed().set(400.0f);
        participant.brake_to_speed().set(0.0f);
    }
    // The speed is written afresh before each frame, so the rows of a table do not build on each
    // other's speed. Everything else, such as the stun time, mode and flags, carries over unless
    // the test resets it.
    float frame(float speed) {
        participant.current_speed().set(speed);
        call(update_ai_speed, {participant.address()});
        return participant.current_speed().get();
    }
    // The speed after one frame of acceleration with the factor and the angle in the band.
    static float accelerated(float speed, float acceleration, float within, double boost_factor = 1.0) {
        // The order of widths matters because the tests compare exactly: cosine times acceleration
        // is a float product, the boost and the sum are in double, and only the result is narrowed
        // to float.
        return static_cast<float>(static_cast<double>(speed) +
                                  boost_factor * static_cast<double>(band_cosine(within) * acceleration));
    }
};

// A band includes its upper end: at 50 the factor is still 1 with an angle of 50, and at 100 it is
// 2. At 120 two bands are passed, giving 4 and an angle of 20. From 200 the factor stays at 16, so
// 210 leaves 10 times 0.5, an angle of 5 degrees.
TEST_F(SpeedControl, each_band_of_50_doubles_the_acceleration_and_the_cosine_takes_the_rest) {
    const struct {
        float speed, boost;
        float acceleration, within;
        double boost_factor;
    } cases[] = {
        {40.0f, 0.0f, 1.0f, 40.0f, 1.0},     {50.0f, 0.0f, 1.0f, 50.0f, 1.0},
        {100.0f, 0.0f, 2.0f, 50.0f, 1.0},    // one band, 50 left
        {120.0f, 0.0f, 4.0f, 20.0f, 1.0},    {210.0f, 0.0f, 16.0f, 5.0f, 1.0},  // above 200: 10 times 0.5
        {250.0f, 0.0f, 16.0f, 25.0f, 1.0},   {250.0f, 0.5f, 16.0f, 28.125f, 6.0},  // boosted: 50 times 0.5625
    };
    for (const auto& c : cases) {
        participant.passing_boost().set(c.boost);
        EXPECT_EQ(frame(c.speed), accelerated(c.speed, c.acceleration, c.within, c.boost_factor))
            << c.speed << " boost " << c.boost;
    }
}

// The fixed loss is 0.25 a frame, taken after any acceleration in the same frame. From 149.5 the
// car gains 4 times the cosine of 49.5 degrees, about 2.6, passes 150 and then loses 0.25; it is
// not clamped to the target.
TEST_F(SpeedControl, above_the_target_speed_the_car_loses_a_fixed_amount_also_after_accelerating) {
    participant.top_speed().set(150.0f);
    EXPECT_EQ(frame(160.0f), 159.75f);
    const float overshoot = accelerated(149.5f, 4.0f, 49.5f);
    // Without an overshoot the second loss would not apply and the next expectation would test
    // something else, so the premise is checked first.
    ASSERT_GT(overshoot, 150.0f);
    EXPECT_EQ(frame(149.5f), static_cast<float>(static_cast<double>(overshoot) - overspeed_deceleration));
}

// Each frame takes 333 off the stun time and stops at 0: 334 leaves 1, and 100 leaves 0. Whether
// the car accelerates depends on the time before the subtraction, so 333 still holds it for this
// frame although it ends at 0. A negative time counts as no stun and is left as it is.
TEST_F(SpeedControl, a_stunned_car_does_not_accelerate_and_its_stun_time_runs_down_to_0) {
    const struct {
        std::int32_t stun, after;
        bool accelerates;
    } cases[] = {{333, 0, false}, {334, 1, false}, {100, 0, false}, {666, 333, false}, {0, 0, true}, {-5, -5, true}};
    for (const auto& c : cases) {
        participant.stun_timer().set(c.stun);
        EXPECT_EQ(frame(40.0f), c.accelerates ? accelerated(40.0f, 1.0f, 40.0f) : 40.0f) << c.stun;
        EXPECT_EQ(participant.stun_timer().get(), c.after) << c.stun;
    }
    // Not accelerating because it is at its target speed, the stun time runs down all the same.
    participant.top_speed().set(40.0f);
    // 700 less 333 is 367. The speed equals the target here, so it neither gains nor takes the
    // overspeed loss.
    participant.stun_timer().set(700);
    EXPECT_EQ(frame(40.0f), 40.0f);
    EXPECT_EQ(participant.stun_timer().get(), 367);
}

// A braking step takes the full deceleration of 8 and is not clamped to the braking speed of 45:
// 60 gives 52 and braking goes on, while 50 gives 42, which ends corner braking in the corner mode
// and follow braking in the free mode. Realigning keeps its mode and the light even below 45.
TEST_F(SpeedControl, the_braking_modes_step_down_to_their_speed_and_then_change_mode) {
    const struct {
        const char* what;
        std::uint8_t mode;
        float speed;
        std::uint8_t mode_after;
        float speed_after;
        std::uint32_t state_after;
    } cases[] = {
        {"corner braking, above", ai_mode::corner_braking, 60.0f, ai_mode::corner_braking, 52.0f, brake_light},
        {"corner braking, undershooting", ai_mode::corner_braking, 50.0f, ai_mode::corner, 42.0f, 0},
        {"following, reaching the speed", ai_mode::follow_braking, 50.0f, ai_mode::free, 42.0f, 0},
        {"realigning", ai_mode::realign, 50.0f, ai_mode::realign, 42.0f, brake_light},
        // Holding the corner speed: a car above it loses the fixed amount.
        {"at the corner", ai_mode::corner, 46.0f, ai_mode::corner, 45.75f, brake_light},
    };
    for (const auto& c : cases) {
        participant.ai_mode().set(c.mode);
        // Both passing flags are set in each row so that the check below can tell which are
        // removed: only the end of follow braking drops the following flag, and the blocked flag
        // survives everywhere.
        participant.passing_flags().set(game::passing_flag::blocked | game::passing_flag::following);
        participant.brake_to_speed().set(45.0f);
        participant.deceleration().set(8.0f);
        // The light is already on before the frame, so a state of 0 afterwards means that this
        // frame cleared it.
        car.state().set(brake_light);
        EXPECT_EQ(frame(c.speed), c.speed_after) << c.what;
        EXPECT_EQ(participant.ai_mode().get(), c.mode_after) << c.what;
        EXPECT_EQ(car.state().get(), c.state_after) << c.what;
        const std::uint8_t passing = c.mode == ai_mode::follow_braking
                                         ? game::passing_flag::blocked
                                         : game::passing_flag::blocked | game::passing_flag::following;
        EXPECT_EQ(participant.passing_flags().get(), passing) << c.what;
    }
}

// The change to the corner mode belongs to a braking step that ends below 45. A car that starts
// the frame at 40 takes no such step, so it gains speed as in free driving and stays in corner
// braking.
TEST_F(SpeedControl, a_braking_car_at_or_below_its_speed_accelerates_towards_the_top_speed) {
    participant.ai_mode().set(ai_mode::corner_braking);
    participant.brake_to_speed().set(45.0f);
    EXPECT_EQ(frame(40.0f), accelerated(40.0f, 1.0f, 40.0f));
    EXPECT_EQ(participant.ai_mode().get(), ai_mode::corner_braking);
}

// The low bits hold a count of light contacts, each costing 1.5, and 0x08 marks a heavy one, which
// halves what is left: 100 less 3 times 1.5 is 95.5, then 47.75. Halving first would give 45.5. A
// heavy contact also sets flag 0x04, and adds 1000.5 to the stun time unless that is already near
// its limit or the car is left very slow.
TEST_F(SpeedControl, contacts_cost_speed_per_light_contact_then_a_heavy_one_stuns) {
    const struct {
        const char* what;
        std::int32_t stun;
        std::uint8_t bits;
        float speed;
        std::int32_t stun_after;
        float speed_after;
        std::uint8_t flags_after;
    } cases[] = {
        {"three light and a heavy contact", 0, 0x0B, 100.0f, 1000, 47.75f, 0x04},
        {"light contacts only", 0, 0x03, 100.0f, 0, 95.5f, 0},
        // 1 left of the stun time plus 1000.5: to nearest even.
        {"a heavy contact while stunned", 334, 0x08, 100.0f, 1002, 50.0f, 0x04},
        {"a heavy contact at the stun limit", 6000, 0x08, 100.0f, 5667, 50.0f, 0x04},
        {"a heavy contact that nearly stops the car", 0, 0x08, 8.0f, 0, 4.0f, 0x04},
    };
    for (const auto& c : cases) {
        participant.top_speed().set(c.speed);  // nothing to accelerate to
        // The stun time runs down before the contact adds to it: 334 becomes 1, then 1001.5, which
        // rounds to 1002. At 6000 only the 333 comes off, leaving 5667.
        participant.stun_timer().set(c.stun);
        participant.flags().set(0);
        // The contact bits share their byte with the bits in 0x70. The frame must consume the
        // contacts, so that they do not count twice, and leave the others alone.
        car.surface_and_hide_bits().set(static_cast<std::uint8_t>(0x70 | c.bits));
        EXPECT_EQ(frame(c.speed), c.speed_after) << c.what;
        EXPECT_EQ(participant.stun_timer().get(), c.stun_after) << c.what;
        EXPECT_EQ(participant.flags().get(), c.flags_after) << c.what;
        EXPECT_EQ(car.surface_and_hide_bits().get(), 0x70) << c.what;
    }
}

// The same sum as in the stunned case, 1 plus 1000.5, must give 1001 when rounding toward zero
// instead of 1002, so the conversion has to follow the mode that is set and not a fixed rule.
TEST_F(SpeedControl, the_stun_time_is_rounded_in_the_current_rounding_mode) {
    struct RoundingMode {
        // The object lives until the test returns, so the frame runs in its mode, and its
        // destructor sets mode 0 again on every way out of the test, keeping the change from
        // reaching later tests.
        RoundingMode() { vantor::set_fp_rounding_mode(1); }
        ~RoundingMode() { vantor::set_fp_rounding_mode(0); }
    } toward_zero;
    participant.top_speed().set(100.0f);
    participant.stun_timer().set(334);
    car.surface_and_hide_bits().set(0x08);
    frame(100.0f);
    EXPECT_EQ(participant.stun_timer().get(), 1001);
}

// Table entries are found at 8 times the row plus the column: row 1, column 2 is entry 10, or 1 +
// 0.25 * 10 = 3.5. A row is on its column when the column is the row plus 1; otherwise flag 0x20,
// the wish for a stop, joins the 0x01 already there. With the rule off, neither happens.
TEST_F(SpeedControl, the_speed_row_in_force_sets_the_speeds_and_a_row_off_its_column_wants_a_pit_stop) {
    for (std::uint32_t i = 0; i < 16; ++i) {
        // Each entry gets a different value that a float holds exactly, so a wrong index shows as
        // a wrong factor and the products can be compared exactly.
        rdram.write_f32(0x80091A60 + 4 * i, 1.0f + 0.25f * static_cast<float>(i));
    }
    participant.base_acceleration().set(2.0f);
    participant.cruise_speed().set(4.0f);
    participant.top_speed().set(40.0f);
    const struct {
        std::uint16_t rule;
        std::uint8_t row;
        std::int16_t column;
        float factor;
        bool wanted;
    } cases[] = {{1, 0, 1, 1.25f, false}, {1, 0, 2, 1.5f, true}, {1, 1, 1, 3.25f, true},
                 {1, 1, 2, 3.5f, false},  {0, 0, 2, 0.0f, false}};
    for (const auto& c : cases) {
        rdram.write_u16(0x8015FD62, c.rule);
        rdram.write_u16(0x8015FD60, static_cast<std::uint16_t>(c.column));
        participant.speed_row().set(c.row);
        participant.flags().set(game::participant_flag::pit_stop_done);
        // Both results start at 0, a value that no table entry could produce, so the row with the
        // rule off shows that no factor was applied.
        participant.effective_acceleration().set(0.0f);
        participant.effective_cruise_speed().set(0.0f);
        frame(40.0f);
        EXPECT_EQ(participant.effective_acceleration().get(), 2.0f * c.factor) << c.row << ", " << c.column;
        EXPECT_EQ(participant.effective_cruise_speed().get(), 4.0f * c.factor) << c.row << ", " << c.column;
        EXPECT_EQ(participant.flags().get(), c.wanted ? 0x21 : 0x01) << c.row << ", " << c.column;
    }
}

// The lean is an eighth of the steering angle, limited to 4 either way, and the wheels follow the
// angle itself up to 16: 20 gives a lean of 2.5 but wheels at 16. Both shown speeds are a quarter
// of the current speed, 10 giving 2.5.
TEST_F(AiDriving, the_car_leans_and_turns_its_wheels_by_the_steering_within_their_limits) {
    const struct {
        float steering, lean, wheels;
    } cases[] = {{8.0f, 1.0f, 8.0f}, {20.0f, 2.5f, 16.0f}, {40.0f, 4.0f, 16.0f}, {-40.0f, -4.0f, -16.0f}};
    for (const auto& c : cases) {
        participant.steering_angle().set(c.steering);
        participant.current_speed().set(10.0f);
        call(set_ai_car_display_values, {participant.address()});
        EXPECT_EQ(car.body_roll().get(), c.lean) << c.steering;
        EXPECT_EQ(car.shown_steering_wheel_angle().get(), c.wheels) << c.steering;
        EXPECT_EQ(car.shown_ground_speed().get(), 2.5f);
        EXPECT_EQ(car.shown_wheel_speed().get(), 2.5f);
    }
}

// Car 1 standing on the points of its line (all at the origin), so that each frame reaches one.
class AiCarStep : public AiDriving {
protected:
    // With both speeds at 0 the car stays at the origin, so progress along the line comes from the
    // coinciding points and not from movement.
    AiCarStep() {
        follow_line({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
        participant.top_speed().set(0.0f);
        participant.current_speed().set(0.0f);
        car.set_callback(game::address::ai_car_step);
    }
    void step() { call(game::address::ai_car_step); }
};

// Besides the order of the calls, this checks that a speed changed by the hook is the one used for
// the move in the same step.
TEST_F(AiCarStep, the_step_runs_speed_target_traffic_the_speed_hook_move_and_the_race_update_in_order) {
    follow_line({{0.0, 0.0}, {0.0, 100.0}, {0.0, 200.0}});
    participant.current_point().set(1);
    participant.top_speed().set(10.0f);
    participant.current_speed().set(10.0f);
    // The car enters the step at its top speed of 10 and would move towards the point at 100.
    // Stopping it here leaves the position and the distance per frame at 0 only if the move comes
    // after the hook.
    on_reduce_ai_speed = [this] { participant.current_speed().set(0.0f); };
    step();
    EXPECT_EQ(calls_among({"reduce_ai_speed", "begin_car_update", "update_ai_heading", "step_car", "car_update_draw_flags",
                           "update_player_controls_and_camera"}),
              (std::vector<std::string>{"reduce_ai_speed", "begin_car_update", "update_ai_heading", "step_car",
                                        "car_update_draw_flags", "update_player_controls_and_camera"}));
    EXPECT_EQ(fakes.calls_to("reduce_ai_speed").at(0).a[0], participant.address());
    EXPECT_EQ(fakes.calls_to("step_car").at(0).a[0], record.address());
    EXPECT_EQ(car.position().z().get(), 0.0) << "moved with the lowered speed";
    EXPECT_EQ(record.distance_per_frame().get(), 0.0);
}

// The turn needs both conditions: flag 0x20 and the step from the point before the entry onto the
// entry. It then replaces 0x20 with 0x02 and hands the car to the pit entry step. A car already at
// the entry point has missed it and keeps its wish.
TEST_F(AiCarStep, a_car_that_wants_a_stop_turns_into_the_pit_lane_at_its_entry_point) {
    const struct {
        const char* what;
        std::uint16_t point;
        std::uint8_t flags, flags_after;
        std::uint32_t step_after;
    } cases[] = {
        {"passing the entry, stop wanted", pit_entry - 1, 0x20, 0x02, game::address::ai_pit_entry_step},
        {"passing the entry, no stop", pit_entry - 1, 0x00, 0x00, game::address::ai_car_step},
        {"passing another point, stop wanted", pit_entry, 0x20, 0x20, game::address::ai_car_step},
    };
    for (const auto& c : cases) {
        // The first row leaves the pit entry step installed, so the callback is put back before
        // each row.
        car.set_callback(game::address::ai_car_step);
        participant.current_point().set(c.point);
        participant.flags().set(c.flags);
        step();
        EXPECT_EQ(participant.current_point().get(), c.point + 1) << c.what;
        EXPECT_EQ(participant.flags().get(), c.flags_after) << c.what;
        EXPECT_EQ(car.callback(), c.step_after) << c.what;
    }
}

class RaceCarUpdate : public AiDriving {
protected:
    void update(std::uint16_t car_number) {
        // Participants lie 0xA8 bytes apart, indexed by car number, so car 1's is at 0x80162758.
        // The participant goes first and the car's record second.
        call(update_race_car, {0x801626B0u + 0xA8u * car_number, car_record(car_number).address()});
    }
};

// Distances are signed on a ring of 100 positions: from 99 to 0 is one ahead, from 2 to 95 is
// seven behind. The narrow bands reach further ahead than behind, so three ahead still gets mask
// bit 4 while three behind does not. One of 0x10, 0x20 and 0x40 replaces the old 0x70, or none in
// modes 5 and 8; the low bits and 0x80 stay.
TEST_F(RaceCarUpdate, the_detail_and_draw_bits_follow_the_distance_from_the_followed_car) {
    const struct {
        const char* what;
        std::int16_t mode, wide;
        std::uint16_t view, position;
        std::uint8_t bits;
        std::uint32_t mask;
        std::uint8_t bits_after;
    } cases[] = {
        {"game mode 5", 5, 0, 50, 90, 0x73, 0x20000005, 0x03},
        {"game mode 8", 8, 0, 50, 90, 0x73, 0x20000005, 0x03},
        {"automatically driven", 1, 0, 50, 90, 0xF3, 0x20000004, 0xC3},
        {"level", 1, 0, 50, 50, 0x73, 0x20000005, 0x43},
        {"one ahead", 1, 0, 50, 51, 0x73, 0x20000004, 0x43},
        {"three ahead", 1, 0, 50, 53, 0x73, 0x20000004, 0x13},
        {"five ahead", 1, 0, 50, 55, 0x73, 0x20000000, 0x23},
        {"two behind", 1, 0, 50, 48, 0x73, 0x20000004, 0x13},
        {"three behind", 1, 0, 50, 47, 0x73, 0x20000000, 0x23},
        {"one ahead across the line", 1, 0, 99, 0, 0x73, 0x20000004, 0x43},
        {"two behind across the line", 1, 0, 0, 98, 0x73, 0x20000004, 0x13},
        {"wide band, seven ahead", 1, 1, 50, 57, 0x73, 0x20000005, 0x43},
        {"wide band, eight ahead", 1, 1, 50, 58, 0x73, 0x20000000, 0x23},
        {"wide band, seven behind across the line", 1, 1, 2, 95, 0x73, 0x20000005, 0x43},
    };
    for (const auto& c : cases) {
        rdram.write_u16(0x800E884C, static_cast<std::uint16_t>(c.mode));
        rdram.write_u16(0x8015FC3C, static_cast<std::uint16_t>(c.wide));
        rdram.write_u16(0x8008E826, c.view);
        car.track_position().set(c.position);
        car.surface_and_hide_bits().set(c.bits);
        // The calls of earlier rows are dropped, so the count of one step and the mask read from
        // it belong to this row.
        fakes.calls.clear();
        update(1);
        ASSERT_EQ(fakes.count("step_car"), 1u) << c.what;
        EXPECT_EQ(fakes.calls_to("step_car")[0].a[1], c.mask) << c.what;
        EXPECT_EQ(car.surface_and_hide_bits().get(), c.bits_after) << c.what;
    }
}

// Both cars go through the same update, and only car 1 may reach the controls and camera. A
// steering angle of 0 keeps the heading at the yaw of 123.5 that is expected back.
TEST_F(RaceCarUpdate, the_car_hands_on_its_speed_and_car_1_runs_its_controls_and_camera) {
    const CarObject second = car_object(2);
    for (const CarObject& stepped : {car, second}) {
        const std::uint16_t number = stepped.car_number().get();
        const RaceParticipant own{rdram.base(), 0x801626B0u + 0xA8u * number};
        own.current_speed().set(12.5f);
        own.steering_angle().set(0.0f);
        stepped.yaw().set(123.5f);
        stepped.track_position().set(10);
        // The update is handed only the participant and the record, so the current object has to
        // name the same car.
        game::current_object_u32_800DB5D0.set(rdram.base(), stepped.address());
        fakes.calls.clear();
        update(number);
        EXPECT_EQ(car_record(number).distance_per_frame().get(), 12.5) << number;
        EXPECT_EQ(calls_among({"begin_car_update", "update_ai_heading", "step_car", "car_update_draw_flags"}),
                  (std::vector<std::string>{"begin_car_update", "update_ai_heading", "step_car", "car_update_draw_flags"}));
        const auto camera = fakes.calls_to("update_player_controls_and_camera");
        if (number != 1) {
            EXPECT_TRUE(camera.empty());
            continue;
        }
        EXPECT_EQ(car_record(1).body_yaw().get(), 123.5);
        EXPECT_EQ(car_record(1).travel_direction().get(), 123.5);
        ASSERT_EQ(camera.size(), 1u);
        EXPECT_EQ(camera[0].a[0], car_record(1).address());
        // The camera takes its angles as raw float bits in integer arguments, so the expected
        // values are bit casts and not conversions.
        EXPECT_EQ(camera[0].a[1], std::bit_cast<std::uint32_t>(123.5f));
        EXPECT_EQ(camera[0].a[2], std::bit_cast<std::uint32_t>(123.5f));
        EXPECT_EQ(camera[0].a[3], 0u);
    }
}

}  // namespace
}  // namespace race_ai_test
