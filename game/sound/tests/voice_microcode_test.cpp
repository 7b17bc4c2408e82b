// Voices played end to end: a synthetic sound bank read through a test DMA routine, voices driven
// through the voice interface by a player (a test's own, or the sound driver playing a stream),
// frames built by the synthesiser with its real filters and run through the translated audio
// microcode. The output is measured (frequency by zero
// crossings, level by RMS) against what the console's rules give: a looped 64-sample sine period
// plays at 44100 / 64 Hz times the pitch ratio, at the sine's level times the pan's gain and the
// dry amount.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <tuple>
#include <vector>

#include "driver_harness.h"
#include "game/sound_driver.h"
#include "output_measures.h"
#include "synth_harness.h"
#include "testsupport/audio_microcode_data.h"

namespace {

using namespace sound_test;

constexpr std::uint32_t synth_voice = 0x80320000;
constexpr std::uint32_t voice_config = 0x80320200;
constexpr std::uint32_t raw_table = 0x80380000;
constexpr std::uint32_t adpcm_table = 0x80380040;
constexpr std::uint32_t burst_table = 0x80380080;
constexpr std::uint32_t raw_loop = 0x80380100;
constexpr std::uint32_t adpcm_loop = 0x80380110;
constexpr std::uint32_t adpcm_book = 0x80380140;
constexpr std::uint32_t raw_data = sample_rom;
constexpr std::uint32_t adpcm_data = sample_rom + 0x1000;
constexpr std::uint32_t burst_data = sample_rom + 0x2000;

constexpr int period = 64;
constexpr int raw_loop_start = 19;
constexpr int adpcm_loop_start = 20;
constexpr int adpcm_frames = 6;
constexpr std::int32_t frame_samples = 736;
// At least half a second of output.
constexpr int frames = 31;
constexpr std::int32_t adpcm_scale = 11;

// One period of the sine as 16-bit samples, and as the ADPCM frames' nibbles at the scale.
std::int16_t sine(int i) { return static_cast<std::int16_t>(std::lround(16000.0 * std::sin(2 * std::numbers::pi * i / period))); }
int nibble(int i) { return std::clamp(static_cast<int>(std::lround(sine(i) / 2048.0)), -8, 7); }
// With an all-zero codebook the decoder predicts nothing: each sample is its nibble shifted by
// the frame's scale.
std::int16_t decoded(int i) { return static_cast<std::int16_t>(nibble(i) * (1 << adpcm_scale)); }

// The console's rules for what the chain does to a voice, as the microcode's documentation and
// its data image give them.
std::int16_t clamp16(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767)); }
// The fractional product.
std::int16_t mulf(std::int16_t a, std::int16_t b) { return clamp16((2 * std::int64_t{a} * b + 0x8000) >> 16); }
// The accumulating mix: the destination under the mix scale, plus the input times the gain.
std::int16_t mix(std::int16_t destination, std::int16_t input, std::int16_t gain) {
    constexpr std::int64_t scale = testsupport::audio_microcode::mix_scale;
    return clamp16((2 * destination * scale + 0x8000 + 2 * std::int64_t{input} * gain) >> 16);
}

// A voice resampled from its start: output n lies at n times the 1.15 increment, after four
// history samples of silence; its four taps are weighted by the coefficient row of the
// position's top six fraction bits, the products summed in saturating pairs.
std::vector<std::int16_t> resampled(const std::function<std::int16_t(std::int64_t)>& sample, std::uint32_t increment,
                                    std::size_t outputs) {
    const std::vector<std::uint8_t> image = testsupport::audio_microcode::microcode_data();
    const auto coefficient = [&](std::uint64_t row, std::uint64_t i) {
        const std::uint64_t at = testsupport::audio_microcode::coefficient_table + 8 * row + 2 * i;
        return static_cast<std::int16_t>(image[at] << 8 | image[at + 1]);
    };
    std::vector<std::int16_t> out;
    for (std::uint64_t n = 0; n < outputs; ++n) {
        const std::uint64_t position = n * 2 * increment;
        const auto whole = static_cast<std::int64_t>(position >> 16);
        std::int16_t q[4];
        for (std::int64_t i = 0; i < 4; ++i) {
            const std::int64_t tap = whole + i - 4;
            q[i] = mulf(tap < 0 ? 0 : sample(tap), coefficient((position & 0xFFFF) >> 10, static_cast<std::uint64_t>(i)));
        }
        out.push_back(clamp16(std::int32_t{clamp16(q[0] + q[1])} + clamp16(q[2] + q[3])));
    }
    return out;
}

