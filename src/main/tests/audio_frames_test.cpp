/*
 * Checks the arithmetic between the game's audio buffers and the device queue: thinning out frames
 * when too much is queued, cutting the ends of a converted block, converting samples and reporting
 * the frames left. The cases sit on the edges where a count rounds down or a subtraction would
 * drop below zero. Durations are turned into bytes at 48 kHz, so the expected values can be worked
 * out by hand.
 */
#include "main/audio_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor::audio {
namespace {

constexpr std::uint32_t rate = 48000;

// Bytes of float stereo that last `ms` milliseconds at 48 kHz.
std::size_t queued_ms(std::uint32_t ms) { return std::size_t{rate} * ms / 1000 * frame_bytes; }

// Frame j holds j on the left and -j on the right, so a kept frame shows both where it came from
// and whether its channels were swapped.
std::vector<float> numbered_frames(std::size_t frames) {
    std::vector<float> region(frames * 2);
    for (std::size_t j = 0; j < frames; ++j) {
        region[2 * j] = static_cast<float>(j);
        region[2 * j + 1] = -static_cast<float>(j);
    }
    return region;
}

TEST(AudioLatency, whole_queued_periods_decide_how_many_frames_are_kept) {
    struct Case {
        std::uint32_t queued_ms;
        std::size_t kept_every;
    };
    // A period is 100 ms and each whole one halves the frames: 99 ms is none and keeps all 64, 250
    // ms is two and keeps every fourth, 300 ms is three and keeps every eighth.
    for (const Case& c : {Case{0, 1}, Case{99, 1}, Case{150, 2}, Case{250, 4}, Case{300, 8}}) {
        SCOPED_TRACE(c.queued_ms);
        std::vector<float> region = numbered_frames(64);
        const std::uint32_t periods = queued_periods(queued_ms(c.queued_ms), rate);
        const std::size_t length = keep_every_nth_frame(region.data(), region.size() * sizeof(float), periods);

        ASSERT_EQ(length, 64 / c.kept_every * frame_bytes);
        for (std::size_t j = 0; j < length / frame_bytes; ++j) {
            EXPECT_EQ(region[2 * j], static_cast<float>(j * c.kept_every));
            EXPECT_EQ(region[2 * j + 1], -static_cast<float>(j * c.kept_every));
        }
    }
}

TEST(AudioLatency, periods_are_counted_at_the_game_rate) {
    // 150 ms of device bytes at 48 kHz are 300 ms at a 24 kHz game rate.
    EXPECT_EQ(queued_periods(queued_ms(150), 24000), 3u);
}

TEST(AudioLatency, a_queue_of_many_seconds_keeps_no_frame_instead_of_shifting_past_the_word) {
    std::vector<float> region = numbered_frames(16);
    // Sixty-four halvings leave none of the 16 frames. In C++ a shift by the full width of the
    // word is undefined, so such counts need handling of their own.
    EXPECT_EQ(keep_every_nth_frame(region.data(), region.size() * sizeof(float), 64), 0u);
    EXPECT_EQ(keep_every_nth_frame(region.data(), region.size() * sizeof(float), 200), 0u);
}

TEST(AudioBlock, equal_rates_cut_two_frames_at_each_end) {
    const std::uint32_t skip = skip_value(rate, rate);
    EXPECT_EQ(skip, 4u);
    const QueueRegion region = queue_region(1000 * frame_bytes, skip);
    EXPECT_EQ(region.first_float, 4u);  // two stereo frames
    EXPECT_EQ(region.byte_length, 996 * frame_bytes);
}

// Sixteen bytes are two stereo frames, fewer than the four that a skip of 4 removes above, so the
// length has to stop at zero.
TEST(AudioBlock, a_converted_block_shorter_than_the_cut_queues_nothing) {
    EXPECT_EQ(queue_region(16, 4).byte_length, 0u);
    EXPECT_EQ(queue_region(0, 4).byte_length, 0u);
}

TEST(AudioBlock, samples_become_left_right_floats_at_half_scale_and_volume) {
    // Host order holds the console's right sample first.
    const std::int16_t samples[] = {-32768, 16384, 32767, 0};
    // The 7.0 marks floats not yet written, which shows whether the history in front is left
    // alone.
    std::vector<float> block(history_floats + 4, 7.0f);
    fill_block(block, samples, 4, 1.0f);
    EXPECT_FLOAT_EQ(block[0], 7.0f);  // history untouched
    // Second sample first: 16384 / 65536 = 0.25 on the left, then -32768 / 65536 = -0.5 on the
    // right.
    EXPECT_FLOAT_EQ(block[8], 0.25f);
    EXPECT_FLOAT_EQ(block[9], -0.5f);
    EXPECT_FLOAT_EQ(block[10], 0.0f);
    EXPECT_FLOAT_EQ(block[11], 32767 / 65536.0f);

    fill_block(block, samples, 4, 0.5f);
    EXPECT_FLOAT_EQ(block[8], 0.125f);
}

TEST(AudioBlock, an_odd_sample_count_reads_nothing_past_the_buffer) {
    const std::int16_t samples[] = {100, 200, 300};
    std::vector<float> block(history_floats + 3, 7.0f);
    fill_block(block, samples, 3, 1.0f);
    EXPECT_FLOAT_EQ(block[8], 200 / 65536.0f);
    // The third sample has no partner. The left float, which would come from a fourth, becomes
    // silence instead of keeping the 7.0.
    EXPECT_FLOAT_EQ(block[10], 0.0f);
}

TEST(AudioQueue, frames_remaining_is_zero_up_to_one_60hz_frame) {
    struct Case {
        std::size_t queued_frames;
        std::uint32_t remaining;
    };
    // One 60 Hz frame at 48 kHz is 800 frames.
    for (const Case& c : {Case{0, 0}, Case{800, 0}, Case{801, 1}, Case{808, 8}, Case{1600, 800}}) {
        // The 800 frames are taken off the queue and the result stops at zero: 801 leaves 1 and
        // 1600 leaves 800.
        SCOPED_TRACE(c.queued_frames);
        EXPECT_EQ(frames_remaining(c.queued_frames * frame_bytes, rate, rate), c.remaining);
    }
}

}  // namespace
}  // namespace vantor::audio
