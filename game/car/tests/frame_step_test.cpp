// The per-car frame step and the car pass on the car harness: the stages each flag word asks for
// (with the port's collision-flag and push-out hooks), the body's track position and its modes,
// the rotation matrix's order of turns, the route event points, a front-end car's whole frame,
// its display values, and the pass over the car slots. The stages of other Parts are recorded
// stand-ins here.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "car_harness.h"
#include "game/addresses.h"
#include "game/car.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/matrices.h"
#include "game/race.h"

namespace {

namespace address = game::address;
namespace state = game::car_state;
using car_test::pi;
using testsupport::RecordedCall;

// A body probe's state word packs several fields: the progress below bit 14, the section from bit
// 14, the low four bits of the car number from bit 25, and the mode in bits 29 and 30. The tests
// build and take apart the word by these positions.
constexpr std::uint32_t section = 0x123;
constexpr std::uint32_t progress = 5;
constexpr std::uint32_t route_points = 0x80500000;

class FrameStep : public car_test::OneCarTest {
protected:
    FrameStep() {
        // The scales cancel out (2.0 x 0.5 = 1), so a distance of 6 per frame reads as a road
        // speed of 6.
        plant({{game::road_speed_scale_1_f64_800AB730, 2.0}, {game::road_speed_scale_2_f64_800AB738, 0.5}});
        object.state().set(0);
        object.effect_requests().set(0);
        object.position().x().set(10.0);
        object.position().y().set(2.0);
        object.position().z().set(20.0);
        // The object's yaw of 30 and the body yaw of 45 differ on purpose: the tests tell from the
        // value which of the two a step has used or copied.
        object.yaw().set(30.0f);
        object.pitch().set(0.0f);
        object.roll().set(0.0f);
        object.track_position().set(4);
        body.probe().state().set((section << 14) | progress);
        car.body_yaw().set(45.0);
        car.distance_per_frame().set(6.0);
    }

    // The stages of other Parts that the frame step runs, recorded.
    void record_stages() {
        // Binding replaces each stage with a recorder, so a step shows its choice and order of
        // stages without their effects. Tests that check a stage's own result must leave it
        // unbound.
        for (const auto& [stage, name] : {std::pair{address::build_car_rotation_matrix, "build_car_rotation_matrix"},
                                          {address::resolve_wall_collision, "resolve_wall_collision"},
                                          {address::push_body_off_wall, "push_body_off_wall"},
                                          {address::respond_to_wall_contacts, "respond_to_wall_contacts"},
                                          {address::update_car_outline, "update_car_outline"},
                                          {address::update_route_event_point, "update_route_event_point"}}) {
            fakes.bind(stage, name);
        }
    }

    // The calls of one frame step, those with telling arguments named with them.
    std::vector<std::string> step(std::uint32_t flags) {
        // Without the clearing, the list would also hold the calls of earlier steps in the same
        // test.
        fakes.calls.clear();
        call(address::step_car, {car.address(), flags});
        return called([](const RecordedCall& c) -> std::string {
            // The top hex digit of the first argument tells the two kinds of wall query apart: 2
            // where the probes are placed, 0 where the contacts are answered. The second argument
            // is the track section.
            if (c.name == "resolve_wall_collision") {
                return "resolve_wall_collision " + std::to_string(c.a[0] >> 28) + " " + std::to_string(c.a[1]);
            }
            if (c.name == "update_car_outline") {
                return "update_car_outline " + std::to_string(c.a[1]);
            }
            // An empty string leaves the call listed under its plain name.
            return {};
        });
    }

