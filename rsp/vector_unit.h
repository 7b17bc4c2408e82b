#pragma once

// The RSP as the audio commands use it: eight signed 16-bit lanes with the vector unit's exact
// accumulator arithmetic, byte-exact vector moves between DMEM and lanes, and the DMA engine
// between RDRAM and DMEM. The hot lane operations are written with SSE2 (the baseline of x86-64);
// the rest are loops over eight plain array elements, which the compiler turns into 128-bit SIMD.
// Nothing here allocates or calls out.

#include <emmintrin.h>
#include <vantor/rsp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#define RSP_INLINE [[gnu::always_inline]] inline

// Marks an eight-lane loop. GCC's loop vectoriser turns such a loop into 128-bit SIMD; unrolled
// first (as it does to short loops), its straight-line vectoriser leaves most of this arithmetic
// scalar.
#define RSP_LANE_LOOP _Pragma("GCC unroll 1")

namespace rsp {

using vantor::rsp::dmem;
using vantor::rsp::dmem_mask;
using vantor::rsp::dmem_read_u16;
using vantor::rsp::dmem_read_u32;
using vantor::rsp::dmem_read_u8;
using vantor::rsp::dmem_size;
using vantor::rsp::dmem_write_u16;
using vantor::rsp::dmem_write_u32;
using vantor::rsp::dmem_write_u8;

inline constexpr int lanes = 8;
using Vector = std::array<std::int16_t, lanes>;

RSP_INLINE std::int16_t dmem_read_s16(std::uint32_t address) {
    return static_cast<std::int16_t>(dmem_read_u16(address));
}

// --- Lane arithmetic -------------------------------------------------------------------------

template <typename T>
RSP_INLINE std::int16_t clamp16(T value) {
    return static_cast<std::int16_t>(std::clamp<T>(value, -32768, 32767));
}

RSP_INLINE std::int32_t u16(std::int16_t value) { return static_cast<std::uint16_t>(value); }

// The element that VMADN (and VMUDN) leave: the accumulator's low part while the accumulator fits
// in 32 signed bits, else 0x0000 below and 0xFFFF above.
RSP_INLINE std::int16_t madn_result(std::int64_t accumulator) {
    if (accumulator < INT32_MIN) {
        return 0;
    }
    if (accumulator > INT32_MAX) {
        return -1;
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(accumulator));
}

// Eight lanes of the 48-bit accumulator in 32-bit pieces: `high` holds bits 16 and up, `low` the
// bits 0-15 added so far (its carries move up on `settle`). A product of two elements fits 32 bits,
// so building a sum is plain 32-bit lane arithmetic.
struct Accumulator {
    std::int32_t high[lanes] = {};
    std::int32_t low[lanes] = {};

    // += a 32-bit product (or any 32-bit value)
    RSP_INLINE void add(int k, std::int32_t value) {
        low[k] += value & 0xFFFF;
        high[k] += value >> 16;
    }
    // += value << 16
    RSP_INLINE void add_high(int k, std::int32_t value) { high[k] += value; }
    RSP_INLINE void settle(int k) {
        high[k] += low[k] >> 16;
        low[k] &= 0xFFFF;
    }
    // What VMUDM/VMADM/VMUDH/VMADH leave (after `settle`): clamp16(acc >> 16).
    RSP_INLINE std::int16_t upper(int k) const { return clamp16(high[k]); }
    // What VMUDN/VMADN leave (after `settle`): the low part while acc fits 32 signed bits.
    RSP_INLINE std::int16_t lower(int k) const {
        const std::int32_t value = high[k] < -32768 ? 0 : high[k] > 32767 ? 0xFFFF : low[k];
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    }
};

// VMULF of one lane: clamp16((2ab + 0x8000) >> 16). Halved, the sum fits 32 bits; only
// -32768 * -32768 reaches 32768 and saturates.
RSP_INLINE std::int16_t mulf(std::int16_t a, std::int16_t b) {
    const std::int32_t product = std::int32_t{a} * b;
    return static_cast<std::int16_t>(std::min((product + 0x4000) >> 15, 32767));
}

// The accumulating mix: VMULF of the destination by a scale, then VMACF of input and gain:
// clamp16((2dc + 0x8000 + 2xg) >> 16). Halved: floor((dc + xg + 0x4000) / 2^15). Both products
// reach 2^30 only for -32768 * -32768, so the sum of the halves (each product shifted right by
// one, the two dropped low bits added back together) stays inside 32 bits.
RSP_INLINE std::int16_t mix_lane(std::int16_t d, std::int16_t scale, std::int16_t x, std::int16_t gain) {
    const std::int32_t p = std::int32_t{d} * scale;
    const std::int32_t q = std::int32_t{x} * gain;
    const std::int32_t halves = (p >> 1) + (q >> 1) + 0x2000 + (p & q & 1);
    return clamp16(halves >> 14);
}

// --- Eight lanes in one SSE2 register ----------------------------------------------------------

RSP_INLINE __m128i to_lanes(const Vector& v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data())); }

