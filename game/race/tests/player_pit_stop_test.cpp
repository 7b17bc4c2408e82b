// The player's pit stop and race-end drive: the shared frame of a car driven for the player, the
// entries, the wait for the request and the service, the lane drives with their hand-back, and
// the automatic drive after the race.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "car_steps_fixture.h"

namespace race_ai_test {
namespace {

namespace address = game::address;
namespace flag = game::participant_flag;

// The service object made in the bay is expected under this id plus 8, so 0x1018.
constexpr std::uint32_t car_id = 0x1010;
// A table of halfwords, one per car and 2 bytes apart; entry 0 belongs to car 1, the car these
// tests drive.
constexpr std::uint32_t pit_requests = 0x8015FD50;
// Below this speed a lane drive adds ramp_step each frame and draws no random number. At exactly
// 5.0 it already draws, which the case starting at 5.0 relies on.
constexpr double ramp_limit = 5.0;
constexpr double ramp_step = 0.5;
// A random step that ends below 4.8 sets the speed to low_speed, so 5.0 - 0.3 = 4.7 becomes 2.5.
// The ramp is not held to this limit: 4.0 + 0.5 stays 4.5.
constexpr double low_limit = 4.8;
constexpr float low_speed = 2.5f;
// A random step that ends above 20.0 sets the speed to high_speed, so 19.9 + 0.3 = 20.2 becomes
// 19.0.
constexpr double high_limit = 20.0;
constexpr float high_speed = 19.0f;

// The player's car 1 in the pit lane, driven for the player; both lane drives share their limits.
class PlayerPitStop : public CarSteps {
protected:
    // The lane constants form two blocks of one layout, 0x48 bytes apart: 0x800AB210 for the entry
    // to the bay and 0x800AB258 for the drive through the lane. In each, two factors of the entry
    // speed come first, then the speed to brake to at +0x10, and the lane drive's limits from
    // +0x18.
    PlayerPitStop() {
        car.set_id(car_id);
        car.set_return_callback(player_step);
        rdram.write_f64(course + 0x28, 3.0);  // the pit entry position
        rdram.write_f64(course + 0x30, -20.0);
        for (const std::uint32_t base : {0x800AB210u, 0x800AB258u}) {
            rdram.write_f64(base, 2.0);
            rdram.write_f64(base + 8, 0.5);
        }
        // The braking speeds are the values that differ between the two blocks, so the entry test
        // can tell from 4.5 or 6.5 which block a step has read.
        rdram.write_f32(0x800AB220, 4.5f);
        rdram.write_f32(0x800AB268, 6.5f);
        for (const std::uint32_t base : {0x800AB228u, 0x800AB270u}) {
            rdram.write_f64(base, ramp_limit);
            rdram.write_f64(base + 0x08, ramp_step);
            rdram.write_f64(base + 0x10, low_limit);
            rdram.write_f32(base + 0x18, low_speed);
            rdram.write_f64(base + 0x20, high_limit);
            rdram.write_f32(base + 0x28, high_speed);
        }
        rdram.write_f64(0x800AB1D0, 100.0);  // no slowing into the bay, no ramp out of it
        rdram.write_f64(0x800AB1E0, 0.0);
        rdram.write_f32(0x800AB1F0, 1.0f);
        // Top speed, acceleration and speed start at zero; a test that needs a moving car sets
        // current_speed itself afterwards.
        participant.top_speed().set(0.0f);
        participant.effective_acceleration().set(0.0f);
        participant.current_speed().set(0.0f);
        // Zero is the value that means no request yet: the wait step stays in place on it. The
        // table is cleared for eight cars so that no test starts with a request pending.
        for (std::uint32_t i = 0; i < 8; ++i) {
            rdram.write_u16(pit_requests + 2 * i, 0);
        }
    }
    // The value is signed because requests may have bit 15 set; the cast keeps the bit pattern, so
    // 0x8300 is stored as it is.
    void request(std::int16_t value) { rdram.write_u16(pit_requests, static_cast<std::uint16_t>(value)); }