    // Its initializer runs before the constructor's body, so the constructor can already use it
    // although it is declared last. It needs the base class's car, which exists by then.
    const game::BodyTrackRecord body = body_track_record(car);
};

// Flag words with a top digit of 0 or 2 run the full step, which builds the matrix and pushes the
// body off the wall even with no low bits set. A top digit of 1 runs the partial step, where the
// low bits choose: 0x4 alone places the probes, while 0x17 answers the contacts and calls the
// push-out hook. Bit 0x1 shows up as the outline's argument.
TEST_F(FrameStep, each_flag_word_runs_its_stages_in_the_games_order) {
    record_stages();
    const std::string placed = "resolve_wall_collision 2 " + std::to_string(section);
    const std::string answered = "resolve_wall_collision 0 " + std::to_string(section);
    const struct {
        std::uint32_t flags;
        std::vector<std::string> stages;
    } cases[] = {
        {0x00000000,
         {"extend_car_collision_flags", "update_car_track_section", "build_car_rotation_matrix", placed,
          "push_body_off_wall", "update_car_outline 0"}},
        {0x20000005,
         {"extend_car_collision_flags", "update_car_track_section", "build_car_rotation_matrix", placed,
          "push_body_off_wall", "update_car_outline 1", "update_route_event_point"}},
        {0x10000004,
         {"extend_car_collision_flags", "update_car_track_section", "build_car_rotation_matrix", placed,
          "update_car_outline 0", "update_route_event_point"}},
        {0x10000017,
         {"extend_car_collision_flags", "update_car_track_section", "build_car_rotation_matrix", answered,
          "respond_to_wall_contacts", "wall_pushout", "update_car_outline 1", "update_route_event_point"}},
        {0x10000000, {"extend_car_collision_flags", "update_car_track_section", "update_car_outline 0"}},
    };
    // The hexadecimal flag word in the message tells which row has failed, as the cases share one
    // assertion.
    for (const auto& c : cases) {
        EXPECT_EQ(step(c.flags), c.stages) << std::hex << c.flags;
    }
}

// The full step treats the object as the source: the travel direction is the object's yaw of 30,
// not the body yaw of 45, and the reference point is its position. The probe also ends up in mode
// 2, read here as 0x40000000.
TEST_F(FrameStep, the_full_step_takes_the_road_speed_direction_and_reference_from_the_object) {
    record_stages();
    step(0);
    EXPECT_EQ(car.road_speed().get(), 6.0);
    EXPECT_EQ(car.travel_direction().get(), 30.0);
    EXPECT_EQ(object.reference().x().get(), 10.0);
    EXPECT_EQ(object.reference().y().get(), 2.0);
    EXPECT_EQ(object.reference().z().get(), 20.0);
    EXPECT_EQ(body.probe().proximity_radius().get(), 60.0f);
    EXPECT_EQ(body.probe().state().get() & 0x60000000, 0x40000000u);
    EXPECT_EQ(object.yaw().get(), 30.0f) << "the full step keeps the object's yaw";
}

TEST_F(FrameStep, the_partial_step_sets_the_collision_bits_the_flags_ask_for) {
    record_stages();
    // The number 0x13 does not fit the probe's four-bit field, so 3 is what must arrive there.
    object.car_number().set(0x13);
    // The outline bit is set beforehand to show that a step without bit 0x1 clears it instead of
    // leaving a stale one.
    object.state().set(state::outline_computed);
    step(0x10000004);
    EXPECT_EQ(object.state().get(), state::wall_probes_active) << "probes placed, outline not computed";
    // Shifting by 25 drops section and progress. What remains is mode 3 in 0x30 and the car
    // number's nibble 3, and bit 31 must be clear as well.
    EXPECT_EQ(body.probe().state().get() >> 25, 0x30u | 0x3u) << "no wall test, the car number's low nibble";
    EXPECT_EQ(object.yaw().get(), 30.0f);

    // Starting again from 0 proves that both bits come from this step and are not left from the
    // last one.
    object.state().set(0);
    step(0x10000017);
    EXPECT_EQ(object.state().get(), state::outline_computed | state::wall_probes_active);
    EXPECT_EQ(object.yaw().get(), 45.0f) << "the object's yaw follows the body yaw";
    EXPECT_EQ(body.probe().state().get() & 0x60000000, 0x40000000u);

    // Both bits are set from the step before. 0x13 lacks 0x4, so the probes' bit goes, while 0x1
    // keeps the outline's bit.
    step(0x10000013);
    EXPECT_EQ(object.state().get(), state::outline_computed) << "no probes: the probes' bit is cleared";
}

// The hook runs first, so the bits it adds decide the stages of the same step: 0x10000000 runs as
// 0x10000005 would. The hook itself is handed the word as the caller gave it.
TEST_F(FrameStep, the_port_may_add_collision_bits_and_the_step_goes_on_with_them) {
    record_stages();
    collision_flags_added = 0x5;
    EXPECT_EQ(step(0x10000000), (std::vector<std::string>{"extend_car_collision_flags", "update_car_track_section",
                                                          "build_car_rotation_matrix",
                                                          "resolve_wall_collision 2 " + std::to_string(section),
                                                          "update_car_outline 1", "update_route_event_point"}));
    EXPECT_EQ(fakes.calls_to("extend_car_collision_flags")[0].a[0], 0x10000000u);
}

TEST_F(FrameStep, a_draw_mask_request_reaches_the_effects_with_the_route_step) {
    record_stages();
    // The request sits in the car's state, and a step without the route part leaves the effect
    // requests alone. With bit 0x10 the same pending request is turned into the effect bit.
    object.state().set(state::draw_mask_request);
    step(0x10000000);
    EXPECT_EQ(object.effect_requests().get(), 0u) << "no route step, no request";
    step(0x10000010);
    EXPECT_EQ(object.effect_requests().get(), game::effect_request::car_draw_mask);
}

TEST_F(FrameStep, the_track_position_follows_the_body_probe_after_the_tracking_moves_it) {
    fakes.bind(
        address::update_car_track_section, "update_car_track_section",
        [this](std::uint8_t*, vantor::RegisterContext*) { body.probe().state().set(body.probe().state().get() + 3); });
    // 0x7E000000 is mode 3 with the car number bits 0xF. The call passes mode 2, and the word
    // becomes 0x5E000000: just the mode changes, because the old mode bits are cleared before the
    // new ones go in.
    body.probe().state().set(0x7E000000 | (section << 14) | progress);
    call(address::update_car_track_position, {car.address(), 0x40000000u});
    EXPECT_EQ(fakes.calls_to("update_car_track_section")[0].a[0], body.probe_set().address());
    EXPECT_EQ(body.probe().x().get(), 10.0);
    EXPECT_EQ(body.probe().z().get(), 20.0);
    EXPECT_EQ(body.probe().state().get(), 0x5E000000 | (section << 14) | (progress + 3))
        << "the mode replaced, the car number kept";
    // The old track position, 4, has to be saved before the new one overwrites it. The route event
    // points compare the two to see which way the car moved.
    EXPECT_EQ(object.previous_track_position().get(), 4);
    EXPECT_EQ(object.track_position().get(), progress + 3);
}

TEST_F(FrameStep, the_cars_matrix_turns_by_its_pitch_then_its_roll_then_its_yaw) {
    // Quarter turns about different axes do not commute, and the point has three different
    // coordinates, so another order of turns moves it somewhere clearly different. Small angles
    // would hide such a mistake within the tolerance.
    object.pitch().set(90.0f);
    object.roll().set(90.0f);
    object.yaw().set(90.0f);
    call(address::build_car_rotation_matrix, {car.address()});
    const Point3 expected = turned_in_order(
        {1.0f, 2.0f, 3.0f}, {{90.0f, {1.0f, 0.0f, 0.0f}}, {90.0f, {0.0f, 0.0f, 1.0f}}, {90.0f, {0.0f, 1.0f, 0.0f}}});
    const Point3 actual = transformed(object.matrix_address(), {1.0f, 2.0f, 3.0f});
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-3) << i;
    }
}

