// The boot splashes, the title sequence and title screen, and the intro demo race's shot director.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "game/boot.h"
#include "game/flow.h"
#include "game/front_end_overlay.h"
#include "game/loader.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;
namespace address = game::address;

// The id under which the tests create the splash or controller object and later find its draws.
constexpr std::uint32_t splash_id = 0x4000;
constexpr std::uint32_t logo_id = 0x4010;

// Gives the boot and title objects the sprites, texts and frame time they need. The tests then run
// the objects' steps frame by frame and read the draws, the texts and the signal byte that the
// flow waits on.
class TitleScreens : public PresentationTest {
protected:
    TitleScreens() {
        for (const std::uint32_t descriptor :
             {game::first_splash_sprite_8008E6F0, game::second_splash_backdrop_8008E704,
              game::second_splash_logo_8008E718, game::intro_picture_sprite_8008E6A0,
              game::title_logo_sprite_8008E6B4, game::title_subtitle_sprite_8008E6C8,
              game::title_emblem_sprite_8008E6DC}) {
            rig.fakes.write_sprite_descriptor(descriptor, {.layer = 10});
        }
        // The three names only have to be readable strings; the tests identify pictures by object
        // id and animation.
        for (const std::uint32_t name : {game::title_logo_name_800AA6A0, game::title_subtitle_name_800AA6AC,
                                         game::title_emblem_name_800AA6B8}) {
            rdram.write_string(name, "TITLE");
        }
        // Each text gets its own y of 20, 40 or 60, which makes it recognisable in the expected
        // strings, as in "TITLE1@8,20 0/0".
        write_language_texts(game::title_text_80093BE0, 0x80600100, "TITLE1", 20);
        write_language_texts(game::second_title_text_80093BB0, 0x80600110, "TITLE2", 40);
        write_language_texts(game::start_prompt_text_80093BC8, 0x80600120, "PUSH START", 60);
        game::frame_time_s16_800DB24A.set(rdram.base(), 333);
        // The intro demo race is not under test here: its object idles.
        rig.bind(address::init_intro_demo_race, idle_step);
    }

    // Fills one caption entry for each of the three languages with the same text, so the result
    // does not depend on the language set. An entry holds the text's address at 0, x at 4 and y at
    // 6; x is 8 for all.
    void write_language_texts(std::uint32_t table, std::uint32_t text, const char* value, std::int16_t y) {
        rdram.write_string(text, value);
        for (std::uint32_t language = 0; language < 3; ++language) {
            const std::uint32_t entry = table + game::Caption::size * language;
            rdram.write_u32(entry, text);
            rdram.write_u16(entry + 4, 8);
            rdram.write_u16(entry + 6, static_cast<std::uint16_t>(y));
        }
    }

    // The frames (1-based, of the rig) in which the splash-finished byte was set, clearing it
    // after each frame as the flow's waits do.
    std::vector<int> splash_signals(int frames) {
        std::vector<int> out;
        for (int i = 0; i < frames; ++i) {
            rig.run_frame();
            if (game::attract_stage_done_u8_800EAB18.get(rdram.base()) != 0) {
                out.push_back(rig.frame_number());
                // Left set, the byte would be reported again in each later frame, and two separate
                // signals could not be told from one.
                game::attract_stage_done_u8_800EAB18.set(rdram.base(), 0);
            }
        }
        return out;
    }

    std::vector<std::uint8_t> brightness_of(std::uint32_t id) const {
        std::vector<std::uint8_t> out;
        for (const testsupport::SpriteDraw& draw : rig.fakes.draws_of(id)) {
            out.push_back(draw.brightness);
        }
        return out;
    }

    // Children report to their controller through this halfword. It is read as signed because the
    // signals are negative: -1 from the intro picture, -2 from the shot director.
    std::int16_t controller_signal(std::uint32_t controller) const { return rdram.read_s16(controller + 0x122); }
};

