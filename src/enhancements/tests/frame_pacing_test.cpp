/*
 * Checks when the game must keep its original frame rate and what is logged about the replay
 * stream. Each test writes game state into simulated RDRAM, calls the pacing hooks in the game's
 * order, then reads the shared renderer flag, the stored polls or the captured log. Within a poll,
 * log_replay_poll runs first and record_replay_poll follows for the ports.
 */
#include "enhancements/frame_pacing.h"

#include <gtest/gtest.h>

#include "enhancements/renderer_shared_state.h"
#include "fixed_options.h"
#include "log_capture.h"
#include "testsupport/rdram.h"

namespace {

using vantor::GameOption;
using vantor::ReplayPollKind;

constexpr std::uint32_t replay_position = 0x800E8844;

class FramePacing : public testsupport::RdramTest {
protected:
    FramePacing() {
        rdram.write_u32(0x800E8810, 0x80004500);
        rdram.write_u32(replay_position, 0x80300000);
    }
    // One race-input poll; port 0 plays a replay entry back when asked.
    bool poll(bool port0_replays) {
        // Logging comes before recording, so the flag returned below reflects entries recorded in
        // earlier polls.
        pacing.log_replay_poll(rdram.base());
        if (port0_replays) {
            pacing.record_replay_poll(rdram.base(), 0, replay_position, true);
        }
        return shared.original_frame_rate_only();
    }

    FixedOptions options;
    vantor::RendererSharedState shared;
    LogCapture log;
    // Declared last because it is built from the options, shared state and log above.
    vantor::FramePacing pacing{{.replay_log = true}, options, shared, {log.file(), log.file()}};
};

TEST_F(FramePacing, sixty_fps_follows_the_frame_rate_option_at_every_call) {
    EXPECT_FALSE(pacing.use_60fps_frame_rate());
    options.set(GameOption::frame_rate, 1);
    EXPECT_TRUE(pacing.use_60fps_frame_rate());
}

TEST_F(FramePacing, a_replay_plays_at_the_game_rate_until_the_fifth_poll_after_its_last_entry) {
    EXPECT_FALSE(poll(false));
    EXPECT_FALSE(poll(true)) << "the entry is seen from the next poll on";
    EXPECT_TRUE(poll(true));
    // The last entry is played in the third poll. Polls 4 to 7 still keep the game rate and poll
    // 8, the fifth after it, releases it.
    for (int later = 1; later <= 4; ++later) {
        EXPECT_TRUE(poll(false)) << later;
    }
    EXPECT_FALSE(poll(false));
    // Eight polls give three lines: one for the first poll and one for each change of the flag.
    EXPECT_EQ(log.take(),
              "[replay] original frame rate only 0 (replay 0 intro 0)\n"
              "[replay] original frame rate only 1 (replay 1 intro 0)\n"
              "[replay] original frame rate only 0 (replay 0 intro 0)\n");
}

TEST_F(FramePacing, the_intro_alone_keeps_the_game_rate) {
    // False marks the entry as recorded, not played back.
    pacing.record_replay_poll(rdram.base(), 0, replay_position, false);
    rdram.write_u32(0x800E8810, 0x80003540);
    EXPECT_TRUE(poll(false));
}

TEST_F(FramePacing, each_poll_keeps_what_ports_0_and_1_did_with_the_stream) {
    pacing.log_replay_poll(rdram.base());
    pacing.record_replay_poll(rdram.base(), 1, replay_position, false);
    // The position moves between the two calls, so each port's stored entry shows the address its
    // own call read.
    rdram.write_u32(replay_position, 0x80300004);
    pacing.record_replay_poll(rdram.base(), 0, replay_position, true);
    for (const std::uint32_t other : {2u, 3u}) {
        pacing.record_replay_poll(rdram.base(), other, replay_position, true);
    }
    const vantor::ReplayPoll port0 = pacing.replay_poll(0), port1 = pacing.replay_poll(1);
    EXPECT_EQ(port0.kind, ReplayPollKind::played_back);
    EXPECT_EQ(port0.entry, 0x80300004u);
    EXPECT_EQ(port1.kind, ReplayPollKind::recorded) << "ports 2 and 3 change nothing";
    EXPECT_EQ(port1.entry, 0x80300000u);
    EXPECT_EQ(port1.poll, 1u);
}

TEST_F(FramePacing, every_120th_poll_reports_the_stream) {
    // The mode is a signed halfword, so 0xFFFD has to print as -3.
    rdram.write_u16(0x800F1450, static_cast<std::uint16_t>(-3));
    rdram.write_u32(0x800E8848, 42);
    for (int i = 0; i < 120; ++i) {
        pacing.log_replay_poll(rdram.base());
    }
    EXPECT_EQ(log.take(),
              "[replay] original frame rate only 0 (replay 0 intro 0)\n"
              "[replay] poll 120 port0 mode -3 buffer 80300000 count 42\n");
}

}  // namespace