class RouteEvents : public car_test::OneCarTest {
protected:
    RouteEvents() {
        const game::RouteEntry route{rdram.base(), game::route_entries_80092B60 + game::RouteEntry::size * 2};
        // The route has three points, at the track positions 50, 150 and 250, with a speed
        // threshold of 80 and a chance of 40. Track number 3 selects entry 2 of the route table.
        route.points().set(route_points);
        route.count().set(3);
        for (std::uint32_t k = 0; k < 3; ++k) {
            const game::RoutePoint point{rdram.base(), route_points + game::RoutePoint::size * k};
            point.track_position().set(static_cast<std::uint16_t>(100 * k + 50));
            point.speed_threshold().set(80);
            point.chance().set(40);
        }
        game::track_number_s16_800E8868.set(rdram.base(), 3);
        // The reset comes after the route and the track number are in place, since it chooses the
        // car's route from them.
        call(address::reset_route_event_point, {car.address()});
        fakes.bind(address::next_random, "next_random",
                   [this](std::uint8_t*, vantor::RegisterContext* registers) { registers->r2 = draw; });
    }

    std::int32_t draw = 0;
};

TEST_F(RouteEvents, the_reset_point_is_the_first_of_the_courses_route) {
    EXPECT_EQ(car.route_index().get(), 2);
    EXPECT_EQ(car.route_point().get(), 0);
}

