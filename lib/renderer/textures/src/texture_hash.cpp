#include "zorv/texture_hash.h"

// The streaming state lives on the stack.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace Zorv {

namespace {

// XXH3-64 over pieces in order. XXH3 copies an update shorter than its own 256-byte buffer into
// that buffer, so pieces that short (the rows of padded textures, palette entries, the
// parameters) are gathered here instead and reach it as a few long updates; a hash that never
// fills the gathering is one one-shot call, which XXH3 defines to equal the streamed digest.
// Longer pieces stream straight from TMEM.
class PieceHash {
public:
    void add(const uint8_t* data, uint32_t length) {
        if (length >= directLength) {
            flush();
            XXH3_64bits_update(&stream(), data, length);
            return;
        }
        if (gatheredLength + length > gathered.size()) flush();
        copyShort(gathered.data() + gatheredLength, data, length);
        gatheredLength += length;
    }

    uint64_t digest() {
        if (!streaming) return XXH3_64bits(gathered.data(), gatheredLength);
        flush();
        return XXH3_64bits_digest(&state);
    }

private:
    static constexpr uint32_t directLength = 256;

    // In fixed-size moves, the last overlapping the one before: GCC expands a memcpy of a length
    // it knows is short into rep movs, which is slow to start.
    static void copyShort(uint8_t* to, const uint8_t* from, uint32_t length) {
        const auto moves = [&]<uint32_t size>() {
            for (uint32_t i = 0; i + size < length; i += size) std::memcpy(to + i, from + i, size);
            std::memcpy(to + length - size, from + length - size, size);
        };
        if (length >= 16) {
            moves.template operator()<16>();
        } else if (length >= 4) {
            moves.template operator()<4>();
        } else {
            for (uint32_t i = 0; i < length; i++) to[i] = from[i];
        }
    }

    XXH3_state_t& stream() {
        if (!streaming) {
            XXH3_64bits_reset(&state);
            streaming = true;
        }
        return state;
    }

    void flush() {
        if (gatheredLength == 0) return;
        XXH3_64bits_update(&stream(), gathered.data(), gatheredLength);
        gatheredLength = 0;
    }

    std::array<uint8_t, 2048> gathered;
    uint32_t gatheredLength = 0;
    bool streaming = false;
    XXH3_state_t state;
};

#if defined(__x86_64__)
const bool hasAVX2 = __builtin_cpu_supports("avx2");

// The 256-bit set of one byte value v: bit v AND 7 of byte v >> 3.
struct alignas(32) ByteBits : std::array<std::array<uint8_t, 32>, 256> {
    constexpr ByteBits() : std::array<std::array<uint8_t, 32>, 256>{} {
        for (uint32_t v = 0; v < 256; v++) (*this)[v][v >> 3] = uint8_t(1u << (v & 7));
    }
};
constexpr ByteBits byteBits;
#endif

// The palette indices that the texels hashed so far use: one bit per 4-bit index in word 0, or
// per 8-bit index in words 0 to 3. Processors with AVX2 take 32 texel bytes a step; pieces
// shorter than that, and other processors, go byte by byte through a table of the values seen,
// which keeps the loop free of a chain through one mask word. Once every index is used, texels
// are no longer looked at.
class PaletteIndices {
public:
    explicit PaletteIndices(bool ci4) : ci4(ci4) {}

    void add(const uint8_t* texels, uint32_t length) {
        if (complete) return;
#if defined(__x86_64__)
        if (hasAVX2 && length >= 32) return ci4 ? addNibbles(texels, length) : addBytes(texels, length);
#endif
        // Cleared on first use: most textures never need it.
        if (!tableInUse) seen.fill(0);
        tableInUse = true;
        for (uint32_t i = 0; i < length; i++) seen[texels[i]] = 0xFF;
        merged = false;
    }

