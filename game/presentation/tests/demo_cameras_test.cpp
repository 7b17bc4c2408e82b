// The demo races' cameras: the director camera's view sizes and its mode without a view, the
// watch camera's rule, and the attract demo's checkpoints with their banner and label.

#include <gtest/gtest.h>

#include "game/flow.h"
#include "game/objects.h"
#include "game/race.h"
#include "game/scheduler.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;
using testsupport::SyntheticTrack;
namespace address = game::address;

// Runs demo race cameras frame by frame on a synthetic track and reads the results back from
// emulated memory. The DemoCameras fixture builds a parent object with two cars and enters them in
// the race car table; a test then creates a camera or relay object, writes a shot word, a camera
// range or a car position, runs frames and compares. Checkpoints adds a checkpoint list and a
// camera that is already past its set-up. Settings reach the cameras through shared memory, so a
// change shows in the checks only once another frame has run.
constexpr std::uint32_t director_view = 0x8008E7D0;

class DemoCameras : public PresentationTest {
protected:
    DemoCameras() {
        rig.bind(address::init_scene_strip, empty_step);
        rig.bind(address::init_player_strip, empty_step);
        fakes.bind(address::load_pending_resources, "load_pending_resources");
        SyntheticTrack track;
        track.view_sections = {{0.0, 0.0}, {1000.0, 0.0}, {2000.0, 0.0}};
        track.camera_ranges = {{.half_x = 0.0f, .half_z = 0.0f, .height = 50.0f, .first_section = 0,
                                .last_section = 30}};
        rig.fakes.write_track(track);
        // The addresses step by 8 but leave out 0x800AAD60, which is written as a 32-bit float
        // below; a 64-bit write there would also overwrite the four bytes after it.
        for (const std::uint32_t constant : {0x800AAD48u, 0x800AAD50u, 0x800AAD58u, 0x800AAD68u, 0x800AAD70u,
                                             0x800AAD78u, 0x800AAD80u, 0x800AAD88u, 0x800AAD90u}) {
            rdram.write_f64(constant, 0.0);
        }
        rdram.write_f32(0x800AAD60, 0.0f);
        game::view_ready_s16_8015FC32.set(rdram.base(), 0);
        // All eight slots are cleared first, so slots 2 to 7 hold no car. Slot 0 then gets the
        // first car and slot 1 the second, which is why watched car 1 means second_car in the
        // tests below.
        for (std::uint32_t car = 0; car < 8; ++car) {
            game::race_car_objects_u32_801608E0[car].set(rdram.base(), 0);
        }
        game::race_car_objects_u32_801608E0[0].set(rdram.base(), first_car);
        game::race_car_objects_u32_801608E0[1].set(rdram.base(), second_car);
        for (const std::uint32_t car : {first_car, second_car}) {
            game::CarObject c{rdram.base(), car};
            c.position().x().set(100.0);
            c.position().y().set(0.0);
            c.position().z().set(200.0);
            c.yaw().set(0.0f);
            c.track_position().set(1);
        }
        // The director and the watch camera share one view record here; no test of this fixture
        // runs both together.
        game::director_view_u32_8015FD58.set(rdram.base(), director_view);
        game::watch_view_u32_8015FD5C.set(rdram.base(), director_view);
    }

    // The shot must be set before this call, since the three frames already run with it. The
    // returned accessor refers to the object by address, so it still reads current values after
    // later frames.
    game::DemoCamera director_camera() {
        const game::DemoCamera camera{rdram.base(), create_child(first_car, address::init_demo_camera, 0x1801)};
        rig.run_frames(3);  // set-up, first frame, one step
        return camera;
    }

    testsupport::RecordingFakes fakes{rdram};
    // Members are initialised in declaration order: demo has to exist before the cars that take it
    // as their parent and before director, which is built on its address.
    std::uint32_t demo = rig.create(address::empty_step, 0x4001);
    std::uint32_t first_car = rig.create(address::empty_step, 0x1010, demo);
    std::uint32_t second_car = rig.create(address::empty_step, 0x1011, demo);
    game::ShotDirector director{rdram.base(), demo};
};

