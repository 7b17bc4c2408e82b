// The close of a race: the finish music's fade in and out, and the end message of a race ended by
// the rules with its wait by measured frame time, the fade-out and the hand-back to the flow.

#include <gtest/gtest.h>

#include "game/boot.h"
#include "game/flow.h"
#include "game/input.h"
#include "game/scheduler.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;

// Plays out the close of a race frame by frame and checks the music volumes sent, the texts queued
// and the state handed to the flow. The fixture writes the end captions and starts a race for
// player 1; a test then creates the object under test as a child of the race player object and
// lets the rig step it. Recorded calls pile up over a test, so counts are taken before a step and
// compared after it.
constexpr std::uint32_t fade_id = 0x1F01;
constexpr std::uint32_t message_id = 0xFFF0;

class RaceEnd : public PresentationTest {
protected:
    RaceEnd() {
        game::frame_time_s16_800DB24A.set(rdram.base(), 333);
        const std::uint8_t first_lines[] = {60, 61};
        // Result -1 picks entry 0 and -2 picks entry 1, so -2 shows caption 63, "OUT"; the
        // first-line table goes by player number less one.
        const std::uint8_t result_lines[] = {62, 63};
        for (std::uint32_t i = 0; i < 2; ++i) {
            rdram.write_u8(game::end_message_labels_u8_8008EE2C[i].address, first_lines[i]);
            rdram.write_u8(game::end_message_results_u8_8008EE30[i].address, result_lines[i]);
        }
        // The six captions differ in x and share a y of 0, so an expected text's x tells which
        // caption was shown and its y comes from the message code.
        write_caption(rdram, 60, 0x80620000, "PLAYER 1", 10, 0);
        write_caption(rdram, 61, 0x80620010, "PLAYER 2", 12, 0);
        write_caption(rdram, 62, 0x80620020, "TIME UP", 14, 0);
        write_caption(rdram, 63, 0x80620030, "OUT", 16, 0);
        write_caption(rdram, 108, 0x80620040, "ROLLING", 18, 0);
        write_caption(rdram, 116, 0x80620050, "THE END", 20, 0);
    }

    std::vector<std::uint32_t> volumes() const {
        std::vector<std::uint32_t> out;
        for (const testsupport::RoutineCall& set : rig.fakes.calls_to("set_music_volume")) {
            out.push_back(set.args[0]);
        }
        return out;
    }

    Race race = start_race();
};

TEST_F(RaceEnd, the_finish_music_rises_to_full_holds_and_fades_out_after_the_finish_sequence) {
    create_child(race.player.address(), game::address::start_music_fade_in, fade_id);
    rig.run_frames(40);
    std::vector<std::uint32_t> rising;
    // Thirty steps of 8, from 16 to 248. One more would make 256, so the volume tops out at 255,
    // and 40 frames leave room to see it held.
    for (std::uint32_t volume = 16; volume <= 248; volume += 8) {
        rising.push_back(volume);
    }
    std::vector<std::uint32_t> heard = volumes();
    ASSERT_GE(heard.size(), rising.size() + 2);
    EXPECT_EQ(std::vector<std::uint32_t>(heard.begin(), heard.begin() + static_cast<long>(rising.size())), rising);
    for (std::size_t i = rising.size(); i < heard.size(); ++i) {
        EXPECT_EQ(heard[i], 255u) << "held at full volume";
    }

    // A finish wait of -1 releases the held music. The count is taken one frame later, so
    // heard[fading] is the first lowered volume, 255 - 12 = 243; at 12 a frame the 22nd step goes
    // from 3 to 0.
    race.player.finish_wait().set(-1);
    rig.run_frame();
    const std::size_t fading = volumes().size();
    const int frames = rig.run_until([&] { return rig.object_with_id(fade_id) == 0; }, 40);
    heard = volumes();
    EXPECT_LE(heard.size() - fading, 22u) << "from 255 to silence in at most 22 frames";
    EXPECT_EQ(heard[fading], 243u);
    EXPECT_EQ(heard.back(), 0u) << "the last volume sent is silence";
    EXPECT_EQ(frames, static_cast<int>(heard.size() - fading) + 1) << "freed the frame after";
}