TEST_F(RouteEvents, a_point_asks_for_a_receding_effect_only_while_the_car_is_on_it_fast_enough) {
    // Both limits include their own value: a speed of 80 and a draw of 40 ask for the effect, 79.5
    // and 41 do not. The position must match the point exactly, so 51 fails against 50.
    const struct {
        const char* what;
        std::uint16_t position;
        double speed;
        std::int32_t draw;
        std::uint32_t state;
        bool asks;
    } cases[] = {
        {"on the point at the threshold, below the chance", 50, 80.0, 40, 0, true},
        {"a draw above the chance", 50, 100.0, 41, 0, false},
        {"a negative draw (a signed remainder) is below any chance", 50, 100.0, -141, 0, true},
        {"too slow", 50, 79.5, 0, 0, false},
        {"the condition sound holds it back", 50, 100.0, 0, state::condition_sound, false},
        {"beside the point", 51, 100.0, 0, 0, false},
    };
    for (const auto& c : cases) {
        object.state().set(c.state);
        object.effect_requests().set(0);
        object.track_position().set(c.position);
        // With both positions equal the car stands still, so the step cannot move on to another
        // point while the request is being tested.
        object.previous_track_position().set(c.position);
        car.road_speed().set(c.speed);
        draw = c.draw;
        call(address::update_route_event_point, {car.address()});
        EXPECT_EQ(object.effect_requests().get(), c.asks ? game::effect_request::receding : 0u) << c.what;
        EXPECT_EQ(car.route_point().get(), 0) << c.what;
    }
}

TEST_F(RouteEvents, the_point_follows_the_car_along_the_route_and_across_the_laps_wrap) {
    // The direction comes from the step between the two positions. From 151 to 148 the car has
    // backed past the point at 150, so point 0 is next. From 1000 to 3 the step is -997, too large
    // for backing up, so it counts as a lap completed forwards. The index wraps at both ends: 2
    // goes on to 0, and 0 goes back to 2.
    const struct {
        const char* what;
        std::uint16_t point, previous, now, next;
    } cases[] = {
        {"passed forward", 0, 50, 52, 1},
        {"not reached yet", 1, 50, 52, 1},
        {"passed the last point", 2, 250, 251, 0},
        {"backed past it", 1, 151, 148, 0},
        {"backed past the first", 0, 51, 49, 2},
        {"wrapped forwards (a step below -99)", 2, 1000, 3, 0},
        {"wrapped backwards: 5 to 300 is a step of 295", 1, 5, 300, 0},
        {"standing", 1, 30, 30, 1},
    };
    for (const auto& c : cases) {
        car.route_point().set(c.point);
        object.previous_track_position().set(c.previous);
        object.track_position().set(c.now);
        call(address::update_route_event_point, {car.address()});
        EXPECT_EQ(car.route_point().get(), c.next) << c.what;
    }
    // None of the new positions is exactly 50, 150 or 250, so no case reaches the chance test and
    // no random number is used up.
    EXPECT_EQ(fakes.count("next_random"), 0u);
}

