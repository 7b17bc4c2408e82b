#pragma once

// ADPCM decoding (4-bit frames with a second-order predictor from the codebook) and resampling
// (a four-tap filter whose coefficients are picked by the fractional position). Both keep per-voice
// state in RDRAM between audio frames.

#include <bit>
#include <optional>

#include "machine.h"

namespace rsp {

// --- ADPCM ------------------------------------------------------------------------------------

// A codebook page as the decoder multiplies it: the order-2 rows interleaved for the previous
// two outputs, and the columns of the matrix that weighs the half's inputs x_j into output k
// (b_(k-1-j) below the diagonal, the input scale on it, zeros above), columns 2i and 2i + 1
// interleaved for the pair of inputs a multiply-add takes, for outputs 0-3 and 4-7.
struct AdpcmPage {
    __m128i predictor_low;  // a_k, b_k interleaved for k = 0-3
    __m128i predictor_high;
    __m128i columns_low[lanes / 2];
    __m128i columns_high[lanes / 2];
};

RSP_INLINE AdpcmPage adpcm_page(__m128i a, __m128i b, std::int16_t input_scale) {
    AdpcmPage page;
    page.predictor_low = _mm_unpacklo_epi16(a, b);
    page.predictor_high = _mm_unpackhi_epi16(a, b);
    // Column j is the input scale, then b0 .. b6, moved down j lanes.
    const __m128i first = _mm_insert_epi16(_mm_slli_si128(b, 2), input_scale, 0);
    const __m128i columns[lanes] = {first,
                                    _mm_slli_si128(first, 2),
                                    _mm_slli_si128(first, 4),
                                    _mm_slli_si128(first, 6),
                                    _mm_slli_si128(first, 8),
                                    _mm_slli_si128(first, 10),
                                    _mm_slli_si128(first, 12),
                                    _mm_slli_si128(first, 14)};
    for (int i = 0; i < lanes / 2; ++i) {
        page.columns_low[i] = _mm_unpacklo_epi16(columns[2 * i], columns[2 * i + 1]);
        page.columns_high[i] = _mm_unpackhi_epi16(columns[2 * i], columns[2 * i + 1]);
    }
    return page;
}

// The sums of one half of a frame, S_k = a_k p6 + b_k p7 + sum over j of row_k[j] x_j, for
// outputs 0-3 and 4-7, modulo 2^32 as the accumulator's upper 32 bits hold them (pairwise
// multiply-adds wrap the same way). `previous` holds p6, p7 in elements 6 and 7. Summed by
// columns, each pair of inputs is one broadcast: the shuffle unit does a third of the work that
// row sums and their transposition did.
struct AdpcmSums {
    __m128i low;
    __m128i high;
};

RSP_INLINE AdpcmSums adpcm_sums(const AdpcmPage& page, __m128i previous, __m128i x) {
    const __m128i pair = _mm_shuffle_epi32(previous, 0xFF);
    const __m128i x01 = _mm_shuffle_epi32(x, 0x00);
    const __m128i x23 = _mm_shuffle_epi32(x, 0x55);
    const __m128i x45 = _mm_shuffle_epi32(x, 0xAA);
    const __m128i x67 = _mm_shuffle_epi32(x, 0xFF);
    auto sums = [&](const __m128i(&columns)[lanes / 2], __m128i predictor) __attribute__((always_inline)) {
        const __m128i inputs = _mm_add_epi32(
            _mm_add_epi32(_mm_madd_epi16(x01, columns[0]), _mm_madd_epi16(x23, columns[1])),
            _mm_add_epi32(_mm_madd_epi16(x45, columns[2]), _mm_madd_epi16(x67, columns[3])));
        return _mm_add_epi32(inputs, _mm_madd_epi16(predictor, pair));
    };
    return {sums(page.columns_low, page.predictor_low), sums(page.columns_high, page.predictor_high)};
}

// One half of a frame: output k is clamp16((S_k * output scale) >> 16).
RSP_INLINE __m128i adpcm_half(const AdpcmPage& page, __m128i output_scale, __m128i previous, __m128i x) {
    const auto [s0, s1] = adpcm_sums(page, previous, x);
    // S * scale >> 16 exactly, from the halves of S: high * scale + ((low * scale) >> 16), the
    // second an unsigned-by-signed high product.
    const __m128i high = _mm_packs_epi32(_mm_srai_epi32(s0, 16), _mm_srai_epi32(s1, 16));
    const __m128i low =
        _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(s0, 16), 16), _mm_srai_epi32(_mm_slli_epi32(s1, 16), 16));
    const __m128i low_scaled =
        _mm_sub_epi16(_mm_mulhi_epu16(low, output_scale), _mm_and_si128(_mm_srai_epi16(output_scale, 15), low));
    const __m128i product_low = _mm_mullo_epi16(high, output_scale);
    const __m128i product_high = _mm_mulhi_epi16(high, output_scale);
    const __m128i out0 = _mm_add_epi32(_mm_unpacklo_epi16(product_low, product_high),
                                       _mm_srai_epi32(_mm_unpacklo_epi16(low_scaled, low_scaled), 16));
    const __m128i out1 = _mm_add_epi32(_mm_unpackhi_epi16(product_low, product_high),
                                       _mm_srai_epi32(_mm_unpackhi_epi16(low_scaled, low_scaled), 16));
    return _mm_packs_epi32(out0, out1);
}

