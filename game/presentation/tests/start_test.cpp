// The start: the countdown's slide, hold, numbers and start picture with the handicap of game mode
// 4, and the captions, the start delay and the timed start caption.

#include <gtest/gtest.h>

#include "game/boot.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;

// The layer of a full-screen countdown; a split view adds 0x2000 to it.
constexpr std::uint16_t countdown_layer = 5;

// Time is counted in units of 10000 a second, and the tests set how many of them a frame takes.
// The expected frame numbers follow from dividing the waits by that frame time and rounding to
// whole frames.
class Start : public PresentationTest {
protected:
    Start() {
        rig.fakes.write_sprite_descriptor(game::countdown_sprite_8008F2E0, {.layer = countdown_layer});
        // The table runs from number 1 upwards, so the countdown shows it backwards: 303 for
        // three, then 302 and 301.
        rig.fakes.write_halfwords(game::countdown_number_frames_u16_8008F318.address, {301, 302, 303});
        // Each further entry is a delay of 3330, exactly 10 frames at 333 a frame, which keeps the
        // handicap test's differences whole.
        for (std::uint32_t i = 0; i < game::handicap_delays_s32_8008F2F4.count; ++i) {
            rdram.write_u32(game::handicap_delays_s32_8008F2F4[i].address, 3330 * i);
        }
        set_frame_time(333);
        // A set bit means that the player may race, so 0 holds everyone and a countdown's end can
        // be seen as a bit appearing.
        game::pause_mask_u16_8015FC30.set(rdram.base(), 0);
    }
    void set_frame_time(std::int16_t ticks) { game::frame_time_s16_800DB24A.set(rdram.base(), ticks); }
    std::uint16_t racing_mask() { return game::pause_mask_u16_8015FC30.get(rdram.base()); }

    // Runs frames until `object` has the step `step`; the frames run.
    int run_until_step(std::uint32_t object, std::uint32_t step) {
        return rig.run_until([&] { return rdram.read_u32(object) == step; });
    }

    Race race = start_race();
};

// Follows one countdown from its set-up to its removal, checking the object's fields at each
// change of step.
TEST_F(Start, the_countdown_slides_in_holds_counts_three_two_one_and_starts_the_player) {
    const std::uint32_t object = create_child(race.player.address(), game::address::init_start_countdown);
    const game::StartCountdown countdown{rdram.base(), object};
    // The first frame only runs the set-up step, which fills the fields checked below.
    rig.run_frame();
    EXPECT_EQ(countdown.origin().get(), 160.0);
    EXPECT_EQ(countdown.offset().get(), 96.0);
    EXPECT_EQ(countdown.speed().get(), -4.0f);
    EXPECT_EQ(countdown.sprite_frame().get(), 198);
    EXPECT_EQ(countdown.layer().get(), countdown_layer);
    EXPECT_EQ(countdown.player().get(), 1);

    // The length of the slide is measured here because the countdown's frame count further down
    // includes it.
    const int sliding = run_until_step(object, game::address::run_start_countdown);
    EXPECT_EQ(countdown.offset().get(), 0.0);
    EXPECT_EQ(countdown.wait_ticks().get(), 35000);
    // Sounds are counted from the first frame after the slide. After 16 frames 35000 has fallen to
    // 29672, the first value under 3 s; 46 and 76 frames give 19682 and 9692. At 105 only 35 is
    // left, less than one frame's 333.
    const int first = rig.frame_number() + 1;
    run_until_step(object, game::address::hold_start_picture);
    EXPECT_EQ(effects_from(first),
              (std::vector<std::pair<int, std::uint32_t>>{{16, 25}, {46, 25}, {76, 25}, {105, 32}}))
        << "the numbers from 3.0 s left, the start at the end";
    const auto draws = rig.fakes.draws_of(notice_id);
    std::vector<std::uint16_t> shown;
    for (const testsupport::SpriteDraw& draw : draws) {
        // Repeats of the same picture are folded into one entry, so the list shows the order of
        // the pictures and would reveal one that came back.
        if (shown.empty() || shown.back() != draw.animation) {
            shown.push_back(draw.animation);
        }
    }
    EXPECT_EQ(shown, (std::vector<std::uint16_t>{198, 303, 302, 301, 202}));
    EXPECT_EQ(racing_mask(), 1);
    EXPECT_EQ(game::countdown_frames_u16_80160906[1].get(rdram.base()), sliding + 106);
    EXPECT_EQ(countdown.frame_count().get(), sliding + 106);

    // The hold is 5000 units: 15 frames make 4995, just short, so it takes 16.
    EXPECT_EQ(run_until_step(object, game::address::leave_start_picture), 16) << "0.5 s";
    EXPECT_EQ(countdown.speed().get(), 8.0f);
    EXPECT_EQ(run_until_step(object, game::address::kill_current_object), 30);
}

