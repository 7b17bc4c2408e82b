// The screen rig against the rules its fakes stand for: the fade machine, the controller thread's
// one request a frame, the persistent list, the pads, scenario cues and the poisoned ROM data.

#include "testsupport/screen_rig.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "game/addresses.h"
#include "game/graphics.h"
#include "game/input.h"
#include "game/loader.h"
#include "game/objects.h"
#include "game/race.h"

namespace {

using testsupport::RoutineCall;
using testsupport::ScreenRig;
namespace button = testsupport::button;

// Adds shortcuts for the fade and for object routines to the shared screen fixture, which supplies
// the rig, the emulated memory and call.
class ScreenRigTest : public testsupport::ScreenTest {
protected:
    // Reads the halfword in game memory, as the game's own code would. In these tests 1 is fading
    // out, -4 covered and 0 finished.
    std::int16_t fade_state() const { return rdram.read_s16(game::fade_state_s16_8015FC0C.address); }
    // The colour is fixed at white; the step is the change in alpha per frame.
    void fade(std::uint32_t routine, std::uint32_t step) { call(routine, {255, 255, 255, step}); }
    // Calls a routine as the step of `object` would.
    std::uint32_t call_as(std::uint32_t object, std::uint32_t routine, const std::vector<testsupport::Argument>& args = {}) {
        // The routines called this way find their object through this global, so it must be set
        // before the call. It is not put back afterwards.
        rdram.write_u32(game::current_object_u32_800DB5D0.address, object);
        return call(routine, args);
    }
};

TEST_F(ScreenRigTest, the_fade_covers_after_its_steps_and_takes_requests_only_in_their_states) {
    fade(game::address::start_fade_out, 16);
    // At 16 a frame, 15 frames reach 240, still short of 255. The next frame covers the screen.
    rig.run_frames(15);
    EXPECT_EQ(fade_state(), 1);
    fade(game::address::start_fade_in, 16);  // ignored while fading out
    rig.run_frame();
    EXPECT_EQ(fade_state(), -4);
    EXPECT_EQ(rig.fakes.frame().fade_alpha, 255);
    fade(game::address::start_fade_out, 16);  // ignored while covered
    fade(game::address::start_fade_in, 32);
    // Seven steps of 32 take 255 down to 31, and the eighth would pass 0, so the fade ends there.
    rig.run_frames(7);
    EXPECT_EQ(rig.fakes.frame().fade_alpha, 31);
    rig.run_frame();
    EXPECT_EQ(fade_state(), 0);
    EXPECT_EQ(rig.fakes.calls_to("start_fade_in").back(), (RoutineCall{"start_fade_in", {255, 255, 255, 32}}));
}

TEST_F(ScreenRigTest, the_controller_thread_answers_one_request_a_frame_and_stores_failures_negated) {
    constexpr std::uint32_t first = 0x80300000;
    constexpr std::uint32_t second = 0x80300040;
    // The message's first halfword holds the request code, and the answer overwrites it in place.
    // A value still unchanged therefore means that no answer has come.
    rdram.write_u16(first, 13);
    rdram.write_u16(second, 15);
    // Code 13 succeeds with 0 and any other code fails with 5, which the thread stores as -5.
    rig.answer_save_request = [](std::uint32_t, std::int16_t code) -> std::int16_t { return code == 13 ? 0 : 5; };
    // Both requests are queued before the first frame, so only the limit of one a frame can keep
    // them apart.
    call(game::address::os_send_message, {game::save_request_queue_800F1330, first, 1});
    call(game::address::os_send_message, {game::save_request_queue_800F1330, second, 1});

    rig.run_frame();
    EXPECT_EQ(rdram.read_s16(first), 0);
    EXPECT_EQ(rdram.read_s16(second), 15) << "waits for the next cycle";
    rig.run_frame();
    EXPECT_EQ(rdram.read_s16(second), -5);
    ASSERT_EQ(rig.answered_requests.size(), 2u);
    // Frames count from 1, so the second request is answered in frame 2.
    EXPECT_EQ(rig.answered_requests[1].frame, 2);
    // A frame with an empty queue must add no answer.
    rig.run_frame();
    EXPECT_EQ(rig.answered_requests.size(), 2u);
}

TEST_F(ScreenRigTest, the_persistent_list_keeps_copies_until_cleared_and_refuses_a_seventh) {
    // The image has to be written before the loop, because all seven objects point to it.
    rig.fakes.write_sprite_image(0x80310000, {.width = 64, .height = 32});
    std::vector<std::uint32_t> objects;
    for (std::uint32_t k = 0; k < 7; ++k) {
        const std::uint32_t object = rig.create(game::address::empty_step, 0x4800 + k);
        // Offset 0x88 holds the image's address and 0x40 the x position as a double. Spacing x by
        // 10 lets each stored copy be told apart later.
        rdram.write_u32(object + 0x88, 0x80310000);
        rdram.write_f64(object + 0x40, 10.0 * k);
        call_as(object, game::address::queue_sprite_object_draw);
        objects.push_back(object);
    }
    // The list holds six, so the object with x = 60 is refused and counted; the last one kept has
    // x = 50.
    EXPECT_EQ(rig.fakes.persistent.size(), 6u);
    EXPECT_EQ(rig.fakes.persistent_refused, 1);
    // Were the entries references to the object and not copies, the check after this could not
    // rely on its x.
    call_as(objects[0], game::address::kill_current_object);
    EXPECT_EQ(rig.fakes.persistent[0].x, 0.0) << "the copy outlives its object";
    EXPECT_EQ(rig.fakes.persistent[5].x, 50.0);
    call(game::address::clear_extra_draw_list);
    EXPECT_TRUE(rig.fakes.persistent.empty());
}

TEST_F(ScreenRigTest, presses_last_one_frame_holds_stay_and_cues_run_before_their_frame) {
    std::vector<std::uint16_t> seen;
    // Cues for frame 2 press A on the first pad and hold Z on the second. The cue for frame 3 runs
    // before that frame and so sees what frame 2 left behind: the press is already gone, while the
    // hold remains.
    rig.play(4, {ScreenRig::press_at(2, button::a),
                 {2, [](ScreenRig& r) { r.hold(button::z, 1); }},
                 {3, [&](ScreenRig&) {
                      seen.push_back(rdram.read_u16(game::pad_pressed_u16_800F1410[0].address));
                      seen.push_back(rdram.read_u16(game::pad_held_u16_800F13B8[1].address));
                  }}});
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{0, button::z}));
    EXPECT_EQ(rig.frame_number(), 4);
    EXPECT_EQ(rdram.read_u16(game::pad_held_u16_800F13B8[0].address), button::a) << "held until released";
    // Without the release A would still be held, and the last check expects the down button alone.
    rig.release();
    rig.press(button::down);
    // A press shows in the repeat halfword at once, before any frame has run, and the next frame
    // clears it while the button stays held.
    EXPECT_EQ(rdram.read_u16(game::pad_repeat_u16_800F1418[0].address), button::down);
    rig.run_frame();
    EXPECT_EQ(rdram.read_u16(game::pad_repeat_u16_800F1418[0].address), 0);
    EXPECT_EQ(rdram.read_u16(game::pad_held_u16_800F13B8[0].address), button::down);
}

