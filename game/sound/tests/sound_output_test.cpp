// The game's sound end to end: started from a synthetic image by init_sound, an effect played
// through the effect interface, the audio manager played by the scheduler's retraces with every
// audio task run through the audio microcode, and the queued output measured against the
// console's rules: the effect's note (pitch 0 on a 64-sample sine period) sounds at 44100 / 64 Hz,
// and half the effect gain is 12 dB less, as the envelope mixer squares the volume.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "game/audio_manager.h"
#include "output_measures.h"
#include "sound_stage.h"

namespace {

using namespace sound_test;
using namespace game;

constexpr int retraces = 24;
constexpr std::int32_t effect = 12;

class SoundOutput : public SoundStage {
protected:
    // The left channel after the first frames, in which the volume ramps in.
    std::vector<double> play_effect(std::uint8_t gain) {
        boot_sound();
        plant_effect(effect, 30, gain);
        os.queued_audio.clear();
        EXPECT_EQ(call(play_sound_effect, {4, effect, 0x80}), 0u);
        play_audio(retraces);
        EXPECT_EQ(os.queued_audio.size(), static_cast<std::size_t>(retraces - 1))
            << "every retrace queues the frame before; the first has none";
        return queued_left(2 * 992);
    }
};

TEST_F(SoundOutput, an_effect_plays_its_note_and_half_its_gain_is_12_dB_less) {
    const std::vector<double> full = play_effect(0x80);
    ASSERT_FALSE(full.empty());
    EXPECT_NEAR(frequency(full, 44100.0), 44100.0 / sine_period, 44100.0 / sine_period * 0.005);
    const std::vector<double> half = play_effect(0x40);
    ASSERT_GT(rms(half), 0.0);
    EXPECT_NEAR(decibels(rms(half) / rms(full)), -12.0, 0.5);
    EXPECT_EQ(os.queued_audio.front().size(), 2u * 992) << "nothing was queued, so the frame is the largest";
}

}  // namespace