// Two split-screen countdowns run side by side, and the frames in which their players' bits appear
// are compared.
TEST_F(Start, the_handicap_of_game_mode_4_holds_one_player_back) {
    struct Case {
        std::int16_t level;
        int second_later;  // frames player 2 starts after player 1
    };
    // Level 9 holds nobody. Level 7 holds player 2 for one table step, 3330 / 333 = 10 frames, and
    // level 6 for two; level 11 holds player 1 instead, hence the minus.
    const Case cases[] = {{9, 0}, {7, 10}, {6, 20}, {11, -10}};
    game::game_mode_s16_800E884C.set(rdram.base(), 4);
    const Race first = start_race(1, true);
    const Race second = start_race(2, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        game::start_handicap_s16_8015FD8C.set(rdram.base(), c.level);
        // The row before ended with both bits set, which would stop the loop below before its
        // first frame.
        game::pause_mask_u16_8015FC30.set(rdram.base(), 0);
        // Both are created before a frame runs, so they start level and any difference in the end
        // comes from the handicap.
        const std::uint32_t one = create_child(first.player.address(), game::address::init_start_countdown);
        const std::uint32_t two = create_child(second.player.address(), game::address::init_start_countdown);
        rig.run_frame();
        EXPECT_EQ(game::StartCountdown(rdram.base(), one).origin().get(), 172.0);
        EXPECT_EQ(game::StartCountdown(rdram.base(), two).origin().get(), 68.0);
        EXPECT_EQ(game::StartCountdown(rdram.base(), two).scale().get(), 0.75f);
        // Indexed by player number, so entry 0 is unused; 0 means not started, which works because
        // the frames below count from 1.
        int started[3] = {};
        for (int frame = 1; frame <= 400 && racing_mask() != 3; ++frame) {
            rig.run_frame();
            for (const std::uint16_t player : {1, 2}) {
                // The player number doubles as the mask bit, which holds for 1 and 2 but not for a
                // third player.
                if (started[player] == 0 && (racing_mask() & player) != 0) {
                    started[player] = frame;
                }
            }
        }
        EXPECT_EQ(racing_mask(), 3) << "both players race once both countdowns have ended";
        EXPECT_EQ(started[2] - started[1], c.second_later);
        // The stored counts must differ by the same amount. They are 16 bits wide but are
        // subtracted as int, so -10 stays negative.
        EXPECT_EQ(game::countdown_frames_u16_80160906[2].get(rdram.base()) -
                      game::countdown_frames_u16_80160906[1].get(rdram.base()),
                  c.second_later);
        // Both old countdowns must have left before the next row creates its own pair.
        rig.run_until([&] { return rig.object_with_id(notice_id) == 0; }, 200);
    }
}

// One frame of 25000 takes the 35000 left down to 10000, past several numbers at once; that is
// again less than the next frame's time, so the start follows in the same frame.
TEST_F(Start, a_frame_longer_than_the_time_left_skips_numbers_with_one_beep) {
    const std::uint32_t object = create_child(race.player.address(), game::address::init_start_countdown);
    rig.run_frame();
    run_until_step(object, game::address::run_start_countdown);
    const int first = rig.frame_number() + 1;
    // Lengthened only after the slide, so the slide itself runs as in the other tests.
    set_frame_time(25000);
    run_until_step(object, game::address::hold_start_picture);
    EXPECT_EQ(effects_from(first), (std::vector<std::pair<int, std::uint32_t>>{{1, 25}, {1, 32}}));
    EXPECT_EQ(rig.fakes.draws_of(notice_id).back().animation, 202);
}

// In the split view the offset starts at 50 instead of 96, and the picture leaves at speed 6
// instead of 8.
TEST_F(Start, the_start_picture_leaves_a_split_view_at_its_own_speed) {
    const Race second = start_race(2, true);
    const std::uint32_t object = create_child(second.player.address(), game::address::init_start_countdown);
    rig.run_frame();
    EXPECT_EQ(game::StartCountdown(rdram.base(), object).offset().get(), 50.0);
    EXPECT_EQ(game::StartCountdown(rdram.base(), object).layer().get(), countdown_layer + 0x2000);
    run_until_step(object, game::address::leave_start_picture);
    EXPECT_EQ(game::StartCountdown(rdram.base(), object).speed().get(), 6.0f);
    // Only player 2 had a countdown, so only its bit may be set.
    EXPECT_EQ(racing_mask(), 2);
}