TEST_F(DemoCameras, a_shot_word_with_both_director_sizes_takes_the_half_size_first_and_the_full_size_next_frame) {
    director.shot().set(2);
    const game::DemoCamera camera = director_camera();
    EXPECT_EQ(game::view_ready_s16_8015FC32.get(rdram.base()), -1);

    // The mode stays 2 while both size bits are added. A frame uses up one of them: the first
    // leaves 2 | director_full, the second leaves plain 2.
    director.shot().set(2 | game::ShotDirector::director_half | game::ShotDirector::director_full);
    // Cleared so that the flags compared below come from the next frame and not from the set-up.
    camera.view_flags().set(0);
    rig.run_frame();
    EXPECT_EQ(camera.view_scale().get(), 0.5f);
    EXPECT_EQ(camera.view_left().get(), 104.0f);
    EXPECT_EQ(director.shot().get(), 2u | game::ShotDirector::director_full);
    EXPECT_EQ(camera.view_flags().get(), game::DemoCamera::view_built | game::DemoCamera::display_changed);

    rig.run_frame();
    EXPECT_EQ(camera.view_scale().get(), 1.0f);
    EXPECT_EQ(camera.view_left().get(), 0.0f);
    EXPECT_EQ(director.shot().get(), 2u);
}

TEST_F(DemoCameras, mode_255_follows_the_car_with_the_eye_but_leaves_the_view_and_its_heading) {
    director.shot().set(3);
    const game::DemoCamera camera = director_camera();
    const game::RaceCamera view{rdram.base(), director_view};
    // Eye, aim and build count are taken before the car moves from x 100 to 150, so the checks
    // compare with what mode 3 left behind.
    const game::Vector3d eye = view.eye();
    const game::Vector3d aim = view.target();
    // The value is a marker: a frame that recomputed the heading would replace 12.5.
    camera.view_heading().set(12.5f);
    const std::size_t views = rig.fakes.views_built().size();
    game::CarObject{rdram.base(), first_car}.position().x().set(150.0);

    director.shot().set(game::ShotDirector::no_director_view);
    rig.run_frame();
    EXPECT_EQ(camera.position().x().get(), 150.0) << "the eye follows the car";
    EXPECT_EQ(view.eye(), eye);
    EXPECT_EQ(view.target(), aim);
    EXPECT_EQ(camera.view_heading().get(), 12.5f);
    EXPECT_EQ(camera.view_flags().get() & game::DemoCamera::view_built, 0);
    EXPECT_EQ(rig.fakes.views_built().size(), views);
}

TEST_F(DemoCameras, an_unused_mode_keeps_the_previous_aim_and_builds_the_view) {
    director.shot().set(1);
    director_camera();
    const game::RaceCamera view{rdram.base(), director_view};
    const game::Vector3d aim = view.target();
    const std::size_t views = rig.fakes.views_built().size();
    // Mode 1 has run first so that there is an aim to keep. The build count must still rise by one
    // here, whereas it stays the same in the mode without a view.
    director.shot().set(6);
    rig.run_frame();
    EXPECT_EQ(view.target(), aim);
    EXPECT_EQ(rig.fakes.views_built().size(), views + 1);
}

