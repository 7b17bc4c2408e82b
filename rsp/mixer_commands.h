#pragma once

// Commands that scale and combine buffers: the envelope mixer (a voice into dry and wet stereo
// buffers under a volume envelope), the mixer (a buffer into another with a gain) and the pole
// filter. The envelope mixer and the pole filter keep per-voice state in RDRAM.

#include <type_traits>

#include "machine.h"

namespace rsp {

// The scale the accumulating mix applies to the destination (C000[6]).
RSP_INLINE std::int16_t mix_scale() { return dmem_read_s16(mem::constants + 12); }

// --- MIXER ------------------------------------------------------------------------------------

RSP_INLINE void mixer_command(Machine& m) {
    const std::uint32_t blocks = (dmem_read_u16(var::count) + 31u) / 32;
    const __m128i gain = _mm_set1_epi16(static_cast<std::int16_t>(m.parameter()));
    const __m128i scale = _mm_set1_epi16(mix_scale());
    std::uint32_t source = buffer_address(m.w1_high());
    std::uint32_t destination = buffer_address(m.w1_low());
    for (std::uint32_t b = 0; b < blocks; ++b, source += 32, destination += 32) {
        const __m128i d0 = load_words(destination);
        const __m128i d1 = load_words(destination + 16);
        const __m128i x0 = load_words(source);
        const __m128i x1 = load_words(source + 16);
        store_words(destination, mix_lanes(d0, scale, x0, gain));
        store_words(destination + 16, mix_lanes(d1, scale, x1, gain));
    }
}

// --- ENVMIXER ---------------------------------------------------------------------------------

// One channel's envelope: per-lane 16.16 volumes, their target and their per-block rate (16.16).
struct Envelope {
    Vector volume;
    Vector fraction;
    std::int16_t target;
    std::int16_t rate_high;
    std::uint16_t rate_low;
};

// The first block after init: the lanes interpolate, by the weights C0B0, from the volume in lane
// 7 towards that volume times the rate.
RSP_INLINE void envelope_start(Envelope& e, const Vector& one, const Vector& weights) {
    const std::int16_t d7 = e.volume[7];
    const std::int16_t f7 = e.fraction[7];
    const std::int64_t scaled = std::int64_t{d7} * e.rate_low + std::int64_t{d7} * e.rate_high * 65536;
    const std::int16_t x7 = clamp16(scaled >> 16);
    const std::int16_t y7 = madn_result(scaled);
    const auto low = static_cast<std::uint16_t>(static_cast<std::uint16_t>(y7) - static_cast<std::uint16_t>(f7));
    const std::int32_t borrow = static_cast<std::uint16_t>(y7) < static_cast<std::uint16_t>(f7) ? 1 : 0;
    const std::int16_t high = clamp16(std::int32_t{x7} - d7 - borrow);
    RSP_LANE_LOOP
    for (int k = 0; k < lanes; ++k) {
        std::int64_t acc = ((std::int64_t{u16(weights[k])} * low) >> 16) + std::int64_t{u16(weights[k])} * high +
                           std::int64_t{u16(one[k])} * f7;
        e.fraction[k] = madn_result(acc);
        acc += std::int64_t{one[k]} * d7 * 65536;
        e.volume[k] = clamp16(acc >> 16);
    }
}

// The envelope in registers, its lanes in DMEM's word order as the mix reads and writes them.
struct EnvelopeLanes {
    __m128i volume;
    __m128i fraction;
    __m128i target;
    __m128i rate_low;
    __m128i rate_high;
    bool rising;
};

RSP_INLINE EnvelopeLanes envelope_lanes(const Envelope& e) {
    EnvelopeLanes lanes;
    lanes.volume = swap_halfwords(to_lanes(e.volume));
    lanes.fraction = swap_halfwords(to_lanes(e.fraction));
    lanes.target = _mm_set1_epi16(e.target);
    lanes.rate_low = _mm_set1_epi16(static_cast<std::int16_t>(e.rate_low));
    lanes.rate_high = _mm_set1_epi16(e.rate_high);
    lanes.rising = e.rate_high > 0;
    return lanes;
}

// Every later block: each lane's volume is multiplied by the rate once. The 48-bit accumulator
// ((F Rl) >> 16) + D Rl + F Rh + (D Rh << 16) is summed as 16-bit pieces: the low halves of the
// products and the fraction term zero-extended, the high halves and D Rh sign-extended with the
// carries of the low sum, all in 32-bit lanes.
RSP_INLINE void envelope_step(EnvelopeLanes& e) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i d = e.volume;
    const __m128i f = e.fraction;
    // High halves of the mixed-sign products: the unsigned one, less the other factor where the
    // signed factor is negative.
    const __m128i fraction_term = _mm_mulhi_epu16(f, e.rate_low);
    const __m128i cross_low_low = _mm_mullo_epi16(d, e.rate_low);
    const __m128i cross_low_high =
        _mm_sub_epi16(_mm_mulhi_epu16(d, e.rate_low), _mm_and_si128(_mm_srai_epi16(d, 15), e.rate_low));
    const __m128i cross_high_low = _mm_mullo_epi16(f, e.rate_high);
    const __m128i cross_high_high =
        _mm_sub_epi16(_mm_mulhi_epu16(f, e.rate_high), _mm_and_si128(_mm_srai_epi16(e.rate_high, 15), f));
    const __m128i whole_low = _mm_mullo_epi16(d, e.rate_high);
    const __m128i whole_high = _mm_mulhi_epi16(d, e.rate_high);

