// The player's view: the viewport record, the race view's placement, the finish cameras (orbit,
// chase, spiral) with their waits, and the two start cameras' flights.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/car.h"
#include "game/flow_chains.h"
#include "game/input.h"
#include "game/race.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;
using testsupport::RoutineCall;

constexpr double degrees = std::numbers::pi / 180.0;

class PlayerView : public PresentationTest {
protected:
    game::RaceCamera camera() const { return race.player.camera(); }
    std::uint8_t finish_shown() { return game::RaceScene{rdram.base(), race.scene}.finish_shown().get(); }
    // Calls the function directly as the player's object, without the scheduler, so other objects
    // don't move between the steps and each call counts as one frame of the player.
    void step(vantor::GameFunction* function, int times = 1) {
        for (int i = 0; i < times; ++i) {
            run_as(race.player.address(), function);
        }
    }
    // The eye of the view built last.
    game::Vector3d last_eye() const {
        // Needs at least one view built before it, since it takes the last record of the list.
        const testsupport::ViewBuild view = rig.fakes.views_built().back();
        return {view.eye[0], view.eye[1], view.eye[2]};
    }

    // Built after the base class constructor, so the routines are already bound and the game data
    // written when the race objects are created.
    Race race = start_race();
};

TEST_F(PlayerView, a_player_without_a_viewport_number_uses_the_default_record) {
    EXPECT_EQ(result_as(race.player.address(), get_player_viewport), game::default_viewport_8011A618);
    // Entry 1 belongs to player 1, and start_race set it to 0, which selects the default record.
    // The value 3 selects the record at 0x80094C50 + 24, as each record takes 8 bytes.
    game::slot_zones_s16_80094CE0[1].set(rdram.base(), 3);
    EXPECT_EQ(result_as(race.player.address(), get_player_viewport), 0x80094C50u + 8 * 3);
}

TEST_F(PlayerView, the_race_view_follows_its_section_holds_its_resources_and_hands_its_values_to_the_car) {
    testsupport::SyntheticTrack track;
    // The sections lie 100 apart along z. The eye at z 210 is nearest to section 2, though the
    // search starts from section 1.
    track.view_sections = {{0.0, 0.0}, {0.0, 100.0}, {0.0, 200.0}, {0.0, 300.0}};
    rig.fakes.write_track(track);
    game::last_section_s16_80114588.set(rdram.base(), 3);
    camera().set_eye({0.0, 5.0, 210.0});
    camera().view_section().set(1);
    // 7 differs from both the old section 1 and the new section 2. Finding it in the resource
    // request shows that the held section is read before it is replaced by 2.
    race.player.held_view_section().set(7);
    car(race).track_position().set(12);
    rig.fakes.view_heading = 10.0f;
    rig.fakes.view_pitch = 20.0f;
    // Cleared first, so that finding the car there afterwards proves that the update set it.
    game::current_parent_u32_800DB5D4.set(rdram.base(), 0);

    EXPECT_EQ(result_as(race.player.address(), update_player_view), 2u);
    EXPECT_EQ(game::current_parent_u32_800DB5D4.get(rdram.base()), race.car);
    EXPECT_EQ(rig.fakes.calls_to("update_race_camera"), (std::vector<RoutineCall>{{"update_race_camera", {player_camera}}}));
    EXPECT_EQ(rig.fakes.calls_to("request_resource"), (std::vector<RoutineCall>{{"request_resource", {2, 7}}}));
    EXPECT_EQ(race.player.held_view_section().get(), 2);
    ASSERT_EQ(rig.fakes.views_built().size(), 1u);
    EXPECT_EQ(rig.fakes.views_built()[0].car_section, 12);
    EXPECT_EQ(rig.fakes.views_built()[0].view_section, 2);
    // The heading 10 from the fake gains the fixture's offset of 1 for the player and 2 for the
    // car, giving 11 and 12. The car's pitch is the base 90 less the pitch 20, giving 70.
    EXPECT_EQ(race.player.view_heading().get(), 11.0f);
    EXPECT_EQ(race.player.position().z().get(), 210.0);
    EXPECT_EQ(race.player.position().y().get(), 5.0);
    const game::CarObject c = car(race);
    EXPECT_EQ(c.lights().get(), game::default_viewport_8011A618);
    EXPECT_EQ(c.effect_yaw().get(), 12.0f);
    EXPECT_EQ(c.effect_pitch().get(), 70.0f);
}