TEST_F(DemoCameras, the_watch_rule_sets_the_eye_at_its_share_of_the_car_distance_from_the_camera_point) {
    struct Case {
        std::int16_t rule;
        double z;  // the eye's, with the car 100 units from the point along z
    };
    // The camera point lies at twice the half sizes, x 200 and z 400, and the car at x 200 and z
    // 500. The rule is a percentage of the 100 units between them: 0 stays at 400, 100 reaches the
    // car at 500, 150 goes past it to 550, and -150 goes the other way to 250.
    for (const Case c : {Case{0, 400.0}, Case{150, 550.0}, Case{-150, 250.0}, Case{100, 500.0}}) {
        const game::CameraRange range{rdram.base(), game::watch_camera_ranges_8008EE38};
        range.half_x().set(100.0f);
        range.half_z().set(200.0f);
        range.height().set(30.0f);
        range.rule().set(c.rule);
        range.view_parameter().set(7);
        range.first_section().set(0);
        range.last_section().set(9);
        game::CarObject car{rdram.base(), second_car};
        car.position().x().set(200.0);
        car.position().z().set(500.0);
        game::watched_car_u16_8015FD54.set(rdram.base(), game::watch_view_shown | 1);
        const std::uint32_t camera = create_child(demo, address::init_watch_camera, 0x1200);
        rig.run_frames(2);
        const testsupport::ViewBuild built = rig.fakes.views_built().back();
        EXPECT_NEAR(built.eye[0], 200.0, 0.01) << c.rule;
        EXPECT_NEAR(built.eye[1], 30.0, 0.01) << c.rule;
        EXPECT_NEAR(built.eye[2], c.z, 0.01) << c.rule;
        EXPECT_EQ(built.target[1], 64.0) << "64 above the car";
        // The 7 is the range's view_parameter; second_car's own track position is still 1 from the
        // fixture, so the two can't be confused.
        EXPECT_EQ(built.car_section, 7);
        // Ends this case's camera before the next case creates its own; otherwise several would
        // run together and the last view built might belong to an earlier case.
        game::GameObject{rdram.base(), camera}.set_callback(address::kill_current_object);
        rig.run_frame();
    }
}

TEST_F(DemoCameras, the_view_relay_hands_its_view_values_to_the_watched_car_while_a_player_is_relayed) {
    const game::DemoCamera relay{rdram.base(), rig.create(address::init_view_relay, 0x1200)};
    rig.run_frame();
    EXPECT_EQ(relay.camera_address().get(), game::relay_view_8008E8F0);
    EXPECT_EQ(relay.layer().get(), 0x3000);
    EXPECT_EQ(game::hidden_strips_u16_80160852.get(rdram.base()), 4);
    relay.view_heading().set(33.0f);
    relay.view_elevation().set(-4.0f);
    game::watched_car_u16_8015FD54.set(rdram.base(), 1);
    const game::CarObject car{rdram.base(), second_car};
    // Zero is the baseline: a frame with relay_players at 0 must leave it alone, and a frame with
    // 2 must bring in the relay's heading as yaw and its elevation as pitch.
    car.effect_yaw().set(0.0f);
    game::relay_players_u8_80160850.set(rdram.base(), 0);
    rig.run_frame();
    EXPECT_EQ(car.effect_yaw().get(), 0.0f);
    game::relay_players_u8_80160850.set(rdram.base(), 2);
    rig.run_frame();
    EXPECT_EQ(car.effect_yaw().get(), 33.0f);
    EXPECT_EQ(car.effect_pitch().get(), -4.0f);
    EXPECT_EQ(game::hidden_strips_u16_80160852.get(rdram.base()), 3);
}

class Checkpoints : public DemoCameras {
protected:
    Checkpoints() {
        rig.fakes.write_sprite_descriptor(game::checkpoint_banner_sprite_8008F16C, {});
        rig.fakes.write_sprite_descriptor(game::checkpoint_label_sprite_8008F180, {});
        // A choice of 1 goes with entry 1 of both tables, which is why the list addresses are
        // written at index 1.
        game::extra_race_choice_s16_800E8872.set(rdram.base(), 1);
        rdram.write_u32(game::checkpoint_sections_u32_8008F144[1].address, 0x80600400);
        rdram.write_u32(game::checkpoint_actions_u32_8008F164[1].address, 0x80600420);
        // Sections and action bytes pair up by position: 5 has action 1, which aims at the car, 8
        // has 0, which keeps the aim, and 9 has 0xFF, which ends the demo.
        rig.fakes.write_halfwords(0x80600400, {5, 8, 9});
        rdram.write_u8(0x80600420, 1);
        rdram.write_u8(0x80600421, 0);
        rdram.write_u8(0x80600422, 0xFF);
        const game::RaceCamera view{rdram.base(), game::checkpoint_view_8008EB40};
        view.set_eye({0.0, 10.0, 0.0});
        view.set_target({0.0, 0.0, 0.0});
        camera = create_child(first_car, address::init_checkpoint_camera, 0x1801);
        rig.run_frames(2);  // set-up and first frame
    }