    auto upper = [&](auto unpack) __attribute__((always_inline)) {
        const __m128i low = _mm_add_epi32(_mm_add_epi32(unpack(fraction_term, zero), unpack(cross_low_low, zero)),
                                          unpack(cross_high_low, zero));
        const __m128i crosses = _mm_add_epi32(_mm_srai_epi32(unpack(cross_low_high, cross_low_high), 16),
                                              _mm_srai_epi32(unpack(cross_high_high, cross_high_high), 16));
        return _mm_add_epi32(_mm_add_epi32(crosses, unpack(whole_low, whole_high)), _mm_srli_epi32(low, 16));
    };
    const __m128i high0 = upper([](__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); });
    const __m128i high1 = upper([](__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); });
    e.volume = _mm_packs_epi32(high0, high1);
    // VMADN: the lower part while the accumulator fits 32 signed bits, else 0x0000 below and
    // 0xFFFF above.
    const __m128i above =
        _mm_packs_epi32(_mm_cmpgt_epi32(high0, _mm_set1_epi32(32767)), _mm_cmpgt_epi32(high1, _mm_set1_epi32(32767)));
    const __m128i below =
        _mm_packs_epi32(_mm_cmplt_epi32(high0, _mm_set1_epi32(-32768)), _mm_cmplt_epi32(high1, _mm_set1_epi32(-32768)));
    const __m128i low = _mm_add_epi16(_mm_add_epi16(fraction_term, cross_low_low), cross_high_low);
    e.fraction = _mm_andnot_si128(below, _mm_or_si128(low, above));
}

// A rising envelope stops at the target from below (compared unsigned), a falling one from above.
RSP_INLINE void envelope_clamp(EnvelopeLanes& e) {
    if (e.rising) {
        const __m128i bias = _mm_set1_epi16(-32768);
        e.volume = _mm_xor_si128(_mm_min_epi16(_mm_xor_si128(e.volume, bias), _mm_xor_si128(e.target, bias)), bias);
    } else {
        e.volume = _mm_max_epi16(e.volume, e.target);
    }
}

// Where one envelope mix reads and writes, and how much.
struct EnvmixerBlocks {
    std::uint32_t in;
    std::uint32_t dry_left;
    std::uint32_t dry_right;
    std::uint32_t wet_left;
    std::uint32_t wet_right;
    std::uint32_t wet_step;
    std::int32_t count;
    bool interpolate;  // the first block takes the interpolated volumes without a step
    std::int16_t dry_gain;
    std::int16_t wet_gain;
    std::int16_t scale;

    // Blocks of eight samples: the interpolated first one, then at least one more, each after a step.
    std::int32_t block_count() const {
        const auto stepped = [](std::int32_t samples) { return samples <= 16 ? 1 : (samples + 15) / 16; };
        return interpolate ? 1 + stepped(count - 16) : stepped(count);
    }
    void next_block() {
        in += 16;
        dry_left += 16;
        dry_right += 16;
        wet_left += wet_step;
        wet_right += wet_step;
    }
};

