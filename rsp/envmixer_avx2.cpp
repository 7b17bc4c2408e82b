// The envelope mixer's blocks with the left channel in the low 128 bits of each register and the
// right one in the high 128 bits. Every operation is the SSE2 one of mixer_commands.h on both
// halves at once (AVX2's unpacks and packs work within each half), so results match bit for bit.
// Only this file is built for AVX2; the command calls it where the processor has it.

#include <immintrin.h>

#include <type_traits>

#include "mixer_commands.h"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace rsp {

namespace {

// Forces each helper into its caller, so the 256-bit values they pass around stay in registers
// instead of going through calls.
#define RSP_AVX2_INLINE [[gnu::always_inline]] inline

// Each volume and fraction pair is a 16.16 number: signed upper part, unsigned lower part, with
// the rate split the same way. Stepping and clamping change only volume and fraction; the other
// fields hold for the whole command.
struct StereoEnvelope {
    __m256i volume;
    __m256i fraction;
    __m256i target;
    __m256i rate_low;
    __m256i rate_high;
    __m256i rising;  // all ones in the half of a channel whose envelope rises
};

// The cast leaves the upper 128 bits undefined; the insert then fills them.
RSP_AVX2_INLINE __m256i halves(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Unpacks of the low or the high four lanes of each half.
template <bool high>
RSP_AVX2_INLINE __m256i unpack(__m256i a, __m256i b) {
    return high ? _mm256_unpackhi_epi16(a, b) : _mm256_unpacklo_epi16(a, b);
}

// Bits 16 and up of four lanes' accumulators in each half, as `envelope_step` sums them.
template <bool high>
RSP_AVX2_INLINE __m256i envelope_upper(__m256i fraction_term, __m256i cross_low_low, __m256i cross_high_low,
                                       __m256i cross_low_high, __m256i cross_high_high, __m256i whole_low,
                                       __m256i whole_high) {
    const __m256i zero = _mm256_setzero_si256();
    // Three zero-extended 16-bit terms sum to at most 196605, so the carry into bit 16 is 0 to 2
    // and survives in a 32-bit lane.
    const __m256i low = _mm256_add_epi32(
        _mm256_add_epi32(unpack<high>(fraction_term, zero), unpack<high>(cross_low_low, zero)),
        unpack<high>(cross_high_low, zero));
    // Unpacking a register with itself puts each word in the top of a 32-bit lane, and the
    // arithmetic shift then sign-extends it.
    const __m256i crosses = _mm256_add_epi32(_mm256_srai_epi32(unpack<high>(cross_low_high, cross_low_high), 16),
                                             _mm256_srai_epi32(unpack<high>(cross_high_high, cross_high_high), 16));
    // Interleaving the low and high product words rebuilds the full signed 32-bit volume times
    // rate_high.
    return _mm256_add_epi32(_mm256_add_epi32(crosses, unpack<high>(whole_low, whole_high)), _mm256_srli_epi32(low, 16));
}

// Multiplies each 16.16 volume by the 16.16 rate. For example, 16384.5 (volume 0x4000, fraction
// 0x8000) at rate 1.5 (high 1, low 0x8000) sums to 0x6000 above and 0xC000 below, which is
// 24576.75.
RSP_AVX2_INLINE void envelope_step(StereoEnvelope& e) {
    const __m256i d = e.volume;
    const __m256i f = e.fraction;
    const __m256i fraction_term = _mm256_mulhi_epu16(f, e.rate_low);
    const __m256i cross_low_low = _mm256_mullo_epi16(d, e.rate_low);
    // The subtraction corrects for a negative volume: -2 times 0x8000 gives 0x7FFF unsigned, and
    // less 0x8000 that is -1, the high half of -65536.
    const __m256i cross_low_high =
        _mm256_sub_epi16(_mm256_mulhi_epu16(d, e.rate_low), _mm256_and_si256(_mm256_srai_epi16(d, 15), e.rate_low));
    const __m256i cross_high_low = _mm256_mullo_epi16(f, e.rate_high);
    // Here the rate is the signed factor, so its sign selects the correction and the fraction
    // stays unsigned.
    const __m256i cross_high_high = _mm256_sub_epi16(_mm256_mulhi_epu16(f, e.rate_high),
                                                     _mm256_and_si256(_mm256_srai_epi16(e.rate_high, 15), f));
    const __m256i whole_low = _mm256_mullo_epi16(d, e.rate_high);
    const __m256i whole_high = _mm256_mulhi_epi16(d, e.rate_high);

    const __m256i high0 = envelope_upper<false>(fraction_term, cross_low_low, cross_high_low, cross_low_high,
                                                cross_high_high, whole_low, whole_high);
    const __m256i high1 = envelope_upper<true>(fraction_term, cross_low_low, cross_high_low, cross_low_high,
                                               cross_high_high, whole_low, whole_high);
    // The pack saturates and restores lane order within each half. A sum of 40000 becomes 32767,
    // so the range tests below must use the unpacked sums.
    e.volume = _mm256_packs_epi32(high0, high1);
    const __m256i top = _mm256_set1_epi32(32767);
    const __m256i bottom = _mm256_set1_epi32(-32768);
    const __m256i above = _mm256_packs_epi32(_mm256_cmpgt_epi32(high0, top), _mm256_cmpgt_epi32(high1, top));
    const __m256i below = _mm256_packs_epi32(_mm256_cmpgt_epi32(bottom, high0), _mm256_cmpgt_epi32(bottom, high1));
    // These adds may wrap; their carries are already counted in the upper sums.
    const __m256i low = _mm256_add_epi16(_mm256_add_epi16(fraction_term, cross_low_low), cross_high_low);
    e.fraction = _mm256_andnot_si256(below, _mm256_or_si256(low, above));
}

// The two channels may move in opposite directions, so both limits are computed and the mask picks
// one per half.
RSP_AVX2_INLINE void envelope_clamp(StereoEnvelope& e) {
    const __m256i bias = _mm256_set1_epi16(-32768);
    // Flipping the top bit makes the signed minimum order words as unsigned: 0x9000 against a
    // target of 0x7000 yields 0x7000, where a plain signed minimum would keep 0x9000.
    const __m256i from_below = _mm256_xor_si256(
        _mm256_min_epi16(_mm256_xor_si256(e.volume, bias), _mm256_xor_si256(e.target, bias)), bias);
    const __m256i from_above = _mm256_max_epi16(e.volume, e.target);
    e.volume = _mm256_blendv_epi8(from_above, from_below, e.rising);
}

// Rounded, saturated (2ab + 0x8000) >> 16. The carry rounds the top two bits of the low product:
// 16384 times 3 has high 0 and top bits 3, so the carry and the result are 2. For -32768 squared,
// the doubling saturates to 32767.
RSP_AVX2_INLINE __m256i mulf(__m256i a, __m256i b) {
    const __m256i high = _mm256_mulhi_epi16(a, b);
    const __m256i carry = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(a, b), 14), _mm256_set1_epi16(1)), 1);
    return _mm256_adds_epi16(_mm256_adds_epi16(high, high), carry);
}

