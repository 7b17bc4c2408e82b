// ADPCM decoding and resampling against scalar models of the console's algorithms.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "audio_task_fixture.h"

namespace {

using namespace rsp_test;
using testsupport::kseg0_base;

std::int16_t clamp16(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767)); }

// --- ADPCM ------------------------------------------------------------------------------------

using Codebook = std::array<std::array<std::array<std::int16_t, 8>, 2>, 16>;  // [predictor][row][k]

// The console's codebook ADPCM, one sample at a time: a frame is a header (scale in the high
// nibble, predictor in the low) and sixteen signed nibbles, each worth nibble << min(scale, 12).
// Each output is its predictor's order-2 prediction from the two outputs before its half frame,
// plus the nibbles of the half so far through the predictor's second row, plus its own nibble
// << 11; the sum wraps at 32 bits, is shifted right by 11 and clamped.
// `rows_of` gives a predictor's rows as they stand when a frame starts, from the outputs so far.
template <typename RowsOf>
std::vector<std::int16_t> reference_decode(const std::vector<std::uint8_t>& frames, std::size_t count,
                                           RowsOf&& rows_of, std::int16_t last2, std::int16_t last1) {
    std::vector<std::int16_t> out;
    for (std::size_t f = 0; f < count; ++f) {
        const std::uint8_t header = frames[9 * f];
        const int scale = std::min(header >> 4, 12);
        const std::array<std::array<std::int16_t, 8>, 2> rows = rows_of(header & 15, out);
        std::int32_t nibbles[16];
        for (int j = 0; j < 16; ++j) {
            const std::uint8_t byte = frames[9 * f + 1 + j / 2];
            int nibble = j % 2 == 0 ? byte >> 4 : byte & 15;
            nibble = nibble >= 8 ? nibble - 16 : nibble;
            nibbles[j] = nibble * (1 << scale);
        }
        for (int half = 0; half < 2; ++half) {
            std::int16_t results[8];
            for (int k = 0; k < 8; ++k) {
                std::int64_t total = std::int64_t{rows[0][k]} * last2 + std::int64_t{rows[1][k]} * last1;
                for (int j = 0; j < k; ++j) {
                    total += std::int64_t{rows[1][k - 1 - j]} * nibbles[8 * half + j];
                }
                total += std::int64_t{nibbles[8 * half + k]} * 2048;
                const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(total));
                results[k] = clamp16(wrapped >> 11);
            }
            out.insert(out.end(), results, results + 8);
            last2 = results[6];
            last1 = results[7];
        }
    }
    return out;
}

std::vector<std::int16_t> reference_decode(const std::vector<std::uint8_t>& frames, std::size_t count,
                                           const Codebook& book, std::int16_t last2, std::int16_t last1) {
    return reference_decode(
        frames, count, [&](int predictor, const std::vector<std::int16_t>&) { return book[predictor]; }, last2, last1);
}

class AdpcmTest : public AudioTaskTest {
protected:
    static constexpr std::uint32_t book_address = 0x300000;
    static constexpr std::uint32_t frames_address = 0x310000;
    static constexpr std::uint32_t state_address = 0x320000;
    static constexpr std::uint32_t loop_address = 0x330000;
    static constexpr std::uint16_t in = 0x001;   // DMEM 0x5C1: frames at any alignment
    static constexpr std::uint16_t out = 0x200;  // DMEM 0x7C0

    std::mt19937 random{1234};

    Codebook random_codebook() {
        Codebook book;
        std::uniform_int_distribution<int> coefficient(-32768, 32767);
        std::vector<std::int16_t> flat;
        for (auto& page : book) {
            for (auto& row : page) {
                for (auto& c : row) {
                    c = static_cast<std::int16_t>(coefficient(random));
                    flat.push_back(c);
                }
            }
        }
        write_rdram_samples(book_address, flat);
        return book;
    }

    // Every scale, and the eight predictors whose pages lie below the sample buffers at 0x5C0.
    std::vector<std::uint8_t> random_frames(std::size_t count) {
        std::vector<std::uint8_t> bytes(9 * count);
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        for (std::size_t f = 0; f < count; ++f) {
            bytes[9 * f] &= 0xF7;
        }
        write_rdram_bytes(rdram, frames_address, bytes);
        return bytes;
    }