// The same for an output scale of 2^k (k from 0 to 14, the game's is 2^5): (S * 2^k) >> 16 is S
// shifted right by 16 - k. Each half predicts from the last, so this chain from one half's sums
// to the next half's bounds the decoder, and here it is a shift and a pack.
RSP_INLINE __m128i adpcm_half_shifted(const AdpcmPage& page, __m128i shift, __m128i previous, __m128i x) {
    const auto [s0, s1] = adpcm_sums(page, previous, x);
    return _mm_packs_epi32(_mm_sra_epi32(s0, shift), _mm_sra_epi32(s1, shift));
}

// The shift that stands for an output scale, or none where the scale is no power of two.
RSP_INLINE std::optional<int> adpcm_output_shift(std::int16_t output_scale) {
    if (output_scale <= 0 || (output_scale & (output_scale - 1)) != 0) return std::nullopt;
    return 16 - std::countr_zero(static_cast<std::uint16_t>(output_scale));
}

// Decodes ceil(count / 32) frames from `in` (9 bytes each) to out + 32 onwards, predicting the
// first from the eight samples at out + 16. Returns the DMEM address of the last frame written.
RSP_INLINE std::uint32_t adpcm_decode(std::uint32_t in, std::uint32_t out, std::uint32_t count) {
    const Vector constants = load_vector(mem::constants);
    const __m128i output_scale = _mm_set1_epi16(constants[4]);
    const std::int16_t input_scale = constants[5];
    // Nibble j of a half sits in data halfword j / 4 under mask j % 4 and is placed by its
    // multiplier (the low 16 bits of the product).
    std::int16_t masks[lanes];
    std::int16_t multipliers[lanes];
    for (int i = 0; i < lanes; ++i) {
        masks[i] = dmem_read_s16(mem::nibble_masks + 2 * (i & 3));
        multipliers[i] = dmem_read_s16(mem::nibble_multipliers + 2 * (i & 3));
    }
    const __m128i mask = to_lanes(std::to_array(masks));
    const __m128i multiplier = to_lanes(std::to_array(multipliers));

    __m128i previous = load_lanes(out + 16);
    const std::uint32_t frames = (count + 31) / 32;
    std::uint32_t frame_out = out + 32;
    // Each page is made once, unless the frames written reach its bytes (a predictor past the
    // codebook reads the buffers): then it is made again from DMEM for every frame.
    AdpcmPage pages[16];
    std::uint32_t made = 0;
    const std::uint32_t written_from = frame_out & dmem_mask;
    const std::uint32_t written_bytes = 32 * frames;
    auto page_of = [&](std::uint32_t index) __attribute__((always_inline)) -> const AdpcmPage& {
        const std::uint32_t address = mem::codebook + 32 * index;
        if (made & (1u << index)) return pages[index];
        pages[index] = adpcm_page(load_lanes(address), load_lanes(address + 16), input_scale);
        const bool overwritten = ((address - written_from) & dmem_mask) < written_bytes ||
                                 ((written_from - address) & dmem_mask) < 32 || written_bytes >= dmem_size;
        if (!overwritten) made |= 1u << index;
        return pages[index];
    };
    const std::optional<int> output_shift = adpcm_output_shift(constants[4]);
    const bool shifted = output_shift.has_value();
    const __m128i shift = _mm_cvtsi32_si128(output_shift.value_or(0));
    for (std::uint32_t f = 0; f < frames; ++f, frame_out += 32) {
        const std::uint32_t frame = in + 9 * f;
        const std::uint8_t header = dmem_read_u8(frame);
        auto nibbles = [&](std::uint32_t first) __attribute__((always_inline)) {
            const std::int16_t data0 = dmem_read_s16(first);
            const std::int16_t data1 = dmem_read_s16(first + 2);
            const __m128i data = _mm_set_epi16(data1, data1, data1, data1, data0, data0, data0, data0);
            return _mm_mullo_epi16(_mm_and_si128(data, mask), multiplier);
        };
        __m128i x0 = nibbles(frame + 1);
        __m128i x1 = nibbles(frame + 5);
        // Scaled down for scales up to 11 by (x * (0x8000 >> (11 - scale))) >> 16, which is an
        // arithmetic shift; larger scales leave the nibbles as they are.
        if (const int scale = header >> 4; scale <= 11) {
            const __m128i shift = _mm_cvtsi32_si128(12 - scale);
            x0 = _mm_sra_epi16(x0, shift);
            x1 = _mm_sra_epi16(x1, shift);
        }

        const AdpcmPage& page = page_of(header & 15u);
        auto half = [&](__m128i before, __m128i x) __attribute__((always_inline)) {
            return shifted ? adpcm_half_shifted(page, shift, before, x) : adpcm_half(page, output_scale, before, x);
        };
        const __m128i first = half(previous, x0);
        // The second half predicts from the first half's clamped outputs.
        const __m128i second = half(first, x1);
        store_lanes(frame_out, first);
        store_lanes(frame_out + 16, second);
        previous = second;
    }
    return frame_out - 32;
}

