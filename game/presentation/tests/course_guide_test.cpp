// The course guide and the backdrop strips: the guide's tracking of the sign list forward, with
// skipped sections and backwards, its sign's blinks, the wrong-way warning; the strips' offset
// by the camera's pitch, their scrolling with the heading, hiding and band selection.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "game/boot.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/graphics.h"
#include "game/loader.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;

// Tests two kinds of child object that follow a player or a view: the course guide with its sign,
// and the scrolling backdrop strips. The fixtures write the lists, constants, names and sprites
// these objects read, then a test changes the parent's section, heading or camera and runs a
// frame. The guide compares the section with its list and passes requests to the sign, while a
// strip turns the heading into a horizontal position. Set-up happens in an object's first frame,
// so whatever it copies must be written before.
constexpr std::uint32_t guide_id = 0x1420;
constexpr std::uint32_t sign_id = 0x1421;
constexpr std::uint32_t forward_list = 0x80630400;
constexpr std::uint32_t reverse_list = 0x80630500;
constexpr std::int16_t track = 2;

// Drives one player over a course with a forward list of six signs and a reverse list of two. Only
// the player's section and heading change from frame to frame.
class CourseGuideTest : public PresentationTest {
protected:
    CourseGuideTest() {
        game::frame_time_s16_800DB24A.set(rdram.base(), 333);
        write_list(forward_list, {10, 20, 30, 40, 50, 60});
        write_list(reverse_list, {60, 30});
        rdram.write_u32(game::guide_lists_u32_8008F6D4[track].address, forward_list);
        rdram.write_u32(game::reverse_guide_lists_u32_8008F6F4[track].address, reverse_list);
        // The counts have to agree with the lists above; the guide turns them into its last index,
        // 5 and 1.
        rdram.write_u16(game::guide_counts_s16_8008F716[track].address, 6);
        rdram.write_u16(game::reverse_guide_counts_s16_8008F726[track].address, 2);
        // Along the course while the heading lies up to 90 degrees below the section's direction.
        const std::pair<game::GlobalF64, double> constants[] = {
            {game::guide_heading_offset_f64_800AADE8, 0.0}, {game::guide_reverse_offset_f64_800AADF0, 180.0},
            {game::guide_wrap_f64_800AADF8, 360.0},         {game::guide_wrap_limit_f64_800AAE00, 360.0},
            {game::guide_on_course_limit_f64_800AAE08, 90.0},
        };
        // The simulated memory does not bring the program's own constants along, so the angle
        // limits have to be written here.
        for (const auto& [global, value] : constants) {
            rdram.write_f64(global.address, value);
        }
        game::track_number_s16_800E8868.set(rdram.base(), track);
        rdram.write_string(game::course_guide_name_800AAB58, "GUIDE");
        rdram.write_string(game::course_sign_name_800AAB64, "SIGN");
        rig.fakes.write_sprite_descriptor(game::course_sign_sprite_8008F738, {.y = 40.0f, .layer = 3});
        // The caption supplies the text and x = 70. Its y of 0 is not what appears on screen: the
        // guide puts in its own warning height.
        write_caption(rdram, 134, 0x80620000, "WRONG WAY", 70, 0);
        // Bit 0 marks the first player as started; without it the guide gives no warning.
        game::pause_mask_u16_8015FC30.set(rdram.base(), 1);
    }
    void write_list(std::uint32_t list, const std::vector<std::int16_t>& sections) {
        for (std::uint32_t i = 0; i < sections.size(); ++i) {
            // An entry is a section number followed by the sign to show there, so section 10 asks
            // for sign 110.
            rdram.write_u16(list + 4 * i, static_cast<std::uint16_t>(sections[i]));
            rdram.write_u16(list + 4 * i + 2, static_cast<std::uint16_t>(100 + sections[i]));
        }
    }
    // Opens the guide under the race's player; its sign is set up in the frame after.
    game::CourseGuide open(const Race& on) {
        // Section 0 is in neither list, so opening the guide does not match anything yet.
        on.player.last_section().set(0);
        const game::CourseGuide guide{rdram.base(), create_child(on.player.address(), game::address::init_course_guide, guide_id)};
        rig.run_frames(2);
        return guide;
    }
    // The car enters `section` with `heading`; one frame runs.
    void drive(std::int16_t section, float heading = 0.0f) {
        race.player.last_section().set(section);
        race.player.yaw().set(heading);
        rig.run_frame();
    }

