// The notices: the lap time notice's blink and beeps over its 96 frames, the split notice's sign,
// colour and halves, the laps-left banner's place and final lap, and the split feed's entries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/flow.h"
#include "game/race.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;

// Fixture for the short-lived notices under a player, in a race of 12 laps. A test sets what the
// notice reads, calls raise for its set-up frame, runs on, and compares texts and sounds by frame
// number counted from the first shown frame.
class Notices : public PresentationTest {
protected:
    Notices() { game::race_rules_s16_8015FC34.set(rdram.base(), 12); }

    // Frames (from the notice's first shown frame, 0) in which `text` was queued.
    std::vector<int> frames_with(const std::string& text, int first) const {
        std::vector<int> out;
        for (const testsupport::FrameRecord& frame : rig.fakes.frames()) {
            for (const testsupport::Element2d& element : frame.elements) {
                if (element.text == text) {
                    out.push_back(frame.number - first);
                }
            }
        }
        return out;
    }
    // The frames from effects_from already count from the given first frame, so nothing is
    // subtracted here, unlike in frames_with.
    std::vector<int> frames_with_effect(std::uint32_t effect, int first) const {
        std::vector<int> out;
        for (const auto& [frame, played] : effects_from(first)) {
            if (played == effect) {
                out.push_back(frame);
            }
        }
        return out;
    }
    // Creates the notice under the player and runs its set-up frame; returns its first shown frame.
    int raise(std::uint32_t step, std::uint32_t id = notice_id) {
        create_child(race.player.address(), step, id);
        rig.run_frame();
        return rig.frame_number() + 1;
    }

    Race race = start_race();
};

// Bit 0x10 of the frame number switches every 16 frames, so the text is on in 0 to 15, 32 to 47
// and 64 to 79, and the last 16 of the 96 frames are blank.
std::vector<int> blink_frames() {
    std::vector<int> frames;
    for (int f = 0; f < 96; ++f) {
        if ((f & 0x10) == 0) {
            frames.push_back(f);
        }
    }
    return frames;
}

// The notice reads the row of the lap just finished: with 2 laps done that is the second row, 16
// bytes in. It shows the text from the fifth character on, leaving out the "L2: " tag.
TEST_F(Notices, the_lap_time_blinks_for_96_frames_with_a_beep_at_each_showing) {
    race.player.laps_done().set(2);
    rdram.write_string(lap_rows + 16, "L2: 0:41.250");
    const int first = raise(game::address::init_lap_time_notice);
    // 96 frames of blinking and one more, after which the object must be gone.
    rig.run_frames(97);
    EXPECT_EQ(frames_with("0:41.250", first), blink_frames());
    EXPECT_EQ(frames_with_effect(31, first), (std::vector<int>{0, 32, 64}));
    EXPECT_EQ(texts_of_frame(first), (std::vector<std::string>{"0:41.250@120,104 7/6"}));
    EXPECT_EQ(rig.object_with_id(notice_id), 0u);
}

TEST_F(Notices, the_last_lap_of_the_rolling_start_race_shows_lower_and_a_split_view_higher) {
    game::game_mode_s16_800E884C.set(rdram.base(), 1);
    game::game_sub_mode_s16_800E884E.set(rdram.base(), 3);
    // 12 laps done equals the race's lap count, which together with mode 1 and sub-mode 3 moves
    // the notice from y 104 to 128.
    race.player.laps_done().set(12);
    rdram.write_string(lap_rows + 16 * 11, "L12 0:40.000");
    const int first = raise(game::address::init_lap_time_notice);
    rig.run_frame();
    EXPECT_EQ(texts_of_frame(first), (std::vector<std::string>{"0:40.000@120,128 7/6"}));

    const Race second = start_race(2, true);
    second.player.laps_done().set(1);
    rdram.write_string(second.player.lap_row(0), "L1: 0:39.000");
    create_child(second.player.address(), game::address::init_lap_time_notice);
    rig.run_frames(2);
    // The first player's notice is only in its third shown frame and is drawn too, so the list is
    // searched for this text instead of being compared whole.
    EXPECT_THAT(last_frame_texts(), ::testing::Contains("0:39.000@120,176 7/6")) << "104 + 72";
}