RSP_INLINE Vector from_lanes(__m128i lanes) {
    Vector v;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v.data()), lanes);
    return v;
}

// VMULF of eight lanes: (ab + 0x4000) >> 15 is twice the high half of the product plus the
// rounding carry out of the low half, (low >> 14) + 1 halved. Only -32768 * -32768 makes twice
// the high half leave 16 bits, and the saturating add clamps it exactly there.
RSP_INLINE __m128i mulf_lanes(__m128i a, __m128i b) {
    const __m128i high = _mm_mulhi_epi16(a, b);
    const __m128i carry =
        _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(a, b), 14), _mm_set1_epi16(1)), 1);
    return _mm_adds_epi16(_mm_adds_epi16(high, high), carry);
}

// The accumulating mix of eight lanes, each as `mix_lane` computes it: floor((dc + xg + 0x4000) / 2^15)
// clamped, the sum by a pairwise multiply-add. That sum leaves 32 bits only when all four factors
// are -32768 (it wraps to -2^31, the one way to reach -65536 after the shift), which is put right
// to 65536 before the packing clamps it; `may_wrap` false skips that where the scale is not -32768.
template <bool may_wrap = true>
RSP_INLINE __m128i mix_lanes(__m128i destination, __m128i scale, __m128i input, __m128i gain) {
    auto half = [](__m128i values, __m128i factors) __attribute__((always_inline)) {
        const __m128i shifted =
            _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(values, factors), _mm_set1_epi32(0x4000)), 15);
        if constexpr (!may_wrap) {
            return shifted;
        }
        const __m128i wrapped = _mm_cmpeq_epi32(shifted, _mm_set1_epi32(-65536));
        return _mm_sub_epi32(shifted, _mm_slli_epi32(wrapped, 17));
    };
    return _mm_packs_epi32(half(_mm_unpacklo_epi16(destination, input), _mm_unpacklo_epi16(scale, gain)),
                           half(_mm_unpackhi_epi16(destination, input), _mm_unpackhi_epi16(scale, gain)));
}

// Swaps the halfwords of every 32-bit word: DMEM's byte rule between host words and lanes.
RSP_INLINE __m128i swap_halfwords(__m128i words) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(words, 0xB1), 0xB1); }

// --- Vector moves between DMEM and lanes ------------------------------------------------------

// The sixteen bytes at `address` (any alignment, wrapping at 4096), element 0 at the lowest.
RSP_INLINE Vector load_vector(std::uint32_t address) {
    address &= dmem_mask;
    Vector v;
    if ((address & 3u) == 0 && address <= dmem_size - 16) {
        // Whole host words: each holds two elements, the lower address in its upper half, so
        // swapping the halves of every word puts the elements in order.
        std::uint32_t words[4];
        std::memcpy(words, dmem + address, sizeof words);
        for (auto& word : words) {
            word = word << 16 | word >> 16;
        }
        std::memcpy(v.data(), words, sizeof words);
        return v;
    }
    for (int e = 0; e < lanes; ++e) {
        v[e] = dmem_read_s16(address + 2 * e);
    }
    return v;
}

