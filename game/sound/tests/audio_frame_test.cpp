// The audio frame: the players due within it, its chunks, the commands of the buses and the output
// filter, and the bound on the list's length.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "synth_harness.h"

namespace {

using namespace sound_test;

// The commands of one chunk of k samples with no voice playing and no effect, saved at `out`.
std::vector<std::string> silent_chunk(std::uint32_t k, std::uint32_t out) {
    // Each pair of entries at the same index in the two arrays is one 8-byte command, so both must
    // keep the same length and order: a segment, four clears, two mixes, the interleave and the
    // save, with the buffer setups each of them needs.
    const std::uint32_t w0s[] = {0x07000000, 0x02000440, 0x02000580, 0x020006C0, 0x02000800, 0x08000000,
                                 0x0C007FFF, 0x0C007FFF, 0x08000000, 0x0D000000, 0x08000000, 0x06000000};
    // A sample takes two bytes, so one mono buffer is 2k bytes and the interleaved pair 4k: k =
    // 160 gives 0x140 and 0x280, k = 48 gives 0x60 and 0xC0.
    const std::uint32_t w1s[] = {0, 2 * k, 2 * k, 2 * k, 2 * k, 2 * k, 0x06C00440, 0x08000580, 2 * k, 0x04400580, 4 * k, out};
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::size(w0s); ++i) {
        lines.push_back(command_text(w0s[i], w1s[i]));
    }
    return lines;
}

class AudioFrameTest : public SynthTest {
protected:
    // Keeps the order of the calls and counts from the start of the test, so the times of a second
    // frame follow those of the first.
    std::vector<std::int32_t> times_of(std::uint32_t player) const {
        std::vector<std::int32_t> times;
        for (const PlayerCall& c : player_calls) {
            if (c.player == player) {
                times.push_back(c.parameter_time);
            }
        }
        return times;
    }
};

TEST_F(AudioFrameTest, one_silent_chunk_clears_and_mixes_the_buses_then_interleaves_and_saves) {
    create(2, 4);
    // A frame without a player returns before it writes a command, so one is needed even for
    // silence. Its wait of a second, 44100 samples, keeps it from running again in the frame.
    add_player(0, 1000000);
    EXPECT_EQ(build_frame(160), list_address + 12 * 8);
    EXPECT_EQ(frame_text(), (std::vector<std::string>{
                                "07000000 00000000  segment 0 = 0x000000",
                                "02000440 00000140  clear 0x440, 320 bytes",
                                "02000580 00000140  clear 0x580, 320 bytes",
                                "020006C0 00000140  clear 0x6C0, 320 bytes",
                                "02000800 00000140  clear 0x800, 320 bytes",
                                "08000000 00000140  set buffer in 0x000, out 0x000, 320 bytes",
                                "0C007FFF 06C00440  mix 0x6C0 into 0x440, gain 0x7FFF",
                                "0C007FFF 08000580  mix 0x800 into 0x580, gain 0x7FFF",
                                "08000000 00000140  set buffer in 0x000, out 0x000, 320 bytes",
                                "0D000000 04400580  interleave 0x440 and 0x580",
                                "08000000 00000280  set buffer in 0x000, out 0x000, 640 bytes",
                                "06000000 80350000  save to 80350000",
                            }));
}

TEST_F(AudioFrameTest, a_frame_is_built_in_chunks_of_at_most_160_samples) {
    const game::SynthDriver d = create(2, 4);
    add_player(0, 1000000);
    std::vector<std::int32_t> offsets;
    // Returning the command address unchanged means the voices add nothing to the list, so each
    // chunk still equals the silent one while the calls are recorded.
    voice_pull = [&](std::uint32_t, std::int32_t samples, std::int32_t sample_offset, std::uint32_t commands) {
        offsets.push_back(sample_offset);
        offsets.push_back(samples);
        return commands;
    };
    // 368 samples split into 160, 160 and 48.
    const std::uint32_t end = build_frame(368);
    std::vector<std::string> expected;
    // The output moves on by 4 bytes a stereo sample, 640 for each full chunk.
    for (const auto& [k, out] : {std::pair{160u, output_address}, {160u, output_address + 640}, {48u, output_address + 1280}}) {
        const std::vector<std::string> chunk = silent_chunk(k, out);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(frame_text(), expected);
    EXPECT_EQ(frame_count(), 36u);
    EXPECT_EQ(end, list_address + 36 * 8);
    EXPECT_EQ(d.sample_clock().get(), 368);
    // Both voices, chunk by chunk, from the sample clock at the chunk's start.
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{0, 160, 0, 160, 160, 160, 160, 160, 320, 48, 320, 48}));
}