// The notice shows the run's split less the reference one. 1500 against 1000 gives +500 in palette
// 8, the reverse gives -500 in palette 6, and equal times give EVEN in palette 3. If either time
// is 0 there is nothing to compare, and the run's time stands without a sign.
TEST_F(Notices, a_split_shows_its_difference_with_sign_and_colour) {
    struct Case {
        std::uint32_t run, reference;
        char sign;
        std::string time;
        int palette;
    };
    const Case cases[] = {
        {61500, 0, ' ', time_text(61500), 6},  // no reference: the plain time
        {0, 1000, ' ', zero_time, 6},
        {1500, 1000, '+', time_text(500), 8},  // slower
        {1000, 1500, '-', time_text(500), 6},  // faster
        {1000, 1000, ' ', "EVEN", 3},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(1, c.sign) + c.time + std::string("@120,104 7/") + std::to_string(c.palette);
        SCOPED_TRACE(text);
        game::split_times_u32_801601F8[7].set(rdram.base(), c.run);
        game::reference_splits_u32_80160318[7].set(rdram.base(), c.reference);
        race.player.last_split().set(7);
        const int first = raise(game::address::init_split_notice);
        rig.run_frame();
        EXPECT_EQ(texts_of_frame(first), std::vector<std::string>{text});
        // Lets the notice run out. The comparison above takes in the whole frame, so a leftover
        // notice would add its text to the next case.
        rig.run_frames(96);
    }
}

// Both players have the same split, 1000 slower than the reference. The half of the player who
// raised it gets the U text in palette 8, the other half the D text in palette 6, so the two lines
// swap when the second player raises it.
TEST_F(Notices, on_a_shared_screen_the_split_shows_in_both_halves_in_the_players_colour_in_its_own) {
    game::game_mode_s16_800E884C.set(rdram.base(), 4);
    game::split_times_u32_801601F8[1].set(rdram.base(), 2000);
    game::reference_splits_u32_80160318[1].set(rdram.base(), 1000);
    const Race second = start_race(2, true);
    race.player.last_split().set(1);
    second.player.last_split().set(1);
    const std::string time = time_text(1000);
    int first = raise(game::address::init_split_notice);
    rig.run_frame();
    EXPECT_EQ(texts_of_frame(first), (std::vector<std::string>{"U" + time + "@120,48 7/8", "D" + time + "@120,152 7/6"}));
    // The first player's notice must end here, or its two lines would be mixed with those of the
    // second.
    rig.run_frames(96);

    create_child(second.player.address(), game::address::init_split_notice);
    rig.run_frame();
    first = rig.frame_number() + 1;
    rig.run_frame();
    EXPECT_EQ(texts_of_frame(first), (std::vector<std::string>{"D" + time + "@120,48 7/6", "U" + time + "@120,152 7/8"}));
}