RSP_INLINE void store_vector(std::uint32_t address, const Vector& v) {
    address &= dmem_mask;
    if ((address & 3u) == 0 && address <= dmem_size - 16) {
        std::uint32_t words[4];
        std::memcpy(words, v.data(), sizeof words);
        for (auto& word : words) {
            word = word << 16 | word >> 16;
        }
        std::memcpy(dmem + address, words, sizeof words);
        return;
    }
    for (int e = 0; e < lanes; ++e) {
        dmem_write_u16(address + 2 * e, static_cast<std::uint16_t>(v[e]));
    }
}

// The same moves with the lanes in an SSE2 register.
RSP_INLINE __m128i load_lanes(std::uint32_t address) {
    address &= dmem_mask;
    if ((address & 3u) == 0 && address <= dmem_size - 16) {
        return swap_halfwords(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dmem + address)));
    }
    return to_lanes(load_vector(address));
}

RSP_INLINE void store_lanes(std::uint32_t address, __m128i lanes) {
    address &= dmem_mask;
    if ((address & 3u) == 0 && address <= dmem_size - 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dmem + address), swap_halfwords(lanes));
        return;
    }
    store_vector(address, from_lanes(lanes));
}

// The same with the elements in DMEM's word order (each pair swapped), for lane-by-lane work
// that never moves an element to another lane: aligned, it is a plain 16-byte move.
RSP_INLINE __m128i load_words(std::uint32_t address) {
    address &= dmem_mask;
    if ((address & 3u) == 0 && address <= dmem_size - 16) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(dmem + address));
    }
    return swap_halfwords(to_lanes(load_vector(address)));
}

RSP_INLINE void store_words(std::uint32_t address, __m128i words) {
    address &= dmem_mask;
    if ((address & 3u) == 0 && address <= dmem_size - 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dmem + address), words);
        return;
    }
    store_vector(address, from_lanes(swap_halfwords(words)));
}

// Copies up to 16 bytes inside DMEM; all are read before any is written, as one vector move.
RSP_INLINE void move_dmem_bytes(std::uint32_t destination, std::uint32_t source, std::uint32_t count) {
    std::uint8_t bytes[16];
    for (std::uint32_t i = 0; i < count; ++i) {
        bytes[i] = dmem_read_u8(source + i);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        dmem_write_u8(destination + i, bytes[i]);
    }
}

// --- DMA between RDRAM and DMEM ---------------------------------------------------------------

// The RDRAM side starts at the address rounded down to 8; exactly `length` bytes move, the DMEM
// side byte by byte from `dmem_address`, wrapping at 4096. Both sides keep the byte rule, so
// where the DMEM address is word-aligned whole words copy unchanged.
RSP_INLINE void dma_to_dmem(const std::uint8_t* rdram, std::uint32_t dram_address, std::uint32_t dmem_address,
                            std::uint32_t length) {
    const std::uint8_t* source = rdram + (dram_address & 0xFFFFF8u);
    std::uint32_t d = dmem_address & dmem_mask;
    std::uint32_t k = 0;
    if ((d & 3u) == 0) {
        while (length - k >= 4) {
            const std::uint32_t run = std::min(length - k, dmem_size - d) & ~3u;
            std::memcpy(dmem + d, source + k, run);
            k += run;
            d = (d + run) & dmem_mask;
        }
    }
    for (; k < length; ++k, d = (d + 1) & dmem_mask) {
        dmem[d ^ 3u] = source[k ^ 3u];
    }
}

RSP_INLINE void dma_from_dmem(std::uint8_t* rdram, std::uint32_t dram_address, std::uint32_t dmem_address,
                              std::uint32_t length) {
    std::uint8_t* destination = rdram + (dram_address & 0xFFFFF8u);
    std::uint32_t d = dmem_address & dmem_mask;
    std::uint32_t k = 0;
    if ((d & 3u) == 0) {
        while (length - k >= 4) {
            const std::uint32_t run = std::min(length - k, dmem_size - d) & ~3u;
            std::memcpy(destination + k, dmem + d, run);
            k += run;
            d = (d + run) & dmem_mask;
        }
    }
    for (; k < length; ++k, d = (d + 1) & dmem_mask) {
        destination[k ^ 3u] = dmem[d ^ 3u];
    }
}

}  // namespace rsp