// A dry voice's channel: enveloped at the steady level into the cleared main buffer, which the
// main bus then mixes the (silent) aux buffer into at unity.
std::vector<double> dry_channel(const std::vector<std::int16_t>& voice, std::int16_t level, std::int16_t dry) {
    std::vector<double> out;
    for (const std::int16_t x : voice) {
        out.push_back(mix(mix(0, x, mulf(level, dry)), 0, game::audio::unity_gain));
    }
    return out;
}

// A side's steady level at full volume: the pan's gain times the squared volume word.
std::int16_t steady_level(std::int32_t pan) {
    constexpr std::int32_t volume = (0x7FFF * 0x7FFF) >> 15;
    return static_cast<std::int16_t>((equal_power_gain(pan) * volume) >> 15);
}

double frequency(const std::vector<double>& x) { return sound_test::frequency(x, output_rate); }

class VoiceMicrocodeTest : public SynthTest {
protected:
    VoiceMicrocodeTest() : SynthTest(VoiceFilters::real) {
        // The loops are one period long and start inside a frame and off an 8-byte boundary, so
        // that every pass goes through the loaders' moves; the sine goes on unbroken.
        // Raw: samples 0 to 82, the loop from 19.
        for (int i = 0; i < raw_loop_start + period; ++i) {
            rdram.write_u16(sample_rdram(raw_data) + 2 * i, static_cast<std::uint16_t>(sine(i % period)));
        }
        write_table(raw_table, raw_data, 2 * (raw_loop_start + period), game::WaveKind::raw16, raw_loop, 0);
        write_loop(raw_loop, raw_loop_start, raw_loop_start + period);

        // ADPCM: six frames of scale 11, predictor 0 of a codebook of zeros, the loop from 20.
        for (int f = 0; f < adpcm_frames; ++f) {
            const std::uint32_t frame = sample_rdram(adpcm_data) + 9 * f;
            rdram.write_u8(frame, adpcm_scale << 4);
            for (int j = 0; j < 16; j += 2) {
                const int high = nibble((16 * f + j) % period) & 15, low = nibble((16 * f + j + 1) % period) & 15;
                rdram.write_u8(frame + 1 + j / 2, static_cast<std::uint8_t>(high << 4 | low));
            }
        }
        const game::AdpcmBook book{rdram.base(), adpcm_book};
        book.order().set(2);
        book.predictor_count().set(1);
        for (std::uint32_t i = 0; i < 32; i += 4) {
            rdram.write_u32(book.coefficients_address() + i, 0);
        }
        // One byte more than the frames: the loader cuts the length to whole frames.
        write_table(adpcm_table, adpcm_data, 9 * adpcm_frames + 1, game::WaveKind::adpcm, adpcm_loop, adpcm_book);
        write_loop(adpcm_loop, adpcm_loop_start, adpcm_loop_start + period);
        // The decoder's state at the loop start: the frame that holds it.
        for (int i = 0; i < 16; ++i) {
            rdram.write_u16(game::AdpcmLoop{rdram.base(), adpcm_loop}.state_address() + 2 * i,
                            static_cast<std::uint16_t>(decoded((adpcm_loop_start & ~15) + i)));
        }

        // One period of the sine, played once.
        for (int i = 0; i < period; ++i) {
            rdram.write_u16(sample_rdram(burst_data) + 2 * i, static_cast<std::uint16_t>(sine(i)));
        }
        write_table(burst_table, burst_data, 2 * period, game::WaveKind::raw16, 0, 0);
    }

    void write_table(std::uint32_t at, std::uint32_t base, std::int32_t length, game::WaveKind kind,
                     std::uint32_t loop, std::uint32_t book) {
        const game::WaveTable table{rdram.base(), at};
        table.base().set(base);
        table.length().set(length);
        table.kind().set(static_cast<std::uint8_t>(kind));
        table.flags().set(1);
        table.loop().set(loop);
        table.book().set(book);
    }
    void write_loop(std::uint32_t at, std::int32_t start, std::int32_t end) {
        const game::SampleLoop loop{rdram.base(), at};
        loop.start().set(start);
        loop.end().set(end);
        loop.count().set(-1);
    }