// The accumulating mix of four lanes of each half, before packing.
template <bool may_wrap>
RSP_AVX2_INLINE __m256i mix_half(__m256i values, __m256i factors) {
    // Each 32-bit lane is destination times scale plus input times gain, rounded by half before
    // the shift by 15.
    const __m256i shifted =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(values, factors), _mm256_set1_epi32(0x4000)), 15);
    if constexpr (!may_wrap) {
        return shifted;
    }
    // Only four factors of -32768 overflow the sum, to -2^31, which shifts to -65536; no other
    // input reaches that value. Subtracting the mask shifted by 17 adds 131072, giving the true
    // 65536, which the pack saturates to 32767.
    const __m256i wrapped = _mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(-65536));
    return _mm256_sub_epi32(shifted, _mm256_slli_epi32(wrapped, 17));
}

// Interleaving destination with input, and scale with gain, forms the pairs that the multiply-add
// sums.
template <bool may_wrap>
RSP_AVX2_INLINE __m256i mix(__m256i destination, __m256i scale, __m256i input, __m256i gain) {
    return _mm256_packs_epi32(
        mix_half<may_wrap>(unpack<false>(destination, input), unpack<false>(scale, gain)),
        mix_half<may_wrap>(unpack<true>(destination, input), unpack<true>(scale, gain)));
}

}  // namespace

