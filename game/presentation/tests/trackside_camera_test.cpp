// The trackside cameras: the range of the car's section (bounds included, a search that gives up),
// the fixed point, the point toward the car, and the definitions: fixed aim, rail, arc and an
// unknown kind; and the per-frame view with its section, resources and view values.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/race.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;
using testsupport::SyntheticTrack;

constexpr double degrees = std::numbers::pi / 180.0;
constexpr std::uint32_t view = 0x80300100;

// Places the car on a synthetic track, runs the camera code as the player's object, and reads the
// result back from the view record in RDRAM. Tests choose the camera rule through the range they
// pass to track_with.
class Trackside : public PresentationTest {
protected:
    // Recognisable start values: a test that finds them again knows that the eye or the aim was
    // not written.
    Trackside() { camera.set_eye({-1.0, -2.0, -3.0}); camera.set_target({-4.0, -5.0, -6.0}); }

    // A track whose range 0 covers sections 0 to 9 with `range`, and range 1 sections 10 to 19
    // with a fixed camera at (500, 7, 500).
    void track_with(SyntheticTrack::CameraRange range, std::vector<SyntheticTrack::CameraDefinition> definitions = {}) {
        // Overwrites whatever sections the caller's range had, so tests describe the camera alone.
        // Sections from 20 on belong to no range.
        range.first_section = 0;
        range.last_section = 9;
        SyntheticTrack track;
        track.camera_ranges = {range, {.half_x = 250.0f, .half_z = 250.0f, .height = 7.0f, .view_parameter = 2,
                                       .first_section = 10, .last_section = 19}};
        track.camera_definitions = std::move(definitions);
        rig.fakes.write_track(track);
    }
    // Returns what the placement returns: the view parameter of the range found, or the record's
    // old car section when there is none. The height is set separately because place_car takes
    // just x, z and the section.
    std::uint32_t place(double x, double y, double z, std::uint16_t section = 5) {
        place_car(race, x, z, section);
        car(race).position().y().set(y);
        return result_as(race.player.address(), place_trackside_camera, {race.car, view});
    }
    // The default tolerance of 0 asks for an exact match; the cases that go through sines and
    // cosines pass 1e-3.
    void expect_eye(double x, double y, double z, double tolerance = 0.0) const {
        const game::Vector3d eye = camera.eye();
        EXPECT_NEAR(eye.x, x, tolerance);
        EXPECT_NEAR(eye.y, y, tolerance);
        EXPECT_NEAR(eye.z, z, tolerance);
    }
    void expect_target(double x, double y, double z) const {
        EXPECT_EQ(camera.target(), (game::Vector3d{x, y, z}));
    }

    Race race = start_race();
    game::RaceCamera camera{rdram.base(), view};
};

TEST_F(Trackside, the_range_that_holds_the_car_section_places_the_eye_bounds_included) {
    track_with({.half_x = 10.0f, .half_z = 20.0f, .height = 30.0f, .rule = 0, .view_parameter = 1});
    // Both ends of both ranges. The eye stands at twice the stored halves, so 10 gives 20 and 250
    // gives 500, while the height is used as it is.
    for (const auto& [section, parameter, eye_x] :
         {std::tuple{0, 1u, 20.0}, std::tuple{9, 1u, 20.0}, std::tuple{10, 2u, 500.0}, std::tuple{19, 2u, 500.0}}) {
        EXPECT_EQ(place(60.0, 4.0, 70.0, static_cast<std::uint16_t>(section)), parameter) << section;
        EXPECT_EQ(camera.eye().x, eye_x);
    }
    expect_eye(500.0, 7.0, 500.0);
    expect_target(60.0, 4.0, 70.0);  // a fixed point aims at the car
}