    Race race = start_race();
};

TEST_F(CourseGuideTest, the_guide_follows_the_list_and_requests_each_sign_along_the_course) {
    const game::CourseGuide guide = open(race);
    EXPECT_EQ(guide.list().get(), forward_list);
    EXPECT_EQ(guide.last_entry().get(), 5);
    // The guide starts as if it had just passed the last entry, which makes entry 0 the next one
    // it expects.
    EXPECT_EQ(guide.matched_entry().get(), 5);
    EXPECT_EQ(guide.warning_y().get(), 96.0);
    drive(5);
    EXPECT_EQ(guide.next_entry().get(), 0) << "an unlisted section";
    drive(10);
    EXPECT_EQ(guide.next_entry().get(), 1);
    EXPECT_EQ(guide.matched_entry().get(), 0);
    EXPECT_EQ(game::CourseSign(rdram.base(), rig.object_with_id(sign_id)).variant().get(), 110)
        << "the sign takes the request in the same frame";
    EXPECT_EQ(guide.sign_request().get(), 110) << "and clears its new bit";
    drive(30);
    EXPECT_EQ(guide.matched_entry().get(), 2) << "one skipped section is still found";
    EXPECT_EQ(guide.next_entry().get(), 3);
    // From the expected entry 3 the search would have to pass 4 and 5 and wrap to reach section 10
    // at entry 0, which is too far ahead, so nothing changes.
    drive(10);
    EXPECT_EQ(guide.matched_entry().get(), 2) << "three entries past the expected one: the guide waits";
    EXPECT_EQ(guide.next_entry().get(), 3);
    // Driving on through 40, 50 and 60 brings the guide to its last entry, after which the
    // expected entry wraps to 0.
    drive(40);
    drive(50);
    drive(60);
    EXPECT_EQ(guide.next_entry().get(), 0);
    drive(10);
    EXPECT_EQ(guide.matched_entry().get(), 0) << "past the last entry the list starts again";
    EXPECT_EQ(guide.sign_request().get(), 110);
}

TEST_F(CourseGuideTest, a_sign_blinks_on_its_odd_counts_for_about_1_6_seconds) {
    open(race);
    drive(10);
    const int first = rig.frame_number();
    // Sixty frames outlast the seven counts of seven frames each, so the list also proves that
    // nothing is drawn after frame 48.
    rig.run_frames(60);
    std::vector<int> shown;
    for (const testsupport::SpriteDraw& draw : rig.fakes.draws_of(sign_id)) {
        shown.push_back(draw.frame - first);
        EXPECT_EQ(draw.animation, 110);
    }
    std::vector<int> expected;
    // Counts run from 7 down to 1 and the sign shows on the odd ones, so the visible stretches
    // start 14 frames apart, with seven hidden frames between them.
    for (const int count_start : {0, 14, 28, 42}) {  // counts 7, 5, 3 and 1 of 2333 ticks each
        for (int frame = count_start; frame < count_start + 7; ++frame) {
            expected.push_back(frame);
        }
    }
    EXPECT_EQ(shown, expected);
}

TEST_F(CourseGuideTest, driving_backwards_steps_the_guide_back_one_entry_per_listed_section_without_signs) {
    const game::CourseGuide guide = open(race);
    // The last section, 35, is not listed, so the car turns round with entry 2 matched and entry 3
    // expected.
    for (const std::int16_t section : {10, 20, 30, 35}) {
        drive(section);
    }
    EXPECT_EQ(guide.next_entry().get(), 3);
    struct Step {
        std::int16_t section, next, matched;
    };
    // Each listed section moves both indices back by one, and the unlisted 25 and 15 leave them
    // alone. At section 10 the expected entry is 0, so the matched one wraps to 5.
    for (const Step& step : {Step{30, 2, 1}, Step{25, 2, 1}, Step{20, 1, 0}, Step{15, 1, 0}, Step{10, 0, 5}}) {
        SCOPED_TRACE(step.section);
        drive(step.section, 180.0f);
        EXPECT_EQ(guide.next_entry().get(), step.next);
        EXPECT_EQ(guide.matched_entry().get(), step.matched);
        EXPECT_EQ(guide.sign_request().get(), 130) << "no new sign against the course";
    }
}

