// The attract demo's set-up, START window and music fade, and the course picture screen's choice
// of pictures, its timing and its caption.

#include <gtest/gtest.h>

#include <deque>

#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/graphics.h"
#include "game/race.h"
#include "game/scheduler.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;
namespace address = game::address;
using testsupport::RoutineCall;

// Checks two screens by running their objects a frame at a time in a simulated memory and
// comparing the globals, child objects and recorded calls they leave behind. Each object keeps its
// current callback in its first word, so reading that word tells which stage it has reached.
// Neighbouring routines are replaced by recording fakes, and where a screen waits for another
// object's progress the test writes the awaited global itself. Input globals have to be in place
// before the object's first frame, because the set-up stage reads them.
class AttractDemo : public PresentationTest {
protected:
    // Binding a routine to a name replaces it with a recorder, so a test can count its calls and
    // read their arguments without a real race being built.
    AttractDemo() {
        for (const auto& [routine, name] :
             {std::pair{address::begin_race_setup_simple, "begin_race_setup_simple"},
              {address::load_scene_resource, "load_scene_resource"}, {address::copy_light_set, "copy_light_set"},
              {address::set_menu_preview_words, "set_menu_preview_words"}, {address::set_fade_level, "set_fade_level"},
              {address::fixed_car_setup_step_3, "demo car"}, {address::run_car_pass, "car pass"}}) {
            fakes.bind(routine, name);
        }
        // The lighting list is reached through two pointers: table entry 1 holds 0x80600500, and
        // the word there holds 0x80600600. Entry 1 is the one that track 4 selects, since (4 - 1)
        // / 2 is 1 in whole numbers.
        rdram.write_u32(game::track_lighting_lists_u32_8008EDF0[1].address, 0x80600500);
        rdram.write_u32(0x80600500, 0x80600600);
        rdram.write_u32(game::variant_lights_8008ECF8, 0);
        rdram.write_u32(game::variant_lights_8008ECF8 + 4, 0);
        game::track_number_s16_800E8868.set(rdram.base(), 4);
    }

    // The demo watching, as its start leaves it.
    std::uint32_t watching() {
        // Starting straight in the watch callback skips the set-up and its cover, so the frame
        // counts in the tests begin at the first watched frame. The end byte is cleared because a
        // value of -1 there ends the demo.
        const std::uint32_t demo = rig.create(address::attract_demo_watch, 0x4000);
        game::screen_subresult_s8_800E8836.set(rdram.base(), 0);
        return demo;
    }

    // Holds only the routines bound by this fixture; the screen and sound calls, such as
    // load_music, are recorded in rig.fakes instead.
    testsupport::RecordingFakes fakes{rdram};
};

TEST_F(AttractDemo, the_set_up_races_one_demo_car_on_the_course_with_its_music_under_a_white_cover) {
    const std::uint32_t demo = rig.create(address::init_attract_demo, 0x4000);
    rig.run_frame();
    EXPECT_EQ(game::race_class_s16_8015FC38.get(rdram.base()), -1);
    EXPECT_EQ(game::race_level_s16_8015FC3A.get(rdram.base()), 1);
    ASSERT_EQ(fakes.count("begin_race_setup_simple"), 1u);
    EXPECT_EQ(fakes.calls_to("begin_race_setup_simple")[0].a[0], 3u) << "course number - 1";
    EXPECT_EQ(game::lighting_list_u32_8015FD6C.get(rdram.base()), 0x80600500u) << "track (4 - 1) / 2";
    // The mask stays 0 while the cover is up and becomes 255 only when the demo goes over to
    // watching, as the last line of this test checks.
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 0);
    EXPECT_EQ(game::sound_mute_u8_800E8837.get(rdram.base()), 1);
    EXPECT_EQ(rig.fakes.calls_to("load_music"), (std::vector<RoutineCall>{{"load_music", {6}}}));
    ASSERT_EQ(fakes.count("set_fade_level"), 1u);
    EXPECT_EQ(fakes.calls_to("set_fade_level")[0].a, (std::array<std::uint32_t, 4>{255, 255, 255, 255}));
    // The ids are compared as an ordered list, so a change in the order in which the set-up
    // creates its children fails here too.
    std::vector<std::uint32_t> children;
    for (const auto& object : rig.objects()) {
        if (object.parent == demo) {
            children.push_back(object.id);
        }
    }
    EXPECT_EQ(children, (std::vector<std::uint32_t>{0x1010, 0x101F}));

    // The demo waits behind its cover for this word, so the test sets it by hand.
    game::view_ready_s16_8015FC32.set(rdram.base(), -1);
    rig.run_frames(20);
    EXPECT_EQ(rdram.read_u32(demo), address::attract_demo_start) << "the cover has fallen";
    // Fifteen frames take 15 * 333 = 4995 off the 5000 and leave 5; the sixteenth is the first to
    // bring the timer below zero.
    rig.run_frames(16);
    EXPECT_EQ(rdram.read_u32(demo), address::attract_demo_watch) << "16 frames of 333 from 5000";
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 255);
}