// The blocks of an envelope mix, eight samples at a time; the envelopes end in the staging area.
RSP_INLINE void envmixer_blocks(EnvmixerBlocks b, EnvelopeLanes left_lanes, EnvelopeLanes right_lanes) {
    // All four destinations are read before any is written back.
    const __m128i dry = _mm_set1_epi16(b.dry_gain);
    const __m128i wet = _mm_set1_epi16(b.wet_gain);
    const __m128i scales = _mm_set1_epi16(b.scale);
    // Only a scale of -32768 lets the mix's sum wrap; other scales take the shorter mix.
    auto mix_block = [&](auto may_wrap) __attribute__((always_inline)) {
        envelope_clamp(left_lanes);
        envelope_clamp(right_lanes);
        const __m128i x = load_words(b.in);
        const __m128i dl = load_words(b.dry_left);
        const __m128i dr = load_words(b.dry_right);
        const __m128i wl = load_words(b.wet_left);
        const __m128i wr = load_words(b.wet_right);
        constexpr bool wraps = decltype(may_wrap)::value;
        const __m128i dl_mixed = mix_lanes<wraps>(dl, scales, x, mulf_lanes(left_lanes.volume, dry));
        const __m128i wl_mixed = mix_lanes<wraps>(wl, scales, x, mulf_lanes(left_lanes.volume, wet));
        const __m128i dr_mixed = mix_lanes<wraps>(dr, scales, x, mulf_lanes(right_lanes.volume, dry));
        const __m128i wr_mixed = mix_lanes<wraps>(wr, scales, x, mulf_lanes(right_lanes.volume, wet));
        store_words(b.dry_left, dl_mixed);
        store_words(b.dry_right, dr_mixed);
        store_words(b.wet_left, wl_mixed);
        store_words(b.wet_right, wr_mixed);
        b.next_block();
    };
    auto mix_blocks = [&](auto may_wrap) __attribute__((always_inline)) {
        for (std::int32_t i = 0, blocks = b.block_count(); i < blocks; ++i) {
            if (i > 0 || !b.interpolate) {
                envelope_step(left_lanes);
                envelope_step(right_lanes);
            }
            mix_block(may_wrap);
        }
    };
    if (b.scale == -32768) {
        mix_blocks(std::true_type{});
    } else {
        mix_blocks(std::false_type{});
    }

    store_words(mem::staging, left_lanes.volume);
    store_words(mem::staging + 0x10, left_lanes.fraction);
    store_words(mem::staging + 0x20, right_lanes.volume);
    store_words(mem::staging + 0x30, right_lanes.fraction);
}

// The same with both channels in one 256-bit register, where the processor has AVX2
// (envmixer_avx2.cpp): half the vector work, and the results bit for bit the same.
void envmixer_blocks_avx2(EnvmixerBlocks blocks, const EnvelopeLanes& left, const EnvelopeLanes& right);

// Whether the processor runs AVX2; asked once.
inline bool wide_vectors() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

RSP_INLINE void envmixer_command(Machine& m, bool state_loaded) {
    const std::uint32_t flags = m.flags();
    const std::uint32_t state = m.segmented(m.w1());
    const Vector one = load_vector(0x050);
    const Vector weights = load_vector(0x0B0);
    const std::int16_t scale = mix_scale();

    Envelope left{};
    Envelope right{};
    std::int16_t dry_gain;
    std::int16_t wet_gain;
    const bool interpolate = (flags & flag_init) && !state_loaded;
    if (interpolate) {
        left.target = dmem_read_s16(var::left_target);
        left.rate_high = dmem_read_s16(var::left_rate);
        left.rate_low = dmem_read_u16(var::left_rate + 2);
        right.target = dmem_read_s16(var::right_target);
        right.rate_high = dmem_read_s16(var::right_rate);
        right.rate_low = dmem_read_u16(var::right_rate + 2);
        dry_gain = dmem_read_s16(var::dry_gain);
        wet_gain = dmem_read_s16(var::wet_gain);
        // Only lane 7 of the volumes feeds the interpolation; the fractions start at zero.
        left.volume[7] = dmem_read_s16(var::left_volume);
        right.volume[7] = dmem_read_s16(var::right_volume);
    } else {
        if (!state_loaded) {
            m.transfer_in(state, mem::staging, 80, at::envmixer_state_loaded);
        }
        left.volume = load_vector(mem::staging);
        left.fraction = load_vector(mem::staging + 0x10);
        right.volume = load_vector(mem::staging + 0x20);
        right.fraction = load_vector(mem::staging + 0x30);
        const Vector parameters = load_vector(mem::staging + 0x40);
        left.target = parameters[0];
        left.rate_high = parameters[1];
        left.rate_low = static_cast<std::uint16_t>(parameters[2]);
        right.target = parameters[3];
        right.rate_high = parameters[4];
        right.rate_low = static_cast<std::uint16_t>(parameters[5]);
        dry_gain = parameters[6];
        wet_gain = parameters[7];
    }

    EnvmixerBlocks blocks;
    const bool aux = flags & flag_aux;
    blocks.in = dmem_read_u16(var::in);
    blocks.dry_left = dmem_read_u16(var::out);
    blocks.dry_right = dmem_read_u16(var::dry_right);
    // Without aux buffers both wet outputs land in one sink that does not advance.
    blocks.wet_left = aux ? dmem_read_u16(var::wet_left) : mem::wet_sink;
    blocks.wet_right = aux ? dmem_read_u16(var::wet_right) : mem::wet_sink;
    blocks.wet_step = aux ? 16 : 0;
    blocks.count = dmem_read_u16(var::count);
    blocks.interpolate = interpolate;
    blocks.dry_gain = dry_gain;
    blocks.wet_gain = wet_gain;
    blocks.scale = scale;
    if (interpolate) {
        envelope_start(left, one, weights);
        envelope_start(right, one, weights);
    }
    if (wide_vectors()) {
        envmixer_blocks_avx2(blocks, envelope_lanes(left), envelope_lanes(right));
    } else {
        envmixer_blocks(blocks, envelope_lanes(left), envelope_lanes(right));
    }
    const Vector parameters{left.target,  left.rate_high,  static_cast<std::int16_t>(left.rate_low),
                            right.target, right.rate_high, static_cast<std::int16_t>(right.rate_low),
                            dry_gain,     wet_gain};
    store_vector(mem::staging + 0x40, parameters);
    m.transfer_out(state, mem::staging, 80, at::envmixer_done);
}