// Steps, clamps and mixes block by block on its own copies of the addresses and envelopes, then
// leaves the final volumes and fractions in staging, where the caller appends the parameters
// before saving the state.
void envmixer_blocks_avx2(EnvmixerBlocks b, const EnvelopeLanes& left, const EnvelopeLanes& right) {
    const auto rising_mask = [](const EnvelopeLanes& e) { return _mm_set1_epi16(e.rising ? -1 : 0); };
    StereoEnvelope e{halves(left.volume, right.volume),       halves(left.fraction, right.fraction),
                     halves(left.target, right.target),       halves(left.rate_low, right.rate_low),
                     halves(left.rate_high, right.rate_high), halves(rising_mask(left), rising_mask(right))};
    const __m256i dry = _mm256_set1_epi16(b.dry_gain);
    const __m256i wet = _mm256_set1_epi16(b.wet_gain);
    const __m256i scales = _mm256_set1_epi16(b.scale);
    auto mix_block = [&](auto may_wrap) __attribute__((always_inline)) {
        // The clamp comes before the gains are formed, so even an interpolated first block cannot
        // mix beyond the target.
        envelope_clamp(e);
        // All four destinations are read before any is written back.
        const __m256i x = _mm256_broadcastsi128_si256(load_words(b.in));
        const __m256i dry_lanes = halves(load_words(b.dry_left), load_words(b.dry_right));
        const __m256i wet_lanes = halves(load_words(b.wet_left), load_words(b.wet_right));
        constexpr bool wraps = decltype(may_wrap)::value;
        const __m256i dry_mixed = mix<wraps>(dry_lanes, scales, x, mulf(e.volume, dry));
        const __m256i wet_mixed = mix<wraps>(wet_lanes, scales, x, mulf(e.volume, wet));
        // Without aux buffers both wet addresses name the same sink, so the right channel, stored
        // last, is what remains there.
        store_words(b.dry_left, _mm256_castsi256_si128(dry_mixed));
        store_words(b.dry_right, _mm256_extracti128_si256(dry_mixed, 1));
        store_words(b.wet_left, _mm256_castsi256_si128(wet_mixed));
        store_words(b.wet_right, _mm256_extracti128_si256(wet_mixed, 1));
        b.next_block();
    };
    auto mix_blocks = [&](auto may_wrap) __attribute__((always_inline)) {
        // The count is taken once, and at least one block runs: a count of 0 mixes one block, or
        // two when interpolating.
        for (std::int32_t i = 0, blocks = b.block_count(); i < blocks; ++i) {
            if (i > 0 || !b.interpolate) envelope_step(e);
            mix_block(may_wrap);
        }
    };
    // The scale is fixed for the command, so one test outside the loop selects the variant.
    if (b.scale == -32768) {
        mix_blocks(std::true_type{});
    } else {
        mix_blocks(std::false_type{});
    }

    // The order is left volume, left fraction, right volume, right fraction, as a later command
    // without the init flag reloads them.
    store_words(mem::staging, _mm256_castsi256_si128(e.volume));
    store_words(mem::staging + 0x10, _mm256_castsi256_si128(e.fraction));
    store_words(mem::staging + 0x20, _mm256_extracti128_si256(e.volume, 1));
    store_words(mem::staging + 0x30, _mm256_extracti128_si256(e.fraction, 1));
}

}  // namespace rsp

#pragma GCC pop_options