// The window is 5000 ticks at 333 a frame. A second press 15 frames after the first still finds 5
// ticks left and ends the demo; after 16 frames the window has run out, so the press counts as a
// first one again.
TEST_F(AttractDemo, a_second_start_within_15_frames_ends_the_demo_and_one_in_the_16th_opens_a_new_window) {
    for (const auto& [later, ends] : {std::pair{1, true}, {15, true}, {16, false}}) {
        const std::uint32_t demo = watching();
        rig.press(testsupport::button::start);
        rig.run_frame();
        // The frame of the second press is the last of the `later` frames, so only later - 1 idle
        // ones run here, which is none at all for the first case.
        rig.run_frames(later - 1);
        EXPECT_EQ(rdram.read_u32(demo), address::attract_demo_watch) << "one press only opens the window";
        rig.press(testsupport::button::start);
        rig.run_frame();
        EXPECT_EQ(rdram.read_u32(demo) == address::attract_demo_fade_out, ends) << later;
        if (!ends) {
            // A reopened window already loses its first 333 ticks in the frame of the press.
            EXPECT_EQ(rdram.read_s32(demo + 0x120), 5000 - 333);
        }
        // The old demo has to be gone before the next round creates another under the same id
        // 0x4000.
        game::GameObject{rdram.base(), demo}.set_callback(address::kill_current_object);
        rig.fakes.init_2d_layers();
        rig.run_frame();
    }
}

TEST_F(AttractDemo, the_end_byte_fades_the_music_down_by_16_and_signals_once_the_screen_is_covered) {
    const std::uint32_t demo = watching();
    // The value -1 ends the demo without any button.
    game::screen_subresult_s8_800E8836.set(rdram.base(), -1);
    rig.run_until([&] { return rdram.read_u32(demo) == address::kill_current_object; }, 40);
    std::vector<std::uint32_t> volumes;
    for (const RoutineCall& set : rig.fakes.calls_to("set_music_volume")) {
        volumes.push_back(set.args[0]);
    }
    std::vector<std::uint32_t> expected;
    // The volumes run from 239 down to 15, fifteen values. The counter is unsigned, so 15 - 16
    // wraps to a huge number that still passes v >= 15; the test against 239 is what stops the
    // loop.
    for (std::uint32_t v = 239; v >= 15 && v <= 239; v -= 16) {
        expected.push_back(v);
    }
    EXPECT_EQ(volumes, expected);
    EXPECT_EQ(rig.fakes.calls_to("start_fade_out"), (std::vector<RoutineCall>{{"start_fade_out", {255, 255, 255, 16}}}));
    // This is the address of the screen result byte; 0xF8 is -8 when read as signed.
    EXPECT_EQ(rdram.read_u8(0x800E8835), 0xF8);
    // The first range covers the demo's children 0x1010 and 0x101F, the second the demo's own id
    // 0x4000.
    EXPECT_EQ(rig.fakes.calls_to("queue_object_kill_range"),
              (std::vector<RoutineCall>{{"queue_object_kill_range", {0x1000, 0x1FFF}},
                                        {"queue_object_kill_range", {0x4000, 0x4FFF}}}));
}

