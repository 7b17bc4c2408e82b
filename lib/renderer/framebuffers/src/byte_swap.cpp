/*
 * Copies bytes between RDRAM, which holds each 32-bit word with its bytes reversed, and plain
 * buffers in console order. The two console copies go byte by byte up to a word boundary, hand the
 * whole words to byteSwapWords and finish byte by byte.
 */
#include "zorv/byte_swap.h"

#include <cstring>

#include "zorv/rdram.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Zorv {
namespace {

#if defined(__SSE2__)
// Reverses the bytes of each 32-bit lane with SSE2 alone: halfwords swap, then bytes in each.
inline __m128i swapLanes(__m128i value) {
    // 0xB1 exchanges the halfwords of each pair: bytes 1 2 3 4 become 3 4 1 2, and the shifts then
    // give 4 3 2 1.
    value = _mm_shufflehi_epi16(_mm_shufflelo_epi16(value, 0xB1), 0xB1);
    return _mm_or_si128(_mm_slli_epi16(value, 8), _mm_srli_epi16(value, 8));
}
#endif

}  // namespace

void byteSwapWords(uint8_t* dst, const uint8_t* src, size_t words) {
    size_t i = 0;
#if defined(__SSE2__)
    // Both loads come before the stores, so dst may equal src. Words left after the last group of
    // eight go through the loop below.
    for (; i + 8 <= words; i += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4 + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), swapLanes(low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4 + 16), swapLanes(high));
    }
#endif
    for (; i < words; i++) {
        uint32_t word;
        std::memcpy(&word, src + i * 4, 4);
        word = __builtin_bswap32(word);
        std::memcpy(dst + i * 4, &word, 4);
    }
}

void readConsoleBytes(const RDRAM& rdram, uint32_t address, uint8_t* out, size_t length) {
    size_t i = 0;
    for (; i < length && ((address + i) & 3) != 0; i++) out[i] = rdram.readByte(address + i);
    // With address 0x102 and length 9, two bytes go first, then one word here, then three bytes.
    // The tail starts from the size of the span obtained, not the size asked for.
    const auto inside = rdram.bytes(address + i, (length - i) / 4 * 4);
    byteSwapWords(out + i, inside.data(), inside.size() / 4);
    for (i += inside.size() / 4 * 4; i < length; i++) out[i] = rdram.readByte(address + i);
}

void writeConsoleBytes(RDRAM& rdram, uint32_t address, const uint8_t* bytes, size_t length) {
    size_t i = 0;
    for (; i < length && ((address + i) & 3) != 0; i++) rdram.writeByte(address + i, bytes[i]);
    const auto inside = rdram.mutableBytes(address + i, (length - i) / 4 * 4);
    byteSwapWords(inside.data(), bytes + i, inside.size() / 4);
    for (i += inside.size() / 4 * 4; i < length; i++) rdram.writeByte(address + i, bytes[i]);
}

}  // namespace Zorv