TEST_F(CourseGuideTest, against_the_course_a_started_player_gets_the_warning_and_a_beep_a_second) {
    // With a mask of 0 no player has started, although the car already faces the wrong way.
    game::pause_mask_u16_8015FC30.set(rdram.base(), 0);
    open(race);
    drive(0, 180.0f);
    drive(0, 180.0f);
    EXPECT_TRUE(last_frame_texts().empty()) << "not before the player has started";
    EXPECT_TRUE(effects_played().empty());

    game::pause_mask_u16_8015FC30.set(rdram.base(), 1);
    // Counts from the first frame after the start, so the first beep is expected at offset 0.
    const int first = rig.frame_number() + 1;
    for (int frame = 0; frame < 70; ++frame) {
        drive(0, 180.0f);
    }
    EXPECT_EQ(last_frame_texts(), (std::vector<std::string>{"WRONG WAY@70,96 6/4"}));
    // The beeps come 31 frames apart, which is 31 * 333 = 10323 ticks; the next one would fall at
    // frame 93, after the loop has ended.
    EXPECT_EQ(effects_from(first), (std::vector<std::pair<int, std::uint32_t>>{{0, 40}, {31, 40}, {62, 40}}));
    // A heading of -45 is within the 90 degrees allowed below the direction of the course.
    drive(0, -45.0f);
    EXPECT_TRUE(last_frame_texts().empty()) << "along the course again";
}

TEST_F(CourseGuideTest, a_split_view_and_a_reversed_course_set_the_guide_up_differently) {
    // The marker must be written before the guide opens, because the choice of list is made in its
    // set-up.
    game::variant_marker_u16_800E886E.set(rdram.base(), game::course_reversed_marker);
    const Race second = start_race(2, true);
    // The second player has bit 1 of the mask, so the value here is 2.
    game::pause_mask_u16_8015FC30.set(rdram.base(), 2);
    const game::CourseGuide guide = open(second);
    EXPECT_EQ(guide.list().get(), reverse_list);
    EXPECT_EQ(guide.last_entry().get(), 1);
    // In the half-size view 96 becomes 48, and the lower view's 104 is added, giving 152.
    EXPECT_EQ(guide.warning_y().get(), 0.5 * 96.0 + 104.0);
    const game::CourseSign sign{rdram.base(), rig.object_with_id(sign_id)};
    EXPECT_EQ(sign.position().y().get(), 20.0) << "the descriptor's y in the view's scale";
    EXPECT_EQ(sign.position().z().get(), 0.0) << "the view's origin";
    EXPECT_EQ(sign.scale().get(), 0.75f);
    EXPECT_EQ(sign.layer().get(), 3 + 0x2000);
    EXPECT_EQ(sign.player().get(), 2);

    // Section 60 is entry 0 of the reverse list, so its sign is 160.
    second.player.last_section().set(60);
    second.player.yaw().set(180.0f);
    rig.run_frame();
    EXPECT_EQ(guide.sign_request().get(), 160) << "heading 180 is along a reversed course";
}

// ---- Backdrop strips

constexpr std::uint32_t backdrop = 0x80630600;
constexpr std::uint32_t backdrop_pixels = 0x80640000;
constexpr std::uint32_t camera_word = 0x80630700;