class PlayerCarFrame : public car_test::OneCarTest {
protected:
    PlayerCarFrame() {
        for (const auto& [stage, name] : {std::pair{address::read_car_controls, "read_car_controls"},
                                          {address::update_surface_sound_state, "update_surface_sound_state"},
                                          {address::update_surface_state, "update_surface_state"},
                                          {address::car_dynamics_frame, "car_dynamics_frame"},
                                          {address::consume_fuel, "consume_fuel"}}) {
            fakes.bind(stage, name);
        }
        fakes.bind(address::step_car, "step_car",
                   [this](std::uint8_t*, vantor::RegisterContext*) { yaw_at_step = object.yaw().get(); });
        object.state().set(0);
        object.track_position().set(77);
        car.car_index().set(2);
        spec.steer_rate_row().set(4);
        car.body_yaw().set(123.25);
        car.sound_engine_speed().set(4000.5);
        // Negative and just beyond 10: the moving bit depends on the magnitude of the wheel speed,
        // so a car rolling backwards counts as moving.
        car.driven_wheel_speed().set(-10.5);
        game::pause_mask_u16_8015FC30.set(rdram.base(), 0);
    }

    float yaw_at_step = 0.0f;
};

TEST_F(PlayerCarFrame, a_front_end_cars_frame_runs_its_stages_in_order_with_the_frame_step_and_voices) {
    // The engine and surface voices come after the frame step, so they use what the frame has
    // computed. The flags 0x10000017 ask for a partial step with the outline, the probes and the
    // wall response.
    call(address::player_car_frame);
    EXPECT_EQ(called(),
              (std::vector<std::string>{"read_car_controls", "wall_test_harness", "update_surface_sound_state",
                                        "update_surface_state", "car_dynamics_frame", "consume_fuel", "step_car",
                                        "update_car_engine_sound", "update_car_surface_sound"}));
    const RecordedCall controls = fakes.calls_to("read_car_controls")[0];
    EXPECT_EQ(controls.a[0], car.controls().address());
    EXPECT_EQ(controls.a[1], 2u);
    EXPECT_EQ(controls.a[2], 4u);
    EXPECT_EQ(fakes.calls_to("wall_test_harness")[0].a[0], car.address());
    EXPECT_EQ(fakes.calls_to("step_car")[0].a[1], 0x10000017u);
    EXPECT_EQ(yaw_at_step, 123.25f);
    const RecordedCall engine = fakes.calls_to("update_car_engine_sound")[0];
    EXPECT_EQ(engine.a[0], 2u);
    // The stored engine speed is a double and is passed on as the bits of a float. 4000.5 fits a
    // float exactly, so nothing is lost to rounding.
    EXPECT_EQ(std::bit_cast<float>(engine.a[1]), 4000.5f);
    const RecordedCall surface = fakes.calls_to("update_car_surface_sound")[0];
    EXPECT_EQ(surface.a[0], 2u);
    EXPECT_EQ(surface.a[1], 77u);
    EXPECT_EQ(object.state().get(), state::moving);
}

TEST_F(PlayerCarFrame, the_moving_bit_follows_the_wheel_speed_and_the_start_flags_turn_the_gearbox_on) {
    // Exactly 10 is not moving, and the bit set beforehand has to be cleared. The pause mask is
    // combined with the car number itself, so 3 & 1 is non-zero and turns the gearbox on.
    car.driven_wheel_speed().set(10.0);
    object.state().set(state::moving);
    game::pause_mask_u16_8015FC30.set(rdram.base(), 0x0003);
    call(address::player_car_frame);
    EXPECT_EQ(object.state().get(), state::runs_gearbox) << "at 10 the car is not moving; 3 & car 1";
    // The object's car number selects the record the frame works on, so car 4 needs a
    // specification, a wheel speed and an index of its own before the object is switched to it.
    const game::CarRecord fourth = car_record(4);
    specification(fourth, 3);
    fourth.driven_wheel_speed().set(0.0);
    fourth.car_index().set(3);
    object.car_number().set(4);
    object.state().set(0);
    call(address::player_car_frame);
    EXPECT_EQ(object.state().get(), 0u) << "3 & car 4 is 0";
}