    void decode(std::uint8_t flags, std::uint16_t count, std::size_t frame_count) {
        run({command(op_loadadpcm, 0, 256, book_address), setbuff(in, 0, static_cast<std::uint16_t>(9 * frame_count)),
             command(op_loadbuff, 0, 0, frames_address), setbuff(in, out, count),
             command(op_adpcm, flags, 0, state_address)});
    }
};

TEST_F(AdpcmTest, random_frames_decode_exactly_as_the_scalar_decoder) {
    const Codebook book = random_codebook();
    const std::vector<std::uint8_t> frames = random_frames(40);
    std::vector<std::int16_t> state(16);
    for (auto& s : state) {
        s = static_cast<std::int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(random));
    }

    for (const bool init : {true, false}) {
        write_rdram_samples(state_address, state);
        decode(init ? 0x01 : 0x00, 40 * 32, 40);
        const std::vector<std::int16_t> expected =
            reference_decode(frames, 40, book, init ? 0 : state[14], init ? 0 : state[15]);
        EXPECT_EQ(dmem_samples(0x5C0 + out + 32, 40 * 16), expected) << (init ? "init" : "with state");
        EXPECT_EQ(rdram_samples(state_address, 16), std::vector<std::int16_t>(expected.end() - 16, expected.end()));
    }
}

// Predictors 8-15 read their pages from the sample buffers, here where the decoder writes: each
// frame must see the outputs of the frames before it.
TEST_F(AdpcmTest, pages_past_the_codebook_are_read_as_the_frames_before_left_them) {
    const Codebook book = random_codebook();
    constexpr std::size_t frame_count = 12;
    std::vector<std::uint8_t> bytes(9 * frame_count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
    write_rdram_bytes(rdram, frames_address, bytes);
    constexpr std::uint16_t frames_in = 0x400, decoded_out = 0x000;  // pages 8-15 from DMEM 0x5C0
    fill_dmem(0x5C0 + 32, 0x100 - 32, 0x5A);
    run({command(op_loadadpcm, 0, 256, book_address), setbuff(frames_in, 0, 9 * frame_count),
         command(op_loadbuff, 0, 0, frames_address), setbuff(frames_in, decoded_out, 32 * frame_count),
         command(op_adpcm, 0x01, 0, state_address)});

    // Page 8 is the zeroed state; page 9 onwards hold frame outputs once written, the fill before.
    const auto rows_of = [&](int predictor, const std::vector<std::int16_t>& written) {
        if (predictor < 8) return book[static_cast<std::size_t>(predictor)];
        std::array<std::array<std::int16_t, 8>, 2> rows{};
        for (std::size_t i = 0; i < 16; ++i) {
            const std::size_t sample = 16 * static_cast<std::size_t>(predictor - 9) + i;
            rows[i / 8][i % 8] = predictor == 8 ? 0 : sample < written.size() ? written[sample] : std::int16_t{0x5A5A};
        }
        return rows;
    };
    EXPECT_EQ(dmem_samples(0x5C0 + 32, 16 * frame_count), reference_decode(bytes, frame_count, rows_of, 0, 0));
}

TEST_F(AdpcmTest, count_33_decodes_two_frames) {
    const Codebook book = random_codebook();
    const std::vector<std::uint8_t> frames = random_frames(3);
    fill_dmem(0x5C0 + out + 32, 96, 0x5A);
    decode(0x01, 33, 3);
    const std::vector<std::int16_t> expected = reference_decode(frames, 2, book, 0, 0);
    EXPECT_EQ(dmem_samples(0x5C0 + out + 32, 32), expected);
    EXPECT_EQ(dmem_bytes(0x5C0 + out + 96, 32), std::vector<std::uint8_t>(32, 0x5A));
    EXPECT_EQ(rdram_samples(state_address, 16), std::vector<std::int16_t>(expected.begin() + 16, expected.end()));
}

TEST_F(AdpcmTest, count_0_saves_the_state_it_starts_from) {
    const std::vector<std::int16_t> state = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 11, -12, 13, -14, 15, -16};
    for (const bool init : {true, false}) {
        write_rdram_samples(state_address, state);
        fill_dmem(0x5C0 + out, 64, 0x5A);
        decode(init ? 0x01 : 0x00, 0, 0);
        const std::vector<std::int16_t> kept = init ? std::vector<std::int16_t>(16, 0) : state;
        EXPECT_EQ(dmem_samples(0x5C0 + out, 16), kept);
        EXPECT_EQ(dmem_bytes(0x5C0 + out + 32, 32), std::vector<std::uint8_t>(32, 0x5A));
        EXPECT_EQ(rdram_samples(state_address, 16), kept);
    }
}

