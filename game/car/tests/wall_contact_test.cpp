// Wall contact on the car harness, with the scripted track-section stand-in: placing the wheel
// probes, the contact pattern and its answers (none, pushing the front axle back, turning off a
// wall and being blocked), the thresholds of the contact requests and the wheel lift, the impact
// sounds, the body's push off a wall, the port's slip-rumble hook, and a probe list that ends
// early.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <utility>

#include "car_harness.h"
#include "game/addresses.h"
#include "game/car.h"

namespace {

namespace address = game::address;
using car_test::pi;

// Given to the car as its index, and expected back as the second argument of its rumble requests.
constexpr std::uint32_t pad = 2;

// Stands the car at x 100, z 200 with yaw 0, so that forward is +z, its front axle at z 202 and
// its rear axle at z 198. The planted constants are round numbers that let the expected positions,
// speeds and angles be worked by hand.
class WallContact : public car_test::OneCarTest {
protected:
    WallContact() {
        plant({
            {game::wall_bearing_base_f64_800ABA68, 180.0},
            {game::wall_lift_radians_f64_800AB9E0, pi},
            {game::front_push_yaw_offset_f64_800AB9E8, 0.0},
            {game::front_push_speed_loss_f64_800AB9F0, 0.5},
            {game::front_push_turn_offset_f64_800AB9F8, 10.0},
            {game::front_turn_lift_base_f64_800ABA08, 5.0},
            {game::front_turn_lift_divisor_f64_800ABA10, 180.0},
            {game::front_turn_lift_radians_f64_800ABA18, pi},
            {game::front_turn_speed_loss_f64_800ABA20, 0.1},
            {game::front_turn_rate_factor_f64_800ABA28, 0.5},
            {game::front_push_step_f64_800ABAB0, 1.0},
            {game::turn_step_pattern_1_f64_800ABAC8, 30.0},
            {game::body_push_base_f64_800ABB10, 270.0},
            {game::body_yaw_aim_offset_f64_800ABB18, 0.0},
            {game::body_yaw_gain_f64_800ABB20, 1.0},
        });
        for (std::uint32_t pattern = 0; pattern < 16; ++pattern) {
            // A contact pattern has one bit for each wheel, bit 0 for wheel 0. Storing the pattern
            // in the upper half of its own table entry lets a test read from the object's effect
            // requests which pattern was found.
            rdram.write_u32(game::wall_contact_requests_u32_80093240[pattern].address, pattern << 16);
            for (std::uint32_t wheel = 0; wheel < 4; ++wheel) {
                // The shares depend on the wheel and not on the pattern: 0.5, 1.5, 2.5 and 3.5.
                // expect_lift relies on the same formula.
                rdram.write_f32(game::wall_lift_shares_f32_80093280[4 * pattern + wheel].address, 0.5f + wheel);
            }
        }
        object.state().set(0);
        object.effect_requests().set(0);
        object.surface_and_hide_bits().set(0);
        object.position().x().set(100.0);
        object.position().y().set(5.0);
        object.position().z().set(200.0);
        object.reference().x().set(100.0);
        object.reference().y().set(5.0);
        object.reference().z().set(199.0);
        object.yaw().set(0.0f);
        call(address::make_rotate_matrix, {object.matrix_address(), 0.0f, 0.0f, 1.0f, 0.0f});

        model.front_axle_distance().set(2.0f);
        model.rear_axle_distance().set(3.0f);
        model.axle_spacing().set(4.0f);
        front.point().x().set(100.0);
        front.point().z().set(202.0);
        rear.point().x().set(100.0);
        rear.point().z().set(198.0);
        car.car_index().set(pad);
        car.body_yaw().set(0.0);
        car.travel_direction().set(0.0);
        car.distance_per_frame().set(5.0);
        car.road_speed().set(100.0);
        car.driven_wheel_speed().set(40.0);
        car.throttle().set(0.75);
        car.push_x().set(3.0f);
        car.push_z().set(-3.0f);
        car.turn_rate().set(0.0f);
        car.sounded_contacts().set(0);

        // Wheels 0 and 1 are the front pair at local z 2, wheels 2 and 3 the rear pair at -2.
        // Wheels 0 and 2 are therefore diagonal, as are 1 and 3.
        const std::array<std::pair<float, float>, 4> corners{
            {{1.0f, 2.0f}, {-1.0f, 2.0f}, {-1.0f, -2.0f}, {1.0f, -2.0f}}};
        for (unsigned wheel = 0; wheel < 4; ++wheel) {
            const game::WheelStepState state = probes[wheel];
            state.local_x().set(corners[wheel].first);
            state.local_y().set(0.0f);
            state.local_z().set(corners[wheel].second);
            // A marker that differs from the lifts expected in the tests, so a wheel that was not
            // written can be told from one lifted by 0.
            state.jitter().set(9.0f);
            state.probe().state().set(0);
            state.probe().contact_x().set(0.0);
            state.probe().contact_z().set(0.0);
        }
    }