TEST_F(PlayerView, the_orbit_camera_circles_the_car_and_stops_widening_at_1024) {
    place_car(race, 50.0, 80.0);
    race.player.camera_distance().set(1020);
    race.player.camera_height().set(30.0f);
    race.player.camera_angle().set(0.0f);
    // 999 is three frames of 333. The third frame brings the wait to exactly 0, which doesn't yet
    // end the finish, and the fourth takes it below 0.
    race.player.finish_wait().set(999);
    step(show_finish_text_orbit);
    EXPECT_EQ(last_frame_texts(), (std::vector<std::string>{"ORBIT@96,148 6/3"}));
    const game::Vector3d behind = last_eye();
    // At angle 0 the eye sits straight behind the car: the same x, and z lower by the distance, 80
    // - 1020 = -940.
    EXPECT_NEAR(behind.x, 50.0, 1e-3);
    EXPECT_EQ(behind.y, 30.0);
    EXPECT_NEAR(behind.z, 80.0 - 1020.0, 1e-3);
    EXPECT_EQ(rig.fakes.views_built().back().target[2], 80.0);
    EXPECT_EQ(race.player.view_heading().get(), 0.5f);

    step(update_orbit_finish_camera, 2);
    EXPECT_EQ(race.player.camera_distance().get(), 1024);
    EXPECT_EQ(race.player.camera_height().get(), 34.0f);
    EXPECT_EQ(race.player.finish_wait().get(), 0);
    EXPECT_EQ(finish_shown(), 0) << "a wait of 0 has not run out";
    step(update_orbit_finish_camera);
    EXPECT_EQ(race.player.camera_distance().get(), 1024);
    // The height stops rising together with the distance, so once 1024 is reached only the angle
    // still changes.
    EXPECT_EQ(race.player.camera_height().get(), 34.0f);
    EXPECT_EQ(race.player.camera_angle().get(), 8.0f) << "it keeps circling";
    const game::Vector3d widest = last_eye();
    // The view is built before the angle advances by 2. The fourth frame therefore looks from 6
    // degrees, though the stored angle is already 8.
    EXPECT_NEAR(widest.x, 50.0 - 1024.0 * std::sin(6.0 * degrees), 1e-2);
    EXPECT_NEAR(widest.z, 80.0 - 1024.0 * std::cos(6.0 * degrees), 1e-2);
    EXPECT_EQ(finish_shown(), 1);
    EXPECT_EQ(game::current_parent_u32_800DB5D4.get(rdram.base()), race.scene);
}

TEST_F(PlayerView, the_chase_finish_can_be_skipped_with_a_or_b_only_below_a_wait_of_150000) {
    testsupport::SyntheticTrack track;
    // One range spans sections 0 to 99, so the car, which start_race puts on section 0, is inside
    // it.
    track.camera_ranges = {{.half_x = 10.0f, .half_z = 10.0f, .height = 5.0f, .first_section = 0, .last_section = 99}};
    rig.fakes.write_track(track);
    race.player.finish_wait().set(200000);
    int frames = 0;
    // Leaves the wait just above the limit. 149 frames bring 200000 to 150383, which still passes
    // the test, and the 150th brings it to 150050. A is held down on each of them and must have no
    // effect.
    while (race.player.finish_wait().get() >= 150000 + 333) {
        game::pad_pressed_u16_800F1410[0].set(rdram.base(), 0x8000);
        step(show_finish_text_chase);
        ++frames;
    }
    EXPECT_EQ(frames, 150);
    EXPECT_EQ(finish_shown(), 0) << "A counts only below 150000";
    EXPECT_EQ(camera().eye().x, 20.0) << "the trackside camera watches";
    // Here the car takes the player's heading and elevation unchanged, whereas in the race view
    // the two headings differ by their offsets.
    EXPECT_EQ(car(race).effect_yaw().get(), race.player.view_heading().get());
    EXPECT_EQ(car(race).effect_pitch().get(), race.player.view_elevation().get());
    EXPECT_EQ(car(race).lights().get(), game::default_viewport_8011A618);

    // This frame first takes the wait from 150050 to 149717, below the limit, so B counts at once.
    // Skipping sets the wait to -1 rather than letting it run down.
    game::pad_pressed_u16_800F1410[0].set(rdram.base(), 0x4000);
    step(show_finish_text_chase);
    EXPECT_EQ(finish_shown(), 1);
    EXPECT_EQ(race.player.finish_wait().get(), -1);
    EXPECT_EQ(last_frame_texts().back(), "CHASE@96,148 6/3");
}

TEST_F(PlayerView, the_spiral_turns_while_its_timer_lasts_then_holds_the_eye) {
    place_car(race, 0.0, 0.0);
    race.player.camera_timer().set(8);
    race.player.camera_distance().set(100);
    race.player.camera_height().set(10.0f);
    race.player.camera_angle().set(0.0f);
    race.player.finish_wait().set(100000);
    step(show_finish_text_spin, 3);
    const game::Vector3d last = last_eye();
    // Each turning frame builds its view first and then adds 4 to the angle, 2 to the distance and
    // 1 to the height. The third view thus uses 8 degrees, 104 and 12, while 12, 106 and 13 are
    // already stored.
    EXPECT_NEAR(last.x, -104.0 * std::sin(8.0 * degrees), 1e-3);
    EXPECT_EQ(last.y, 12.0);
    // The timer has run out by the fourth frame: the eye stays where the third view had it and
    // does not move on to the stored values, which no longer change either.
    step(show_finish_text_spin);
    EXPECT_EQ(last_eye().x, last.x);
    EXPECT_EQ(race.player.camera_angle().get(), 12.0f);
    EXPECT_EQ(race.player.camera_distance().get(), 106);
    EXPECT_EQ(race.player.camera_height().get(), 13.0f);
    EXPECT_EQ(race.player.camera_timer().get(), -4);
    EXPECT_EQ(race.player.view_heading().get(), 0.25f);
    EXPECT_EQ(last_frame_texts().back(), "SPIRAL@96,148 6/3");
}