RSP_INLINE void adpcm_command(Machine& m, bool state_loaded) {
    const std::uint32_t out = dmem_read_u16(var::out);
    const std::uint32_t state = m.segmented(m.w1());
    if (!state_loaded) {
        const Vector zero{};
        store_vector(out, zero);
        store_vector(out + 16, zero);
        if (!(m.flags() & flag_init)) {
            // With the loop flag the first frame is predicted from the loop start's state; the
            // running state address still receives the new state.
            const std::uint32_t source = (m.flags() & flag_loop) ? dmem_read_u32(var::loop_state) : state;
            m.transfer_in(source, out, 32, at::adpcm_state_loaded);
        }
    }
    const std::uint32_t count = dmem_read_u16(var::count);
    const std::uint32_t last = count == 0 ? out : adpcm_decode(dmem_read_u16(var::in), out, count);
    m.transfer_out(state, last, 32, at::adpcm_done);
}

// --- RESAMPLE ---------------------------------------------------------------------------------

// Where the eight lanes of a block read their input taps and coefficients, from their positions.
struct ResampleLanes {
    Vector position;  // whole input samples from the first history sample
    Vector fraction;
    Vector taps;          // DMEM address of the lane's four input samples
    Vector coefficients;  // DMEM address of the lane's four coefficients
};

