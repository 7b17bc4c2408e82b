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

    // `length` bytes from the region address, continuing at 0 past the region's end.
    void range(uint32_t address, uint32_t halfOffset, uint32_t length, bool oddRow) {
        if (address + length > limit) {
            const uint32_t head = limit - address;
            rangePiece(address, halfOffset, head, oddRow);
            length = std::min(address, length - head);
            address = 0;
        }
        rangePiece(address, halfOffset, length, oddRow);
    }

    void bytes(uint32_t position, uint32_t length) {
        while (length > 0) {
            position &= TMEMSize - 1;
            const uint32_t run = std::min(length, TMEMSize - position);
            XXH3_64bits_update(&state, tmem.data() + position, run);
            position += run;
            length -= run;
        }
    }

    void value(uint64_t v, uint32_t size) {
        uint8_t little[8];
        for (uint32_t i = 0; i < size; i++) little[i] = static_cast<uint8_t>(v >> (8 * i));
        XXH3_64bits_update(&state, little, size);
    }

    uint64_t digest() const { return XXH3_64bits_digest(&state); }

    std::array<uint64_t, 4> indices{};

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

    void texels(uint32_t position, uint32_t length) {
        bytes(position, length);
        if (!trackIndices) return;
        for (uint32_t i = 0; i < length; i++) {
            const uint8_t v = tmem[(position + i) & (TMEMSize - 1)];
            if (ci4) {
                indices[0] |= (1ULL << (v & 0xF)) | (1ULL << (v >> 4));
            } else {
                indices[v >> 6] |= 1ULL << (v & 63);
            }
        }
    }

    std::span<const uint8_t, TMEMSize> tmem;
    uint32_t limit;
    bool trackIndices;
    bool ci4;
    uint32_t version;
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
        } else if (ci4 && hasher.indices[0] == 0xFFFF) {
            hasher.bytes(base, 128);
        } else {
            const std::array<uint64_t, 4> used = hasher.indices;
            for (uint32_t i = 0; i < (ci4 ? 1u : 4u); i++) {
                if (used[i] == ~0ULL) {
                    hasher.bytes(base + 512 * i, 512);
                    continue;
                }
                for (uint64_t bits = used[i]; bits != 0; bits &= bits - 1) {
                    hasher.bytes(base + 512 * i + 8 * uint32_t(std::countr_zero(bits)), 8);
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