TEST_F(FrameStep, the_display_values_and_the_rev_display_of_a_front_end_car) {
    fakes.bind(address::build_car_rotation_matrix, "build_car_rotation_matrix",
               [this](std::uint8_t*, vantor::RegisterContext*) { EXPECT_EQ(object.yaw().get(), 45.0f); });
    // Flicker speeds of -1 match neither engine speed used here, so the shown values stay exact.
    plant({{game::rev_display_limit_f64_800AB720, 8000.0},
           {game::rev_flicker_f64_800AB710, -1.0},
           {game::rev_drop_flicker_f64_800AB718, -1.0}});
    rdram.write_f32(game::rev_display_cap_f32_800AB728.address, 7777.0f);
    object.ride_height().set(1.5);
    car.steering_wheel_angle().set(-12.5);
    car.ground_speed().set(33.25);
    car.driven_wheel_speed().set(30.0);
    car.rear_axle().wheel_acceleration().set(0.5);
    car.distance_travelled().set(100.0);
    car.distance_per_frame().set(-6.0);
    car.gear().set(0x0103);
    car.road_speed().set(-20.0);
    // The limit itself is already too high: 8000 shows the cap of 7777. The loop runs the update
    // twice, which is why the distance grows from 100 to 112: each call adds the magnitude of -6.
    for (const double engine : {5000.0, 8000.0}) {
        car.sound_engine_speed().set(engine);
        call(address::update_car_display_values, {car.address()});
        EXPECT_EQ(object.shown_engine_speed().get(), engine < 8000.0 ? 5000.0f : 7777.0f);
    }
    EXPECT_EQ(object.reference().y().get(), 1.5);
    EXPECT_EQ(object.shown_steering_wheel_angle().get(), -12.5f);
    EXPECT_EQ(object.shown_ground_speed().get(), 33.25f);
    // The shown wheel speed is the driven wheel speed plus the rear axle's wheel acceleration,
    // 30.0 + 0.5.
    EXPECT_EQ(object.shown_wheel_speed().get(), 30.5f);
    EXPECT_EQ(car.distance_travelled().get(), 112.0);
    EXPECT_EQ(object.shown_gear().get(), 3) << "the gear's low byte";
    EXPECT_EQ(object.secondary_engine_value().get(), 20.0f);

    // This call has just two values to give, so the second goes to both the ground speed and the
    // wheel speed.
    call(address::set_object_dash_values, {1.5f, 2.5f});
    EXPECT_EQ(object.shown_steering_wheel_angle().get(), 1.5f);
    EXPECT_EQ(object.shown_ground_speed().get(), 2.5f);
    EXPECT_EQ(object.shown_wheel_speed().get(), 2.5f);
}

class CarPass : public car_test::CarTest {
protected:
    CarPass() {
        plant({{game::camera_look_radians_f64_800AB740, pi}});
        // All eight slots are emptied first, because the pass takes a slot holding 0 as one
        // without a car. A test then fills just the slots it needs.
        for (std::uint32_t slot = 0; slot < 8; ++slot) {
            game::race_car_objects_u32_801608E0[slot].set(rdram.base(), 0);
        }
        for (const auto& [stage, name] : {std::pair{address::resolve_car_contacts, "resolve_car_contacts"},
                                          {address::apply_push_impulses, "apply_push_impulses"},
                                          {address::build_car_rotation_matrix, "build_car_rotation_matrix"},
                                          {address::update_body_attitude, "update_body_attitude"},
                                          {address::tally_wheel_surfaces, "tally_wheel_surfaces"},
                                          {address::update_car_display_values, "update_car_display_values"}}) {
            fakes.bind(stage, name, [this](std::uint8_t*, vantor::RegisterContext*) {
                current_during.push_back(game::current_object_u32_800DB5D0.get(rdram.base()));
            });
        }
    }

    // A car in a slot with its flags; its record's travel direction 30 and body yaw 0.
    game::CarObject slot_car(std::uint32_t slot, std::uint16_t number, std::uint32_t flags) {
        const game::CarObject o = car_object(number);
        o.state().set(flags);
        o.ride_height().set(2.0);
        const game::CarRecord r = car_record(number);
        r.travel_direction().set(30.0);
        r.body_yaw().set(0.0);
        game::race_car_objects_u32_801608E0[slot].set(rdram.base(), o.address());
        return o;
    }