// Gives the strips an image, a camera and recorders in place of the motion and draw routines. The
// number of recorded calls then tells in which frames a strip was moved or prepared.
class Strips : public PresentationTest {
protected:
    Strips() {
        game::track_number_s16_800E8868.set(rdram.base(), 3);
        rig.fakes.write_sprite_image(backdrop, {.width = 256, .height = 32});
        // The image record points to its pixels at offset 8; the strips compute their band
        // addresses from this pointer.
        rdram.write_u32(backdrop + 8, backdrop_pixels);
        rdram.write_u32(game::backdrop_sprites_u32_8008F760[1].address, backdrop);
        rdram.write_string(game::player_strip_name_800AAB70, "STRIP");
        rdram.write_string(game::scene_strip_name_800AAB7C, "SCENE");
        rdram.write_f64(game::backdrop_pitch_radians_f64_800AAE10.address, std::numbers::pi);
        fakes.bind(game::address::update_sprite_object_motion, "update_sprite_object_motion");
        fakes.bind(game::address::prepare_sprite_object_draw, "prepare_sprite_object_draw");
        level_camera(race.player.camera().address());
    }
    // A camera record whose eye and aim lie level with each other.
    void level_camera(std::uint32_t camera) {
        // Six doubles from 0x08 to 0x30 hold the two points, three coordinates each. With all of
        // them at 1.0 every difference is zero.
        for (std::uint32_t offset = 0x08; offset < 0x38; offset += 8) {
            rdram.write_f64(camera + offset, 1.0);
        }
        rdram.write_u32(camera + 0x50, camera_word);
    }
    void set_camera(std::uint32_t camera, double dx, double dy, double dz) {
        level_camera(camera);
        // Only the first point moves, so the arguments are exactly the differences between the
        // two.
        rdram.write_f64(camera + 0x08, 1.0 + dx);
        rdram.write_f64(camera + 0x10, 1.0 + dy);
        rdram.write_f64(camera + 0x18, 1.0 + dz);
    }
    double pitch(std::uint32_t camera) { return call_f64(compute_backdrop_pitch, {camera}); }
    std::uint32_t band_pixels(const game::BackdropStrip& strip) { return rdram.read_u32(strip.bitmap() + 4); }

    testsupport::RecordingFakes fakes{rdram};
    Race race = start_race();
};

TEST_F(Strips, the_offset_follows_the_cameras_pitch_from_the_squared_differences) {
    const std::uint32_t camera = race.player.camera().address();
    set_camera(camera, 0.0, 50.0, 0.0);
    EXPECT_EQ(pitch(camera), 0.0) << "straight down: no offset";
    set_camera(camera, 3.0, 5.0, 4.0);
    // 3 * 3 + 4 * 4 = 25 across the ground and 5 * 5 = 25 in height give equal squares, hence 45
    // degrees and an offset of about 169.7.
    const double up = pitch(camera);
    EXPECT_NEAR(up, 240.0 * std::sin(std::numbers::pi / 4.0), 1e-3) << "atan2(25, 25) is 45 degrees";
    // Squaring drops the signs, so the result can be compared for exact equality.
    set_camera(camera, -3.0, -5.0, 4.0);
    EXPECT_EQ(pitch(camera), up) << "tilted the other way: the same offset";
}

TEST_F(Strips, the_player_strip_scrolls_with_the_heading_hides_and_takes_new_bands) {
    const game::BackdropStrip strip{rdram.base(), create_child(race.player.address(), game::address::init_player_strip, 0x1810)};
    rig.run_frame();
    EXPECT_EQ(rdram.read_string(strip.name_address()), "STRIP");
    EXPECT_EQ(strip.camera_word().get(), camera_word);
    EXPECT_EQ(strip.image().get(), backdrop);
    // Band 14 differs from the requested band 0, so the first scrolling frame is bound to select a
    // band.
    EXPECT_EQ(strip.band().get(), 14);
    EXPECT_EQ(strip.attributes().get(), 145);
    ASSERT_EQ(rig.fakes.persistent.size(), 1u) << "prepared once";

    struct Case {
        float heading;
        double x;
    };
    // The strip moves 3.2 units against each degree of heading: 90 gives -288 and -45 gives 144.
    for (const Case& c : {Case{90.0f, -288.0}, Case{0.0f, 0.0}, Case{-45.0f, 144.0}}) {
        race.player.yaw().set(c.heading);
        rig.run_frame();
        EXPECT_EQ(strip.position().x().get(), c.x) << c.heading;
        EXPECT_EQ(strip.heading().get(), c.heading);
        EXPECT_EQ(strip.position().y().get(), 0.0);
    }
    // Three scrolling frames make three calls, so the set-up frame made none.
    EXPECT_EQ(fakes.count("update_sprite_object_motion"), 3u);
    EXPECT_EQ(band_pixels(strip), backdrop_pixels) << "band 0 selected at the first frame";
    EXPECT_EQ(rdram.read_u32(strip.bitmap()), 48u);
    EXPECT_EQ(rdram.read_s32(strip.bitmap() + 0x14), -1);

    // Zeroing the pixel pointer shows whether the band is selected again: it stays 0 while the
    // request is unchanged.
    rdram.write_u32(strip.bitmap() + 4, 0);
    rig.run_frame();
    EXPECT_EQ(band_pixels(strip), 0u) << "the same band is not selected again";
    game::flow_cleared_u16_8015FD64.set(rdram.base(), 3);
    rig.run_frame();
    // Each band starts 64 bytes after the one before, and the selection writes the address to two
    // fields of the bitmap.
    EXPECT_EQ(band_pixels(strip), backdrop_pixels + 3 * 64);
    EXPECT_EQ(rdram.read_u32(strip.bitmap() + 0x10), backdrop_pixels + 3 * 64);

    game::hidden_strips_u16_80160852.set(rdram.base(), 1);
    race.player.yaw().set(90.0f);
    rig.run_frame();
    EXPECT_EQ(strip.attributes().get() & 1, 0);
    EXPECT_EQ(strip.position().x().get(), 144.0) << "a hidden strip stays where it was";
    // Two visible frames followed the first three; the hidden one adds no call.
    EXPECT_EQ(fakes.count("update_sprite_object_motion"), 5u);
}