    // The frame's wall code: the probes placed (reporting the scripted walls), then the answer,
    // during which the track code reports `walls_during_answer`.
    void wall_frame(std::map<std::uint32_t, float> walls_during_answer = {}) {
        call(address::resolve_wall_collision, {0u, 5u});
        // The walls must change between the two calls: the first has already stored its contacts,
        // and the second checks moved probes against the new map. By default that map is empty, so
        // the first step finds the way clear. It also replaces the earlier script, so wall_at has
        // to be repeated before another frame.
        wall_angles = std::move(walls_during_answer);
        call(address::respond_to_wall_contacts, {car.address()});
    }
    // Walls are scripted by the probe's address, and the default angle of 0 counts as a contact.
    void wall_at(unsigned wheel, float angle = 0.0f) { wall_angles[probes[wheel].probe().address()] = angle; }

    // What the game's sine gives for a lift angle (at most 30 degrees).
    float lift_sine(float angle) {
        angle = angle > 30.0f ? 30.0f : angle;
        // The angle is tripled before the sine, so the cap of 30 degrees reaches 90 degrees and a
        // full lift of 1. The narrowing to single and the call to the game's own sine keep the
        // result bit for bit comparable.
        const auto radians = static_cast<float>(static_cast<double>(static_cast<float>(angle * 3.0)) / 180.0 * pi);
        return call_f32(address::game_sinf, {radians});
    }
    void expect_lift(std::uint32_t pattern, float angle) {
        for (unsigned wheel = 0; wheel < 4; ++wheel) {
            EXPECT_EQ(probes[wheel].jitter().get(), (0.5f + wheel) * lift_sine(angle)) << pattern << ", " << wheel;
        }
    }