TEST_F(Trackside, a_camera_toward_the_car_stands_at_its_share_of_the_distance_and_aims_above_the_car) {
    struct Case {
        std::int16_t rule;
        double car_z;
        double eye_z;
        double lift;
    };
    // The low byte of the rule is the share in percent and the rest is the lift: 0x0332 is 0x32,
    // or 50 percent of 400, and 0x0300, or 768. The eye also stands 32 to the side of the line to
    // the car, and its height is the range's own, not added to the car's.
    const Case cases[] = {
        {0x0332, 400.0, 200.0, 768.0},  // half the distance, 768 above the car
        {0x0064, 400.0, 400.0, 0.0},    // the whole distance, at the car
        {0x0064, 0.0, 1.0, 0.0},        // a car on the camera point: a reach of 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        track_with({.height = 50.0f, .rule = c.rule});
        place(0.0, 3.0, c.car_z);
        expect_eye(32.0, 50.0, c.eye_z, 1e-3);
        expect_target(0.0, 3.0 + c.lift, c.car_z);
    }
    track_with({.height = 50.0f, .rule = 0x0064});
    place(0.0, 0.0, -400.0);
    expect_eye(-32.0, 50.0, -400.0, 1e-3);  // turned by the bearing, 180 degrees
}

TEST_F(Trackside, a_fixed_aim_definition_aims_at_its_point) {
    // A negative rule is the complement of a definition index, so ~1 picks the second definition
    // and the empty first one is just a filler.
    track_with({.half_x = 10.0f, .half_z = 20.0f, .height = 30.0f, .rule = ~std::int16_t{1}},
               {{}, {.first = 100.0f, .second = 200.0f, .aim_height = 40, .kind = 1}});
    place(60.0, 4.0, 70.0);
    expect_eye(20.0, 30.0, 40.0);
    // The aim point is stored halved in x and z, like the eye: 100 and 200 become 200 and 400,
    // while the height of 40 stays.
    expect_target(200.0, 40.0, 400.0);
}

TEST_F(Trackside, a_rail_eye_follows_the_car_inside_the_rails_box_and_waits_at_an_end_outside_it) {
    // The rail runs from the range's point, (0, 0) here, to twice the definition's point, (100,
    // 0). Both heights are relative to the car at 3: the eye is at 12 + 3 and the aim at 9 + 3.
    track_with({.height = 12.0f, .rule = ~std::int16_t{0}}, {{.first = 50.0f, .second = 0.0f, .aim_height = 9, .kind = 2}});
    place(40.0, 3.0, 30.0);
    expect_eye(40.0, 15.0, 0.0);
    expect_target(40.0, 12.0, 30.0);
    EXPECT_EQ(race.player.position().x().get(), 40.0) << "the current object stands at the eye";
    EXPECT_EQ(race.player.position().y().get(), 15.0);

    // An x of 150 is past the end at 100 and -20 is before the start at 0, so the eye waits at the
    // nearer end.
    place(150.0, 3.0, 10.0);
    expect_eye(100.0, 15.0, 0.0);
    place(-20.0, 3.0, 10.0);
    expect_eye(0.0, 15.0, 0.0);

    track_with({.height = 12.0f, .rule = ~std::int16_t{0}},
               {{.first = 50.0f, .second = 0.0f, .aim_height = 9, .kind = 2, .lead_or_start = 10}});
    place(40.0, 3.0, 30.0);
    expect_eye(50.0, 15.0, 0.0);  // led along the rail by 10
}