    std::vector<std::uint32_t> current_during;
};

TEST_F(CarPass, each_car_in_a_slot_gets_the_stages_its_flags_ask_for_as_the_current_object) {
    // Contacts are resolved for a front-end car with an outline; the race car with the same
    // outline bit skips them. The probes' bit brings in the body attitude for both kinds of car,
    // and for a race car it is also passed to the surface tally as 1 or 0. Display values and
    // camera belong to the front-end cars.
    const struct {
        const char* what;
        std::uint32_t flags;
        std::vector<std::string> stages;
    } cases[] = {
        {"a front-end car with its outline and probes",
         state::front_end_car | state::outline_computed | state::wall_probes_active,
         {"resolve_car_contacts", "apply_push_impulses", "build_car_rotation_matrix", "update_body_attitude",
          "update_car_display_values", "update_player_controls_and_camera"}},
        {"the first front-end car without an outline",
         state::front_end_first_car,
         {"apply_push_impulses", "build_car_rotation_matrix", "update_car_display_values",
          "update_player_controls_and_camera"}},
        {"a race car with probes",
         state::race_car | state::wall_probes_active | state::outline_computed,
         {"apply_push_impulses", "build_car_rotation_matrix", "update_body_attitude", "tally_wheel_surfaces 1"}},
        {"a race car without probes",
         state::race_car,
         {"apply_push_impulses", "build_car_rotation_matrix", "tally_wheel_surfaces 0"}},
    };
    // Another object is current before the pass. The pass has to put it back at the end, or the
    // caller would go on working with the last car of the slots.
    const std::uint32_t kept = car_object(7).address();
    for (const auto& c : cases) {
        fakes.calls.clear();
        // The noted objects are cleared along with the calls, so each case checks just its own
        // car.
        current_during.clear();
        const game::CarObject o = slot_car(5, 2, c.flags);
        game::current_object_u32_800DB5D0.set(rdram.base(), kept);
        call(address::run_car_pass);
        EXPECT_EQ(called([](const RecordedCall& r) {
                      return r.name == "tally_wheel_surfaces" ? r.name + " " + std::to_string(r.a[1]) : std::string{};
                  }),
                  c.stages)
            << c.what;
        for (const std::uint32_t current : current_during) {
            EXPECT_EQ(current, o.address()) << c.what;
        }
        EXPECT_EQ(o.position().y().get(), 7.5) << c.what;
        EXPECT_EQ(game::current_object_u32_800DB5D0.get(rdram.base()), kept) << c.what;
    }
}

TEST_F(CarPass, the_camera_looks_along_the_travel_direction_turned_by_the_slide) {
    slot_car(0, 1, state::front_end_first_car);
    slot_car(3, 4, state::race_car);
    call(address::run_car_pass);
    const auto cameras = fakes.calls_to("update_player_controls_and_camera");
    ASSERT_EQ(cameras.size(), 1u) << "only the front-end car has a camera";
    // The slide from the travel direction 30 to the body yaw 0 is -30 degrees.
    const auto radians = static_cast<float>(static_cast<double>(-30.0f / 180.0f) * pi);
    // The sine comes from the game's own routine, since the host's could differ in the last bits.
    const float s = call_f32(address::game_sinf, {radians});
    EXPECT_EQ(cameras[0].a[0], car_record(1).address());
    EXPECT_EQ(std::bit_cast<float>(cameras[0].a[1]), 0.0f);
    EXPECT_EQ(std::bit_cast<float>(cameras[0].a[2]), static_cast<float>(30.0 + static_cast<double>(s * 50.0f)));
    EXPECT_EQ(cameras[0].a[3], 0xFFFFFFFFu) << "no pad: the camera reads no controls";
    // Both cars take part in the pass; the race car is left out just of the camera stage.
    EXPECT_EQ(fakes.count("apply_push_impulses"), 2u);
}

}  // namespace