    std::array<uint64_t, 4> words() {
        merge();
        std::array<uint64_t, 4> used{};
        if (ci4) {
            used[0] = nibbles;
        } else {
            for (uint32_t i = 0; i < 32; i++) used[i / 8] |= uint64_t(bitmap[i]) << (8 * (i % 8));
        }
        return used;
    }

private:
    // The table's values into the nibbles (CI4) or the bitmap (CI8: bit v AND 7 of byte v >> 3).
    void merge() {
        if (merged) return;
        merged = true;
        if (ci4) {
            for (uint32_t n = 0; n < 16; n++) {
                uint8_t low = 0, high = 0;
                for (uint32_t m = 0; m < 16; m++) {
                    low |= seen[m * 16 + n];
                    high |= seen[n * 16 + m];
                }
                nibbles |= uint32_t((low | high) & 1) << n;
            }
        } else {
            for (uint32_t v = 0; v < 256; v++) bitmap[v >> 3] |= uint8_t((seen[v] & 1) << (v & 7));
        }
    }

#if defined(__x86_64__)
    // Steps of 32 bytes from the start; the last ends at the end, which may read some bytes
    // twice, harmless in a set.
    __attribute__((target("avx2"))) void addNibbles(const uint8_t* texels, uint32_t length) {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        // Bit n of the low or the high byte of the mask for index n.
        const __m256i lowBits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                                 1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m256i highBits = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128,  //
                                                  0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128);
        __m256i low = _mm256_setzero_si256(), high = low;
        for (uint32_t i = 0; i < length; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + std::min(i, length - 32)));
            const __m256i first = _mm256_and_si256(v, nibble);
            const __m256i second = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
            low = _mm256_or_si256(low, _mm256_or_si256(_mm256_shuffle_epi8(lowBits, first),
                                                       _mm256_shuffle_epi8(lowBits, second)));
            high = _mm256_or_si256(high, _mm256_or_si256(_mm256_shuffle_epi8(highBits, first),
                                                         _mm256_shuffle_epi8(highBits, second)));
            // The first step, every fourth after it and the last see whether all 16 are used.
            if (i % 128 == 0 || i + 32 >= length) {
                nibbles |= orOfBytes(low) | orOfBytes(high) << 8;
                if (nibbles == 0xFFFF) {
                    complete = true;
                    return;
                }
            }
        }
    }

    // Each step tests its 32 bytes against the bitmap, kept in a register, and only a step with a
    // value the bitmap lacks ORs in all 32 values' bits, from a table: a texture has at most 256
    // values, so most steps cost only the test.
    __attribute__((target("avx2"))) void addBytes(const uint8_t* texels, uint32_t length) {
        merge();
        const __m256i four = _mm256_set1_epi8(0x0F);
        const __m256i seven = _mm256_set1_epi8(7);
        const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,  //
                                               1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        __m256i all = _mm256_load_si256(reinterpret_cast<const __m256i*>(bitmap.data()));
        __m256i first = _mm256_permute2x128_si256(all, all, 0x00);
        __m256i second = _mm256_permute2x128_si256(all, all, 0x11);
        for (uint32_t i = 0; i < length; i += 32) {
            const uint8_t* step = texels + std::min(i, length - 32);
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step));
            // Byte v >> 3 of the bitmap: bits 3 to 6 pick it in a half, bit 7 the half.
            const __m256i index = _mm256_and_si256(_mm256_srli_epi16(v, 3), four);
            const __m256i byte =
                _mm256_blendv_epi8(_mm256_shuffle_epi8(first, index), _mm256_shuffle_epi8(second, index), v);
            const __m256i bit = _mm256_shuffle_epi8(bitOf, _mm256_and_si256(v, seven));
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(byte, bit), _mm256_setzero_si256())) == 0) {
                continue;
            }
            // Two chains, and no branch per byte.
            __m256i other = _mm256_setzero_si256();
            for (uint32_t j = 0; j < 32; j += 2) {
                all = _mm256_or_si256(all, _mm256_load_si256(reinterpret_cast<const __m256i*>(byteBits[step[j]].data())));
                other = _mm256_or_si256(other,
                                        _mm256_load_si256(reinterpret_cast<const __m256i*>(byteBits[step[j + 1]].data())));
            }
            all = _mm256_or_si256(all, other);
            if (_mm256_testc_si256(all, _mm256_set1_epi8(-1))) {
                complete = true;
                break;
            }
            first = _mm256_permute2x128_si256(all, all, 0x00);
            second = _mm256_permute2x128_si256(all, all, 0x11);
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(bitmap.data()), all);
    }

    __attribute__((target("avx2"))) static uint32_t orOfBytes(__m256i v) {
        __m128i x = _mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        x = _mm_or_si128(x, _mm_srli_si128(x, 8));
        x = _mm_or_si128(x, _mm_srli_si128(x, 4));
        x = _mm_or_si128(x, _mm_srli_si128(x, 2));
        x = _mm_or_si128(x, _mm_srli_si128(x, 1));
        return uint32_t(_mm_cvtsi128_si32(x)) & 0xFF;
    }
#endif

    bool ci4;
    bool complete = false;
    bool tableInUse = false;
    bool merged = true;  // the table holds no values that the nibbles or the bitmap lack
    uint32_t nibbles = 0;
    alignas(32) std::array<uint8_t, 256> seen;
    alignas(32) std::array<uint8_t, 32> bitmap{};
};

// One hash over TMEM ranges, with the palette indices its texels use.
class TMEMHasher {
public:
    TMEMHasher(std::span<const uint8_t, TMEMSize> tmem, uint32_t limit, bool trackIndices, bool ci4, uint32_t version)
        : tmem(tmem), limit(limit), trackIndices(trackIndices), version(version), indices(ci4) {}

    // `length` bytes from the region address, continuing at 0 past the region's end; never more
    // than the region, however large the length (a height of 0 makes it wrap).
    void range(uint32_t address, uint32_t halfOffset, uint32_t length, bool oddRow) {
        if (uint64_t(address) + length > limit) {
            const uint32_t head = limit - address;
            rangePiece(address, halfOffset, head, oddRow);
            length = std::min(address, length - head);
            address = 0;
        }
        rangePiece(address, halfOffset, length, oddRow);
    }