    struct Voice {
        std::uint32_t table = raw_table;
        float ratio = 1.0f;
        std::int32_t pan = 64;
        std::int32_t effect_mix = 0;
    };

    // A player that starts the voice at once, as the sound driver does, and later calls
    // `at_call(n)` on its n-th call, every `microseconds`.
    void play(const Voice& v, std::int32_t microseconds = 1000000, std::function<void(int)> at_call = {}) {
        const game::VoiceConfig config{rdram.base(), voice_config};
        config.priority().set(1);
        config.effect_bus().set(0);
        config.unity_pitch().set(0);
        add_player(0, microseconds, [this, v, at_call, calls = 0]() mutable {
            if (calls == 0) {
                ASSERT_EQ(call(allocate_synth_voice, {globals_address, synth_voice, voice_config}), 1u);
                call(start_synth_voice, {globals_address, synth_voice, v.table});
                call(set_voice_pitch, {globals_address, synth_voice, std::bit_cast<std::uint32_t>(v.ratio)});
                call(set_voice_volume, {globals_address, synth_voice, 0x7FFF, 0});
                call(set_voice_pan, {globals_address, synth_voice, v.pan});
                call(set_voice_effect_mix, {globals_address, synth_voice, v.effect_mix});
            } else if (at_call) {
                at_call(calls);
            }
            ++calls;
        });
    }

    // Runs `count` frames through the microcode; the output's two channels.
    std::vector<std::vector<double>> run_frames(int count) {
        std::vector<std::vector<double>> channels(2);
        for (int f = 0; f < count; ++f) {
            build_frame(frame_samples);
            EXPECT_TRUE(tasks.run(list_address, frame_count()));
            for (std::uint32_t i = 0; i < frame_samples; ++i) {
                for (int c = 0; c < 2; ++c) {
                    channels[c].push_back(rdram.read_s16(output_address + 4 * i + 2 * static_cast<std::uint32_t>(c)));
                }
            }
        }
        return channels;
    }

    AudioTaskRunner tasks{rdram};
};

TEST_F(VoiceMicrocodeTest, a_looped_sine_plays_at_its_period_times_the_pitch_ratio) {
    const struct {
        const char* sample;
        std::uint32_t table;
        float ratio;
        double hertz;
        std::int16_t (*value)(int);
    } cases[] = {
        {"raw", raw_table, 1.0f, 44100.0 / 64, sine},
        {"raw", raw_table, 0.5f, 44100.0 / 128, sine},
        {"raw", raw_table, 1.5f, 44100.0 * 1.5 / 64, sine},
        {"ADPCM", adpcm_table, 1.0f, 44100.0 / 64, decoded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sample << " at " << c.ratio);
        rdram.write_u32(game::synth_driver_u32_800A9BB0.address, 0);
        create(2, 16);
        play({.table = c.table, .ratio = c.ratio});
        const std::vector<std::vector<double>> out = run_frames(frames);
        EXPECT_NEAR(frequency(out[0]), c.hertz, c.hertz * 0.005);

        const std::vector<std::int16_t> voice =
            resampled([&](std::int64_t i) { return c.value(static_cast<int>(i % period)); },
                      static_cast<std::uint32_t>(c.ratio * 32768.0f), out[0].size());
        const std::vector<double> left = dry_channel(voice, steady_level(64), equal_power_gain(0));
        const std::vector<double> right = dry_channel(voice, steady_level(127 - 64), equal_power_gain(0));
        for (std::size_t i = 0; i < out[0].size(); ++i) {
            ASSERT_EQ(out[0][i], left[i]) << "left " << i;
            ASSERT_EQ(out[1][i], right[i]) << "right " << i;
        }
    }
}

TEST_F(VoiceMicrocodeTest, a_centred_voice_plays_at_the_sines_level_times_its_gain_and_a_hard_left_one_only_left) {
    create(2, 16);
    play({.pan = 0});
    const std::vector<std::vector<double>> left_only = run_frames(frames);
    EXPECT_LT(rms(left_only[1]), rms(left_only[0]) * 1e-4) << "80 dB down";

    rdram.write_u32(game::synth_driver_u32_800A9BB0.address, 0);
    create(2, 16);
    play({.pan = 64});
    const std::vector<std::vector<double>> centred = run_frames(frames);
    std::vector<double> period_samples;
    for (int i = 0; i < period; ++i) {
        period_samples.push_back(sine(i));
    }
    const double expected = rms(period_samples) * steady_level(64) * equal_power_gain(0) / 1073741824.0;
    EXPECT_NEAR(decibels(rms(centred[0]) / expected), 0.0, 0.1);
}