// Checks the brightness of each drawn frame and the frames in which the splash signals.
TEST_F(TitleScreens, the_first_splash_fades_in_holds_sixty_frames_fades_out_and_signals_twice) {
    const std::uint32_t splash = rig.create(address::init_first_splash, splash_id);
    // 130 frames run a little past the last signal at frame 126, so a third one would be caught.
    const std::vector<int> signals = splash_signals(130);
    (void)splash;

    // The fade moves by 8 a frame and is held within 0 to 255. Going in, the 31st draw has 248 and
    // the 32nd 255 instead of 256; going out, 255 falls to 247 and after 31 steps to 7, and the
    // next step stops at 0.
    const std::vector<std::uint8_t> shades = brightness_of(splash_id);
    ASSERT_EQ(shades.size(), 32u + 60u + 32u);
    EXPECT_EQ(shades[0], 8);
    EXPECT_EQ(shades[30], 248);
    EXPECT_EQ(shades[31], 255) << "32 frames of fade-in";
    EXPECT_EQ(shades[91], 255) << "60 frames of hold";
    EXPECT_EQ(shades[92], 247);
    EXPECT_EQ(shades[122], 7);
    EXPECT_EQ(shades[123], 0) << "32 frames of fade-out";
    // Frame 1 is the set-up; the last fade frame and `finish_splash` both signal.
    EXPECT_EQ(signals, (std::vector<int>{125, 126}));
    EXPECT_EQ(rig.object_with_id(splash_id), 0u);
}

// Backdrop and logo are separate objects with their own steps, so the test watches both at once.
TEST_F(TitleScreens, the_second_splash_shows_its_backdrop_only_under_the_fully_shown_logo_and_holds_61_frames) {
    const std::uint32_t backdrop = rig.create(address::init_second_splash, splash_id);
    // The logo is created by the backdrop's set-up, so it can be looked up only after this frame.
    rig.run_frame();
    const std::uint32_t logo = rig.object_with_id(logo_id);
    ASSERT_NE(logo, 0u);
    int logo_held = 0;
    int backdrop_held = 0;
    int signals = 0;
    // The steps are sampled before the frame runs, so a hold counter rises once for each frame
    // that the hold step itself executes. The limit of 400 ends the loop if the backdrop never
    // reaches its removal step.
    for (int i = 0; i < 400 && rdram.read_u32(backdrop) != address::kill_current_object; ++i) {
        logo_held += rdram.read_u32(logo) == address::splash_logo_hold ? 1 : 0;
        backdrop_held += rdram.read_u32(backdrop) == address::second_splash_hold ? 1 : 0;
        rig.run_frame();
        // Adds the byte itself, so a total of 1 means one signal with the value 1.
        signals += game::attract_stage_done_u8_800EAB18.get(rdram.base());
        game::attract_stage_done_u8_800EAB18.set(rdram.base(), 0);
    }
    // 60 frames of 333 make 19980, just short of 20000, so the hold needs one more.
    EXPECT_EQ(logo_held, 61) << "20000 at 333 a frame";
    EXPECT_EQ(backdrop_held, 61);
    EXPECT_EQ(signals, 1) << "the second splash signals once";

    const auto logo_draws = rig.fakes.draws_of(logo_id);
    const auto backdrop_draws = rig.fakes.draws_of(splash_id);
    ASSERT_FALSE(backdrop_draws.empty());
    const auto opaque = std::find_if(logo_draws.begin(), logo_draws.end(), [](const auto& d) { return d.alpha == 255; });
    ASSERT_NE(opaque, logo_draws.end());
    // Strictly later: in the frame where the logo first reaches alpha 255 the backdrop is still
    // not drawn.
    EXPECT_GT(backdrop_draws.front().frame, opaque->frame) << "no backdrop while the logo fades in";
    EXPECT_EQ(backdrop_draws.back().brightness, 0);
}

// The controller waits for two signals in turn, and its step tells which of them it is waiting
// for.
TEST_F(TitleScreens, the_title_sequence_removes_the_demo_on_the_first_logo_signal_and_shows_the_prompt_after_the_second) {
    const std::uint32_t controller = rig.create(address::init_title_sequence, splash_id);
    ASSERT_GE(rig.run_until([&] { return rdram.read_u32(controller) == address::title_sequence_wait_demo; }), 0);
    EXPECT_EQ(rig.fakes.calls_to("load_music"), (std::vector<testsupport::RoutineCall>{{"load_music", {1}}}));
    ASSERT_NE(rig.object_with_id(0x4001), 0u);
    const std::uint32_t director = rig.object_with_id(0x4001);
    // The director's end signal.
    game::current_object_u32_800DB5D0.set(rdram.base(), director);
    call(intro_director_finish);

    ASSERT_GE(rig.run_until([&] { return rdram.read_u32(controller) == address::title_sequence_wait_logo; }), 0);
    // The order counts as well: first the demo's ids 0x1000 to 0x1FFF, then 0x4001 to 0x4EFF with
    // the director in it. The controller at 0x4000 and the logo at 0x4FF0 lie just outside and
    // survive.
    const std::vector<testsupport::RoutineCall> kills = {{"queue_object_kill_range", {0x1000, 0x1FFF}},
                                                         {"queue_object_kill_range", {0x4001, 0x4EFF}}};
    EXPECT_EQ(rig.fakes.calls_to("queue_object_kill_range"), kills);
    EXPECT_EQ(rig.fakes.calls_to("clear_extra_draw_list").size(), 1u);
    EXPECT_NE(rig.object_with_id(0x4FF0), 0u) << "the logo stays";
    // The first signal has been used up by now, so the controller cannot take it for the second
    // one.
    EXPECT_EQ(game::attract_stage_done_u8_800EAB18.get(rdram.base()), 0);

    ASSERT_GE(rig.run_until([&] { return rdram.read_u32(controller) == address::title_sequence_count_down; }), 0);
    // The second signal is left standing, unlike the first.
    EXPECT_EQ(game::attract_stage_done_u8_800EAB18.get(rdram.base()), 1);
    EXPECT_EQ(rig.fakes.calls_to("queue_object_kill_range").size(), 2u) << "the second signal removes nothing";
}

