// The traffic of the computer drivers: which cars block or are followed, the search over the cars
// just ahead, the ways past a blocking car, and the per-frame search, detour and following.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "ai_driving_fixture.h"

namespace race_ai_test {
namespace {

namespace passing_flag = game::passing_flag;

// These two codes link the steps under test. classify() returns them, find() leaves them in the
// passing flags, the planner adds its detour bits to them, and traffic() runs search, plan and
// following over successive frames. The functions are called with addresses, so a value set
// through a wrapper here is what they read, and whatever one case changes carries into the next
// unless the loop sets it again. The code side is a blocked way without the straight-ahead bit.
constexpr std::uint8_t side = passing_flag::blocked;
constexpr std::uint8_t straight = passing_flag::blocked | passing_flag::straight_ahead;

// Headings count from +Z towards +X, so the sine of an angle gives the x offset and the cosine the
// z offset: 90 degrees is one unit along x and none along z.
double sine_of(double degrees) { return std::sin(degrees * std::numbers::pi / 180.0); }
double cosine_of(double degrees) { return std::cos(degrees * std::numbers::pi / 180.0); }

// Car 1 at the origin heading along +Z at speed 10, at progress index 10 of a lap of 100, aiming
// at point 2, (0, 100), of its line; car 3 is the other car (index 1 of the car table is empty).
class Traffic : public AiDriving {
protected:
    // The target must agree with point 2 of the line, since a test below expects the planner to
    // restore it from there. The braking distance of 99 is a marker that shows whether a call
    // wrote it. The car's own speed of 10 stands in the participant while its record says 0, so a
    // car at 5 counts as slower only if the participant's value is the one compared.
    Traffic() {
        follow_line({{0.0, 0.0}, {0.0, 50.0}, {0.0, 100.0}});
        participant.current_point().set(2);
        participant.target().x().set(0.0);
        participant.target().z().set(100.0);
        participant.target_heading().set(0.0f);
        participant.arriving_heading().set(0.0f);
        participant.current_speed().set(10.0f);
        participant.braking_distance().set(99.0f);
        record.distance_per_frame().set(0.0);
    }

    // The other car comes first and the participant second here and in follow_speed(), while the
    // planner takes the participant first. Both are plain addresses, so swapped arguments would
    // still compile.
    std::uint32_t classify() { return call(classify_car_ahead, {other.address(), participant.address()}); }
    // Returns the other car's speed if it is to be followed, or 0 if not. A hit also overwrites
    // the participant's braking distance with the distance to that car.
    float follow_speed() { return call_f32(car_ahead_follow_speed, {other.address(), participant.address()}); }
    // Returns the blocking car's address, or 0 for none. The code of the tested car is left in the
    // passing flags, so both results need checking.
    std::uint32_t find() { return call(find_blocking_car, {participant.address()}); }
    void traffic() { call(update_ai_traffic, {participant.address()}); }