TEST_F(VoiceMicrocodeTest, after_a_stop_the_output_is_exactly_zero_from_its_sample_on) {
    create(2, 16);
    constexpr std::int32_t stop_time = 16000;  // a player call every 16000 samples
    play({}, 362812, [this](int calls) {
        if (calls == 1) {
            call(stop_synth_voice, {globals_address, synth_voice});
        }
    });
    const std::vector<std::vector<double>> out = run_frames(frames);
    ASSERT_EQ(player_calls.at(1).parameter_time, stop_time);
    double before = 0;
    for (std::int32_t i = stop_time - 32; i < stop_time; ++i) {
        before = std::max(before, std::abs(out[0][static_cast<std::size_t>(i)]));
    }
    EXPECT_GT(before, 1000.0) << "the voice played up to the stop";
    for (std::size_t i = stop_time; i < out[0].size(); ++i) {
        ASSERT_EQ(out[0][i], 0.0) << "left " << i;
        ASSERT_EQ(out[1][i], 0.0) << "right " << i;
    }
}

}  // namespace

TEST_F(VoiceMicrocodeTest, a_one_section_delay_returns_a_wet_only_burst_once_256_samples_later) {
    // Output tap 256 at full gain; no feedback, feed-forward, chorus or low-pass. The line is not a
    // multiple of the chunks, so its saves and loads wrap at every place.
    constexpr std::int32_t delay = 256;
    constexpr std::int32_t line = 1000;
    const std::int32_t preset[] = {1, line, 0, delay, 0, 0, 0x7FFF, 0, 0, 0};
    for (std::uint32_t i = 0; i < std::size(preset); ++i) {
        rdram.write_u32(game::effect_preset_type2_800A9D68 + 4 * i, static_cast<std::uint32_t>(preset[i]));
    }
    create(2, 16, 2);
    play({.table = burst_table, .effect_mix = 127});  // all wet
    const std::vector<std::vector<double>> out = run_frames(6);

    // The voice's sends (its burst, then the loader's zeros), summed to mono into the line; the
    // tap's samples come back into both aux buffers and through the main bus.
    const std::vector<std::int16_t> voice =
        resampled([](std::int64_t i) { return i < period ? sine(static_cast<int>(i)) : std::int16_t{0}; }, 0x8000,
                  out[0].size());
    const std::int16_t wet = equal_power_gain(0);
    std::vector<double> expected(out[0].size(), 0.0);
    for (std::size_t i = delay; i < expected.size(); ++i) {
        const std::int16_t x = voice[i - delay];
        const std::int16_t left = mix(0, x, mulf(steady_level(64), wet));
        const std::int16_t right = mix(0, x, mulf(steady_level(127 - 64), wet));
        const std::int16_t mono = mix(mix(left, left, static_cast<std::int16_t>(0xDA83)), right, 0x5A82);
        expected[i] = mix(0, mix(0, mono, 0x7FFF), game::audio::unity_gain);
    }
    std::size_t heard = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(out[0][i], expected[i]) << "left " << i;
        ASSERT_EQ(out[1][i], expected[i]) << "right " << i;
        heard += out[0][i] != 0.0 ? 1 : 0;
    }
    EXPECT_GT(heard, 48u) << "the burst came back";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (out[0][i] != 0.0) {
            EXPECT_GE(i, static_cast<std::size_t>(delay)) << "nothing dry";
            EXPECT_LT(i, static_cast<std::size_t>(delay + period + 4)) << "once";
        }
    }
}

namespace {

// The sound driver as the synthesiser's player, on the raw sine as its one program: driver
// start's steps, then music on track 0. Program 0's tuning makes note 60 pitch 0 (ratio 1).
class DriverMicrocodeTest : public VoiceMicrocodeTest {
protected:
    static constexpr std::int32_t tracks = 2;
    static constexpr std::uint32_t stream_address = 0x80610000;
    // The frames that the first step's volume ramp lies in, left out of the measures.
    static constexpr std::size_t settled = 2 * frame_samples;