struct ResampleConstants {
    Vector one;    // C050: the unit the accumulator sums are built from
    Vector first;  // C040 - 2 C050: lane steps of the first block
    Vector next;   // C040 - C050: lane steps of the following blocks from the last lane
    std::int16_t fraction_offset;
    std::int16_t sample_bytes;
    std::int16_t row_bytes;
    Vector select[4];  // C070 .. C0A0: place the lane sums into the output elements
};

RSP_INLINE void resample_addresses(ResampleLanes& block, const ResampleConstants& c, std::int16_t history) {
    Accumulator taps;
    Accumulator coefficients;
    RSP_LANE_LOOP
    for (int k = 0; k < lanes; ++k) {
        taps.add(k, u16(c.one[k]) * history);
        taps.add(k, u16(block.position[k]) * c.sample_bytes);
        taps.settle(k);
        block.taps[k] = taps.lower(k);
        const std::int32_t row = (u16(block.fraction[k]) * 64) >> 16;
        coefficients.add(k, row * c.row_bytes);
        coefficients.add(k, u16(c.one[k]) * 192);
        coefficients.settle(k);
        block.coefficients[k] = coefficients.lower(k);
    }
}

// Splits position accumulators into the whole part and the fraction as the program reads them.
RSP_INLINE void resample_split(ResampleLanes& block, const ResampleConstants& c, Accumulator& acc) {
    RSP_LANE_LOOP
    for (int k = 0; k < lanes; ++k) {
        acc.settle(k);
        block.position[k] = acc.upper(k);
        acc.add(k, u16(c.one[k]) * c.fraction_offset);
        acc.settle(k);
        block.fraction[k] = acc.lower(k);
    }
}

// The pitch is a 1.15 increment (0x8000: one input sample per output), so the lanes step by
// twice it in the 16.16 positions; the product is added twice, as a doubled one may not fit 32 bits.
RSP_INLINE void resample_start(ResampleLanes& block, const ResampleConstants& c, std::uint16_t fraction,
                               std::uint16_t pitch) {
    Accumulator acc;
    RSP_LANE_LOOP
    for (int k = 0; k < lanes; ++k) {
        acc.add(k, c.one[k] * std::int32_t{fraction});
        acc.add(k, c.first[k] * std::int32_t{pitch});
        acc.add(k, c.first[k] * std::int32_t{pitch});
    }
    resample_split(block, c, acc);
}

// The next block continues from the last lane of this one.
RSP_INLINE void resample_advance(ResampleLanes& block, const ResampleConstants& c, std::uint16_t pitch) {
    const std::int32_t fraction = u16(block.fraction[7]);
    const std::int32_t position = block.position[7];
    Accumulator acc;
    RSP_LANE_LOOP
    for (int k = 0; k < lanes; ++k) {
        acc.add(k, c.one[k] * fraction);
        acc.add_high(k, c.one[k] * position);
        acc.add(k, c.next[k] * std::int32_t{pitch});
        acc.add(k, c.next[k] * std::int32_t{pitch});
    }
    resample_split(block, c, acc);
}

// Four consecutive halfwords at any address, to out[0], out[stride], ... Even addresses that do
// not wrap read two or three whole host words (each holds the halfword at the lower address in its
// upper half).
RSP_INLINE void read_four_halfwords(std::uint32_t address, std::int16_t* out, int stride) {
    address &= dmem_mask;
    auto upper = [](std::uint32_t word) { return static_cast<std::int16_t>(word >> 16); };
    auto lower = [](std::uint32_t word) { return static_cast<std::int16_t>(word); };
    if ((address & 3u) == 0 && address <= dmem_size - 8) {
        std::uint32_t words[2];
        std::memcpy(words, dmem + address, sizeof words);
        out[0] = upper(words[0]);
        out[stride] = lower(words[0]);
        out[2 * stride] = upper(words[1]);
        out[3 * stride] = lower(words[1]);
        return;
    }
    if ((address & 3u) == 2 && address <= dmem_size - 10) {
        std::uint32_t words[3];
        std::memcpy(words, dmem + address - 2, sizeof words);
        out[0] = lower(words[0]);
        out[stride] = upper(words[1]);
        out[2 * stride] = lower(words[1]);
        out[3 * stride] = upper(words[2]);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        out[i * stride] = dmem_read_s16(address + 2 * i);
    }
}