    // Member initialisers run before the constructor body, which already uses these views to set
    // up the corners.
    const std::array<game::WheelStepState, game::CarRecord::wheels> probes = wheels(car);
    // The shared area between the two steps: resolve_wall_collision fills its slots with probe
    // addresses and placed positions, and respond_to_wall_contacts works from them.
    const game::WallWorkArea work{rdram.base(), game::wall_work_area_801652E0};
};

TEST_F(WallContact, the_probes_are_placed_at_the_cars_corners_up_to_the_first_empty_slot) {
    // Wheel 3 still has an address, but placing stops at the empty slot 2 and does not skip over
    // it.
    car.wheel_address(2).set(0);
    work.probe_address(2).set(0x80123450);
    work.probe_address(3).set(0x80123460);
    work.placed_x(2).set(-7.0);
    work.placed_z(3).set(-8.0);
    probes[0].probe().state().set(0x7FFFFFFF);
    probes[3].probe().state().set(0x1234);
    call(address::resolve_wall_collision, {0x20000000u, 0x805u});

    // The second argument is cut to 11 bits, so 0x805 becomes 5, and replaces the field at bits 14
    // to 24. Bit 30 of the old state is cleared, bit 29 comes from the first argument, and the low
    // bits survive: 0x7FFFFFFF turns into 0x3E017FFF.
    EXPECT_EQ(probes[0].probe().state().get(), (0x3FFFFFFFu & ~(0x7FFu << 14)) | (5u << 14));
    EXPECT_EQ(probes[1].probe().state().get(), 0x20000000u | (5u << 14));
    // Local x of 1 and -1 end 11 away from the car's 100, so 10 is added outward on each side.
    // Local z is not widened: 200 + 2 = 202.
    const double xs[] = {111.0, 89.0};
    for (unsigned wheel = 0; wheel < 2; ++wheel) {
        EXPECT_EQ(work.probe_address(wheel).get(), probes[wheel].address());
        EXPECT_EQ(work.placed_x(wheel).get(), xs[wheel]);
        EXPECT_EQ(work.placed_y(wheel).get(), 5.0);
        EXPECT_EQ(work.placed_z(wheel).get(), 202.0);
        EXPECT_EQ(probes[wheel].probe().x().get(), xs[wheel]);
        EXPECT_EQ(probes[wheel].probe().z().get(), 202.0);
    }
    const auto tracked = fakes.calls_to("update_car_track_section");
    ASSERT_EQ(tracked.size(), 2u);
    EXPECT_EQ(tracked[0].a[0], probes[0].probe_set().address());
    EXPECT_EQ(tracked[1].a[0], probes[1].probe_set().address());
    // The slots after the empty one stay as they were.
    EXPECT_EQ(work.probe_address(2).get(), 0x80123450u);
    EXPECT_EQ(work.probe_address(3).get(), 0x80123460u);
    EXPECT_EQ(work.placed_x(2).get(), -7.0);
    EXPECT_EQ(work.placed_z(3).get(), -8.0);
    EXPECT_EQ(probes[3].probe().state().get(), 0x1234u);
}

TEST_F(WallContact, probes_after_an_empty_slot_count_as_absent_in_the_answer) {
    // Another car's probes, in walls, are left in the work area's last two slots.
    const auto stale = wheels(car_record(2));
    for (unsigned wheel = 0; wheel < 4; ++wheel) {
        stale[wheel].probe().wall_angle().set(10.0f);
        stale[wheel].probe().x().set(-1.0);
        stale[wheel].jitter().set(7.0f);
        // Placing overwrites slots 0 and 1 with this car's probes and leaves 2 and 3 pointing at
        // the other car. Its wall angles of 10 would count as contacts if those slots were read,
        // giving pattern 13 instead of 1.
        work.probe_address(wheel).set(stale[wheel].address());
    }
    work.wall_bearing(2).set(-5);
    work.wall_bearing(3).set(-6);
    car.wheel_address(2).set(0);
    wall_at(0);
    wall_frame();

    EXPECT_EQ(object.effect_requests().get(), 1u << 16);  // pattern 1
    for (const unsigned wheel : {2u, 3u}) {
        EXPECT_EQ(stale[wheel].probe().x().get(), -1.0) << wheel;
        EXPECT_EQ(stale[wheel].jitter().get(), 7.0f) << wheel;
    }
    EXPECT_EQ(work.wall_bearing(2).get(), -5);
    EXPECT_EQ(work.wall_bearing(3).get(), -6);
    // Two probes placed, then one check of probe 0 after the turn that frees it.
    EXPECT_EQ(fakes.count("update_car_track_section"), 3u);
}

TEST_F(WallContact, two_diagonal_wheels_or_all_four_in_walls_stop_the_car_without_moving_it) {
    const struct {
        std::uint32_t pattern;
        std::array<unsigned, 4> wheels;
        unsigned count;
    } cases[] = {{5, {0, 2}, 2}, {10, {1, 3}, 2}, {15, {0, 1, 2, 3}, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        fakes.calls.clear();
        object.effect_requests().set(0);
        // The previous case zeroed the push and the throttle, so they are set again to show that
        // this case clears them too.
        car.push_x().set(3.0f);
        car.throttle().set(0.75);
        for (unsigned i = 0; i < c.count; ++i) {
            wall_at(c.wheels[i]);
        }
        wall_frame();
        EXPECT_EQ(car.push_x().get(), 0.0f);
        EXPECT_EQ(car.push_z().get(), 0.0f);
        EXPECT_EQ(car.throttle().get(), 0.0);
        const auto rumbles = fakes.calls_to("request_rumble_pattern");
        ASSERT_EQ(rumbles.size(), 1u);
        EXPECT_EQ(rumbles[0].a[0], 1u);
        EXPECT_EQ(rumbles[0].a[1], pad);
        EXPECT_EQ(object.effect_requests().get(), c.pattern << 16);
        expect_lift(c.pattern, 0.0f);
        // Four checks are those of the placing alone: the answer tries no new position for these
        // patterns.
        EXPECT_EQ(fakes.count("update_car_track_section"), 4u);
        EXPECT_EQ(object.position().x().get(), 100.0);
        EXPECT_EQ(object.position().z().get(), 200.0);
        EXPECT_EQ(object.reference().z().get(), 199.0);
        EXPECT_EQ(front.point().z().get(), 202.0);
        EXPECT_EQ(rear.point().z().get(), 198.0);
        EXPECT_EQ(car.turn_rate().get(), 0.0f);
    }
}

TEST_F(WallContact, a_wall_angle_of_0_is_a_contact_and_a_negative_one_is_none) {
    // The bearing is 180 less the angle, wrapped and rounded to the nearest (even) degree.
    const struct {
        float angle;
        bool contact;
        std::int16_t bearing;
    } cases[] = {{0.0f, true, 180}, {359.5f, true, 180}, {-1.0f, false, 181}, {-0.5f, false, 180}};
    for (const auto& c : cases) {
        fakes.calls.clear();
        wall_at(0, c.angle);
        // Wheels 0 and 2 together form the diagonal pattern, which is answered with one rumble and
        // no movement, so the rumble count tells whether the angle counted as a contact.
        wall_at(2, c.angle);
        wall_frame();
        EXPECT_EQ(fakes.count("request_rumble_pattern"), c.contact ? 1u : 0u) << c.angle;
        // For 359.5 the difference is -179.5, wrapped to 180.5, and for -0.5 it is 180.5 directly.
        // Both ties go to the even 180.
        EXPECT_EQ(work.wall_bearing(0).get(), c.bearing) << c.angle;
        EXPECT_EQ(work.wall_bearing(1).get(), 181) << c.angle;
    }
}

TEST_F(WallContact, slow_contacts_request_no_effects_and_only_fast_ones_lift_the_wheels) {
    const struct {
        double speed;
        bool requests, lifts;
    } cases[] = {{29.9, false, false}, {30.0, true, false}, {-30.0, true, false},
                 {80.0, true, false},  {80.5, true, true},  {-80.5, true, true}};
    // Both thresholds compare the speed without its sign. 30 itself already requests effects,
    // while 80 itself does not yet lift the wheels.
    for (const auto& c : cases) {
        object.effect_requests().set(0);
        for (const game::WheelStepState& probe : probes) {
            probe.jitter().set(9.0f);
        }
        car.road_speed().set(c.speed);
        wall_at(0);
        wall_at(2);
        wall_frame();
        EXPECT_EQ(object.effect_requests().get(), c.requests ? 5u << 16 : 0u) << c.speed;
        // The diagonal pattern lifts by an angle of 0, so a written jitter is 0 and a skipped one
        // keeps the marker 9.
        EXPECT_EQ(probes[3].jitter().get(), c.lifts ? 0.0f : 9.0f) << c.speed;
    }
    // The lift grows with its angle up to 30 degrees.
    call(address::resolve_wall_collision, {0u, 5u});
    // 10 degrees gives the sine of 30, so wheel 0 gets 0.5 x 0.5 = 0.25. 45 is cut to 30 and gives
    // the same lifts as 30 does.
    for (const float angle : {10.0f, 30.0f, 45.0f}) {
        call(address::set_wheel_wall_lift, {car.address(), 7u, angle});
        for (unsigned wheel = 0; wheel < 4; ++wheel) {
            EXPECT_EQ(probes[wheel].jitter().get(), (0.5f + wheel) * lift_sine(angle)) << angle;
        }
    }
}

TEST_F(WallContact, the_front_axle_in_a_wall_is_pushed_back_and_the_impact_sounds_by_the_speed_lost) {
    // Replaces the entry of pattern 3, both front wheels, with a contact kind that has a sound.
    // The entry planted by the fixture holds no such bit.
    rdram.write_u32(game::wall_contact_requests_u32_80093240[3].address, 0x100);
    wall_at(0);
    wall_at(1);
    wall_frame();
    // One step of 5 (the distance a frame) frees both probes: the front axle moves by 2 + 5 along
    // the yaw 0, the rear axle sits 4 + 5 beyond where the front was.
    EXPECT_EQ(front.point().x().get(), 100.0);
    EXPECT_EQ(front.point().z().get(), 209.0);
    EXPECT_EQ(rear.point().z().get(), 211.0);
    EXPECT_EQ(probes[0].probe().x().get(), 111.0);
    EXPECT_EQ(probes[0].probe().z().get(), 211.0);
    EXPECT_EQ(probes[1].probe().x().get(), 89.0);
    // The planted loss of 0.5 takes 20 of the 40. A strength of 20 lies between 15 and 50, which
    // selects sound 59 below.
    EXPECT_EQ(car.driven_wheel_speed().get(), 20.0);
    // A quarter of the way from 0 toward the planted turn offset of 10.
    EXPECT_EQ(car.turn_rate().get(), 2.5f);
    // The car is drawn 2 behind its front axle, and its reference point moves with it.
    EXPECT_EQ(object.position().z().get(), 207.0);
    EXPECT_EQ(object.position().y().get(), 5.0);
    // The car's position went from 200 to 207, and the reference point takes the same 7, from 199
    // to 206, keeping its distance of 1 behind.
    EXPECT_EQ(object.reference().z().get(), 206.0);
    expect_lift(3, 90.0f);
    ASSERT_EQ(fakes.count("play_sound_effect"), 1u);
    const testsupport::RecordedCall impact = fakes.calls_to("play_sound_effect")[0];
    EXPECT_EQ(impact.a[0], 4u);
    EXPECT_EQ(impact.a[1], 59u);
    EXPECT_EQ(impact.a[2], 128u);
    EXPECT_EQ(car.sounded_contacts().get(), 0x100);
}

TEST_F(WallContact, a_front_wheel_that_turns_free_at_once_leaves_its_partner_and_returns_its_lift) {
    wall_at(0);
    call(address::resolve_wall_collision, {0u, 5u});
    // Probe 0 moved straight ahead into the wall (bearing 180, the wall at 0 degrees).
    probes[0].probe().contact_x().set(111.0);
    probes[0].probe().contact_z().set(201.0);
    // Clearing the script after the placing keeps the stored contact of probe 0 but lets its first
    // turned position be free.
    wall_angles.clear();
    call(address::respond_to_wall_contacts, {car.address()});

    // The car turns about its rear axle at (100, 198) by the planted step of 30 degrees. Its
    // centre lands 3 from that axle along the new yaw, and probe 0 is shifted by the same amount
    // as the centre.
    const auto [ox, oz] = polar(3.0, 30.0);
    EXPECT_EQ(probes[0].probe().x().get(), 111.0 - (100.0 - (100.0 + ox)));
    EXPECT_EQ(probes[0].probe().z().get(), 202.0 - (200.0 - (198.0 + oz)));
    EXPECT_EQ(probes[1].probe().x().get(), 89.0);
    // Four checks from the placing and one for the turned probe; the partner is not checked again.
    EXPECT_EQ(fakes.count("update_car_track_section"), 5u);
    const auto [fx, fz] = polar(4.0, 30.0);
    EXPECT_EQ(front.point().x().get(), 100.0 + fx);
    EXPECT_EQ(front.point().z().get(), 198.0 + fz);
    // The 30 degree step times the planted rate factor of 0.5.
    EXPECT_EQ(car.turn_rate().get(), 15.0f);
    // The lift: min(5 - 0, 20) x 4.5.
    expect_lift(1, 22.5f);
    const double c = call_f32(address::game_cosf, {static_cast<float>(22.5 / 180.0 * pi)});
    // The loss follows the cosine of the lift angle: (0.924 + 9) x 0.1 is about 0.992, so the
    // speed falls from 40 to roughly 39.7.
    EXPECT_EQ(car.driven_wheel_speed().get(), 40.0 * ((c + 9.0) * 0.1));
}

TEST_F(WallContact, a_turn_blocked_by_the_partner_wheel_pushes_the_front_axle_back_instead) {
    wall_at(0);
    const std::uint32_t in_walls[] = {probes[0].probe().address(), probes[1].probe().address()};
    // The placing sees a wall at probe 0 alone, which selects the turn. During the answer both
    // front probes report walls, so neither the turn nor the pushes that follow can free them.
    wall_frame({{in_walls[0], 0.0f}, {in_walls[1], 0.0f}});
    // One turn step, then five push steps that never free the probes.
    EXPECT_EQ(fakes.count("update_car_track_section"), 4u + 2u + 10u);
    // The target is 40 and the rate starts at 0, so the step is 40 / 4 = 10.
    EXPECT_EQ(car.turn_rate().get(), 10.0f);  // toward 30 + 10, by a quarter
    expect_lift(1, 90.0f);
}

TEST_F(WallContact, impacts_sound_louder_the_stronger_they_are) {
    const struct {
        double strength;
        std::uint32_t sound;
    } cases[] = {{14.9, 58}, {15.0, 59}, {49.9, 59}, {50.0, 60}, {-50.0, 60}, {-14.9, 58}, {0.0, 58}};
    // The strength is taken without its sign. 15 and 50 each belong to the louder band that starts
    // there.
    for (const auto& c : cases) {
        fakes.calls.clear();
        call(address::play_impact_sound, {c.strength});
        const auto sounds = fakes.calls_to("play_sound_effect");
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].a[0], 4u);
        EXPECT_EQ(sounds[0].a[1], c.sound) << c.strength;
        EXPECT_EQ(sounds[0].a[2], 128u);
    }
}

