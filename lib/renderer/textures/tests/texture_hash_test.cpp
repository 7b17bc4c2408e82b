// TMEM hashing, checked against one-shot XXH3-64 over the bytes each hash version must read, in
// their order; and the texture manager's once-per-hash queueing.

#define XXH_STATIC_LINKING_ONLY
#include "zorv/texture_hash.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <array>
#include <random>
#include <vector>

#include "zorv/texture_manager.h"

namespace Zorv {
namespace {

using TMEM = std::array<uint8_t, TMEMSize>;

TMEM countingTMEM() {
    TMEM tmem;
    // A byte is the low 8 bits of its address, so a read that starts a few bytes off gives a
    // different hash.
    for (uint32_t i = 0; i < TMEMSize; i++) tmem[i] = uint8_t(i);
    return tmem;
}

struct Range {
    uint32_t start, length;
};

// The parameters that end every hash: width, height, TLUT, line, siz and fmt, little-endian.
std::vector<uint8_t> parameters(uint16_t width, uint16_t height, uint32_t tlut, const LoadTile& tile) {
    // Twelve bytes in all. For RGBA16 4 x 2 with a line of 1 and no TLUT they are 04 00 02 00 00
    // 00 00 00 01 00 02 00.
    std::vector<uint8_t> bytes;
    const auto put = [&](uint64_t value, int size) {
        for (int i = 0; i < size; i++) bytes.push_back(uint8_t(value >> (8 * i)));
    };
    put(width, 2);
    put(height, 2);
    put(tlut, 4);
    put(tile.line, 2);
    put(tile.siz, 1);
    put(tile.fmt, 1);
    return bytes;
}

uint64_t oneShot(const TMEM& tmem, const std::vector<Range>& ranges, const std::vector<uint8_t>& tail) {
    std::vector<uint8_t> bytes;
    for (const Range& range : ranges) {
        // Ranges are taken in list order and must lie inside TMEM; nothing wraps here, so a read
        // across the end is listed as two ranges.
        bytes.insert(bytes.end(), tmem.begin() + range.start, tmem.begin() + range.start + range.length);
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return XXH3_64bits(bytes.data(), bytes.size());
}

// One texture and the TMEM ranges its hash must cover, in order. The texel bytes matter where the
// palette indices decide which entries are read.
struct HashCase {
    const char* name;
    LoadTile tile;  // fmt, siz, line, tmem, palette
    uint16_t width, height;
    uint32_t tlut;
    uint32_t version;
    std::vector<uint8_t> texels;  // written from TMEM byte 0
    std::vector<Range> ranges;
};

// Texels 10 32 10 32 use indices 0 to 3, so four 8-byte entries from 2048 follow them. Palette 3
// starts at 2048 + 3 * 128. TMEM word 300 is byte 2400, which folds to 352 when texels are
// confined to the low half. An odd row at byte 8 has its 4-byte halves swapped from version 4 on,
// so four bytes come from 12.
TEST(HashTMEM, reads_the_bytes_of_each_version_in_order) {
    // clang-format off
    const HashCase cases[] = {
        {"RGBA16 4 x 2", {0, 2, 1, 0, 0}, 4, 2, 0, 5, {}, {{0, 16}}},
        {"CI4 with four indices", {2, 0, 1, 0, 0}, 8, 1, 0x8000, 5, {0x10, 0x32, 0x10, 0x32},
         {{0, 4}, {2048, 8}, {2056, 8}, {2064, 8}, {2072, 8}}},
        {"CI4 with every index: the palette's block", {2, 0, 1, 0, 3}, 16, 1, 0x8000, 5,
         {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}, {{0, 8}, {2048 + 384, 128}}},
        {"CI8 using a whole group of 64 indices", {2, 1, 8, 0, 0}, 64, 1, 0x8000, 5, {}, {{0, 64}, {2048, 512}}},
        {"CI4 before version 5: the whole palette block", {2, 0, 1, 0, 0}, 8, 1, 0x8000, 4,
         {0x10, 0x32, 0x10, 0x32}, {{0, 4}, {2048, 128}}},
        {"CI8 before version 3: texels address all of TMEM", {2, 1, 1, 300, 0}, 8, 1, 0x8000, 2, {},
         {{2400, 8}, {2048, 2048}}},
        {"CI8 from version 3: texels in the low half", {2, 1, 1, 300, 0}, 8, 1, 0x8000, 3, {},
         {{352, 8}, {2048, 2048}}},
        {"a row across the end of TMEM goes on at 0", {0, 2, 2, 511, 0}, 8, 1, 0, 5, {}, {{4088, 8}, {0, 8}}},
        {"padded rows, version 1: one range", {0, 2, 1, 0, 0}, 2, 2, 0, 1, {}, {{0, 12}}},
        {"version 0 hashes as 1", {0, 2, 1, 0, 0}, 2, 2, 0, 0, {}, {{0, 12}}},
        {"padded rows, version 3: row by row", {0, 2, 1, 0, 0}, 2, 2, 0, 3, {}, {{0, 4}, {8, 4}}},
        {"padded rows, version 4: odd rows swapped", {0, 2, 1, 0, 0}, 2, 2, 0, 4, {}, {{0, 4}, {12, 4}}},
        {"odd row of six bytes", {0, 2, 1, 0, 0}, 3, 2, 0, 5, {}, {{0, 6}, {8, 2}, {12, 4}}},
        {"RGBA32: the same addresses again in the high half", {0, 3, 1, 0, 0}, 2, 2, 0, 5, {},
         {{0, 4}, {12, 4}, {2048, 4}, {2060, 4}}},
        {"YUV16: a byte a texel in each half", {1, 2, 1, 0, 0}, 4, 2, 0, 5, {},
         {{0, 4}, {12, 4}, {2048, 4}, {2060, 4}}},
    };
    // clang-format on
    for (const HashCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for every case, since the texels of one would otherwise stay for the next.
        TMEM tmem = countingTMEM();
        std::copy(c.texels.begin(), c.texels.end(), tmem.begin());
        EXPECT_EQ(hashTMEM(tmem, c.tile, c.width, c.height, int32_t(c.tlut), c.version),
                  oneShot(tmem, c.ranges, parameters(c.width, c.height, c.tlut, c.tile)));
    }
}

TEST(HashTMEM, keeps_the_published_values) {
    // The other tests take their expected values from the same library, so a change in its output
    // would go unseen there. The first value pins the library on empty input, the second pins
    // hashTMEM() itself.
    EXPECT_EQ(XXH3_64bits(nullptr, 0), 0x2D06800538D394C2ULL);
    EXPECT_EQ(hashTMEM(countingTMEM(), {0, 2, 1, 0, 0}, 4, 2, 0, 5), 0xC04EEFD3CFB4AFD3ULL);
}

TEST(HashTMEM, a_range_longer_than_its_region_hashes_the_region_once_from_its_start) {
    // Height 0 with padded rows makes version 1's one-range length wrap to nearly 4 GiB.
    const TMEM tmem = countingTMEM();
    // Rows of 8 bytes with a stride of 16 make the length 8 + 16 * (0 - 1), which wraps to 2^32 -
    // 8. The hash starts at byte 16 * 8 = 128, reads 3968 bytes to the end and then the 128 before
    // its start.
    const LoadTile tile{0, 2, 2, 16, 0};
    EXPECT_EQ(hashTMEM(tmem, tile, 4, 0, 0, 1), oneShot(tmem, {{128, 3968}, {0, 128}}, parameters(4, 0, 0, tile)));
}

TEST(HashTMEM, version_5_ignores_the_palette_entries_no_texel_uses) {
    TMEM tmem = countingTMEM();
    const uint8_t texels[] = {0x10, 0x32, 0x10, 0x32};
    std::copy(std::begin(texels), std::end(texels), tmem.begin());
    const LoadTile tile{2, 0, 1, 0, 0};
    const uint64_t v4 = hashTMEM(tmem, tile, 8, 1, 0x8000, 4);
    const uint64_t v5 = hashTMEM(tmem, tile, 8, 1, 0x8000, 5);
    // Changes the first byte of entry 5, while the texels use entries 0 to 3. Version 4 hashes the
    // whole 128-byte block and so has to notice.
    tmem[2048 + 8 * 5] ^= 0xFF;
    EXPECT_EQ(hashTMEM(tmem, tile, 8, 1, 0x8000, 5), v5);
    EXPECT_NE(hashTMEM(tmem, tile, 8, 1, 0x8000, 4), v4);
}

// The rules written out plainly: every byte in order into one buffer, hashed in one shot, with
// the used palette indices from a byte-by-byte scan of the texels.
uint64_t plainHash(const TMEM& tmem, const LoadTile& tile, uint32_t width, uint32_t height, int32_t tlut,
                   uint32_t version) {
    // The sizes are cut to 16 bits first, as they are in the hashed parameters.
    const uint16_t w = uint16_t(width), h = uint16_t(height);
    // 32-bit RGBA and 16-bit YUV lie in both halves, two bytes and one of each texel in each.
    const bool rgba32 = tile.fmt == 0 && tile.siz == 3, yuv = tile.fmt == 1 && tile.siz == 2;
    // Despite the name this counts units of 4 bits: 3 texels of RGBA16 are 12 units, or 6 bytes. A
    // row of fewer than 3 units still reads one byte.
    const uint32_t rowBits = uint32_t(w) << (rgba32 ? 2 : yuv ? 1 : tile.siz);
    const uint32_t rowBytes = rowBits < 3 ? 1 : rowBits / 2;
    // Zero confines addresses to a 2048-byte half, and 2048 opens all 4096 bytes. The limit and
    // the mask follow from it: 2048 and 0x7FF, or 4096 and 0xFFF.
    const uint32_t half = ((tlut != 0 && version > 2) || rgba32 || yuv) ? 0 : 2048;
    const uint32_t limit = half + 2048, regionMask = half | 0x7FF;
    const uint32_t start = (uint32_t(tile.tmem) * 8) & regionMask, stride = uint32_t(tile.line) * 8;
    const bool ci4 = tile.siz == 0, usedPalette = version >= 5 && tlut != 0;
    std::vector<uint8_t> bytes;
    // One bit for every palette index; 4-bit indices use the low 16 bits of the first word.
    std::array<uint64_t, 4> used{};
    const auto put = [&](uint32_t position, uint32_t length, bool texels) {
        for (uint32_t k = 0; k < length; k++) {
            const uint8_t v = tmem[(position + k) % TMEMSize];
            bytes.push_back(v);
            // Bytes read from the palette itself must not mark indices as used.
            if (!texels || !usedPalette) continue;
            if (ci4) {
                // Both halves of a byte count, even when the row ends in the middle of it.
                used[0] |= (1ULL << (v & 15)) | (1ULL << (v >> 4));
            } else {
                used[v >> 6] |= 1ULL << (v & 63);
            }
        }
    };
    const auto piece = [&](uint32_t address, uint32_t halfOffset, uint32_t length, bool oddRow) {
        if (!oddRow || version < 4) return put(halfOffset | address, length, true);
        // In an odd row the two 4-byte halves of each 8-byte word are swapped. Whole words are
        // still read straight through; the swap decides just which bytes a partial word gives. Six
        // left over are 2 bytes from the word's start and 4 from its second half; four or fewer
        // come from the second half.
        const uint32_t whole = length / 8 * 8, rest = length % 8;
        put(halfOffset | address, whole, true);
        address += whole;
        if (rest > 4) put(halfOffset | address, rest - 4, true);
        if (rest > 0) put(halfOffset | (address + 4), std::min(rest, 4u), true);
    };
    const auto range = [&](uint32_t address, uint32_t halfOffset, uint32_t length, bool oddRow) {
        // The sum is taken in 64 bits because the length can be close to 2^32.
        if (uint64_t(address) + length > limit) {
            piece(address, halfOffset, limit - address, oddRow);
            // What is left goes on at 0 and stops at the starting address at the latest, so no
            // byte is read twice.
            length = std::min(address, length - (limit - address));
            address = 0;
        }
        piece(address, halfOffset, length, oddRow);
    };
    for (uint32_t pass = 0; pass < (rgba32 || yuv ? 2u : 1u); pass++) {
        // Rows without padding are read as one range, and versions 0 and 1 do so with padding too.
        // The last row adds its own bytes, not a full stride: two rows of 4 bytes at a stride of 8
        // make 12.
        if (version < 2 || rowBytes >= stride) {
            range(start, 2048 * pass, rowBytes + stride * (uint32_t(h) - 1), false);
        } else {
            // Each row's start is masked on its own, so later rows wrap inside the region. A
            // height of 0 reads no texels here.
            for (uint32_t i = 0; i < h; i++) range((start + i * stride) & regionMask, 2048 * pass, rowBytes, i & 1);
        }
    }
    // The palette comes after the texels, because used is complete only once they have been read.
    if (tlut != 0) {
        // Palette numbers above 15 point past TMEM, and put() wraps them: number 16 gives 4096,
        // which reads from byte 0.
        const uint32_t base = ci4 ? 2048 + 128 * uint32_t(tile.palette) : 2048;
        if (!usedPalette) {
            put(base, ci4 ? 128 : 2048, false);
        } else if (ci4 && used[0] == 0xFFFF) {
            put(base, 128, false);
        } else {
            for (uint32_t i = 0; i < (ci4 ? 1u : 4u); i++) {
                for (uint32_t b = 0; b < 64; b++) {
                    // A full group is 64 entries of 8 bytes, put as one piece of 512. The break
                    // keeps the remaining bits from adding it again.
                    if (used[i] == ~0ULL) {
                        put(base + 512 * i, 512, false);
                        break;
                    }
                    if (used[i] >> b & 1) put(base + 512 * i + 8 * b, 8, false);
                }
            }
        }
    }
    const std::vector<uint8_t> tail = parameters(w, h, uint32_t(tlut), tile);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return XXH3_64bits(bytes.data(), bytes.size());
}

TEST(HashTMEM, equals_the_plain_reading_of_its_rules_on_random_textures) {
    // The seed is fixed and the engine's sequence is set by the C++ standard; taking remainders
    // instead of a library distribution keeps the cases the same everywhere.
    std::mt19937 random(39);
    const auto pick = [&](uint32_t count) { return uint32_t(random() % count); };
    const uint32_t valueCounts[] = {0, 1, 3, 16, 40, 256};
    const int32_t tluts[] = {0, 0x8000, 0xC000};
    TMEM tmem;
    for (int n = 0; n < 3000; n++) {
        // Texels of a few values or of many, so that palettes are used in part and in whole; or
        // values rising slowly with the address, so that a byte read past a texel range shows.
        const uint32_t values = valueCounts[pick(3) == 0 ? 0 : pick(6)], first = pick(256), slope = 1 + pick(8);
        // A count of 1 fills TMEM with a single value, and a count of 0 selects the slowly rising
        // bytes.
        for (uint32_t i = 0; i < TMEMSize; i++) tmem[i] = uint8_t(first + (values == 0 ? i / slope : pick(values)));
        LoadTile tile;
        tile.fmt = uint8_t(pick(5));
        tile.siz = uint8_t(pick(4));
        tile.line = uint16_t(pick(24));
        tile.tmem = uint16_t(pick(4) == 0 ? pick(512) : 0);
        // One in eight goes beyond the 16 real palettes, to cover the wrap past the end of TMEM.
        tile.palette = uint8_t(pick(8) == 0 ? pick(256) : pick(16));
        // About one in ten has a height of 0, where the one-range length wraps.
        const uint32_t width = 1 + pick(160), height = pick(10) == 0 ? 0 : 1 + pick(pick(2) == 0 ? 3 : 40);
        const int32_t tlut = tluts[pick(3)];
        // Half the cases use the current version, the rest versions 0 to 4.
        const uint32_t version = pick(2) == 0 ? CurrentHashVersion : pick(5);
        SCOPED_TRACE(testing::Message() << "case " << n);
        ASSERT_EQ(hashTMEM(tmem, tile, width, height, tlut, version), plainHash(tmem, tile, width, height, tlut, version));
    }
}

class RecordingQueue : public TextureUploadQueue {
public:
    // The byte pointer is not kept, just the length that came with it.
    struct Upload {
        uint64_t hash;
        uint32_t byteCount;
        uint32_t width, height, tlut;
        bool decode;
    };
    void queueGPUUploadTMEM(uint64_t hash, uint64_t, const uint8_t*, uint32_t byteCount, uint32_t width,
                            uint32_t height, uint32_t tlut, const LoadTile&, bool decode) override {
        uploads.push_back({hash, byteCount, width, height, tlut, decode});
    }
    std::vector<Upload> uploads;
};

TEST(TextureManager, queues_each_hash_once_until_the_cache_evicts_it) {
    const TMEM tmem = countingTMEM();
    const LoadTile tile{0, 2, 1, 0, 0};
    TextureManager manager;
    RecordingQueue queue;
    const uint64_t hash = manager.hashAndUploadTile(tmem, tile, queue, 7, 4, 2, 0);
    // Asking again for the same texture gives the same hash without a second upload.
    EXPECT_EQ(manager.hashAndUploadTile(tmem, tile, queue, 8, 4, 2, 0), hash);
    ASSERT_EQ(queue.uploads.size(), 1u);
    EXPECT_EQ(queue.uploads[0].hash, hashTMEM(tmem, tile, 4, 2, 0, 5));
    // The whole TMEM is queued, although the hash of this texture covers 16 bytes of it.
    EXPECT_EQ(queue.uploads[0].byteCount, TMEMSize);
    EXPECT_TRUE(queue.uploads[0].decode);

    const uint64_t evicted[] = {hash};
    // Once removed, the hash counts as new and its texture is queued again.
    manager.removeHashes(evicted);
    manager.hashAndUploadTile(tmem, tile, queue, 9, 4, 2, 0);
    EXPECT_EQ(queue.uploads.size(), 2u);
}

TEST(TextureManager, raw_and_known_hashes_are_queued_undecoded) {
    const TMEM tmem = countingTMEM();
    TextureManager manager;
    RecordingQueue queue;
    // The range starts at byte 3968, which leaves 128 of the 256 bytes asked for. The hash ends
    // with the start and the length as requested, 0x0F80 and 0x0100, not the shortened length.
    const uint64_t palette = manager.hashAndUploadRaw(tmem, queue, 1, 2048 + 128 * 15, 256, 0, 0);
    // A range that would run past TMEM reads only to its end.
    EXPECT_EQ(palette, oneShot(tmem, {{2048 + 128 * 15, 128}}, {0x80, 0x0F, 0x00, 0x01}));
    EXPECT_EQ(manager.hashAndUploadRaw(tmem, queue, 1, 0, 4096, 32, 16),
              oneShot(tmem, {{0, 4096}}, {0x00, 0x00, 0x00, 0x10}));
    manager.uploadByHash(queue, 2, 8, 8, 0x1234);
    // The hash is known by now, so this call queues nothing and the total stays at three.
    manager.uploadByHash(queue, 3, 8, 8, 0x1234);
    ASSERT_EQ(queue.uploads.size(), 3u);
    EXPECT_EQ(queue.uploads[1].byteCount, TMEMSize);
    // An upload by hash alone has no TMEM bytes to pass on.
    EXPECT_EQ(queue.uploads[2].byteCount, 0u);
    for (const RecordingQueue::Upload& upload : queue.uploads) {
        EXPECT_FALSE(upload.decode);
        EXPECT_EQ(upload.tlut, 0u);
    }
}

}  // namespace
}  // namespace Zorv