RSP_INLINE Vector resample_block(const ResampleLanes& block, const ResampleConstants& c) {
    // Gather every lane's taps and coefficients, then filter all lanes at once.
    std::int16_t taps[4][lanes];
    std::int16_t weights[4][lanes];
    RSP_LANE_LOOP
    for (int k = 0; k < lanes; ++k) {
        read_four_halfwords(static_cast<std::uint16_t>(block.taps[k]), &taps[0][k], lanes);
        read_four_halfwords(static_cast<std::uint16_t>(block.coefficients[k]), &weights[0][k], lanes);
    }
    Vector sums;
    RSP_LANE_LOOP
    for (int k = 0; k < lanes; ++k) {
        const std::int32_t q0 = mulf(taps[0][k], weights[0][k]);
        const std::int32_t q1 = mulf(taps[1][k], weights[1][k]);
        const std::int32_t q2 = mulf(taps[2][k], weights[2][k]);
        const std::int32_t q3 = mulf(taps[3][k], weights[3][k]);
        sums[k] = clamp16(std::int32_t{clamp16(q0 + q1)} + clamp16(q2 + q3));
    }

    // Output element e sums the lanes j + (e AND 4) weighted by the selection vectors.
    Accumulator acc;
    for (int j = 0; j < 4; ++j) {
        Vector lane_sums;  // sums[j] in elements 0-3, sums[j + 4] in 4-7
        std::fill(lane_sums.begin(), lane_sums.begin() + 4, sums[j]);
        std::fill(lane_sums.begin() + 4, lane_sums.end(), sums[j + 4]);
        RSP_LANE_LOOP
        for (int e = 0; e < lanes; ++e) {
            acc.add(e, u16(c.select[j][e]) * lane_sums[e]);
        }
    }
    Vector out;
    RSP_LANE_LOOP
    for (int e = 0; e < lanes; ++e) {
        acc.settle(e);
        out[e] = acc.lower(e);
    }
    return out;
}

// Where the next call starts: the DMEM address of its first sample and its fraction.
struct ResampleEnd {
    std::uint16_t next;
    std::uint16_t fraction;
};

// The blocks as the program computes them, for any constants and addresses.
RSP_INLINE ResampleEnd resample_blocks(const ResampleConstants& c, std::int16_t history, std::uint16_t fraction,
                                       std::uint16_t pitch, std::int32_t count, std::uint32_t out) {
    ResampleLanes block;
    resample_start(block, c, fraction, pitch);
    resample_addresses(block, c, history);
    for (;;) {
        store_vector(out, resample_block(block, c));
        out += 16;
        resample_advance(block, c, pitch);
        resample_addresses(block, c, history);
        const bool last = count <= 16;
        count -= 16;
        if (last) {
            break;
        }
    }
    return {static_cast<std::uint16_t>(block.taps[0]), static_cast<std::uint16_t>(block.fraction[0])};
}

// Whether the constant vectors C040-C0A0 are the usual ones: lane k steps k pitches, samples are
// halfwords, the coefficient rows are 8 bytes from 0x0C0 and each output element takes its own
// lane's sum. Compared as DMEM's host words (the halfword at the lower address in the upper half).
RSP_INLINE bool resample_constants_are_usual() {
    static constexpr std::uint32_t usual[28] = {
        0x00020003, 0x00040005, 0x00060007, 0x00080009,  // C040
        0x00010001, 0x00010001, 0x00010001, 0x00010001,  // C050
        0x00000000, 0x00020000, 0x00080000, 0x00000000,  // C060
        0x00010000, 0x00000000, 0x00010000, 0x00000000,  // C070
        0x00000001, 0x00000000, 0x00000001, 0x00000000,  // C080
        0x00000000, 0x00010000, 0x00000000, 0x00010000,  // C090
        0x00000000, 0x00000001, 0x00000000, 0x00000001,  // C0A0
    };
    return std::memcmp(dmem + 0x040, usual, sizeof usual) == 0;
}