TEST_F(WallContact, a_contact_kind_sounds_once_while_it_lasts_and_again_after_a_frame_without_it) {
    std::uint32_t sounded = 0x8000;  // not a contact kind: kept
    const auto frame = [&](std::uint32_t requests) {
        object.effect_requests().set(requests);
        // The updated word comes back as a double and must be handed in again on the next frame.
        // It is the memory of which kinds have already sounded, and losing it would repeat the
        // sound each frame.
        sounded = static_cast<std::uint32_t>(call_f64(address::update_contact_sounds, {20.0, sounded}));
    };
    frame(0x100);
    frame(0x100);
    frame(0x100);
    EXPECT_EQ(fakes.count("play_sound_effect"), 1u);
    EXPECT_EQ(sounded, 0x8100u);
    // Kind 0x100 is still marked as sounded, so the three new kinds add three sounds to the first
    // one.
    frame(0xF00);
    EXPECT_EQ(fakes.count("play_sound_effect"), 4u);
    // A frame without contacts clears the kind bits and keeps 0x8000, which is why 0x400 can sound
    // again afterwards.
    frame(0x000);
    EXPECT_EQ(sounded, 0x8000u);
    frame(0x400);
    EXPECT_EQ(fakes.count("play_sound_effect"), 5u);
}