TEST_F(Trackside, an_arc_eye_follows_the_cars_bearing_on_the_arc_and_takes_its_nearer_end_off_it) {
    // From 350 spanning 90 degrees: the arc ends at 80.
    track_with({.height = 5.0f, .rule = ~std::int16_t{0}},
               {{.first = 100.0f, .second = 0.0f, .aim_height = 6, .kind = 3, .lead_or_start = 350, .span = 90}});
    // Bearings count from +z towards +x, hence the sine for x. The car is 500 away and the eye
    // still lands 100 from the centre, so the car's distance does not matter; the radius, unlike
    // the halved points, is used as stored.
    const auto at_bearing = [](double angle) { return std::pair{500.0 * std::sin(angle * degrees), 500.0 * std::cos(angle * degrees)}; };
    // Bearing 10 is inside only because the arc passes through 360: it runs from 350 to 440, and
    // 10 counts as 370.
    const auto [inside_x, inside_z] = at_bearing(10.0);
    place(inside_x, 2.0, inside_z);
    expect_eye(100.0 * std::sin(10.0 * degrees), 7.0, 100.0 * std::cos(10.0 * degrees), 1e-3);
    expect_target(inside_x, 8.0, inside_z);

    // Bearing 120 is 40 past the end at 80 but 130 from the start, so the eye takes the end.
    // Below, 300 is 50 before the start and 140 from the end, so it takes the start.
    const auto [outside_x, outside_z] = at_bearing(120.0);
    place(outside_x, 2.0, outside_z);
    expect_eye(100.0 * std::sin(80.0 * degrees), 7.0, 100.0 * std::cos(80.0 * degrees), 1e-3);

    const auto [before_x, before_z] = at_bearing(300.0);
    place(before_x, 2.0, before_z);
    expect_eye(100.0 * std::sin(350.0 * degrees), 7.0, 100.0 * std::cos(350.0 * degrees), 1e-3);
}

TEST_F(Trackside, a_definition_of_another_kind_keeps_the_eye_and_the_aim) {
    track_with({.height = 5.0f, .rule = ~std::int16_t{0}, .view_parameter = 4}, {{.kind = 5}});
    // The range still counts as found, so its view parameter is returned although nothing is
    // placed.
    EXPECT_EQ(place(1.0, 2.0, 3.0), 4u);
    expect_eye(-1.0, -2.0, -3.0);
    expect_target(-4.0, -5.0, -6.0);
}

TEST_F(Trackside, a_car_on_no_range_keeps_its_eye_and_the_search_stays_in_memory) {
    track_with({.height = 5.0f});
    // With no range found, this value is returned in place of a view parameter.
    camera.car_section().set(6);
    EXPECT_EQ(place(1.0, 2.0, 3.0, 700), 6u);  // after 4096 entries
    expect_eye(-1.0, -2.0, -3.0);

    // A table at the end of the console's memory.
    const std::uint32_t ranges = 0x80800000 - 3 * game::CameraRange::size;
    game::course_record(rdram.base()).camera_ranges().set(ranges);
    EXPECT_EQ(place(1.0, 2.0, 3.0, 700), 6u);
    expect_eye(-1.0, -2.0, -3.0);
}

TEST_F(Trackside, each_frame_the_view_takes_its_section_resources_and_view_values) {
    SyntheticTrack track;
    track.view_sections = {{0.0, 0.0}, {0.0, 100.0}, {500.0, 500.0}};
    // Puts the eye at (480, 7, 520), nearest to the view section at (500, 500), while the player's
    // object still holds section 1. The search therefore has a change to report.
    track.camera_ranges = {{.half_x = 240.0f, .half_z = 260.0f, .height = 7.0f, .view_parameter = 9,
                            .first_section = 0, .last_section = 99}};
    rig.fakes.write_track(track);
    race.player.camera_address().set(view);
    race.player.held_view_section().set(1);
    rig.fakes.view_heading = 30.0f;
    rig.fakes.view_pitch = 5.0f;
    run_as(race.player.address(), update_trackside_view, {race.car});

    // The record's car section takes the range's view parameter, 9, which is why a later frame
    // without a range can fall back on it.
    EXPECT_EQ(camera.car_section().get(), 9);
    EXPECT_EQ(camera.view_section().get(), 2);
    EXPECT_EQ(race.player.held_view_section().get(), 2);
    EXPECT_EQ(rig.fakes.calls_to("request_resource").back().args, (std::vector<std::uint32_t>{2, 1}));
    ASSERT_EQ(rig.fakes.views_built().size(), 1u);
    EXPECT_EQ(rig.fakes.views_built()[0].eye[0], 480.0);
    // The view is built with the new section, so the section search has to come before it in the
    // frame.
    EXPECT_EQ(rig.fakes.views_built()[0].view_section, 2);
    EXPECT_EQ(race.player.view_heading().get(), 33.0f);
    EXPECT_EQ(race.player.view_elevation().get(), 40.0f);
}

}  // namespace