TEST_F(AttractDemo, the_intro_demo_race_sets_up_two_cars_the_car_pass_the_watch_camera_and_the_view_records) {
    // The set-up of this race calls other car steps than the attract demo does, so they get
    // recorders of their own next to those bound in the constructor.
    fakes.bind(address::fixed_car_setup_step_1, "first demo car");
    fakes.bind(address::fixed_car_setup_step_2, "second demo car");
    fakes.bind(address::init_watch_camera, "watch camera");
    const std::uint32_t race = rig.create(address::init_intro_demo_race, 0x4001);
    rig.run_frame();
    std::vector<std::uint32_t> children;
    for (const auto& object : rig.objects()) {
        if (object.parent == race) {
            children.push_back(object.id);
        }
    }
    EXPECT_EQ(children, (std::vector<std::uint32_t>{0x1010, 0x1011, 0x101F, 0x1200}));
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 255);
    EXPECT_EQ(game::watched_car_u16_8015FD54.get(rdram.base()), 0);
    EXPECT_EQ(game::director_view_u32_8015FD58.get(rdram.base()), 0x8008E7D0u);
    // Each view record holds three halfwords at 0x58, 0x5A and 0x5C, and the set-up gives each of
    // the three records a different set.
    const std::pair<std::uint32_t, std::vector<std::uint16_t>> chases[] = {
        {0x8008E7D0, {10, 10, 2}}, {0x8008EA58, {8, 8, 2}}, {0x8008EAB8, {8, 8, 6}}};
    for (const auto& [view, values] : chases) {
        EXPECT_EQ((std::vector<std::uint16_t>{rdram.read_u16(view + 0x58), rdram.read_u16(view + 0x5A),
                                              rdram.read_u16(view + 0x5C)}),
                  values)
            << std::hex << view;
    }
    EXPECT_EQ(rdram.read_u32(race), address::intro_director_begin);
    EXPECT_EQ(rdram.read_u32(race + 0x1C), 0u) << "no shot yet";
}

// Runs the course picture screen with a picture layer that never moves by itself: the fake
// show_picture sets the layer state to 1, and a test writes layer_held when the fade should count
// as finished. Random numbers come from a queue that the tests fill.
class CoursePicture : public PresentationTest {
protected:
    CoursePicture() {
        fakes.bind(address::show_picture, "show_picture",
                   [](std::uint8_t* rdram, vantor::RegisterContext*) { game::picture_state_s16_8015FC24.set(rdram, 1); });
        // The result goes back in r2, the register for return values. An empty queue yields 0, so
        // a test that queues one number gets 0 for any further draw.
        fakes.bind(address::next_random, "next_random", [this](std::uint8_t*, vantor::RegisterContext* ctx) {
            ctx->r2 = randoms.empty() ? 0 : randoms.front();
            if (!randoms.empty()) {
                randoms.pop_front();
            }
        });
        rig.fakes.write_sprite_descriptor(game::course_picture_sprite_8008E730, {});
        // 0xEE is no picture number, so an entry that nobody wrote can neither block a choice nor
        // pass for a result. The 0x5A just before the list reveals a write at index -1.
        for (std::uint32_t i = 0; i < 8; ++i) {
            rdram.write_u8(game::series_pictures_800E8878 + i, 0xEE);
        }
        rdram.write_u8(game::series_pictures_800E8878 - 1, 0x5A);
        game::random_salt_u32_800E8830.set(rdram.base(), 0);
        series(1, 1);
    }