TEST_F(AdpcmTest, the_loop_flag_predicts_from_the_loop_state_and_saves_to_the_running_state) {
    const Codebook book = random_codebook();
    const std::vector<std::uint8_t> frames = random_frames(2);
    const std::vector<std::int16_t> running(16, 1000);
    std::vector<std::int16_t> loop(16, 0);
    loop[14] = -3000;
    loop[15] = 2500;
    write_rdram_samples(state_address, running);
    write_rdram_samples(loop_address, loop);
    run({command(op_loadadpcm, 0, 256, book_address), setbuff(in, 0, 18), command(op_loadbuff, 0, 0, frames_address),
         command(op_setloop, 0, 0, loop_address), setbuff(in, out, 64), command(op_adpcm, 0x02, 0, state_address)});
    const std::vector<std::int16_t> expected = reference_decode(frames, 2, book, -3000, 2500);
    EXPECT_EQ(dmem_samples(0x5C0 + out + 32, 32), expected);
    EXPECT_EQ(rdram_samples(state_address, 16), std::vector<std::int16_t>(expected.begin() + 16, expected.end()));
    EXPECT_EQ(rdram_samples(loop_address, 16), loop);
}

// --- RESAMPLE ---------------------------------------------------------------------------------

std::int16_t mulf(std::int16_t a, std::int16_t b) { return clamp16((2 * std::int64_t{a} * b + 0x8000) >> 16); }

// A four-tap interpolating resampler: output n lies at position start + n * step (16.16) in
// `stream`; its taps are the four samples from the whole position, weighted by the coefficient row
// of the top six bits of the fraction, with the console's pairwise saturating sums.
std::vector<std::int16_t> reference_resample(const std::vector<std::int16_t>& stream, std::uint32_t start,
                                             std::uint32_t step, std::size_t outputs) {
    const std::vector<std::uint8_t> image = microcode_data();
    auto coefficient = [&](std::uint32_t row, int i) {
        const std::uint32_t a = coefficient_table + 8 * row + 2 * i;
        return static_cast<std::int16_t>(image[a] << 8 | image[a + 1]);
    };
    std::vector<std::int16_t> out;
    for (std::size_t n = 0; n < outputs; ++n) {
        const std::uint64_t position = start + n * step;
        const std::size_t whole = position >> 16;
        const std::uint32_t row = (position & 0xFFFF) >> 10;
        std::int16_t q[4];
        for (int i = 0; i < 4; ++i) {
            q[i] = mulf(stream.at(whole + i), coefficient(row, i));
        }
        out.push_back(clamp16(std::int32_t{clamp16(std::int32_t{q[0]} + q[1])} + clamp16(std::int32_t{q[2]} + q[3])));
    }
    return out;
}

class ResampleTest : public AudioTaskTest, public testing::WithParamInterface<std::uint16_t> {
protected:
    static constexpr std::uint32_t state_address = 0x340000;
    static constexpr std::uint16_t in = 0x160;   // DMEM 0x720
    static constexpr std::uint16_t out = 0x000;  // DMEM 0x5C0

    void resample(std::uint8_t flags, std::uint16_t pitch, std::uint16_t count, std::uint16_t output = out,
                  std::uint16_t input = in) {
        run({setbuff(input, output, count), command(op_resample, flags, pitch, state_address)});
    }
};