TEST_F(PlayerView, start_camera_a_waits_descends_swings_behind_the_car_then_gives_the_race_view) {
    place_car(race, 0.0, 0.0);
    game::pause_mask_u16_8015FC30.set(rdram.base(), 0x2000);
    step(init_intro_camera_a);
    EXPECT_EQ(race.player.camera_timer().get(), 15000);
    EXPECT_EQ(race.player.camera_height().get(), 400.0f);
    EXPECT_EQ(game::race_start_flags_u8_801626F2.get(rdram.base()) & 1, 1);

    step(update_intro_camera_a);
    const game::Vector3d in_front = last_eye();
    // The eye stands 325 farther out than the stored distance. At angle 180 it is on the positive
    // z side of the car, at 1045. Its height is the stored 400 plus the fixture's 20.
    EXPECT_NEAR(in_front.z, 720.0 + 325.0, 1e-3) << "angle 180: in front of the car";
    EXPECT_EQ(in_front.y, 420.0);
    EXPECT_EQ(rig.fakes.views_built().back().target[1], 506.0);
    EXPECT_EQ(race.player.view_heading().get(), 0.75f);

    int frames = 1;
    std::vector<int> changes;
    std::int16_t state = race.player.start_camera_state().get();
    // The bound of 1000 frames turns a camera that never ends into a failed check of the changes
    // instead of an endless loop. The count starts at 1 because the first step was taken above.
    while (state >= 0 && frames < 1000) {
        step(update_intro_camera_a);
        ++frames;
        if (race.player.start_camera_state().get() != state) {
            state = race.player.start_camera_state().get();
            changes.push_back(frames);
            if (state == 2) {
                // 30 moves of 16 and 2 take the distance from 720 to 240 and the height from 400
                // to 340. The change of state comes on the 31st frame of the descent, so one of
                // those frames doesn't move the camera.
                EXPECT_EQ(race.player.camera_distance().get(), 720 - 16 * 30);
                EXPECT_EQ(race.player.camera_height().get(), 400.0f - 2.0f * 30);
            }
        }
    }
    ASSERT_EQ(changes.size(), 3u);
    // 45 frames use 14985 of the wait and leave 15, so the 46th takes it below 0.
    EXPECT_EQ(changes[0], 46) << "15000 in steps of 333";
    EXPECT_EQ(changes[1], 46 + 31);
    EXPECT_EQ(race.player.camera_angle().get(), 0.0f);
    EXPECT_EQ(race.player.camera_distance().get(), 0);
    EXPECT_EQ(race.player.camera_height().get(), 0.0f);
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 0);
    EXPECT_EQ(game::race_start_flags_u8_801626F2.get(rdram.base()) & 1, 0);

    // The race camera must stay untouched for the whole flight. The first step after the state has
    // gone negative is the one that updates it.
    EXPECT_TRUE(rig.fakes.calls_to("update_race_camera").empty());
    step(update_intro_camera_a);
    EXPECT_EQ(rig.fakes.calls_to("update_race_camera").size(), 1u) << "then the race view";
}

TEST_F(PlayerView, start_camera_b_descends_at_once_and_mirrors_player_2s_angle) {
    step(init_intro_camera_b);
    // Starting in state 1 skips the wait, so the very first update already moves: 16 off the
    // distance and 3 off the height of 500.
    EXPECT_EQ(race.player.start_camera_state().get(), 1);
    step(update_intro_camera_b);
    EXPECT_EQ(race.player.camera_distance().get(), 1021 - 16);
    EXPECT_EQ(race.player.camera_height().get(), 497.0f);

    const Race second = start_race(2);
    // Player 1 runs first, so its view is the last but one and player 2's the last. The distance 0
    // leaves just the fixed 325 between eye and car.
    for (const Race& r : {race, second}) {
        r.player.start_camera_state().set(7);  // no state: only placed
        r.player.camera_angle().set(90.0f);
        r.player.camera_distance().set(0);
        r.player.camera_height().set(100.0f);
        r.player.camera_timer().set(1000);
        run_as(r.player.address(), update_intro_camera_b);
        EXPECT_EQ(r.player.camera_distance().get(), 0);
        EXPECT_EQ(r.player.camera_angle().get(), 90.0f);
    }
    const auto views = rig.fakes.views_built();
    ASSERT_GE(views.size(), 2u);
    // At 90 degrees the eye's x is -325. Player 2's view uses 360 - 90 = 270, where the sine
    // changes sign and x becomes 325. The stored angle stays 90 for both, so the mirroring affects
    // the view alone.
    EXPECT_NEAR(views[views.size() - 2].eye[0], -325.0, 1e-3);
    EXPECT_NEAR(views.back().eye[0], 325.0, 1e-3) << "player 2 sees 360 - 90";
    EXPECT_EQ(views.back().eye[1], 130.0);
    EXPECT_EQ(second.player.camera_timer().get(), 1000 - 333);
}

}  // namespace