    // Race numbers count from 1 and the list from 0, so race n belongs to entry n - 1.
    void series(std::int16_t sub_mode, std::int16_t race) {
        game::game_mode_s16_800E884C.set(rdram.base(), 1);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), sub_mode);
        game::event_number_s16_800E886A.set(rdram.base(), race);
    }
    // Overwrites only as many entries as it is given; the rest keep what the previous case left
    // there.
    void earlier(const std::vector<std::uint8_t>& pictures) {
        for (std::uint32_t i = 0; i < pictures.size(); ++i) {
            rdram.write_u8(game::series_pictures_800E8878 + i, pictures[i]);
        }
    }
    std::uint8_t entry(std::int32_t index) const { return rdram.read_u8(game::series_pictures_800E8878 + index); }
    // The picture that the set-up showed (the second argument of its one show_picture).
    std::uint32_t start() {
        // Clearing the calls first makes the one show_picture found below belong to this screen
        // and not to an earlier case.
        fakes.calls.clear();
        const std::uint32_t screen = rig.create(address::init_course_picture_screen, 0x4000);
        rig.run_frame();
        const auto shows = fakes.calls_to("show_picture");
        // A function that returns a value can't use the ASSERT macros, so a missing call is
        // reported here and the code below avoids reading an empty list.
        EXPECT_EQ(shows.size(), 1u);
        EXPECT_EQ(shows.empty() ? 0u : shows[0].a[0], 16u);
        last_screen = screen;
        return shows.empty() ? 0xFFFFFFFF : shows[0].a[1];
    }

    testsupport::RecordingFakes fakes{rdram};
    std::deque<std::uint32_t> randoms;
    std::uint32_t last_screen = 0;
};

TEST_F(CoursePicture, a_series_race_takes_a_random_picture_stepping_upwards_past_the_earlier_races_pictures) {
    struct Case {
        std::int16_t race;
        std::vector<std::uint8_t> earlier;
        std::uint32_t random, salt;
        std::uint8_t picture;
    };
    // The random number and the salt are added: 3 + 4 = 7 gives picture 0. In the fourth case 6 is
    // taken, the next step wraps to 0, which is taken too, and the search ends at 1. With all
    // seven taken, seven steps from 3 lead back to 3.
    const Case cases[] = {
        {1, {}, 3, 4, 0},                       // 7 is read as 0
        {1, {}, 2, 0, 2},                       // the first race takes the value itself
        {3, {2, 3}, 10, 0, 4},                  // 2 and 3 are taken
        {3, {6, 0}, 6, 0, 1},                   // upwards modulo 7
        {8, {0, 1, 2, 3, 4, 5, 6}, 3, 0, 3},    // all seven taken: seven tries, then the random one
    };
    for (const Case& c : cases) {
        earlier(c.earlier);
        randoms = {c.random};
        game::random_salt_u32_800E8830.set(rdram.base(), c.salt);
        series(1, c.race);
        EXPECT_EQ(start(), c.picture) << c.race << " " << c.random;
        // The choice is also stored under the race's own entry, where the following races look for
        // pictures already used.
        EXPECT_EQ(entry(c.race - 1), c.picture);
        game::GameObject{rdram.base(), last_screen}.set_callback(address::kill_current_object);
        rig.run_frame();
    }
}

TEST_F(CoursePicture, race_0_writes_nothing_before_the_list_and_sub_mode_3_shows_its_entry_plus_8) {
    series(1, 0);
    // For race 0 the entry would be at index -1, the byte holding 0x5A. The picture is still
    // chosen, but that byte has to survive.
    randoms = {5};
    EXPECT_EQ(start(), 5u);
    EXPECT_EQ(rdram.read_u8(game::series_pictures_800E8878 - 1), 0x5A);
    game::GameObject{rdram.base(), last_screen}.set_callback(address::kill_current_object);
    rig.run_frame();

    earlier({4, 2});
    // Race 2 reads entry 1, which holds 2, and shows 2 + 8 = 10. No random number is queued for
    // this part.
    series(3, 2);
    EXPECT_EQ(start(), 10u);
    EXPECT_EQ(entry(1), 2) << "the list stays";
}