// Each prompt is run well past its end, so the number of frames that draw something is its exact
// life.
TEST_F(Start, the_prompts_alternate_their_captions_every_32_frames_for_their_frames) {
    const struct {
        std::uint32_t step;
        bool split;
        std::size_t frames;
        std::vector<std::string> first_texts;
        std::vector<std::string> switched_texts;
        std::vector<std::uint32_t> effects;
    } cases[] = {
        {game::address::init_start_prompt, false, 255, {"START@92,102 6/1"}, {"PRESS@90,100 6/1"}, {}},
        {game::address::init_lap_start_caption, false, 127, {"GO@52,80 6/6"}, {"LAP@50,80 6/6"}, {36}},
        {game::address::init_lap_start_caption, true, 127, {"GO@52,168 6/6"}, {"LAP@50,168 6/6"}, {36}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        // Records of earlier rows are dropped, since the count below goes over all the frames
        // still kept.
        rig.fakes.forget_frames();
        const Race owner = c.split ? start_race(2, true) : race;
        create_child(owner.player.address(), c.step);
        rig.run_frame();
        const int first = rig.frame_number() + 1;
        // 300 frames outlast the longest prompt, which draws for 255.
        rig.run_frames(300);
        std::size_t drawn = 0;
        for (const testsupport::FrameRecord& frame : rig.fakes.frames()) {
            drawn += frame.number >= first && !frame.elements.empty() ? 1 : 0;
        }
        EXPECT_EQ(drawn, c.frames);
        // The first caption shows while bit 5 of the wait is set. For 255 frames the wait starts
        // at 254, whose bit 5 is set; 31 frames later it is 223, whose bit 5 is clear. For 127
        // frames it goes from 126 to 95 in the same 31 frames.
        EXPECT_EQ(texts_of_frame(first), c.first_texts);
        // The wait counts down from frames - 1; bit 5 turns over at the next multiple of 32.
        EXPECT_EQ(texts_of_frame(first + static_cast<int>((c.frames - 1) % 32) + 1), c.switched_texts);
        EXPECT_EQ(effects_played(), c.effects);
    }
}

// A count of 0 still takes one frame, because the delay's step has to run once before it can
// release the player; a count of 3 takes 3.
TEST_F(Start, a_start_delay_releases_its_player_after_the_frames_its_countdown_ran) {
    for (const auto& [frames, released_in] : {std::pair{0, 1}, std::pair{3, 3}}) {
        game::pause_mask_u16_8015FC30.set(rdram.base(), 0);
        game::countdown_frames_u16_80160906[1].set(rdram.base(), static_cast<std::uint16_t>(frames));
        create_child(race.player.address(), game::address::init_start_delay);
        rig.run_frame();
        EXPECT_EQ(rig.run_until([&] { return racing_mask() == 1; }), released_in) << frames;
        // The object outlives the release by a frame, so its removal is checked only after one
        // more.
        rig.run_frame();
        EXPECT_EQ(rig.object_with_id(notice_id), 0u);
    }
}

// Two seconds are 20000 units: 61 frames of 333, since 60 make only 19980, exactly 20 frames of
// 1000, and a single frame of 30000.
TEST_F(Start, the_start_caption_releases_its_player_after_two_seconds_of_game_time) {
    for (const auto& [ticks, frames] : {std::pair<std::int16_t, std::size_t>{333, 61}, {1000, 20}, {30000, 1}}) {
        SCOPED_TRACE(ticks);
        set_frame_time(ticks);
        game::pause_mask_u16_8015FC30.set(rdram.base(), 0);
        rig.fakes.forget_frames();
        create_child(race.player.address(), game::address::init_start_caption);
        rig.run_frame();
        EXPECT_EQ(effects_played().back(), 39u);
        const int first = rig.frame_number() + 1;
        // 80 frames are more than the longest case needs, so a caption that stayed too long would
        // be counted.
        rig.run_frames(80);
        std::size_t drawn = 0;
        for (const testsupport::FrameRecord& frame : rig.fakes.frames()) {
            for (const testsupport::Element2d& element : frame.elements) {
                // Elements are counted, not frames, so a caption drawn twice in one frame would
                // also break the total.
                drawn += 1;
                EXPECT_EQ(describe(element), "GO!@100,120 4/6");
                EXPECT_FALSE(element.copied);
            }
        }
        EXPECT_EQ(drawn, frames);
        EXPECT_EQ(texts_of_frame(first + static_cast<int>(frames) - 1).size(), 1u) << "the last frame draws too";
        EXPECT_EQ(racing_mask(), 1);
    }
}

}  // namespace