    // The callback the car has to end up with when a lane drive hands it back; the tests compare
    // the address only.
    static constexpr std::uint32_t player_step = 0x80016000;
};

// Calls step_auto_driven_car directly with the participant, not through a car step, and checks
// both the order of the calls it makes and the arguments they get.
TEST_F(PlayerPitStop, a_car_driven_for_the_player_runs_its_pit_dynamics_engine_sound_and_camera) {
    participant.current_speed().set(6.0f);
    participant.steering_angle().set(0.0f);
    car.yaw().set(33.0f);
    // Cleared first, so that the 1 read back below can only come from this call.
    rdram.write_u16(0x801626F0, 0);
    call(address::step_auto_driven_car, {participant.address()});
    // The list is compared in order, so the engine state has to be computed after the car is
    // stepped and before the engine and sound update.
    EXPECT_EQ(calls_among({"step_car", "compute_car_engine_state", "update_car_engine_and_sound", "update_car_camera"}),
              (std::vector<std::string>{"step_car", "compute_car_engine_state", "update_car_engine_and_sound",
                                        "update_car_camera"}));
    EXPECT_EQ(fakes.calls_to("step_car")[0].a[1], 0x10000004u);
    // The recorded arguments are raw 32-bit registers, so a float is compared by its bits: 6.0f is
    // 0x40C00000.
    EXPECT_EQ(fakes.calls_to("update_car_engine_and_sound")[0].a[1], std::bit_cast<std::uint32_t>(6.0f));
    EXPECT_EQ(fakes.calls_to("update_car_camera")[0].a[0], record.address());
    EXPECT_EQ(fakes.calls_to("update_car_camera")[0].a[1], std::bit_cast<std::uint32_t>(33.0f));
    EXPECT_EQ(rdram.read_u16(0x801626F0), 1);
    // The shown ground speed is a quarter of the speed, 6.0 / 4 = 1.5, while the record's distance
    // per frame takes the full 6.0.
    EXPECT_EQ(car.shown_ground_speed().get(), 1.5f);
    EXPECT_EQ(record.distance_per_frame().get(), 6.0);
}

// Both entries place the car at the pit entry, set it on the lane and brake it. They differ in the
// braking speed, the next step, and pit_stop_done, which the entry to the bay clears and the
// drive-through leaves set because it has no service to wait for.
TEST_F(PlayerPitStop, the_pit_check_hands_the_car_over_at_the_pit_entry_braking_for_the_lane) {
    const struct {
        std::uint32_t entry;
        std::uint8_t flags_after;
        float braking_speed;
        std::uint32_t next;
    } cases[] = {
        {address::player_pit_entry_step, flag::past_pit_braking_point | flag::pit_stop_wanted, 4.5f,
         address::player_pit_lane_in_step},
        {address::player_pit_drive_through_entry_step,
         flag::past_pit_braking_point | flag::pit_stop_wanted | flag::pit_stop_done, 6.5f,
         address::player_pit_drive_through_step},
    };
    for (const auto& c : cases) {
        // pit_stop_done is set beforehand so that the entry to the bay has to remove it; if it
        // stayed, the service wait would end at once. past_pit_braking_point is absent so that the
        // entry has to add it.
        participant.flags().set(flag::pit_stop_done | flag::pit_stop_wanted);
        // Leftovers from normal driving: the steering has to go to zero, and the engine value of
        // 8.0 is what the entry speed is computed from.
        participant.steering_angle().set(7.0f);
        car.secondary_engine_value().set(8.0f);
        car.state().set(0x13);
        fakes.calls.clear();
        step(c.entry);
        EXPECT_EQ(participant.flags().get(), c.flags_after);
        EXPECT_EQ(participant.line().get(), pit_lane);
        EXPECT_EQ(participant.point_count().get(), pit_lane_points);
        EXPECT_EQ(participant.current_point().get(), pit_braking_point);
        EXPECT_EQ(participant.previous_point().get(), -1);
        // The car is placed at (3, -20) and then driven for one frame, so it is 8 units away from
        // there, its entry speed. The squared distance is 8 * 8 = 64, whatever the heading.
        const double dx = car.position().x().get() - 3.0;
        const double dz = car.position().z().get() - -20.0;
        EXPECT_NEAR(dx * dx + dz * dz, 64.0, 1e-4) << "placed, then one frame at the entry speed";
        // The heading is taken from the entry position (3, -20) towards (0, 60), not from where
        // the car stands after its first frame.
        EXPECT_EQ(car.yaw().get(), car_test::direction_degrees(0.0 - 3.0, 60.0 - -20.0));
        EXPECT_EQ(participant.steering_angle().get(), 0.0f);
        EXPECT_EQ(participant.current_speed().get(), 8.0f) << "8 times 2.0 times 0.5";
        EXPECT_EQ(participant.brake_to_speed().get(), c.braking_speed);
        // The deceleration is the same 4.0 in both cases, although the speeds to brake to differ.
        EXPECT_EQ(participant.deceleration().get(), 4.0f);
        EXPECT_EQ(participant.ai_mode().get(), game::ai_mode::corner_braking);
        // The entry clears the two lowest state bits and keeps the rest: 0x13 becomes 0x10. Those
        // two bits are what the hand-back sets again for cars 1 and 2.
        EXPECT_EQ(car.state().get(), 0x10u);
        EXPECT_EQ(fakes.count("step_car"), 1u);
        EXPECT_EQ(car.callback(), c.next);
    }
}

// Bit 15 alone, 0x8000, means an answer that asks for nothing, so the car leaves without a
// service. A lower bit, with or without bit 15, as in 0x0001 and 0x8300, creates the service
// object and moves on to the service wait.
TEST_F(PlayerPitStop, in_the_bay_the_car_waits_for_the_request_then_for_its_service) {
    const struct {
        std::int16_t request;
        bool pit_object;
        std::uint32_t next;
    } cases[] = {
        {0, false, address::player_pit_request_wait_step},
        {static_cast<std::int16_t>(0x8000), false, address::player_pit_bay_out_step},  // no service
        {0x0001, true, address::player_pit_service_wait_step},
        {static_cast<std::int16_t>(0x8300), true, address::player_pit_service_wait_step},
    };
    for (const auto& c : cases) {
        request(c.request);
        // Set again for each case, so that the request of 0 proves the step leaves the callback
        // alone rather than showing what the last case left.
        car.set_callback(address::player_pit_request_wait_step);
        fakes.calls.clear();
        step(address::player_pit_request_wait_step);
        EXPECT_EQ(car.callback(), c.next) << c.request;
        EXPECT_EQ(fakes.count("step_car"), 1u) << c.request;
        const auto created = fakes.calls_to("create_game_object");
        // An assertion that ends the test, because the checks below index the first created
        // object.
        ASSERT_EQ(created.size(), c.pit_object ? 1u : 0u) << c.request;
        if (c.pit_object) {
            EXPECT_EQ(created[0].a[0], address::pit_stop_start_step);
            EXPECT_EQ(created[0].a[1], car_id + 8);
            EXPECT_EQ(created[0].a[2], 1u) << "a child of the car";
        }
    }

    // Cleared once before both service steps, so the check for no calls at the end covers the
    // frame that waits and the frame that leaves.
    fakes.calls.clear();
    // Without pit_stop_done the car keeps waiting; the second step differs in that flag alone and
    // sends the car out of its bay.
    participant.flags().set(flag::past_pit_braking_point);
    step(address::player_pit_service_wait_step);
    EXPECT_EQ(car.callback(), address::player_pit_service_wait_step);
    participant.flags().set(flag::past_pit_braking_point | flag::pit_stop_done);
    step(address::player_pit_service_wait_step);
    EXPECT_EQ(car.callback(), address::player_pit_bay_out_step);
    EXPECT_TRUE(fakes.calls.empty()) << "the car is not stepped while it is serviced";
}

TEST_F(PlayerPitStop, the_car_drives_into_its_bay_and_out_onto_the_lane_with_its_new_set_up) {
    participant.current_speed().set(0.5f);
    // The car stands on the last point of the line into the bay, so this one step completes the
    // line, stops the car and moves it to the line out.
    stand_on_point(bay_entry_lines, bay_line_points, bay_line_points - 1, bay_line_points - 2);
    step(address::player_pit_bay_in_step);
    EXPECT_EQ(participant.line().get(), bay_exit_lines);
    EXPECT_EQ(participant.current_speed().get(), 0.0f) << "standing in its bay";
    EXPECT_EQ(car.callback(), address::player_pit_request_wait_step);

    // Again on the last point, now of the line out of the bay, so a single step joins the lane at
    // lane_exit and passes the new set-up on.
    stand_on_point(bay_exit_lines, bay_line_points, bay_line_points - 1, bay_line_points - 2);
    fakes.calls.clear();
    step(address::player_pit_bay_out_step);
    const auto setup = fakes.calls_to("set_car_curve_input");
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(setup[0].a[0], record.address());
    EXPECT_EQ(setup[0].a[1], 0x8015FDC8u);
    EXPECT_EQ(participant.current_point().get(), lane_exit);
    EXPECT_EQ(car.callback(), address::player_pit_lane_out_step);
    EXPECT_EQ(fakes.count("step_car"), 1u);
}

TEST_F(PlayerPitStop, along_the_lane_the_speed_ramps_up_and_then_changes_by_small_random_steps) {
    const struct {
        const char* what;
        float speed;
        // Bits 0 and 1 give a size of 0 to 3 and bit 4 makes it a loss; the speed changes by a
        // tenth of that. 0x13 gives -3, so 10.0 becomes 9.7, and 0x10 gives a loss of 0. 0xEC has
        // all three bits clear, so the speed stays.
        std::uint32_t draw;
        // Compared exactly, so the expected values follow the same arithmetic: a float size
        // widened to double, divided by 10, added in double and rounded to float once.
        float after;
    } cases[] = {
        {"below the ramp's limit", 4.0f, 0x13, 4.5f},
        {"a loss of 3", 10.0f, 0x13, static_cast<float>(10.0 + static_cast<double>(-3.0f) / 10.0)},
        {"a gain of 3", 10.0f, 0x03, static_cast<float>(10.0 + static_cast<double>(3.0f) / 10.0)},
        {"bit 4 alone", 10.0f, 0x10, 10.0f},
        {"only bits 0, 1 and 4 count", 10.0f, 0xEC, 10.0f},
        {"falling below the low limit", 5.0f, 0x13, low_speed},
        {"rising above the high limit", 19.9f, 0x03, high_speed},
    };
    for (const std::uint32_t drive : {address::player_pit_lane_out_step, address::player_pit_drive_through_step}) {
        for (const auto& c : cases) {
            // Position, line and points are reset for each case, so that no case starts from where
            // the one before drove to.
            place(car, 0.0, -100.0);
            participant.line().set(pit_lane);
            participant.point_count().set(pit_lane_points);
            participant.current_point().set(5);
            participant.previous_point().set(4);
            participant.current_speed().set(c.speed);
            // The two drives draw from different generators, so the single draw is queued in the
            // one that belongs to the drive under test.
            const bool lane_out = drive == address::player_pit_lane_out_step;
            (lane_out ? randoms : race_randoms) = {c.draw};
            step(drive);
            EXPECT_EQ(participant.current_speed().get(), c.after) << c.what << (lane_out ? " (lane out)" : "");
            // The queue is empty only if the drive took its number. Below the ramp limit the draw
            // must still be there, since an extra draw would shift the numbers that later code
            // gets.
            EXPECT_EQ((lane_out ? randoms : race_randoms).empty(), c.speed >= ramp_limit) << c.what;
        }
    }
}

// Each car sets its own start bit, 1 << (number - 1), and keeps the others: car 2 turns 0x0001
// into 0x0003 and car 3 sets 0x0004. With 0x4000 already there, after the race, the flags are left
// as they are.
TEST_F(PlayerPitStop, at_the_lanes_end_the_car_is_handed_back_to_the_players_step) {
    const struct {
        const char* what;
        std::uint32_t drive;
        std::uint16_t number;
        std::uint16_t start_before, start_after;
        std::uint8_t flags_after;
        // Cars 1 and 2 get their number as a state bit; car 3 gets none. The 0x100 set beforehand
        // has to survive in each case.
        std::uint32_t state_after;
    } cases[] = {
        {"car 1 out of its bay", address::player_pit_lane_out_step, 1, 0x0000, 0x0001, 0x00, 0x001},
        {"car 2 through the lane", address::player_pit_drive_through_step, 2, 0x0001, 0x0003, flag::past_pit_braking_point,
         0x002},
        {"car 3 out of its bay", address::player_pit_lane_out_step, 3, 0x0000, 0x0004, 0x00, 0x000},
        {"after the race", address::player_pit_lane_out_step, 1, 0x4000, 0x4000, 0x00, 0x001},
    };
    for (const auto& c : cases) {
        const CarObject driven = c.number == 1 ? car : car_object(c.number);
        // The steps take their car from this global, so it has to point to the case's car before
        // the drive is called.
        game::current_object_u32_800DB5D0.set(rdram.base(), driven.address());
        const RaceParticipant own = participant_of(c.number);
        driven.set_return_callback(player_step);
        driven.track_position().set(10);
        driven.surface_and_hide_bits().set(0);
        driven.state().set(0x100);
        driven.yaw().set(0.0f);
        driven.position().y().set(2.0);
        own.flags().set(flag::past_pit_braking_point);
        own.passing_flags().set(0);
        own.ai_mode().set(game::ai_mode::free);
        own.current_speed().set(1.0f);
        own.line().set(pit_lane);
        own.point_count().set(pit_lane_points);
        // The car is placed on the last point of the lane, so that one frame is enough to reach
        // the end.
        own.current_point().set(pit_lane_points - 1);
        own.previous_point().set(pit_lane_points - 2);
        place(driven, 0.0, 10.0 * (pit_lane_points - 1));
        // The bits of cars 1 to 3 are set at this point. Leaving from the bay clears the car's own
        // bit, so car 1 leaves 0x06 and car 3 leaves 0x03; the drive-through leaves 0x07.
        rdram.write_u8(mask_out + pit_lane_points - 1, 0x07);
        rdram.write_u16(start_flags, c.start_before);
        fakes.calls.clear();
        step(c.drive);
        EXPECT_EQ(driven.callback(), player_step) << c.what;
        EXPECT_EQ(rdram.read_u16(start_flags), c.start_after) << c.what;
        EXPECT_EQ(own.flags().get(), c.flags_after) << c.what;
        EXPECT_EQ(driven.state().get(), 0x100 | c.state_after) << c.what;
        // The reference position is brought to where the car now is, its height included.
        EXPECT_EQ(driven.reference().y().get(), 2.0) << c.what;
        EXPECT_EQ(driven.reference().z().get(), driven.position().z().get()) << c.what;
        const auto taken = fakes.calls_to("update_car_record_from_object");
        ASSERT_EQ(taken.size(), 1u) << c.what;
        EXPECT_EQ(taken[0].a[0], 3u);
        EXPECT_EQ(fakes.count("step_car"), 1u) << "the hand-back's frame still steps the car";
        const std::uint8_t mask_after = c.drive == address::player_pit_lane_out_step
                                            ? static_cast<std::uint8_t>(0x07 & ~(1u << (c.number - 1)))
                                            : 0x07;
        EXPECT_EQ(mask_byte(mask_out, pit_lane_points - 1), mask_after) << c.what;
    }
}

TEST_F(PlayerPitStop, after_the_race_the_car_drives_on_automatically_from_the_pit_exit_point_at_its_speed) {
    car.model_set().set(2);
    rate_model_2_by_class_3();
    rdram.write_u16(0x8015FD64, 0);
    rdram.write_f32(0x80091A60, 0.0f);  // no acceleration in the first frame
    // The numerator of the high speed factor checked below: 25.0 / (300 - 200) = 0.25.
    rdram.write_f64(0x800AB2A0, 25.0);
    // Gives the main line real points from the pit exit on, far ahead of the car, so that the
    // first drive does not move on to the next point.
    write_line(line + game::LinePoint::size * pit_exit_point, {{0.0, 500.0}, {0.0, 600.0}});
    participant.flags().set(flag::past_pit_braking_point);
    participant.current_speed().set(7.0f);
    participant.stun_timer().set(900);
    car.state().set(0x103);
    std::uint8_t bits_when_stepped = 0;
    // Replaces the recorded step_car with one that reads the car's bits during the call. Their
    // value afterwards could not show that 0x80 is added only once the first drive is over.
    fakes.bind(address::step_car, "step_car", [&](std::uint8_t*, vantor::RegisterContext*) {
        bits_when_stepped = car.surface_and_hide_bits().get();
    });
    step(address::race_end_auto_drive_step);
    EXPECT_EQ(participant.current_speed().get(), 7.0f);
    EXPECT_EQ(participant.line().get(), line);
    EXPECT_EQ(participant.current_point().get(), pit_exit_point);
    EXPECT_EQ(participant.flags().get(), 0);
    EXPECT_EQ(participant.stun_timer().get(), 0);
    EXPECT_EQ(participant.top_speed().get(), 300.0f);
    EXPECT_EQ(participant.base_acceleration().get(), 2.0f);
    EXPECT_EQ(participant.high_speed_factor().get(), 0.25f);
    EXPECT_EQ(car.state().get(), 0x100u);
    EXPECT_EQ(bits_when_stepped, 0x40) << "the first drive runs before the car is marked automatic";
    EXPECT_EQ(car.surface_and_hide_bits().get(), 0xC0);
    EXPECT_EQ(car.callback(), address::auto_drive_step);
}

}  // namespace
}  // namespace race_ai_test
