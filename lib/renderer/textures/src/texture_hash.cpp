#include "zorv/texture_hash.h"

// The streaming state lives on the stack.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>

namespace Zorv {

namespace {

// One streamed hash over TMEM ranges, with the palette indices its texels use.
class TMEMHasher {
public:
    TMEMHasher(std::span<const uint8_t, TMEMSize> tmem, uint32_t limit, bool trackIndices, bool ci4, uint32_t version)
        : tmem(tmem), limit(limit), trackIndices(trackIndices), ci4(ci4), version(version) {
        XXH3_64bits_reset(&state);
    }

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
            XXH3_64bits_update(&state, data, run);
            // A table of the values seen keeps the loop free of a chain through one mask word.
            if (texels && trackIndices) {
                for (uint32_t i = 0; i < run; i++) seen[data[i]] = 1;
            }
            position += run;
            length -= run;
        }
    }

    // The palette indices the texels hashed so far use: one bit per 4-bit index in word 0, or per
    // 8-bit index in words 0 to 3.
    std::array<uint64_t, 4> usedIndices() const {
        std::array<uint64_t, 4> used{};
        if (ci4) {
            for (uint32_t n = 0; n < 16; n++) {
                uint8_t low = 0, high = 0;
                for (uint32_t m = 0; m < 16; m++) {
                    low |= seen[m * 16 + n];
                    high |= seen[n * 16 + m];
                }
                used[0] |= uint64_t(low | high) << n;
            }
        } else {
            for (uint32_t v = 0; v < 256; v++) used[v >> 6] |= uint64_t(seen[v]) << (v & 63);
        }
        return used;
    }

    void value(uint64_t v, uint32_t size) {
        uint8_t little[8];
        for (uint32_t i = 0; i < size; i++) little[i] = static_cast<uint8_t>(v >> (8 * i));
        XXH3_64bits_update(&state, little, size);
    }

    uint64_t digest() const { return XXH3_64bits_digest(&state); }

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
    bool ci4;
    uint32_t version;
    std::array<uint8_t, 256> seen{};
    XXH3_state_t state;
};

}  // namespace

uint64_t hashTMEM(std::span<const uint8_t, TMEMSize> tmem, const LoadTile& tile, uint32_t width, uint32_t height,
                  int32_t tlut, uint32_t version) {
    const uint16_t w = static_cast<uint16_t>(width);
    const uint16_t h = static_cast<uint16_t>(height);
    const bool rgba32 = tile.fmt == 0 && tile.siz == 3;
    const uint32_t rowBits = rgba32 ? uint32_t(w) << 2 : uint32_t(w) << tile.siz;
    const uint32_t rowBytes = rowBits < 3 ? 1 : rowBits / 2;
    const uint32_t half = ((tlut != 0 && version > 2) || rgba32) ? 0 : 2048;
    const uint32_t limit = half + 2048;
    const uint32_t mask = half | 0x7FF;
    const uint32_t start = (uint32_t(tile.tmem) * 8) & mask;
    const uint32_t stride = uint32_t(tile.line) * 8;
    const bool ci4 = tile.siz == 0;
    const bool usedPalette = version >= 5 && tlut != 0;
    TMEMHasher hasher(tmem, limit, usedPalette, ci4, version);

    // A 32-bit texel keeps its red and green in the low half and its blue and alpha in the high.
    const uint32_t passes = rgba32 ? 2 : 1;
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
        } else if (const std::array<uint64_t, 4> used = hasher.usedIndices(); ci4 && used[0] == 0xFFFF) {
            hasher.bytes(base, 128);
        } else {
            for (uint32_t i = 0; i < (ci4 ? 1u : 4u); i++) {
                if (used[i] == ~0ULL) {
                    hasher.bytes(base + 512 * i, 512);
                    continue;
                }
                // Entries in index order; a run of used entries streams as one update, which
                // hashes the same as one update per entry.
                for (uint64_t bits = used[i]; bits != 0;) {
                    const int first = std::countr_zero(bits);
                    const int run = std::countr_one(bits >> first);
                    hasher.bytes(base + 512 * i + 8 * uint32_t(first), 8 * uint32_t(run));
                    bits &= run == 64 ? 0 : ~(((1ULL << run) - 1) << first);
                }
            }
        }
    }

    hasher.value(w, 2);
    hasher.value(h, 2);
    hasher.value(static_cast<uint32_t>(tlut), 4);
    hasher.value(tile.line, 2);
    hasher.value(tile.siz, 1);
    hasher.value(tile.fmt, 1);
    return hasher.digest();
}

}  // namespace Zorv