// The prompt shows while bit 5 of its frame count is set, which gives 32 frames off and then 32
// frames on.
TEST_F(TitleScreens, the_prompt_blinks_in_frames_32_to_63_and_96_to_127) {
    rig.create(address::draw_start_prompt, 0x4FF1);
    // 130 frames go just past 127, so the second switch-off is covered too.
    rig.run_frames(130);
    std::vector<int> shown;
    for (int frame = 1; frame <= 130; ++frame) {
        if (!texts_of_frame(frame).empty()) {
            shown.push_back(frame);
        }
    }
    std::vector<int> expected(32);
    std::iota(expected.begin(), expected.end(), 32);
    for (int frame = 96; frame <= 127; ++frame) {
        expected.push_back(frame);
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(texts_of_frame(32), (std::vector<std::string>{"PUSH START@8,60 6/0"}));
}

// The first frame sets up and the next 900 take 333 each, so after 901 frames 299700 of the 300000
// units are gone. The remaining 300 are less than a frame, and frame 902 ends the wait.
TEST_F(TitleScreens, the_countdown_shows_both_title_texts_each_frame_and_times_out_after_300000_units) {
    rig.create(address::title_sequence_start_prompt, splash_id);
    rig.run_frames(901);
    EXPECT_EQ(rdram.read_u8(0x800E8835), 0) << "900 frames of 333 leave 300 units";
    rig.run_frame();
    // The byte turns from 0 to 0xFF in exactly this frame, which is how the time-out is told.
    EXPECT_EQ(rdram.read_u8(0x800E8835), 0xFF);
    EXPECT_EQ(texts_of_frame(2), (std::vector<std::string>{"TITLE1@8,20 0/0", "TITLE2@8,40 0/0"}));
    const std::vector<std::string> last = texts_of_frame(902);
    // A count of exactly 1 checks both that the closing frame still draws the title and that it
    // does not draw it twice.
    EXPECT_EQ(std::count(last.begin(), last.end(), "TITLE1@8,20 0/0"), 1) << "also in the last frame";
}

// Lets the director run to its end and notes the wait, shot and watched car that each shot step
// leaves behind.
TEST_F(TitleScreens, the_shot_director_runs_its_thirteen_shots_for_830000_units_and_signals_minus_two) {
    // An idle object stands in for the controller, because the director reports its end to its
    // parent.
    const std::uint32_t controller = rig.create(address::empty_step, splash_id);
    const std::uint32_t director = rig.create(address::intro_director_begin, 0x4001, controller);
    const game::ShotDirector shots{rdram.base(), director};
    struct Taken {
        std::int32_t wait;
        std::uint32_t shot;
        std::uint16_t watched;
    };
    std::vector<Taken> taken;
    // 830000 units are about 2500 frames of 333, so the limit of 3000 leaves room for the steps
    // between shots.
    for (int i = 0; i < 3000 && rdram.read_u32(director) != address::idle_step; ++i) {
        // Read before the frame, because a shot step has already been replaced by the following
        // step when the frame is over.
        const std::uint32_t step = rdram.read_u32(director);
        rig.run_frame();
        // Relies on the shot routines lying in order between the first and the last address; the
        // size check of 13 catches a step that does not belong.
        if (step >= address::intro_director_shot_1 && step <= address::intro_director_shot_13) {
            taken.push_back({shots.timer().get(), shots.shot().get(), game::watched_car_u16_8015FD54.get(rdram.base())});
        }
    }
    ASSERT_EQ(taken.size(), 13u);
    // The timers are read right after they are set, so the sum is the planned running time, not
    // what the frames consumed.
    EXPECT_EQ(std::accumulate(taken.begin(), taken.end(), 0, [](int sum, const Taken& t) { return sum + t.wait; }),
              830000);
    EXPECT_EQ(taken[3].shot, 255u);
    // The watched car is stored as 128 plus its number, so 128 is car 0 and 129 is car 1. Index 3
    // is the fourth shot and index 11 the twelfth.
    EXPECT_EQ(taken[3].watched, 128) << "the watch view shows car 0";
    EXPECT_EQ(taken[11].shot, 255u);
    EXPECT_EQ(taken[11].watched, 129) << "the watch view shows car 1";
    EXPECT_EQ(taken[4].shot, 0x2003u);
    EXPECT_EQ(taken[10].shot, 0x5004u);
    EXPECT_EQ(rdram.read_u32(game::watch_view_u32_8015FD5C.address), game::view_parameters_8008E7D0);
    EXPECT_EQ(rdram.read_u16(game::view_parameters_8008E7D0 + 0x58), 10);
    EXPECT_EQ(controller_signal(controller), -2);
}

// The picture covers the demo until its view is ready, so the flag is held at 0 first and set
// later by the test.
TEST_F(TitleScreens, the_intro_picture_stays_until_the_demo_race_has_its_view_then_fades_out) {
    const std::uint32_t controller = rig.create(address::empty_step, splash_id);
    const std::uint32_t picture = rig.create(address::init_intro_picture, 0x4010, controller);
    game::view_ready_s16_8015FC32.set(rdram.base(), 0);
    ASSERT_GE(rig.run_until([&] { return rdram.read_u32(picture) == address::intro_picture_wait_view; }), 0);
    EXPECT_EQ(controller_signal(controller), -1) << "the hold's end lets the demo start";
    // 50 further frames show that the wait has no time limit of its own at that length: the step
    // and the full alpha stay.
    rig.run_frames(50);
    EXPECT_EQ(rdram.read_u32(picture), address::intro_picture_wait_view);
    EXPECT_EQ(rig.fakes.draws_of(0x4010).back().alpha, 255);
    // The test plays the demo race's part here and reports the view ready, which starts the fade.
    game::view_ready_s16_8015FC32.set(rdram.base(), -1);
    // 64 steps of 4 take alpha from 255 to 0, so 80 frames are enough for the fade and the
    // removal.
    ASSERT_GE(rig.run_until([&] { return rig.object_with_id(0x4010) == 0; }, 80), 0);
    const auto draws = rig.fakes.draws_of(0x4010);
    EXPECT_EQ(draws.back().alpha, 0);
    // After 63 steps 255 - 252 = 3 is left, and the last step stops at 0 instead of going below
    // it.
    EXPECT_EQ(draws[draws.size() - 2].alpha, 3) << "down by 4 from 255";
}

// Entered this way, the title screen skips the fade-in: the logo is opaque when it is first looked
// at, in frame 2.
TEST_F(TitleScreens, the_title_screen_entered_directly_shows_its_logo_and_subtitle_at_once_with_the_texts) {
    rig.create(address::init_title_screen, splash_id);
    // One frame sets the screen up and the second draws the texts that are checked for frame 2.
    rig.run_frames(2);
    ASSERT_NE(rig.object_with_id(0x4FF0), 0u);
    const auto logo = rig.fakes.draws_of(0x4FF0);
    ASSERT_FALSE(logo.empty());
    EXPECT_EQ(logo.back().alpha, 255);
    EXPECT_EQ(logo.back().animation, 116);
    std::vector<std::uint16_t> subtitle_animations;
    for (const auto& draw : rig.fakes.draws_of(0x4FF1)) {
        // The subtitle shares id 0x4FF1 with the prompt of another test, so it is recognised here
        // by its animation, 115 against the logo's 116.
        subtitle_animations.push_back(draw.animation);
    }
    EXPECT_FALSE(subtitle_animations.empty());
    EXPECT_EQ(subtitle_animations.back(), 115);
    EXPECT_EQ(texts_of_frame(2), (std::vector<std::string>{"TITLE1@8,20 0/0", "TITLE2@8,40 0/0"}));
    EXPECT_EQ(game::attract_stage_done_u8_800EAB18.get(rdram.base()), 0) << "the flow times this screen itself";
}

}  // namespace