// Of 12 laps, 3 done leave 9 and 2 done leave 10. The second digit moves the text left by 8 in
// mode 1 and by 4 in mode 4. With 11 done the text changes to the final one, and only then does
// the set-up frame play a sound.
TEST_F(Notices, the_laps_left_banner_stands_by_the_number_of_digits_and_the_final_lap_has_a_sound) {
    struct Case {
        std::int16_t mode;
        std::int16_t laps_done;
        std::string text;
        bool sound;
    };
    const Case cases[] = {
        {1, 3, "9 LEFT@72,88 6/1", false},   {1, 2, "10 LEFT@64,88 6/1", false}, {1, 11, "FINAL 1@88,88 6/1", true},
        {4, 3, "9 LEFT@116,88 0/1", false},  {4, 2, "10 LEFT@112,88 0/1", false}, {4, 11, "FINAL 1@124,88 0/1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        game::game_mode_s16_800E884C.set(rdram.base(), c.mode);
        race.player.laps_done().set(c.laps_done);
        const std::size_t sounds = effects_played().size();
        const int first = raise(game::address::init_laps_left_banner, 0x1802);
        EXPECT_EQ(effects_played().size() - sounds, c.sound ? 1u : 0u);
        if (c.sound) {
            EXPECT_EQ(effects_played().back(), 34u);
        }
        EXPECT_EQ(rdram.read_string(rig.object_with_id(0x1802) + 0x26), "BANNER");
        rig.run_frames(48);
        // All 48 frames hold the text, so unlike the lap time the banner does not blink. The place
        // is cut off at the @ because frames_with compares bare texts.
        EXPECT_EQ(frames_with(c.text.substr(0, c.text.find('@')), first).size(), 48u);
        EXPECT_EQ(texts_of_frame(first), std::vector<std::string>{c.text});
        rig.run_frame();
        EXPECT_EQ(rig.object_with_id(0x1802), 0u);
        rig.fakes.forget_frames();
    }
}

// 12 laps done leave none, and the banner ends without queuing a text. The second player has 12 -
// 5 = 7 left.
TEST_F(Notices, after_the_last_lap_the_banner_ends_unseen_and_a_split_view_raises_it) {
    race.player.laps_done().set(12);
    raise(game::address::init_laps_left_banner, 0x1802);
    rig.run_frames(2);
    EXPECT_EQ(rig.object_with_id(0x1802), 0u);
    EXPECT_TRUE(last_frame_texts().empty());

    const Race second = start_race(2, true);
    second.player.laps_done().set(5);
    create_child(second.player.address(), game::address::init_laps_left_banner, 0x1802);
    rig.run_frames(2);
    EXPECT_EQ(last_frame_texts(), (std::vector<std::string>{"7 LEFT@72,168 6/1"})) << "104 + 64";
}

// The feed has two rows, one walking the run's splits and one the reference splits, each with its
// own index. The helpers write raw entries, whose top byte is the tag and whose low bits are the
// time.
class SplitFeed : public Notices {
protected:
    void run_split(std::uint32_t i, std::uint32_t entry) { game::split_times_u32_801601F8[i].set(rdram.base(), entry); }
    void reference(std::uint32_t i, std::uint32_t entry) {
        game::reference_splits_u32_80160318[i].set(rdram.base(), entry);
    }
    game::SplitFeed feed() { return {rdram.base(), rig.object_with_id(0x1803)}; }
};

// The number in a label comes from the tag, not the index: 0x100 less the top byte gives 1 for
// 0xFF, 2 for 0xFE and 3 for 0xFD. So entry 1 reads S1 in one row and R2 in the other. A tagged
// entry with no time reads EMPTY.
TEST_F(SplitFeed, each_tagged_entry_shows_for_151_frames_and_an_untagged_one_is_waited_for) {
    run_split(0, 0xF8000000u | 1000);  // passed over
    run_split(1, 0xFF000000u | 2000);
    reference(0, 0x08000000u);  // passed over
    reference(1, 0xFE000000u);
    const int first = raise(game::address::init_split_feed, 0x1803);
    rig.run_frames(160);
    EXPECT_EQ(frames_with("S1", first).size(), 151u);
    EXPECT_EQ(frames_with(time_text(2000), first).size(), 151u);
    EXPECT_EQ(frames_with("R2", first).size(), 151u);
    EXPECT_EQ(frames_with("REMPTY", first).size(), 151u);
    EXPECT_EQ(texts_of_frame(first + 1),
              (std::vector<std::string>{"S1@32,72 0/4", time_text(2000) + "@64,72 0/4", "R2@32,80 0/6", "REMPTY@64,80 0/6"}));
    // Both rows pass over entry 0 in frame 0 and show entry 1 in frame 1, each with its own beep.
    EXPECT_EQ(frames_with_effect(31, first), (std::vector<int>{1, 1})) << "passing over an entry takes a frame";
    EXPECT_EQ(feed().run_row().index().get(), 2);

    run_split(2, 0xFD000000u);
    // The run row was waiting at index 2, so the new entry shows in the very next frame.
    rig.run_frame();
    EXPECT_EQ(last_frame_texts(), (std::vector<std::string>{"S3@32,72 0/4", "EMPTY@64,72 0/4"}));
    EXPECT_EQ(feed().reference_row().index().get(), 2) << "an untagged reference entry waits too";
}

// The reference table follows the run table directly: 72 entries of 4 bytes lead from 0x801601F8
// to 0x80160318. A run row that read past its end would find reference entry 0 and show it as S1,
// so no text may contain an S.
TEST_F(SplitFeed, the_feed_stops_at_the_end_of_the_split_tables) {
    raise(game::address::init_split_feed, 0x1803);
    feed().run_row().index().set(static_cast<std::int16_t>(game::split_count));
    reference(0, 0xFF000000u | 500);  // where a 73rd split would lie
    rig.run_frames(3);
    EXPECT_EQ(feed().run_row().index().get(), static_cast<std::int16_t>(game::split_count));
    for (const std::string& text : last_frame_texts()) {
        EXPECT_EQ(text.find("S"), std::string::npos) << text;
    }
}

}  // namespace