    // Straight ahead at 20, slower: it blocks, and is followed.
    const CarObject other = other_car(3, 0.0, 20.0, 11, 5.0);
};

// The position and speed belong to the other car. A target heading of 330 means steering 30
// degrees to the left.
struct Sighting {
    const char* what;
    float target_heading;  // the current car's steering error, as its heading is 0
    double x, z, speed;
};

// The gap closes by the difference in speed: at 10 against 5, a car 20 ahead is reached in 4
// frames and one 200 ahead in 40, which no longer counts. An equal speed never closes the gap and
// gives 0. Off the line, 1 unit aside at a distance of 15 still blocks, while 3 units do not. When
// the car steers, the code loses its straight-ahead bit, and a car on the side it turns away from
// is ignored.
TEST_F(Traffic, a_slower_car_soon_reached_blocks_on_the_side_the_car_steers_to_or_straight_ahead) {
    const struct {
        Sighting seen;
        std::uint32_t code;
    } cases[] = {
        {{"straight ahead", 0.0f, 0.0, 20.0, 5.0}, straight},
        {{"at the same speed", 0.0f, 0.0, 20.0, 10.0}, 0},
        {{"faster", 0.0f, 0.0, 20.0, 12.0}, 0},
        {{"too far to be reached soon", 0.0f, 0.0, 200.0, 5.0}, 0},
        {{"behind", 0.0f, 0.0, -15.0, 5.0}, 0},
        {{"just off the line ahead", 0.0f, 1.0, 15.0, 5.0}, straight},
        {{"off the line ahead", 0.0f, 3.0, 15.0, 5.0}, 0},
        {{"ahead, steering right", 30.0f, 0.0, 20.0, 5.0}, side},
        {{"ahead, steering left", 330.0f, 0.0, 20.0, 5.0}, side},
        {{"on the left, steering right", 30.0f, -5.0, 15.0, 5.0}, 0},
        {{"on the left, steering left", 330.0f, -5.0, 15.0, 5.0}, side},
    };
    for (const auto& [seen, code] : cases) {
        participant.target_heading().set(seen.target_heading);
        other.position().x().set(seen.x);
        other.position().z().set(seen.z);
        // The other car's speed is read from its car record, not from a participant.
        car_record(3).distance_per_frame().set(seen.speed);
        EXPECT_EQ(classify(), code) << seen.what;
    }
}

TEST_F(Traffic, a_slower_car_in_the_path_is_followed_at_its_speed_and_distance) {
    const struct {
        Sighting seen;
        float speed;
    } cases[] = {
        {{"straight ahead", 0.0f, 0.0, 20.0, 5.0}, 5.0f},
        {{"at the same speed", 0.0f, 0.0, 20.0, 10.0}, 0.0f},
        {{"faster", 0.0f, 0.0, 20.0, 12.0}, 0.0f},
        {{"too far", 0.0f, 0.0, 200.0, 5.0}, 0.0f},
        {{"off the line ahead", 0.0f, 3.0, 15.0, 5.0}, 0.0f},
        {{"on the right, steering right", 30.0f, 5.0, 15.0, 5.0}, 5.0f},
        {{"on the left, steering right", 30.0f, -5.0, 15.0, 5.0}, 0.0f},
        {{"on the left, steering left", 330.0f, -5.0, 15.0, 5.0}, 5.0f},
    };
    for (const auto& [seen, speed] : cases) {
        participant.target_heading().set(seen.target_heading);
        // A followed car overwrites this distance, so the marker has to be put back before each
        // case.
        participant.braking_distance().set(99.0f);
        other.position().x().set(seen.x);
        other.position().z().set(seen.z);
        car_record(3).distance_per_frame().set(seen.speed);
        EXPECT_EQ(follow_speed(), speed) << seen.what;
        // The distance is the straight line between the cars, not just the part along z: a car at
        // (5, 15) gives the root of 250, about 15.8. It is worked out in float because the
        // comparison below is exact.
        const float distance = std::sqrt(static_cast<float>(seen.x * seen.x + seen.z * seen.z));
        EXPECT_EQ(participant.braking_distance().get(), speed != 0.0f ? distance : 99.0f) << seen.what;
    }
}

// The index difference, wrapped at the lap of 100, must be 0 to 2. From 99 to 1 it is 1 + 100 - 99
// = 2, so that car is tested; from 99 to 2 it is 3, so it is not. A car behind, such as 49 seen
// from 50 or 99 seen from 1, is left out.
TEST_F(Traffic, the_search_tests_the_cars_up_to_two_indices_ahead_across_the_lap_end) {
    const struct {
        std::uint16_t mine, theirs;
        bool tested;
    } cases[] = {{50, 50, true}, {50, 51, true}, {50, 52, true}, {50, 53, false}, {50, 49, false},
                 {99, 1, true},  {99, 2, false}, {1, 99, false}};
    for (const auto& c : cases) {
        car.track_position().set(c.mine);
        other.track_position().set(c.theirs);
        // 0x11 is a leftover that tells two outcomes apart: a search that tests a car replaces it,
        // and a search that finds no car in range leaves it alone. The other car stays slower and
        // straight ahead in this loop, so being tested means blocking.
        participant.passing_flags().set(0x11);
        EXPECT_EQ(find(), c.tested ? other.address() : 0u) << c.mine << " and " << c.theirs;
        EXPECT_EQ(participant.passing_flags().get(), c.tested ? straight : 0x11) << c.mine << " and " << c.theirs;
    }

    // A tested car that does not block clears the flags; the car itself is never tested.
    car.track_position().set(50);
    other.track_position().set(51);
    // At 12 against 10 the other car pulls away, so it is tested but does not block.
    car_record(3).distance_per_frame().set(12.0);
    EXPECT_EQ(find(), 0u);
    EXPECT_EQ(participant.passing_flags().get(), 0);
    // Entries are four bytes and car 3 sits at index 2. With it emptied no other car is left to
    // test, so the flags must stay as they were.
    rdram.write_u32(0x801608E0 + 8, 0);
    participant.passing_flags().set(0x11);
    EXPECT_EQ(find(), 0u);
    EXPECT_EQ(participant.passing_flags().get(), 0x11);
}

TEST_F(Traffic, a_straight_ahead_detour_runs_on_by_the_speed_and_saves_the_target) {
    hint(2, game::passing_hint::straight_ahead);
    // The code is side, without the straight-ahead bit. With that bit set the same hint gives no
    // detour, as the next test shows.
    participant.passing_flags().set(side);
    call(plan_passing_manoeuvre, {participant.address(), other.address()});
    EXPECT_EQ(participant.passing_flags().get(), side | passing_flag::detour | passing_flag::straight_detour);
    // The old target moves into the first detour point, from where the car takes it up again once
    // it reaches the new one.
    EXPECT_EQ(participant.first_detour().z().get(), 100.0);
    EXPECT_EQ(participant.target().x().get(), 0.0);
    EXPECT_EQ(participant.target().z().get(), 10.0 * straight_detour_distance);
    EXPECT_EQ(participant.passing_boost().get(), straight_detour_boost);
}

// Both cases must undo an earlier detour: the detour bit goes, the boost returns to 0, and the
// target is read again from point 2 of the line, which replaces the stray x of 30.
TEST_F(Traffic, without_a_pass_the_car_stays_behind_on_its_line) {
    const struct {
        const char* what;
        std::int8_t hint;
        std::uint8_t code;
    } cases[] = {{"no pass", 0, side}, {"straight ahead only, the car straight ahead", -128, straight}};
    for (const auto& c : cases) {
        hint(2, c.hint);
        participant.passing_flags().set(c.code | passing_flag::detour);
        participant.passing_boost().set(0.5f);
        participant.target().x().set(30.0);
        call(plan_passing_manoeuvre, {participant.address(), other.address()});
        EXPECT_EQ(participant.passing_flags().get(), c.code) << c.what;
        EXPECT_EQ(participant.target().x().get(), 0.0) << c.what;
        EXPECT_EQ(participant.target().z().get(), 100.0) << c.what;
        EXPECT_EQ(participant.passing_boost().get(), 0.0f) << c.what;
    }
}

// For the wide right pass the point lies 64 to the right of the blocking car, at (64, 20). The car
// at the origin is about 67.05 from it, and the first detour point lies that far on, turned by 2
// degrees, at about (66.34, 87.01). The second follows straight along +Z by the 102.45 between the
// pass point and the old target, at z of about 189.46. For the close right pass the point is (24,
// 61.57), and the single detour point lies 25.44 further on at 5 degrees, about (26.22, 86.91).
TEST_F(Traffic, a_pass_aims_beside_the_blocking_car_and_on_towards_the_target) {
    // The blocking car is at (0, 20); the segment arrives at the target along +Z.
    const struct {
        const char* what;
        std::int8_t hint;
        double target_z;
        double radius, first_angle, second_angle;
        float boost;
        bool two_points;
    } cases[] = {
        {"wide, right, target beyond", 1, 100.0, 64.0, 90.0, 2.0, wide_pass_boost, true},
        {"wide, left, target beyond", -1, 100.0, 64.0, -90.0, -2.0, wide_pass_boost, true},
        {"close, right, target near", 2, 70.0, 48.0, 30.0, 5.0, close_pass_boost, false},
        {"close, left, target near", -2, 70.0, 48.0, -30.0, -5.0, close_pass_boost, false},
    };
    for (const auto& c : cases) {
        hint(2, c.hint);
        participant.passing_flags().set(side);
        // The planner replaces the target with the pass point, so each case has to set it anew.
        participant.target().x().set(0.0);
        participant.target().z().set(c.target_z);
        // A value other than 0 is needed here to show that the planner clears this field along
        // with the new target.
        participant.target_spare().set(3.0f);
        // A marker: a close pass has one detour point and must leave the second as it was.
        participant.second_detour().x().set(-1.0);
        call(plan_passing_manoeuvre, {participant.address(), other.address()});
        const std::uint8_t flags = side | passing_flag::detour | (c.two_points ? passing_flag::second_point : 0);
        EXPECT_EQ(participant.passing_flags().get(), flags) << c.what;
        EXPECT_EQ(participant.passing_boost().get(), c.boost) << c.what;
        EXPECT_EQ(participant.target_spare().get(), 0.0f) << c.what;

        const double point_x = c.radius * sine_of(c.first_angle);
        const double point_z = 20.0 + c.radius * cosine_of(c.first_angle);
        EXPECT_NEAR(participant.target().x().get(), point_x, 1e-3) << c.what;
        EXPECT_NEAR(participant.target().z().get(), point_z, 1e-3) << c.what;
        const double to_point = std::hypot(point_x, point_z);
        // The old target is taken from the case table, because the participant's target already
        // holds the pass point by now.
        const double to_target = std::hypot(point_x, c.target_z - point_z);
        // A wide pass runs on by the length of the way to the pass point, a close one by the
        // length of the way from there to the old target.
        const double leg = c.two_points ? to_point : to_target;
        EXPECT_NEAR(participant.first_detour().x().get(), point_x + leg * sine_of(c.second_angle), 1e-3) << c.what;
        EXPECT_NEAR(participant.first_detour().z().get(), point_z + leg * cosine_of(c.second_angle), 1e-3) << c.what;
        if (c.two_points) {
            EXPECT_NEAR(participant.second_detour().x().get(), participant.first_detour().x().get(), 1e-3) << c.what;
            EXPECT_NEAR(participant.second_detour().z().get(), participant.first_detour().z().get() + to_target, 1e-3)
                << c.what;
        } else {
            EXPECT_EQ(participant.second_detour().x().get(), -1.0) << c.what;
        }
    }
}

TEST_F(Traffic, an_unknown_hint_marks_a_detour_that_drives_to_the_stale_detour_point) {
    for (const std::int8_t unknown : {3, 127, -3, -127}) {
        hint(2, unknown);
        participant.passing_flags().set(side);
        participant.passing_boost().set(0.5f);
        participant.target().x().set(0.0);
        participant.target().z().set(100.0);
        // Marker values that occur nowhere else in the test, so finding them in the target later
        // proves where it was copied from.
        participant.first_detour().x().set(-7.0);
        participant.first_detour().z().set(-8.0);
        call(plan_passing_manoeuvre, {participant.address(), other.address()});
        EXPECT_EQ(participant.passing_flags().get(), side | passing_flag::detour) << int{unknown};
        EXPECT_EQ(participant.target().z().get(), 100.0) << int{unknown};
        EXPECT_EQ(participant.passing_boost().get(), 0.5f) << int{unknown};

        // Reaching its target, the car takes the detour point as it was left.
        participant.target().z().set(0.0);
        // The car stands on its target with no speed, so the move counts the target as reached.
        participant.target_distance_squared().set(1.0);
        participant.steering_angle().set(0.0f);
        participant.max_turn().set(1.0f);
        car.position().z().set(0.0);
        participant.current_speed().set(0.0f);
        EXPECT_EQ(move(), 0);
        EXPECT_EQ(participant.target().x().get(), -7.0) << int{unknown};
        EXPECT_EQ(participant.target().z().get(), -8.0) << int{unknown};
        EXPECT_EQ(participant.passing_flags().get(), side) << int{unknown};
        // Taking up a detour point uses the detour bit but does not advance the car along its
        // line.
        EXPECT_EQ(participant.current_point().get(), 2) << int{unknown};
    }
}

// The other car is still slow and straight ahead, so a search would leave the blocked code in the
// passing flags. Flags that stay 0 therefore show that no search ran. The countdown alone would
// not, as it also stays 0 when a search finds a blocking car.
TEST_F(Traffic, no_traffic_runs_for_cars_in_the_pit_lane_on_a_fixed_line_or_far_away) {
    const struct {
        const char* what;
        std::uint8_t flags, bits;
    } cases[] = {{"in the pit lane", 0x02, 0}, {"past the pit braking point", 0x10, 0},
                 {"on a grid line", 0x40, 0},   {"far from the followed car", 0, 0x20}};
    for (const auto& c : cases) {
        participant.flags().set(c.flags);
        car.surface_and_hide_bits().set(c.bits);
        participant.search_countdown().set(0);
        participant.passing_flags().set(0);
        traffic();
        EXPECT_EQ(participant.search_countdown().get(), 0) << c.what;
        EXPECT_EQ(participant.passing_flags().get(), 0) << c.what;
    }
}

// A search that finds nothing sets the countdown to 1, and the next frame only counts it down, so
// frames 1 and 3 search. The countdown is then at 0, where a plain frame would search and raise it
// to 1. That it stays 0 in the two later parts shows that no search ran there.
TEST_F(Traffic, with_nothing_blocking_the_search_runs_every_second_frame_and_never_on_a_detour) {
    rdram.write_u32(0x801608E0 + 8, 0);
    participant.search_countdown().set(0);
    std::vector<int> countdowns;
    for (int frame = 0; frame < 4; ++frame) {
        traffic();
        countdowns.push_back(participant.search_countdown().get());
    }
    EXPECT_EQ(countdowns, (std::vector<int>{1, 0, 1, 0}));

    participant.passing_flags().set(passing_flag::detour_ended);
    traffic();
    EXPECT_EQ(participant.passing_flags().get(), 0) << "a detour just ended: the flag only";
    EXPECT_EQ(participant.search_countdown().get(), 0);

    participant.passing_flags().set(passing_flag::detour);
    for (int frame = 0; frame < 3; ++frame) {
        traffic();
    }
    EXPECT_EQ(participant.search_countdown().get(), 0);
    EXPECT_EQ(participant.passing_flags().get(), passing_flag::detour);
}

// The first frame searches and plans, the second acts on the plan. With a detour planned, the
// second frame leaves the driving mode free; without one, the car falls in behind.
TEST_F(Traffic, a_blocking_car_is_passed_where_the_course_allows_and_followed_where_not) {
    const struct {
        const char* what;
        std::int8_t hint;
        float target_heading;
        std::uint8_t planned;
        bool follows;
    } cases[] = {
        {"a wide pass", 1, 0.0f, straight | passing_flag::detour | passing_flag::second_point, false},
        {"straight ahead, steering right", -128, 30.0f,
         side | passing_flag::detour | passing_flag::straight_detour, false},
        {"straight ahead only, the car straight ahead", -128, 0.0f, straight, true},
        {"no pass", 0, 0.0f, straight, true},
    };
    for (const auto& c : cases) {
        hint(2, c.hint);
        participant.target_heading().set(c.target_heading);
        // An earlier case may have moved the target to a detour, so it is put back first.
        participant.target().z().set(100.0);
        participant.passing_flags().set(0);
        participant.search_countdown().set(0);
        participant.ai_mode().set(game::ai_mode::free);
        participant.brake_to_speed().set(8.0f);
        traffic();
        EXPECT_EQ(participant.passing_flags().get(), c.planned) << c.what;
        EXPECT_EQ(participant.blocking_car().get(), other.address()) << c.what;
        // Finding a blocking car does not start the countdown, unlike a search that finds nothing.
        EXPECT_EQ(participant.search_countdown().get(), 0) << c.what;

        // Behind it: down to its speed (the brake-to speed halved is lower) over the distance.
        traffic();
        EXPECT_EQ(participant.ai_mode().get(), c.follows ? game::ai_mode::follow_braking : game::ai_mode::free)
            << c.what;
        if (c.follows) {
            EXPECT_EQ(participant.passing_flags().get(), c.planned | passing_flag::following) << c.what;
            EXPECT_EQ(participant.brake_to_speed().get(), 5.0f) << c.what;
            // The speed has to drop by 5, from 10 to 5, and at 10 a frame the 20 units to the car
            // ahead take 2 frames, which gives 2.5 a frame.
            EXPECT_EQ(participant.deceleration().get(), 2.5f) << c.what;
        }
    }
}

// The car ahead drives at 5. Brake-to speeds of 4 and 5 are already low enough and stay. Above
// that the new value is the higher of 5 and half the old one: 8 gives 5, as its half is only 4,
// while 20 gives 10.
TEST_F(Traffic, a_car_behind_brakes_once_the_car_ahead_is_slower_than_its_brake_to_speed) {
    // The flags set in the loop skip the search that would normally store this address, so it is
    // stored by hand.
    participant.blocking_car().set(other.address());
    const struct {
        float brake_to;
        bool follows;
        float brakes_to;
    } cases[] = {{4.0f, false, 4.0f}, {5.0f, false, 5.0f}, {8.0f, true, 5.0f}, {20.0f, true, 10.0f}};
    for (const auto& c : cases) {
        participant.passing_flags().set(straight);
        participant.ai_mode().set(game::ai_mode::free);
        participant.brake_to_speed().set(c.brake_to);
        traffic();
        EXPECT_EQ(participant.ai_mode().get(), c.follows ? game::ai_mode::follow_braking : game::ai_mode::free)
            << c.brake_to;
        EXPECT_EQ(participant.brake_to_speed().get(), c.brakes_to) << c.brake_to;
    }
}

}  // namespace
}  // namespace race_ai_test