    void bytes(uint32_t position, uint32_t length, bool texels = false) {
        while (length > 0) {
            position &= TMEMSize - 1;
            const uint32_t run = std::min(length, TMEMSize - position);
            const uint8_t* data = tmem.data() + position;
            hash.add(data, run);
            if (texels && trackIndices) indices.add(data, run);
            position += run;
            length -= run;
        }
    }

    std::array<uint64_t, 4> usedIndices() { return indices.words(); }

    void parameters(uint16_t width, uint16_t height, int32_t tlut, const LoadTile& tile) {
        const uint32_t t = static_cast<uint32_t>(tlut);
        const uint8_t little[12] = {uint8_t(width),   uint8_t(width >> 8), uint8_t(height),    uint8_t(height >> 8),
                                    uint8_t(t),       uint8_t(t >> 8),     uint8_t(t >> 16),   uint8_t(t >> 24),
                                    uint8_t(tile.line), uint8_t(tile.line >> 8), tile.siz, tile.fmt};
        hash.add(little, sizeof(little));
    }

    uint64_t digest() { return hash.digest(); }

private:
    void rangePiece(uint32_t address, uint32_t halfOffset, uint32_t length, bool oddRow) {
        if (oddRow && version >= 4) {
            // TMEM keeps odd rows with the 32-bit halves of each 64-bit word swapped.
            const uint32_t whole = length & ~7u;
            texels(halfOffset | address, whole);
            address += whole;
            const uint32_t rest = length - whole;
            if (rest >= 1 && rest <= 4) {
                texels(halfOffset | (address + 4), rest);
            } else if (rest > 4) {
                texels(halfOffset | address, rest - 4);
                texels(halfOffset | (address + 4), 4);
            }
        } else {
            texels(halfOffset | address, length);
        }
    }

    void texels(uint32_t position, uint32_t length) { bytes(position, length, true); }

    std::span<const uint8_t, TMEMSize> tmem;
    uint32_t limit;
    bool trackIndices;
    uint32_t version;
    PaletteIndices indices;
    PieceHash hash;
};

}  // namespace

uint64_t hashTMEM(std::span<const uint8_t, TMEMSize> tmem, const LoadTile& tile, uint32_t width, uint32_t height,
                  int32_t tlut, uint32_t version) {
    const uint16_t w = static_cast<uint16_t>(width);
    const uint16_t h = static_cast<uint16_t>(height);
    const bool split = splitsTexels(tile);
    // A split texel keeps half its bytes in each half of TMEM.
    const uint32_t rowBits = uint32_t(w) << (split ? tile.siz - 1 : tile.siz);
    const uint32_t rowBytes = rowBits < 3 ? 1 : rowBits / 2;
    const uint32_t half = ((tlut != 0 && version > 2) || split) ? 0 : 2048;
    const uint32_t limit = half + 2048;
    const uint32_t mask = half | 0x7FF;
    const uint32_t start = (uint32_t(tile.tmem) * 8) & mask;
    const uint32_t stride = uint32_t(tile.line) * 8;
    const bool ci4 = tile.siz == 0;
    const bool usedPalette = version >= 5 && tlut != 0;
    TMEMHasher hasher(tmem, limit, usedPalette, ci4, version);

    // A 32-bit texel keeps its red and green in the low half and its blue and alpha in the high, a
    // 16-bit YUV texel its U or V low and its Y high.
    const uint32_t passes = split ? 2 : 1;
    if (version < 2 || rowBytes >= stride) {
        const uint32_t length = rowBytes + stride * (uint32_t(h) - 1);
        for (uint32_t pass = 0; pass < passes; pass++) hasher.range(start, pass * 2048, length, false);
    } else {
        for (uint32_t pass = 0; pass < passes; pass++) {
            for (uint32_t i = 0; i < h; i++) hasher.range((start + i * stride) & mask, pass * 2048, rowBytes, i & 1);
        }
    }

    if (tlut != 0) {
        const uint32_t base = ci4 ? 2048 + 128 * uint32_t(tile.palette) : 2048;
        if (!usedPalette) {
            hasher.bytes(base, ci4 ? 128 : 2048);
        } else {
            // Entries in index order. A run of used entries is one piece, which hashes the same
            // as one per entry; a CI4 texture using all 16 indices, or a CI8 one using a whole
            // group of 64, is such a run, and runs go on across groups.
            const std::array<uint64_t, 4> used = hasher.usedIndices();
            uint32_t runStart = 0, runLength = 0;  // entries
            for (uint32_t i = 0; i < (ci4 ? 1u : 4u); i++) {
                for (uint64_t bits = used[i]; bits != 0;) {
                    const int first = std::countr_zero(bits);
                    const int run = std::countr_one(bits >> first);
                    if (64 * i + uint32_t(first) != runStart + runLength) {
                        hasher.bytes(base + 8 * runStart, 8 * runLength);
                        runStart = 64 * i + uint32_t(first);
                        runLength = 0;
                    }
                    runLength += uint32_t(run);
                    bits &= run == 64 ? 0 : ~(((1ULL << run) - 1) << first);
                }
            }
            hasher.bytes(base + 8 * runStart, 8 * runLength);
        }
    }

    hasher.parameters(w, h, tlut, tile);
    return hasher.digest();
}

}  // namespace Zorv