    // Moves the car without running a frame, so the camera reacts at the next one. The default x
    // is the fixture's start position, so a call without x also undoes an earlier move along x.
    void drive_to(std::uint16_t section, double x = 100.0) {
        const game::CarObject car{rdram.base(), first_car};
        car.track_position().set(section);
        car.position().x().set(x);
    }

    std::uint32_t camera = 0;
};

TEST_F(Checkpoints, a_banner_keeps_the_hud_to_its_corner_for_its_151_frame_countdown_and_the_label_shows_361) {
    drive_to(5, 321.0);
    rig.run_frame();
    const game::RaceCamera view{rdram.base(), game::checkpoint_view_8008EB40};
    EXPECT_EQ(view.target().x, 321.0) << "a positive checkpoint aims at the car";
    EXPECT_EQ(game::pause_state_u8_800DB24D.get(rdram.base()), 12);
    const auto labels = rig.fakes.draws_of(0xF001);
    ASSERT_EQ(labels.size(), 1u) << "drawn on its set-up frame only";
    EXPECT_EQ(labels[0].animation, 361);

    const std::uint32_t banner = rig.object_with_id(0xF000);
    ASSERT_NE(banner, 0u);
    int counted = 0;
    // Ends when the pause state leaves 12, with 200 as the limit for a banner that stays. The
    // count is taken before the frame and only in the wait step: 150 frames take 150 * 333 = 49950
    // off 50000, so a 151st is needed for the last 50.
    for (int i = 0; i < 200 && game::pause_state_u8_800DB24D.get(rdram.base()) == 12; ++i) {
        counted += rdram.read_u32(banner) == address::wait_checkpoint_banner ? 1 : 0;
        rig.run_frame();
    }
    EXPECT_EQ(counted, 151) << "50000 at 333 a frame";
    EXPECT_EQ(game::pause_state_u8_800DB24D.get(rdram.base()), 0);
    rig.run_frame();
    EXPECT_EQ(rig.object_with_id(0xF000), 0u);
    EXPECT_EQ(rig.object_with_id(0xF001), 0u) << "the banner's range ends the label";
}

TEST_F(Checkpoints, the_list_advances_only_on_its_next_section_and_its_last_entry_ends_the_demo) {
    // Section 8 is in the list, but the list still waits for 5, so three frames there start no
    // banner.
    drive_to(8);
    rig.run_frames(3);
    EXPECT_EQ(rig.object_with_id(0xF000), 0u) << "the second checkpoint waits for the first";
    drive_to(5);
    rig.run_frame();
    // The aim was taken in section 5 with the car at x 100. Moving the car to 555 makes a new aim
    // visible, so reading 100 proves that the old one was kept.
    drive_to(8, 555.0);
    rig.run_frame();
    EXPECT_EQ(game::RaceCamera(rdram.base(), game::checkpoint_view_8008EB40).target().x, 100.0)
        << "a zero checkpoint keeps the aim";
    drive_to(9);
    rig.run_frame();
    EXPECT_EQ(rdram.read_u8(0x800E8836), 0xFF);
    EXPECT_EQ(rdram.read_u32(camera), address::hold_checkpoint_camera);
}

}  // namespace