inline constexpr std::uint32_t resample_rows = 0x0C0;

// The blocks with the usual constants. Then output n sits at P = fraction + 2 n pitch in plain 32
// bits (16.16, never large enough to clamp), reads the four samples from history + 2 (P >> 16)
// and the coefficient row P >> 10 & 63, so the samples and rows are staged once in host order and
// each block is four SSE2 products of two lanes each. Declines (changing nothing) where the
// samples would wrap DMEM or the output could overwrite what the blocks read.
RSP_INLINE bool resample_blocks_direct(std::int16_t history, std::uint16_t fraction, std::uint16_t pitch,
                                       std::int32_t count, std::uint32_t out, ResampleEnd& end) {
    const std::uint32_t blocks = count <= 16 ? 1 : (static_cast<std::uint32_t>(count) + 15) / 16;
    const std::uint32_t first = static_cast<std::uint16_t>(history) & dmem_mask;
    const std::uint32_t step = 2 * std::uint32_t{pitch};
    const std::uint32_t samples = ((fraction + (8 * blocks - 1) * step) >> 16) + 4;
    const std::uint32_t output = out & dmem_mask;
    const std::uint32_t output_end = output + 16 * blocks;
    if ((first & 1u) != 0 || first + 2 * samples > dmem_size || output_end > dmem_size ||
        (output < first + 2 * samples && first < output_end) ||
        (output < resample_rows + 512 && resample_rows < output_end)) {
        return false;
    }

    alignas(16) std::int16_t rows[64 * 4];
    for (int i = 0; i < 32; ++i) {
        _mm_store_si128(reinterpret_cast<__m128i*>(rows) + i, load_lanes(resample_rows + 16 * i));
    }
    // From the word holding the first sample; reads past the samples only load DMEM bytes.
    alignas(16) std::int16_t staged[dmem_size / 2 + 16];
    const std::uint32_t aligned = first & ~3u;
    const std::uint32_t vectors = (first - aligned + 2 * samples + 15) / 16;
    for (std::uint32_t i = 0; i < vectors; ++i) {
        _mm_store_si128(reinterpret_cast<__m128i*>(staged) + i, load_lanes(aligned + 16 * i));
    }
    const std::int16_t* tap = staged + (first - aligned) / 2;

    auto lane_pair = [&](std::uint32_t p) __attribute__((always_inline)) {
        const std::uint32_t q = p + step;
        const __m128i taps = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(tap + (p >> 16))),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tap + (q >> 16))));
        const __m128i weights =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + 4 * (p >> 10 & 63))),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + 4 * (q >> 10 & 63))));
        return mulf_lanes(taps, weights);  // lane n's four products, then lane n + 1's
    };

    std::uint32_t position = fraction;
    for (std::uint32_t b = 0; b < blocks; ++b, position += 8 * step) {
        const __m128i l01 = lane_pair(position);
        const __m128i l23 = lane_pair(position + 2 * step);
        const __m128i l45 = lane_pair(position + 4 * step);
        const __m128i l67 = lane_pair(position + 6 * step);
        // Transpose to one register per tap.
        const __m128i a = _mm_unpacklo_epi16(l01, l23);
        const __m128i b2 = _mm_unpackhi_epi16(l01, l23);
        const __m128i c = _mm_unpacklo_epi16(l45, l67);
        const __m128i d = _mm_unpackhi_epi16(l45, l67);
        const __m128i taps01_low = _mm_unpacklo_epi16(a, b2);  // taps 0, 1 of lanes 0-3
        const __m128i taps23_low = _mm_unpackhi_epi16(a, b2);
        const __m128i taps01_high = _mm_unpacklo_epi16(c, d);  // of lanes 4-7
        const __m128i taps23_high = _mm_unpackhi_epi16(c, d);
        const __m128i q0 = _mm_unpacklo_epi64(taps01_low, taps01_high);
        const __m128i q1 = _mm_unpackhi_epi64(taps01_low, taps01_high);
        const __m128i q2 = _mm_unpacklo_epi64(taps23_low, taps23_high);
        const __m128i q3 = _mm_unpackhi_epi64(taps23_low, taps23_high);
        store_lanes(out + 16 * b, _mm_adds_epi16(_mm_adds_epi16(q0, q1), _mm_adds_epi16(q2, q3)));
    }
    end.next = static_cast<std::uint16_t>(history + 2 * (position >> 16));
    end.fraction = static_cast<std::uint16_t>(position);
    return true;
}