TEST_F(RaceEnd, the_end_message_shows_the_result_texts_by_player_mode_and_result) {
    struct Case {
        std::uint16_t player;
        std::int16_t mode, sub_mode, result;
        std::vector<std::string> texts;
        std::int32_t time_limit_after;
    };
    const Case cases[] = {
        {1, 1, 0, -2, {"PLAYER 1@10,80 6/3", "OUT@16,100 6/3", "THE END@20,128 6/3"}, 0},
        {1, 1, 0, -1, {"PLAYER 1@10,80 6/3", "TIME UP@14,100 6/3", "THE END@20,128 6/3"}, 0},
        {1, 1, 3, -1, {"PLAYER 1@10,80 6/3", "TIME UP@14,100 6/3", "ROLLING@18,120 6/3"}, 5000},
        {1, 4, 0, -1, {"PLAYER 1@10,40 6/3", "TIME UP@14,60 6/3", "THE END@20,88 6/3"}, 0},
        {2, 4, 0, -2, {"PLAYER 2@12,144 6/3", "OUT@16,164 6/3", "THE END@20,192 6/3"}, 0},
    };
    // Player 1's race stays full-screen, yet mode 4 moves its first line from y 80 to 40: the mode
    // decides the place. Player 2's lines lie 104 lower, 40 + 104 = 144.
    const Race second = start_race(2, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "player " << c.player << " mode " << c.mode << "." << c.sub_mode);
        game::game_mode_s16_800E884C.set(rdram.base(), c.mode);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), c.sub_mode);
        game::time_limit_left_s32_8015FC40.set(rdram.base(), 5000);
        rdram.write_u16(game::race_end_code_s16_8015FD18.address + 2 * (c.player - 1u), static_cast<std::uint16_t>(c.result));
        game::race_input_mode_s16_800F1450[0].set(rdram.base(), 3);
        game::race_input_mode_s16_800F1450[1].set(rdram.base(), 3);
        const std::uint32_t message =
            create_child((c.player == 1 ? race : second).player.address(), game::address::show_race_end_message, message_id);
        rig.run_frame();
        EXPECT_EQ(last_frame_texts(), c.texts);
        EXPECT_EQ(game::time_limit_left_s32_8015FC40.get(rdram.base()), c.time_limit_after);
        EXPECT_EQ(game::pause_state_u8_800DB24D.get(rdram.base()), 12);
        // XOR with 3 swaps 1 and 2, so the outcome names the other player.
        EXPECT_EQ(game::race_outcome_s16_80160910.get(rdram.base()), c.player ^ 3);
        EXPECT_EQ(game::race_input_mode_s16_800F1450[0].get(rdram.base()), 0);
        EXPECT_EQ(game::race_input_mode_s16_800F1450[1].get(rdram.base()), 0);
        EXPECT_EQ(rdram.read_u32(message), game::address::wait_then_fade_out);
        rig.run_frame();
        EXPECT_TRUE(last_frame_texts().empty()) << "the texts are queued once";
        // Left alone, the message would go on waiting into the next case; with this step one frame
        // frees it.
        game::GameObject(rdram.base(), message).set_callback(game::address::kill_current_object);
        rig.run_frame();
    }
}

TEST_F(RaceEnd, the_end_message_waits_by_measured_frame_time_then_fades_out_and_hands_back) {
    struct Case {
        std::int16_t frame_ticks;
        int frames_waited;
    };
    // The wait ends once the frame times add up to 40000: 40 x 1000, 8 x 5000, or 13 x 3333 =
    // 43329, since 12 frames reach just 39996.
    for (const Case& c : {Case{1000, 40}, Case{5000, 8}, Case{3333, 13}}) {
        SCOPED_TRACE(c.frame_ticks);
        game::frame_time_s16_800DB24A.set(rdram.base(), c.frame_ticks);
        game::screen_result_s8_800E8835.set(rdram.base(), 0);
        // The pass before ran until the cover was up, the state awaited below, so the layers are
        // set up afresh.
        rig.fakes.init_2d_layers();
        rdram.write_u16(game::race_end_code_s16_8015FD18.address, static_cast<std::uint16_t>(-1));
        const std::uint32_t message = create_child(race.player.address(), game::address::show_race_end_message, message_id);
        rig.run_frame();
        const std::size_t fades = rig.fakes.calls_to("start_fade_out").size();
        const int waited = rig.run_until([&] { return rdram.read_u32(message) == game::address::finish_after_fade; });
        EXPECT_EQ(waited, c.frames_waited);
        ASSERT_EQ(rig.fakes.calls_to("start_fade_out").size(), fades + 1);
        EXPECT_EQ(rig.fakes.calls_to("start_fade_out").back().args, (std::vector<std::uint32_t>{255, 255, 255, 16}));

        // Sixteen steps of 16 make 256, a full cover; the first falls in the frame that ended the
        // wait, which leaves 15.
        const int covering = rig.run_until([&] { return rig.fakes.frame().fade_state == -4; });
        EXPECT_EQ(covering, 15) << "the cover rises by 16 a frame from the frame the wait ended";
        EXPECT_EQ(game::screen_result_s8_800E8835.get(rdram.base()), 0) << "not before the flow sees the cover";
        rig.run_frame();
        // The field is a signed byte, where 206 reads as -50, so it is cast back before the
        // comparison.
        EXPECT_EQ(static_cast<std::uint8_t>(game::screen_result_s8_800E8835.get(rdram.base())), 206);
        rig.run_frame();
        EXPECT_EQ(rig.object_with_id(message_id), 0u);
    }
}

}  // namespace