TEST_F(WallContact, the_body_is_pushed_off_its_wall_and_its_yaw_turns_by_at_most_10_degrees) {
    const game::BodyTrackRecord body = body_track_record(car);
    // The yaw turns away from the 170 degree push direction by the difference times the gain of 1.
    // 165 is 5 below and goes to 160; 145 and 195 are 25 off, so their turns are held to 10.
    const struct { float yaw, turned; } cases[] = {{145.0f, 135.0f}, {165.0f, 160.0f}, {195.0f, 205.0f}};
    for (const auto& c : cases) {
        body.probe().wall_angle().set(100.0f);
        object.yaw().set(c.yaw);
        // The push adds 0x08 to these bits, so they are reset for each case to show that it is set
        // anew and that 0x01 is kept.
        object.surface_and_hide_bits().set(0x01);
        car.push_x().set(-30.0f);
        car.push_z().set(30.0f);
        call(address::push_body_off_wall, {car.address()});
        // Pushed by 20 along 270 - 100 = 170 degrees, from a push vector set to zero first.
        const auto [px, pz] = polar(20.0, 170.0);
        EXPECT_EQ(car.push_x().get(), static_cast<float>(px)) << c.yaw;
        EXPECT_EQ(car.push_z().get(), static_cast<float>(pz)) << c.yaw;
        EXPECT_EQ(object.surface_and_hide_bits().get(), 0x09);
        EXPECT_EQ(object.yaw().get(), c.turned) << c.yaw;
    }
    // A negative angle means no wall, so the yaw and the push vector keep the values left by the
    // last case.
    body.probe().wall_angle().set(-1.0f);
    call(address::push_body_off_wall, {car.address()});
    EXPECT_EQ(object.yaw().get(), 205.0f);
    EXPECT_EQ(car.push_z().get(), static_cast<float>(polar(20.0, 170.0).second));
}

TEST_F(WallContact, the_ports_slip_rumble_sees_the_car_before_its_wall_answer) {
    wall_at(0);
    wall_at(2);
    call(address::resolve_wall_collision, {0u, 5u});
    // Empties the log after the placing, so that its front entry is the first call the answer
    // makes. The hook has to come first because this diagonal pattern zeroes the push and the
    // throttle.
    fakes.calls.clear();
    call(address::respond_to_wall_contacts, {car.address()});
    ASSERT_FALSE(fakes.calls.empty());
    EXPECT_EQ(fakes.calls.front().name, "apply_slip_rumble");
    EXPECT_EQ(fakes.calls.front().a[0], car.address());
    EXPECT_EQ(fakes.count("apply_slip_rumble"), 1u);
}

}  // namespace