// --- POLEF ------------------------------------------------------------------------------------

RSP_INLINE void polef_command(Machine& m, bool state_loaded) {
    std::int32_t count = dmem_read_u16(var::count);
    if (count == 0 && !state_loaded) {
        return;
    }
    const std::uint32_t state = m.segmented(m.w1());
    std::int16_t y2 = 0;
    std::int16_t y1 = 0;
    if (state_loaded || !(m.flags() & flag_init)) {
        if (!state_loaded) {
            m.transfer_in(state, mem::staging, 8, at::polef_state_loaded);
        }
        y2 = dmem_read_s16(mem::staging + 4);
        y1 = dmem_read_s16(mem::staging + 6);
    }

    const auto gain = static_cast<std::int16_t>(m.parameter());
    const auto shifted_gain = static_cast<std::uint16_t>(gain << 2);
    const Vector row1 = load_vector(mem::codebook);
    const Vector row2 = load_vector(mem::codebook + 0x10);
    Vector scaled;
    RSP_LANE_LOOP
    for (int k = 0; k < lanes; ++k) {
        scaled[k] = static_cast<std::int16_t>((std::int32_t{row2[k]} * shifted_gain) >> 16);
    }
    // The scaled row stays in DMEM: a later ADPCM on codebook page 0 sees it.
    store_vector(mem::codebook + 0x10, scaled);
    std::int16_t diagonal[15] = {};
    diagonal[7] = gain;
    for (int i = 0; i < 7; ++i) {
        diagonal[8 + i] = scaled[i];
    }

    std::uint32_t in = dmem_read_u16(var::in);
    std::uint32_t out = dmem_read_u16(var::out);
    std::uint32_t last_out;
    for (;;) {
        const Vector x = load_vector(in);
        std::uint32_t sum[lanes];
        RSP_LANE_LOOP
        for (int k = 0; k < lanes; ++k) {
            sum[k] = static_cast<std::uint32_t>(std::int32_t{row1[k]} * y2) +
                     static_cast<std::uint32_t>(std::int32_t{row2[k]} * y1);
        }
        RSP_LANE_LOOP
        for (int j = 0; j < lanes; ++j) {
            RSP_LANE_LOOP
            for (int k = 0; k < lanes; ++k) {
                sum[k] += static_cast<std::uint32_t>(std::int32_t{diagonal[7 + k - j]} * x[j]);
            }
        }
        Vector y;
        RSP_LANE_LOOP
        for (int k = 0; k < lanes; ++k) {
            // (S * 4) >> 16
            y[k] = clamp16(static_cast<std::int32_t>(sum[k]) >> 14);
        }
        store_vector(out, y);
        y2 = y[6];
        y1 = y[7];
        last_out = out;
        in += 16;
        out += 16;
        if (count <= 16) {
            break;
        }
        count -= 16;
    }
    m.transfer_out(state, last_out + 8, 8, at::polef_done);
}

}  // namespace rsp