TEST_F(ScreenRigTest, rom_data_a_test_never_wrote_fails_the_test_that_reads_it) {
    const std::uint32_t object = rig.create(game::address::empty_step, 0x4800);
    // The macro passes only if the call raises a single non-fatal failure containing this text, so
    // the fake's complaint is itself the expected result.
    EXPECT_NONFATAL_FAILURE(call_as(object, game::address::init_sprite_object, {0x801C0000}),
                            "the sprite descriptor at 0x801C0000 was never written");
    EXPECT_NONFATAL_FAILURE(call(game::address::queue_2d_element, {0x801C0100, 1, 2, 3, 4}),
                            "the text at 0x801C0100 was never written");

    // With the descriptor written, the same call at the same address now goes through.
    rig.fakes.write_sprite_descriptor(0x801C0000, {.animation_set = 16, .x = 12.5f, .layer = 3, .image = 0x801C1000});
    rdram.write_u16(0x80093790, 2);  // the language
    call_as(object, game::address::init_sprite_object, {0x801C0000});
    // The stored set is the descriptor's 16 plus the language, 2.
    EXPECT_EQ(rdram.read_s16(object + 0x74), 18);
    // The descriptor gives x as a float, while the object keeps it as a double.
    EXPECT_EQ(rdram.read_f64(object + 0x40), 12.5);
    // The descriptor above does not set this byte; the routine starts it at 255.
    EXPECT_EQ(rdram.read_u8(object + 0x85), 255);
    rdram.write_string(0x801C0100, "PRESS START");
    call(game::address::queue_2d_element_alpha, {0x801C0100, 16, 24, 7, 3, 128});
    // The newest element is at the back. The reference points into the frame's record, so it must
    // be used before that record changes.
    const testsupport::Element2d& element = rig.fakes.frame().elements.back();
    EXPECT_EQ(element.text, "PRESS START");
    EXPECT_EQ(element.shade, 128);
    EXPECT_FALSE(element.copied);
}