TEST_P(ResampleTest, a_split_stream_resamples_exactly_as_one_piece) {
    const std::uint16_t pitch = GetParam();
    // 1.15: each output moves twice the pitch in 16.16.
    const std::uint32_t step = 2 * std::uint32_t{pitch};
    std::mt19937 random(pitch);
    std::vector<std::int16_t> input(700);
    for (auto& s : input) {
        s = static_cast<std::int16_t>(std::uniform_int_distribution<int>(-20000, 20000)(random));
    }
    constexpr std::size_t outputs = 160;     // per call
    std::vector<std::int16_t> stream(4, 0);  // init: four zero history samples
    stream.insert(stream.end(), input.begin(), input.end());
    const std::vector<std::int16_t> expected = reference_resample(stream, 0, step, 2 * outputs);

    // First call, from the start.
    set_dmem_samples(0x5C0 + in, input);
    resample(0x01, pitch, 2 * outputs);
    EXPECT_EQ(dmem_samples(0x5C0 + out, outputs),
              std::vector<std::int16_t>(expected.begin(), expected.begin() + outputs));

    // The state names the next position: its four samples, its fraction, and the rest of its
    // 16-byte input block for the continuation.
    const std::uint32_t next = outputs * step;
    const std::size_t whole = next >> 16;  // in stream samples, history included
    const std::vector<std::int16_t> state = rdram_samples(state_address, 16);
    EXPECT_EQ(std::vector<std::int16_t>(state.begin(), state.begin() + 4),
              std::vector<std::int16_t>(stream.begin() + whole, stream.begin() + whole + 4));
    EXPECT_EQ(static_cast<std::uint16_t>(state[4]), next & 0xFFFF);
    const std::size_t block = whole & ~std::size_t{7};
    EXPECT_EQ(state[5], (whole & 7) == 0 ? 0 : 16 - 2 * (whole & 7)) << "pad";
    EXPECT_EQ(std::vector<std::int16_t>(state.begin() + 8, state.end()),
              std::vector<std::int16_t>(input.begin() + block, input.begin() + block + 8));

    // Second call with the continuation flag: the input goes on after that block. A position on
    // a block boundary keeps no pad, so there the input resumes with the block itself.
    const std::size_t resume = state[5] == 0 ? block : block + 8;
    fill_dmem(0x5C0 + in - 16, 1500, 0);
    set_dmem_samples(0x5C0 + in, std::vector<std::int16_t>(input.begin() + resume, input.end()));
    resample(0x02, pitch, 2 * outputs);
    EXPECT_EQ(dmem_samples(0x5C0 + out, outputs),
              std::vector<std::int16_t>(expected.begin() + outputs, expected.end()));
}

INSTANTIATE_TEST_SUITE_P(Pitches, ResampleTest, testing::Values(0x2000, 0x8000, 0xB9C2, 0xFFFF));

TEST_F(ResampleTest, count_0_still_writes_one_block_byte_exactly_at_an_odd_address) {
    set_dmem_samples(0x5C0 + in, std::vector<std::int16_t>(16, 300));
    fill_dmem(0x5C0 + 0x20, 64, 0x5A);
    resample(0x01, 0x8000, 0, 0x0031);
    EXPECT_EQ(dmem_bytes(0x5C0 + 0x20, 17), std::vector<std::uint8_t>(17, 0x5A));
    EXPECT_NE(dmem_bytes(0x5C0 + 0x31, 16), std::vector<std::uint8_t>(16, 0x5A));
    EXPECT_EQ(dmem_bytes(0x5C0 + 0x41, 31), std::vector<std::uint8_t>(31, 0x5A));
}

TEST_F(ResampleTest, init_with_continuation_takes_pad_and_bytes_from_staging_as_they_are) {
    const std::vector<std::int16_t> continuation = {11, 12, 13, 14, 15, 16, 17, 18};
    set_dmem_samples(0xFA0, continuation);
    set_dmem_half(0xF9A, 6);  // three samples of the continuation come before the input
    std::vector<std::int16_t> input(32);
    for (int i = 0; i < 32; ++i) {
        input[i] = static_cast<std::int16_t>(i * 97 - 700);
    }
    constexpr std::uint16_t odd_in = in + 1;  // every tap read straddles host words
    set_dmem_samples(0x5C0 + odd_in, input);
    resample(0x03, 0x9000, 32, out, odd_in);

    std::vector<std::int16_t> stream = {0, 0, 0, 0, 16, 17, 18};
    stream.insert(stream.end(), input.begin(), input.end());
    EXPECT_EQ(dmem_samples(0x5C0 + out, 16), reference_resample(stream, 0, 2 * 0x9000, 16));
}

}  // namespace