TEST_F(AudioFrameTest, a_player_runs_as_often_as_it_is_due_within_the_frame) {
    const game::SynthDriver d = create(0, 0);
    const game::SynthPlayer player = add_player(0, 10000);  // 441 samples at 44100 Hz
    build_frame(736);
    // The second call is due at 441, which the parameter time rounds down to 432. The player's own
    // next time stays unrounded, so the third falls at 882, past the frame's 736 samples, and no
    // rounding error builds up.
    EXPECT_EQ(times_of(player.address()), (std::vector<std::int32_t>{0, 432}));
    EXPECT_EQ(player.next_time().get(), 882);
    build_frame(736);
    // The clock now stands at 736, so the frame reaches to 1472: the calls due at 882 and 1323 run
    // as 880 and 1312, and the one at 1764 waits.
    EXPECT_EQ(times_of(player.address()), (std::vector<std::int32_t>{0, 432, 880, 1312}));
    EXPECT_EQ(player.next_time().get(), 1764);
    EXPECT_EQ(d.parameter_time().get(), 1760) << "the next call's time, in steps of 16";
}

TEST_F(AudioFrameTest, players_due_together_run_from_the_head_of_the_list) {
    create(0, 0);
    const game::SynthPlayer later = add_player(0, 20000);
    // The player added last heads the list. The search replaces its choice only for a strictly
    // earlier time, so the head wins a tie.
    const game::SynthPlayer head = add_player(1, 20000);
    build_frame(1000);
    std::vector<std::uint32_t> order;
    std::vector<std::int32_t> times;
    for (const PlayerCall& c : player_calls) {
        order.push_back(c.player);
        times.push_back(c.parameter_time);
    }
    // Once the head has run at 0 its next time is 882, which makes the other player the soonest.
    // Both then tie again at 882, inside the 1000 samples.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{head.address(), later.address(), head.address(), later.address()}));
    EXPECT_EQ(times, (std::vector<std::int32_t>{0, 0, 880, 880}));
}

TEST_F(AudioFrameTest, an_empty_frame_writes_nothing_and_frees_the_released_voices_only_with_a_player) {
    const game::SynthDriver d = create(2, 4);
    const std::uint32_t released = voice(0).address();
    call(release_voice, {globals_address, released});
    const std::uint32_t list_word = rdram.read_u32(list_address);

    EXPECT_EQ(build_frame(160), list_address) << "no player";
    EXPECT_EQ(frame_count(), 0u);
    // The return for a frame without players comes before the released voices are collected.
    EXPECT_EQ(d.released_voices().next().get(), released);

    add_player(0, 1000);
    // A player due right now is 0 samples away, which is not below a length of 0 or -16, so it is
    // not called, yet the frame still runs on to the collection.
    for (const std::int32_t samples : {0, -16}) {
        SCOPED_TRACE(samples);
        // The frame before left a 0 here, so another value is needed to show that this one stores
        // its count.
        rdram.write_u32(count_address, 0xFFFF);
        EXPECT_EQ(build_frame(samples), list_address);
        EXPECT_EQ(frame_count(), 0u);
        EXPECT_EQ(d.released_voices().next().get(), 0u);
        EXPECT_EQ(d.free_voices().next().get(), released);
        EXPECT_EQ(d.sample_clock().get(), 0);
    }
    EXPECT_TRUE(player_calls.empty());
    EXPECT_EQ(rdram.read_u32(list_address), list_word);
}

TEST_F(AudioFrameTest, a_frame_longer_than_the_list_stops_at_its_capacity_and_says_so_once) {
    const game::SynthDriver d = create(1, 4);
    add_player(0, 1000000);
    // Room for one whole chunk of 12 commands and the first 8 of the next.
    constexpr std::uint32_t capacity = 20;  // the frame needs 36
    rdram.write_u32(game::audio_list_capacity_s32_8019E978.address, capacity);
    // These bytes lie directly behind the list and must come through both frames unchanged.
    const std::vector<std::uint8_t> after_list = rdram.read_bytes(list_address + 8 * capacity, 64);

    testing::internal::CaptureStderr();
    EXPECT_EQ(build_frame(368), list_address + 8 * capacity);
    EXPECT_EQ(frame_count(), capacity);
    // Read before the next frame writes its commands over the same list.
    const std::vector<std::string> written = frame_text();
    // The flag that limits the message to one lasts as long as the process, so an overflowing
    // frame in an earlier test of the same run would leave this log empty.
    build_frame(368);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(rdram.read_bytes(list_address + 8 * capacity, 64), after_list);
    std::vector<std::string> expected = silent_chunk(160, output_address);
    const std::vector<std::string> second = silent_chunk(160, output_address + 640);
    // The first 8 commands end with the second mix, so the interleave and the save of this chunk
    // are cut off.
    expected.insert(expected.end(), second.begin(), second.begin() + 8);
    EXPECT_EQ(written, expected);
    // A chunk that is cut short still moves the clock by its full 160 samples, so each frame adds
    // 320 and the last 48 are not pulled.
    EXPECT_EQ(d.sample_clock().get(), 2 * 320) << "each frame stops after the chunk that filled the list";
    EXPECT_EQ(log, "[sound] an audio frame needs more than 20 commands; the rest of it is dropped\n");

    // With no room the list counts as full from the start, so no chunk is begun.
    rdram.write_u32(game::audio_list_capacity_s32_8019E978.address, 0);
    EXPECT_EQ(build_frame(160), list_address);
    EXPECT_EQ(frame_count(), 0u);
}

}  // namespace