TEST_F(CoursePicture, the_sprite_and_caption_follow_the_shown_picture_for_180_frames_then_the_picture_returns) {
    rdram.write_string(game::race_number_formats_800AA6D0[0], "RACE %d");
    rdram.write_u8(game::course_captions_u8_8008E744[1].address, 150);
    rdram.write_string(0x80600700, "OSTRAND");
    for (std::uint32_t language = 0; language < 3; ++language) {
        // A caption takes 8 bytes in each of three languages, so caption 150 starts at 8 * 450 =
        // 3600. All three languages get the same text, which keeps the result independent of the
        // language setting.
        const std::uint32_t caption_entry = game::caption_table_80093850 + 8 * (3 * 150 + language);
        rdram.write_u32(caption_entry, 0x80600700);
        rdram.write_u16(caption_entry + 4, 70);
        rdram.write_u16(caption_entry + 6, 100);
    }
    game::track_number_s16_800E8868.set(rdram.base(), 2);
    earlier({4, 2});
    series(3, 2);
    start();
    rig.run_frames(5);
    EXPECT_TRUE(rig.fakes.draws_of(0x4000).empty()) << "only the picture layer while it fades in";
    // Stands in for the picture layer reporting that its fade is over; the screen takes the report
    // and sets the state back to 0.
    game::picture_state_s16_8015FC24.set(rdram.base(), game::layer_held);
    rig.run_frame();
    const int shown = rig.frame_number();
    EXPECT_EQ(game::picture_state_s16_8015FC24.get(rdram.base()), 0);
    EXPECT_EQ(rig.fakes.draws_of(0x4000).size(), 1u);
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect"), (std::vector<RoutineCall>{{"play_sound_effect", {4, 12, 128}}}));
    rig.run_frame();
    EXPECT_EQ(last_frame_texts(), (std::vector<std::string>{"RACE 2@64,80 19/0", "OSTRAND@70,100 19/0"}));

    fakes.calls.clear();
    // The calls were cleared just before, so the first show_picture seen here is the one that
    // sends the picture back.
    rig.run_until([&] { return fakes.count("show_picture") != 0; }, 200);
    EXPECT_EQ(rig.frame_number() - shown, 181) << "the hold counts 180 down to -1";
    EXPECT_EQ(fakes.calls_to("show_picture")[0].a[0], 4u);
    EXPECT_EQ(fakes.calls_to("show_picture")[0].a[1], 0xFFFFFFFFu);
    // The fake show_picture has set the state to 1 again, so the end of the second fade must be
    // reported by hand as well.
    game::picture_state_s16_8015FC24.set(rdram.base(), game::layer_held);
    rig.run_frames(2);
    EXPECT_EQ(rdram.read_u8(0x800E8835), 0xFC);
}

TEST_F(CoursePicture, outside_the_two_series_sub_modes_the_screen_signals_at_once) {
    // The second pair has a series sub-mode under another game mode, which shows that the sub-mode
    // alone is not enough.
    for (const auto& [mode, sub_mode] : {std::pair{1, 2}, {2, 1}}) {
        game::game_mode_s16_800E884C.set(rdram.base(), static_cast<std::int16_t>(mode));
        game::game_sub_mode_s16_800E884E.set(rdram.base(), static_cast<std::int16_t>(sub_mode));
        // Without this reset the result of the first round would satisfy the check in the second.
        game::screen_result_s8_800E8835.set(rdram.base(), 0);
        rig.create(address::init_course_picture_screen, 0x4000);
        rig.run_frames(2);
        EXPECT_EQ(rdram.read_u8(0x800E8835), 0xFC);
        EXPECT_EQ(fakes.count("show_picture"), 0u);
        rig.run_frame();
    }
}

}  // namespace