    // Driver start, as far as the player needs it, and note `note` held on track 0 at `gain`.
    game::SoundTrack start_note(std::uint8_t note, std::int16_t gain = 0x80) {
        using namespace game;
        rdram.write_u32(synth_driver_u32_800A9BB0.address, 0);
        fakes.calls.clear();
        create(tracks, 64, 0, sound_synth_driver_8019C910, sound_heap_8019C688);
        plant_driver(rdram, tracks, 60, raw_table);
        rdram.write_f32(driver_tunings, -55.0f);
        const SynthPlayer player{rdram.base(), sound_player_8019C670};
        player.next().set(0);
        player.client_data().set(player.address());
        player.handler().set(address::sound_player_tick);
        call(add_synth_player, {sound_synth_driver_8019C910, player.address()});
        const VoiceConfig config{rdram.base(), voice_config};
        config.priority().set(1);
        config.effect_bus().set(0);
        config.unity_pitch().set(0);
        for (std::int32_t i = 0; i < tracks; ++i) {
            track_at(rdram, i).voice_active().set(0);
            call(reset_sound_track, {track_at(rdram, i).address()});
            call(allocate_synth_voice, {sound_synth_driver_8019C910, track_voice(rdram.base(), i), voice_config});
        }

        // Full envelope levels and a held note.
        write_stream(rdram, stream_address, {sound_test::set_envelope, 1, 127, 1, 127, 1, 127, 1, note, held_high, held_low});
        const SoundTrack track = track_at(rdram, 0);
        track.stream_start().set(stream_address);
        track.stream().set(stream_address);
        track.handle().set(1);
        track.gain().set(gain);
        return track;
    }

    std::vector<float> pitches_sent() const {
        std::vector<float> out;
        for (const testsupport::RecordedCall& c : fakes.calls_to("set_voice_pitch")) {
            out.push_back(std::bit_cast<float>(c.a[2]));
        }
        return out;
    }

    static std::vector<double> after_settling(const std::vector<double>& channel) {
        return {channel.begin() + static_cast<std::ptrdiff_t>(settled), channel.end()};
    }

    DriverMicrocodeTest() { fakes.bind(game::address::set_voice_pitch, "set_voice_pitch", set_voice_pitch); }
};

TEST_F(DriverMicrocodeTest, a_note_plays_at_the_ratio_of_its_pitch_in_semitones) {
    for (const auto& [note, ratio, hertz] : {std::tuple{60, 1.0, 44100.0 / 64}, {48, 0.5, 44100.0 / 128}}) {
        SCOPED_TRACE(note);
        start_note(static_cast<std::uint8_t>(note));
        const std::vector<double> left = after_settling(run_frames(frames)[0]);
        EXPECT_NEAR(frequency(left), hertz, hertz * 0.005);
        ASSERT_EQ(pitches_sent().size(), 1u);
        EXPECT_NEAR(pitches_sent()[0], ratio, ratio * 0.005);
    }
    start_note(60);
    run_frames(1);
    EXPECT_EQ(pitches_sent().at(0), 1.0f) << "exactly, as the polynomial of 0 is 1";
}

TEST_F(DriverMicrocodeTest, a_note_above_an_octave_is_sent_at_ratio_2_and_falls_silent) {
    start_note(73);
    const std::vector<std::vector<double>> out = run_frames(frames);
    EXPECT_EQ(pitches_sent(), std::vector<float>{2.0f});
    EXPECT_EQ(rms(out[0]), 0.0);
    EXPECT_EQ(rms(out[1]), 0.0);
}

TEST_F(DriverMicrocodeTest, halving_the_gain_halves_the_volume_word_and_lowers_the_output_by_12_dB) {
    const game::SoundTrack full = start_note(60, 0x80);
    const double full_level = rms(after_settling(run_frames(frames)[0]));
    const std::uint16_t full_word = full.last_volume().get();
    const game::SoundTrack half = start_note(60, 0x40);
    const double half_level = rms(after_settling(run_frames(frames)[0]));
    EXPECT_NEAR(half.last_volume().get(), full_word / 2, 1);
    EXPECT_NEAR(decibels(half_level / full_level), -12.0, 0.5) << "the envelope mixer squares the volume";
}

}  // namespace
