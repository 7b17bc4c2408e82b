// The racing lines: the point after the current one, the target's choice with the heading check,
// the turn limit and the corner plan, and the move with its reach test and detour points.

#include <gtest/gtest.h>

#include <cstdint>

#include "ai_driving_fixture.h"

namespace race_ai_test {
namespace {

namespace ai_mode = game::ai_mode;
namespace passing_flag = game::passing_flag;
// This bit is raised in the car's state before each plan, so a row that expects 0 shows that the
// plan cleared it, and a row that expects it back shows that it survived.
constexpr std::uint32_t brake_light = 0x10;

// The tests set participant and car fields, run one step through aim_at() or move(), and read the
// same fields back. Fields outlive a step, so a test that loops over cases has to write back
// everything the previous case may have changed.
class RacingLines : public AiDriving {
protected:
    // A car at (0, 50) heading along +Z to plan at point 1, (0, 100), of a line with `third` after
    // it; it was driving at 1.5 times the cruise factor, braking over 40 units.
    void plan_at_point_1(std::pair<double, double> third, float speed) {
        // The helper writes neither the flags, the passing flags, the previous point nor the
        // target. Tests that need special values there set them before calling it and rely on them
        // being kept.
        follow_line({{0.0, 0.0}, {0.0, 100.0}, third});
        participant.current_point().set(1);
        // The corner is worked out in plan mode. A successful plan leaves this mode, so it has to
        // be set again before each further plan.
        participant.ai_mode().set(ai_mode::plan);
        participant.effective_cruise_speed().set(1.5f);
        participant.top_speed().set(150.0f);
        participant.current_speed().set(speed);
        participant.braking_distance().set(40.0f);
        // 77 and 7 are markers that no corner here works out to. Finding them afterwards means
        // that the plan did not write the field.
        participant.brake_to_speed().set(77.0f);
        participant.deceleration().set(7.0f);
        car.position().z().set(50.0);
        car.state().set(brake_light);
        // Aiming comes last, because it reads everything set above.
        aim_at(1);
    }
};

TEST_F(RacingLines, the_point_after_the_current_one_wraps_at_the_count) {
    // The next index is current + 1 while that is below the count, and 0 otherwise. It is no
    // remainder: 7 of 3 gives 0, where 8 % 3 would give 2. 0xFFFF gives 0 whether or not the
    // addition wraps at 16 bits.
    const struct {
        std::uint16_t current, count, next;
    } cases[] = {{0, 3, 1}, {1, 3, 2}, {2, 3, 0}, {3, 3, 0}, {7, 3, 0}, {0, 1, 0}, {0xFFFF, 3, 0}};
    for (const auto& c : cases) {
        participant.current_point().set(c.current);
        participant.point_count().set(c.count);
        EXPECT_EQ(call(next_line_point_index, {participant.address()}), c.next) << c.current << " of " << c.count;
        // The lookup just answers; moving the index on is left to the caller.
        EXPECT_EQ(participant.current_point().get(), c.current);
    }
}

TEST_F(RacingLines, on_a_line_of_one_point_every_reached_target_wraps_to_that_point) {
    follow_line({{0.0, 10.0}});
    // The car starts 2 short of the target, which matches the squared distance of 4, and drives 4
    // a frame. The first move therefore ends at 12, beyond the target, and each later one takes it
    // further away, so every frame counts as a reach.
    car.position().z().set(8.0);
    participant.target().z().set(10.0);
    participant.target_distance_squared().set(4.0);
    participant.steering_angle().set(0.0f);
    participant.max_turn().set(10.0f);
    participant.current_speed().set(4.0f);
    for (int frame = 0; frame < 3; ++frame) {
        // The result tells what happened to the index: 0 when it stays, 1 when it goes on to the
        // next point, as in the tests below, and -1 here, where it wraps to 0.
        EXPECT_EQ(move(), -1) << frame;
        EXPECT_EQ(participant.current_point().get(), 0);
        EXPECT_EQ(participant.previous_point().get(), 0);
        // A reached point puts the car back in plan mode, so that the next aim works out the new
        // point.
        EXPECT_EQ(participant.ai_mode().get(), ai_mode::plan);
    }
}

TEST_F(RacingLines, a_target_is_reached_by_overshooting_it_by_the_speed_or_on_the_line_by_the_snap_radius) {
    // The car moves 0.5 along +Z from the origin.
    const struct {
        // After the move the car is at (0, 0.5). A target at (3, 0) is then 9 + 0.25 = 9.25 away,
        // squared: more than the 9 before, so it was overshot, but less than 10, so the car is
        // still closing in. The target 0.3 away is within the speed of 0.5. The one 0.8 away is
        // not, and is reached by the snap radius alone, which does not apply to a following car.
        const char* what;
        double target_x, target_z, distance_before;
        std::uint8_t passing;
        bool reached;
    } cases[] = {
        {"moving away from it, far off", 3.0, 0.0, 9.0, 0, true},
        {"closing in, far off", 3.0, 0.0, 10.0, 0, false},
        {"exactly on it", 0.0, 0.5, 1.0, passing_flag::following, true},
        {"within the speed", 0.3, 0.5, 10.0, passing_flag::following, true},
        {"within the snap radius on the line", 0.8, 0.5, 10.0, 0, true},
        {"within the snap radius while following", 0.8, 0.5, 10.0, passing_flag::following, false},
    };
    // Five points are needed so that index 3 can go on to 4; with four it would wrap to 0. Their
    // positions do not matter, since the target is written directly.
    follow_line({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
    for (const auto& c : cases) {
        // The previous case moved the car and may have advanced the index, so position, heading
        // and point are put back each time.
        car.position().z().set(0.0);
        car.yaw().set(0.0f);
        participant.current_point().set(3);
        participant.passing_flags().set(c.passing);
        participant.passing_boost().set(0.5f);
        participant.target().x().set(c.target_x);
        participant.target().z().set(c.target_z);
        participant.target_distance_squared().set(c.distance_before);
        // With no steering the car keeps to the +Z axis, and the distances in the table stay
        // exact.
        participant.steering_angle().set(0.0f);
        participant.max_turn().set(1.0f);
        participant.current_speed().set(0.5f);
        EXPECT_EQ(move(), c.reached ? 1 : 0) << c.what;
        EXPECT_EQ(car.position().z().get(), 0.5) << c.what;
        EXPECT_EQ(car.secondary_engine_value().get(), 1.0f) << c.what;
        EXPECT_EQ(participant.current_point().get(), c.reached ? 4 : 3) << c.what;
        // Reaching a line point ends any passing: the flags and the boost are cleared together. A
        // miss must leave both as they were.
        EXPECT_EQ(participant.passing_flags().get(), c.reached ? 0 : c.passing) << c.what;
        EXPECT_EQ(participant.passing_boost().get(), c.reached ? 0.0f : 0.5f) << c.what;
    }
}

TEST_F(RacingLines, a_reached_detour_point_gives_the_next_one_and_keeps_the_index) {
    // In each case the first detour point becomes the target. The flags decide the rest: a
    // straight-ahead detour ends with just the ended flag, a pending second point moves up into
    // the first slot and the detour goes on, and after the last point the detour flag goes while
    // blocked stays.
    const struct {
        const char* what;
        std::uint8_t passing, after;
        double first_after_x;
        float leaving;
    } cases[] = {
        {"end of a straight-ahead detour", passing_flag::detour | passing_flag::straight_detour,
         passing_flag::detour_ended, 7.5, -1.0f},
        {"second point pending", passing_flag::detour | passing_flag::blocked | passing_flag::second_point,
         passing_flag::detour | passing_flag::blocked, 9.0, -1.0f},
        {"last point", passing_flag::detour | passing_flag::blocked, passing_flag::blocked, 7.5, 45.0f},
    };
    follow_line({{0, 0}, {0, 0}, {0, 0}});
    for (const auto& c : cases) {
        car.position().z().set(0.0);
        participant.current_point().set(1);
        participant.ai_mode().set(ai_mode::free);
        participant.passing_flags().set(c.passing);
        // -1 and 3 are markers; just the last case may replace them.
        participant.leaving_heading().set(-1.0f);
        participant.target_spare().set(3.0f);
        participant.target().x().set(0.0);
        participant.target().z().set(0.5);  // where the car moves to
        // This point lies 7.5 across and 7.5 on from the reached target at (0, 0.5), so the
        // heading from one to the other is 45, the value the last case expects.
        participant.first_detour().x().set(7.5);
        participant.first_detour().z().set(8.0);
        participant.second_detour().x().set(9.0);
        participant.second_detour().z().set(10.0);
        participant.target_distance_squared().set(1.0);
        participant.steering_angle().set(0.0f);
        participant.max_turn().set(1.0f);
        participant.current_speed().set(0.5f);
        // A reached detour point gives 0, like a miss, because the index on the line has not
        // moved. A caller cannot tell the two apart by the result.
        EXPECT_EQ(move(), 0) << c.what;
        EXPECT_EQ(participant.current_point().get(), 1) << c.what;
        EXPECT_EQ(participant.ai_mode().get(), ai_mode::free) << c.what;
        EXPECT_EQ(participant.passing_flags().get(), c.after) << c.what;
        EXPECT_EQ(participant.target().x().get(), 7.5) << c.what;
        EXPECT_EQ(participant.target().z().get(), 8.0) << c.what;
        // 9 shows that the second point was copied into the first slot; 7.5 means that the slot
        // was left alone.
        EXPECT_EQ(participant.first_detour().x().get(), c.first_after_x) << c.what;
        EXPECT_EQ(participant.leaving_heading().get(), c.leaving) << c.what;
        // The spare value is zeroed together with the new leaving heading, so it changes in the
        // last case and nowhere else.
        EXPECT_EQ(participant.target_spare().get(), c.leaving == -1.0f ? 3.0f : 0.0f) << c.what;
    }
}

TEST_F(RacingLines, below_the_turn_limit_the_car_turns_by_the_steering_angle_beyond_it_by_the_scaled_turn) {
    // The target lies 256 straight along +Z; the car heads 40, along the course there.
    const struct {
        float speed;
        std::uint8_t flags;
        float max_turn, heading;
    } cases[] = {
        {10.0f, 0, 0.0f, 36.875f},                          // slow: no limit, 2 x 10 / 256 of the angle
        {64.0f, 0, 90.0f, 0.0f},                            // the whole angle
        {64.0f, game::participant_flag::on_grid_line, 90.0f, 20.0f},  // a grid line always scales
    };
    follow_line({{0.0, 0.0}, {0.0, 256.0}});
    // With the course direction equal to the car's yaw there is no heading error, so the car aims
    // at the point instead of realigning.
    direction(10, 40.0f);
    for (const auto& c : cases) {
        // move() shifts and turns the car, so each case starts from the same place and heading.
        car.position().x().set(0.0);
        car.position().z().set(0.0);
        car.yaw().set(40.0f);
        // Flags and speed go in before the aim, since the turn limit it stores depends on the
        // speed.
        participant.flags().set(c.flags);
        participant.current_speed().set(c.speed);
        aim_at(1);
        EXPECT_EQ(participant.steering_angle().get(), -40.0f);
        EXPECT_EQ(participant.target_heading().get(), 0.0f);
        EXPECT_EQ(participant.target_distance_squared().get(), 65536.0);
        EXPECT_EQ(participant.max_turn().get(), c.max_turn) << c.speed;
        move();
        EXPECT_EQ(car.yaw().get(), c.heading) << c.speed << " flags " << int{c.flags};
    }
}

TEST_F(RacingLines, a_car_pointing_away_from_the_course_realigns_and_plans_again_once_aligned) {
    follow_line({{0.0, 0.0}, {0.0, 100.0}, {90.0, 100.0}});
    participant.current_point().set(1);
    participant.effective_cruise_speed().set(1.5f);
    participant.top_speed().set(150.0f);
    participant.braking_distance().set(40.0f);
    participant.current_speed().set(4.0f);
    participant.flags().set(game::participant_flag::heavy_contact);
    participant.passing_flags().set(passing_flag::blocked);
    // A target that no point of the line has, so that an overwritten one would show.
    participant.target().x().set(1.0);
    participant.target().z().set(2.0);
    // The course runs along 0 here, so the car is 100 degrees off and the steering needed is -100.
    car.yaw().set(100.0f);

    aim_at(1);
    EXPECT_EQ(participant.ai_mode().get(), ai_mode::realign);
    // Entering the realign mode drops both the contact and the passing flags. The contact is
    // consumed without reversing the steering this first time.
    EXPECT_EQ(participant.flags().get(), 0);
    EXPECT_EQ(participant.passing_flags().get(), 0);
    EXPECT_EQ(participant.steering_angle().get(), -100.0f);
    // The square of the 100 degree error is stored where the squared distance to the target
    // normally goes.
    EXPECT_EQ(participant.target_distance_squared().get(), 10000.0);
    EXPECT_EQ(participant.max_turn().get(), 2.0f);
    EXPECT_EQ(participant.brake_to_speed().get(), realign_speed);
    EXPECT_EQ(participant.deceleration().get(), realign_deceleration);
    EXPECT_EQ(participant.target().x().get(), 1.0) << "no new target while realigning";

    // The error stands for the distance: the car turns by twice its speed, and reaching its
    // target changes nothing.
    EXPECT_EQ(move(), 0);
    // The scaled turn becomes 2 x 4 / 100 of -100, which is -8, so the yaw goes from 100 to 92.
    EXPECT_EQ(car.yaw().get(), 92.0f);
    EXPECT_EQ(participant.current_point().get(), 1);

    participant.flags().set(game::participant_flag::heavy_contact);
    aim_at(1);
    EXPECT_EQ(participant.ai_mode().get(), ai_mode::realign);
    EXPECT_EQ(participant.flags().get(), 0);
    // The stored -100 is negated. An angle worked out afresh from the yaw of 92 would have a size
    // of 92.
    EXPECT_EQ(participant.steering_angle().get(), 100.0f) << "a heavy contact reverses the steering";

    // 5 degrees off the course: aligned again, and the point is planned at once.
    car.position().x().set(0.0);
    car.position().z().set(50.0);
    // 355 is 5 degrees short of a full turn, so the error has to be taken around the circle; as a
    // plain difference it would be 355 and the car would go on realigning.
    car.yaw().set(355.0f);
    aim_at(1);
    EXPECT_EQ(participant.ai_mode().get(), ai_mode::free);
    EXPECT_EQ(participant.target().z().get(), 100.0);
    EXPECT_EQ(participant.leaving_heading().get(), 90.0f);
    // The plan of the right angle at point 1 replaces the realign speed: 20 x 2 x 1.5 = 60.
    EXPECT_EQ(participant.brake_to_speed().get(), 60.0f);
    EXPECT_EQ(participant.braking_distance().get(), 90.0f);
}

TEST_F(RacingLines, a_new_point_plans_the_corner_speed_and_the_braking_for_the_turn_after_it) {
    // A right angle after a segment of 90: k = 1, a root of 20, times 2 and the cruise factor 1.5.
    const struct {
        const char* what;
        std::pair<double, double> third;
        float speed;
        std::uint8_t mode;
        float leaving, corner, deceleration, braking_distance;
        std::uint32_t state;
    } cases[] = {
        {"faster than the corner", {90.0, 100.0}, 80.0f, ai_mode::corner_braking, 90.0f, 60.0f, 40.0f, 90.0f,
         brake_light},
        {"slower than the corner", {90.0, 100.0}, 50.0f, ai_mode::free, 90.0f, 60.0f, 7.0f, 90.0f, 0},
        {"straight on", {0.0, 200.0}, 80.0f, ai_mode::free, 0.0f, 77.0f, 7.0f, 40.0f, brake_light},
        // A heading that rounds to 360 wraps to a turn of 0: an infinite corner speed.
        {"a turn of 0 after the wrap", {-1e-9, 200.0}, 50.0f, ai_mode::free, 360.0f, 150.0f, 7.0f, 100.0f, 0},
    };
    for (const auto& c : cases) {
        plan_at_point_1(c.third, c.speed);
        EXPECT_EQ(participant.arriving_heading().get(), 0.0f) << c.what;
        EXPECT_EQ(participant.leaving_heading().get(), c.leaving) << c.what;
        EXPECT_EQ(participant.ai_mode().get(), c.mode) << c.what;
        EXPECT_EQ(participant.brake_to_speed().get(), c.corner) << c.what;
        EXPECT_EQ(participant.deceleration().get(), c.deceleration) << c.what;
        EXPECT_EQ(participant.braking_distance().get(), c.braking_distance) << c.what;
        // The brake light goes out when a planned corner needs no braking. It stays on when the
        // car has to brake, and also when nothing is planned.
        EXPECT_EQ(car.state().get(), c.state) << c.what;
    }
}

TEST_F(RacingLines, the_segment_arriving_at_a_first_point_is_measured_from_the_kept_target) {
    // A blocked car keeps its target, 50 to the left of point 1.
    for (const auto& [previous, arriving] : {std::pair<std::int16_t, float>{0, 0.0f}, {-1, 90.0f}}) {
        // With a previous point of 0 the arriving segment runs from (0, 0) to (0, 100), a heading
        // of 0. With -1 there is no previous point, so it runs from the target at (-50, 100) to
        // (0, 100), a heading of 90.
        participant.previous_point().set(previous);
        // Blocked has to be set before the aim, or the target would be replaced by point 1 itself.
        participant.passing_flags().set(passing_flag::blocked);
        participant.target().x().set(-50.0);
        participant.target().z().set(100.0);
        plan_at_point_1({90.0, 100.0}, 50.0f);
        EXPECT_EQ(participant.arriving_heading().get(), arriving) << previous;
    }
}

TEST_F(RacingLines, in_the_pit_lane_the_point_after_the_last_is_the_next_one_in_memory) {
    // With a count of 2, the point after index 1 wraps to (0, 0), which lies at 180 from (0, 100).
    // With bit 0x02 set the index goes on past the count to (90, 100), which lies at 90.
    for (const auto& [flags, leaving] : {std::pair<std::uint8_t, float>{0, 180.0f}, {0x02, 90.0f}}) {
        participant.flags().set(flags);
        plan_at_point_1({90.0, 100.0}, 50.0f);
        // The count is lowered after the helper has written all three points, so the third is
        // still in memory but outside the line.
        participant.point_count().set(2);
        // The helper's own aim has already planned with three points. Plan mode is set again so
        // that the second aim works with the lowered count.
        participant.ai_mode().set(ai_mode::plan);
        aim_at(1);
        EXPECT_EQ(participant.leaving_heading().get(), leaving) << int{flags};
    }
}

}  // namespace
}  // namespace race_ai_test