TEST_F(ScreenRigTest, a_view_build_records_its_camera_as_it_stood_and_answers_with_the_tests_angles) {
    constexpr std::uint32_t camera = 0x80300000;
    // The view works directly on emulated memory, so its setters write the camera that the routine
    // will read.
    const game::ViewCamera view{rdram.base(), camera};
    view.set_eye({1.0, 2.0, 3.0});
    view.set_target({4.0, 5.0, 6.0});
    view.set_sections({.start = 7, .direction = 8});
    // The fake works out no angles from the eye and target. It answers with these two values,
    // whatever the camera holds.
    rig.fakes.view_heading = 12.5f;
    rig.fakes.view_pitch = -3.0f;
    // One frame runs first, so the build is recorded under frame 1.
    rig.run_frame();
    const game::ViewRecord result{rdram.base(), call(game::address::build_object_view_matrix, {camera})};
    EXPECT_EQ(result.heading(), 12.5f);
    EXPECT_EQ(result.pitch(), -3.0f);
    // Moves the eye after the build. The record must still show 3.0 and not 9.0, which proves that
    // it copied the camera and did not keep its address.
    view.set_eye({9.0, 9.0, 9.0});
    ASSERT_EQ(rig.fakes.views_built().size(), 1u);
    const testsupport::ViewBuild built = rig.fakes.views_built()[0];
    EXPECT_EQ(built.frame, 1);
    EXPECT_EQ(built.camera, camera);
    EXPECT_EQ(built.eye[2], 3.0);
    EXPECT_EQ(built.target[0], 4.0);
    // The start section is recorded as view_section and the direction section as car_section.
    EXPECT_EQ(built.view_section, 7);
    EXPECT_EQ(built.car_section, 8);

    call(game::address::request_resource, {5, 4});
    call(game::address::update_race_camera, {camera});
    // The comparison is exact, so the earlier view build must not appear among these calls; it is
    // recorded only in views_built.
    EXPECT_EQ(rig.fakes.frame().calls, (std::vector<RoutineCall>{{"request_resource", {5, 4}},
                                                                  {"update_race_camera", {camera}}}));
}

TEST_F(ScreenRigTest, a_synthetic_track_reads_through_the_games_views_of_its_course_data) {
    // Only the fields a test cares about are set. write_track lays the whole track out in emulated
    // memory, and the checks then read it through the game's own accessors.
    testsupport::SyntheticTrack track;
    track.view_sections = {{10.0, 20.0}, {30.0, 40.0}};
    track.section_points = {{100.0, 200.0}};
    track.camera_ranges = {{.half_x = 1.5f, .rule = -3, .view_parameter = 9, .first_section = 2, .last_section = 5}};
    track.camera_definitions = {{.first = 7.0f, .aim_height = -6, .kind = 3, .lead_or_start = 350, .span = -90}};
    track.stop_zone_section = 11;
    track.stop_zone_radius = 2.5f;
    track.stop_zone = {60.0, 70.0};
    const std::uint32_t course_address = rig.fakes.write_track(track);

    const game::CourseRecord course = game::course_record(rdram.base());
    EXPECT_EQ(course.address(), course_address);
    EXPECT_EQ(course.lap_progress_indices().get(), 1);
    EXPECT_EQ(course.player_pit_progress_index().get(), 11);
    EXPECT_EQ(course.player_pit_radius().get(), 2.5f);
    EXPECT_EQ(course.player_pit_position().z().get(), 70.0);
    // Offset 4 is the point's second coordinate: 200 is stored as 100.
    EXPECT_EQ(rdram.read_f32(course.progress_points().get() + 4), 100.0f) << "halved";
    // The fields are read at raw offsets, so a shift in the layout shows here. The rule is signed
    // and keeps its -3.
    const std::uint32_t range = course.camera_ranges().get();
    EXPECT_EQ(rdram.read_f32(range), 1.5f);
    EXPECT_EQ(rdram.read_s16(range + 0x0C), -3);
    EXPECT_EQ(rdram.read_u16(range + 0x12), 5);
    const std::uint32_t definition = course.camera_definitions().get();
    EXPECT_EQ(rdram.read_s16(definition + 0x0A), 3);
    EXPECT_EQ(rdram.read_s16(definition + 0x0E), -90);

    // The view sections are reached through the current track global and not through the course
    // record.
    const std::uint32_t list = game::current_track_u32_80114580.get(rdram.base());
    const game::TrackViewSection second{rdram.base(), list + game::TrackViewSection::size};
    EXPECT_NE(second.display_lists(), 0u);
    // Unlike the progress points, the centre is stored at full scale: 40 stays 40.
    EXPECT_EQ(second.centre().z, 40.0);
    // Two sections are followed by a zero word where the third would begin; code that walks the
    // list stops there.
    EXPECT_EQ(rdram.read_u32(list + 2 * game::TrackViewSection::size), 0u) << "the list's end";
}

}  // namespace
