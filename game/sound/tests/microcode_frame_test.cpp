// Frames built by the synthesiser, run as audio tasks through the translated audio microcode with
// its synthetic data image: what the buses' and the output filter's commands mean to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "synth_harness.h"
#include "testsupport/audio_microcode_data.h"

namespace {

using namespace sound_test;

// Takes 64 bits so that a sum beyond the 16-bit range saturates instead of wrapping.
std::int16_t clamp16(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767)); }

// The microcode's accumulating mix at unity gain, under the data image's destination scale.
std::int16_t mix_unity(std::int16_t destination, std::int16_t input) {
    constexpr std::int64_t scale = testsupport::audio_microcode::mix_scale;
    // Both products are summed before the single rounding and shift: doubling and then shifting by
    // 16 divides by 32768, and 0x8000 rounds to nearest. Rounding the two terms separately could
    // differ by one, and the tests compare exactly.
    return clamp16((2 * destination * scale + 0x8000 + 2 * std::int64_t{input} * game::audio::unity_gain) >> 16);
}

class MicrocodeFrameTest : public SynthTest {
protected:
    void run_frame() { ASSERT_TRUE(tasks.run(list_address, frame_count())); }

    AudioTaskRunner tasks{rdram};

    // A stereo sample takes 4 bytes, left (channel 0) first and right (channel 1) 2 bytes later.
    std::int16_t sample(std::uint32_t index, int channel) const {
        return rdram.read_s16(output_address + 4 * index + 2 * static_cast<std::uint32_t>(channel));
    }
    // Puts a non-zero pattern in place, so that zeros found later were written by the task and
    // untouched words can be recognised.
    void fill_output(std::uint32_t bytes) {
        for (std::uint32_t i = 0; i < bytes; i += 4) {
            rdram.write_u32(output_address + i, 0x55555555);
        }
    }
};

TEST_F(MicrocodeFrameTest, a_silent_frame_leaves_exact_zeros_at_the_output_address_in_either_address_form) {
    create(2, 4);
    add_player(0, 1000000);
    for (const std::uint32_t output : {output_address, physical(output_address)}) {
        SCOPED_TRACE(output);
        // Filled again for each address form, or the second pass would find the zeros of the
        // first. The 64 bytes beyond the frame's 368 * 4 show whether the save runs too far.
        fill_output(368 * 4 + 64);
        build_frame(368, output);
        run_frame();
        for (std::uint32_t i = 0; i < 368; ++i) {
            ASSERT_EQ(rdram.read_u32(output_address + 4 * i), 0u) << "stereo sample " << i;
        }
        for (std::uint32_t i = 368 * 4; i < 368 * 4 + 64; i += 4) {
            EXPECT_EQ(rdram.read_u32(output_address + i), 0x55555555u) << "past the frame at " << i;
        }
    }
}

TEST_F(MicrocodeFrameTest, the_aux_buffers_are_added_into_the_main_ones_and_saved_interleaved) {
    constexpr std::uint32_t samples = 368;
    constexpr std::uint32_t dry_left = 0x80380000, wet_left = 0x80381000, wet_right = 0x80382000;
    std::vector<std::int16_t> dry_l(samples), wet_l(samples), wet_r(samples);
    // The three signals differ in step and range, so a swapped buffer would show, and they stay
    // within -1000 to 999, far from the 16-bit limits.
    for (std::uint32_t i = 0; i < samples; ++i) {
        dry_l[i] = static_cast<std::int16_t>(static_cast<int>(i * 37 % 2000) - 1000);
        wet_l[i] = static_cast<std::int16_t>(500 - static_cast<int>(i * 11 % 1000));
        wet_r[i] = static_cast<std::int16_t>(i * 7 % 300);
        rdram.write_u16(dry_left + 2 * i, static_cast<std::uint16_t>(dry_l[i]));
        rdram.write_u16(wet_left + 2 * i, static_cast<std::uint16_t>(wet_l[i]));
        rdram.write_u16(wet_right + 2 * i, static_cast<std::uint16_t>(wet_r[i]));
    }
    create(1, 4);
    add_player(0, 1000000);
    // The one voice puts its chunk of dry left and wet samples straight into the mix buffers.
    voice_pull = [&](std::uint32_t, std::int32_t k, std::int32_t offset, std::uint32_t commands) {
        game::audio::CommandWriter writer{rdram.base(), commands};
        const std::uint32_t bytes = 2 * static_cast<std::uint32_t>(k);
        // The offset counts samples within the frame, so successive chunks read successive parts
        // of the source arrays.
        const std::uint32_t from = 2 * static_cast<std::uint32_t>(offset);
        for (const auto& [buffer, source] : {std::pair{game::audio::dmem::main_left, dry_left},
                                             {game::audio::dmem::aux_left, wet_left},
                                             {game::audio::dmem::aux_right, wet_right}}) {
            // The load command carries just the source address; its destination and length come
            // from the set-buffer before it, so this order matters.
            writer.set_buffer(buffer, 0, bytes);
            writer.write(0x04000000, physical(source) + from);
        }
        return writer.position();
    };
    fill_output(samples * 4);
    build_frame(samples);
    run_frame();
    for (std::uint32_t i = 0; i < samples; ++i) {
        ASSERT_EQ(sample(i, 0), mix_unity(dry_l[i], wet_l[i])) << "left " << i;
        // The voice loads nothing into the right main buffer, so the dry part is 0 and the wet
        // signal must arrive there alone.
        ASSERT_EQ(sample(i, 1), mix_unity(0, wet_r[i])) << "right " << i;
    }
}

}  // namespace