TEST_F(Strips, a_split_views_strip_is_centred_by_its_scale) {
    const Race second = start_race(2, true);
    // The second player has a camera record of its own, which the fixture's constructor did not
    // fill.
    level_camera(second.player.camera().address());
    const game::BackdropStrip strip{rdram.base(), create_child(second.player.address(), game::address::init_player_strip, 0x1810)};
    rig.run_frames(2);
    EXPECT_EQ(strip.scale().get(), 0.5f);
    // At half scale the strip's 288 becomes 144, and taking off the full 288 leaves -144.
    EXPECT_EQ(strip.position().x().get(), 144.0 - 288.0);
    EXPECT_EQ(strip.player().get(), 2);
}

TEST_F(Strips, the_scene_strip_scrolls_twice_as_far_and_follows_its_views_requests) {
    // A plain object with an empty callback stands in for the view and is written through the
    // player's field layout, so it never changes its own fields.
    const game::RacePlayer view{rdram.base(), rig.create(game::address::empty_step, 0x4800, race.scene)};
    view.camera_address().set(race.player.camera().address());
    view.view_scale().set(1.0f);
    view.view_left().set(8.0f);
    rdram.write_f32(view.address() + 0x138, 12.0f);
    rdram.write_u8(view.address() + 0x82, 1);
    const game::BackdropStrip strip{rdram.base(), create_child(view.address(), game::address::init_scene_strip, 0x4820)};
    rig.run_frame();
    // In the set-up frame x comes straight from the view's value at 0x138; scrolling by the
    // heading starts a frame later.
    EXPECT_EQ(strip.position().x().get(), 12.0);
    EXPECT_EQ(strip.origin().get(), 8.0);
    EXPECT_EQ(strip.band().get(), 0);
    EXPECT_EQ(strip.bitmap_tail().get(), 0.0f);

    view.yaw().set(90.0f);
    rig.run_frame();
    // 90 degrees give twice the player strip's -288, which is 6.4 units a degree.
    EXPECT_EQ(strip.position().x().get(), -576.0);
    EXPECT_EQ(strip.attributes().get() & 1, 1) << "shown with its view";
    EXPECT_EQ(fakes.count("prepare_sprite_object_draw"), 0u);

    // The new left edge goes in together with the request, and the strip picks both up in the same
    // frame.
    view.view_left().set(40.0f);
    rdram.write_u8(view.address() + 0x82, 2);
    rig.run_frame();
    EXPECT_EQ(strip.attributes().get() & 1, 0) << "hidden with its view";
    EXPECT_EQ(rdram.read_u8(view.address() + 0x82), 0) << "the view's request is taken";
    EXPECT_EQ(strip.origin().get(), 40.0);
    // The count was 0 after the plain scrolling frames, so the one call comes from the request.
    EXPECT_EQ(fakes.count("prepare_sprite_object_draw"), 1u);
}

}  // namespace