RSP_INLINE ResampleConstants resample_constants() {
    ResampleConstants c;
    const Vector c040 = load_vector(0x040);
    c.one = load_vector(0x050);
    const Vector c060 = load_vector(0x060);
    RSP_LANE_LOOP
    for (int k = 0; k < lanes; ++k) {
        c.next[k] = clamp16(std::int32_t{c040[k]} - c.one[k]);
        c.first[k] = clamp16(std::int32_t{c.next[k]} - c.one[k]);
    }
    c.fraction_offset = c060[0];
    c.sample_bytes = c060[2];
    c.row_bytes = c060[4];
    for (int j = 0; j < 4; ++j) {
        c.select[j] = load_vector(0x070 + 0x10 * j);
    }
    return c;
}

RSP_INLINE void resample_command(Machine& m, bool state_loaded) {
    const std::uint32_t flags = m.flags();
    if (!state_loaded) {
        const std::uint32_t state = m.segmented(m.w1());
        dmem_write_u32(mem::resample_state_address, state);
        if (!(flags & flag_init)) {
            m.transfer_in(state, mem::staging, 32, at::resample_state_loaded);
        } else {
            dmem_write_u32(mem::staging, 0);
            dmem_write_u32(mem::staging + 4, 0);
            dmem_write_u16(mem::staging + 8, 0);
        }
    }

    // State: four history samples, the fraction, the pad and sixteen continuation bytes.
    const auto in = static_cast<std::int16_t>(dmem_read_u16(var::in));
    auto base = in;
    if (flags & flag_continuation) {
        move_dmem_bytes(in - 16, mem::staging + 0x10, 16);
        base = static_cast<std::int16_t>(in - dmem_read_u16(mem::staging + 0x0A));
    }
    move_dmem_bytes(base - 8, mem::staging, 8);
    const auto history = static_cast<std::int16_t>(base - 8);
    const std::uint16_t fraction = dmem_read_u16(mem::staging + 8);
    const std::uint16_t pitch = m.parameter();
    const std::int32_t count = static_cast<std::int16_t>(dmem_read_u16(var::count));
    const std::uint32_t out = dmem_read_u16(var::out);

    ResampleEnd end;
    if (!resample_constants_are_usual() || !resample_blocks_direct(history, fraction, pitch, count, out, end)) {
        end = resample_blocks(resample_constants(), history, fraction, pitch, count, out);
    }

    // The next call starts at the first position not yet produced: its four samples, its
    // fraction, and the rest of its 16-byte block (aligned like `in`) for the continuation.
    dmem_write_u16(mem::staging + 8, end.fraction);
    move_dmem_bytes(mem::staging, end.next, 8);
    const std::uint32_t misalignment = (end.next - static_cast<std::uint16_t>(in) + 8) & 15u;
    dmem_write_u16(mem::staging + 0x0A, static_cast<std::uint16_t>(misalignment != 0 ? 16 - misalignment : 0));
    move_dmem_bytes(mem::staging + 0x10, end.next + 8 - misalignment, 16);
    m.transfer_out(dmem_read_u32(mem::resample_state_address), mem::staging, 32, at::resample_done);
}

}  // namespace rsp
