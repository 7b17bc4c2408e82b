// TMEM hashing, checked against one-shot XXH3-64 over the bytes each hash version must read, in
// their order; and the texture manager's once-per-hash queueing.

#define XXH_STATIC_LINKING_ONLY
#include "zorv/texture_hash.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <array>
#include <vector>

#include "zorv/texture_manager.h"

namespace Zorv {
namespace {

using TMEM = std::array<uint8_t, TMEMSize>;

TMEM countingTMEM() {
    TMEM tmem;
    for (uint32_t i = 0; i < TMEMSize; i++) tmem[i] = uint8_t(i);
    return tmem;
}

struct Range {
    uint32_t start, length;
};

// The parameters that end every hash: width, height, TLUT, line, siz and fmt, little-endian.
std::vector<uint8_t> parameters(uint16_t width, uint16_t height, uint32_t tlut, const LoadTile& tile) {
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
        bytes.insert(bytes.end(), tmem.begin() + range.start, tmem.begin() + range.start + range.length);
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return XXH3_64bits(bytes.data(), bytes.size());
}

struct HashCase {
    const char* name;
    LoadTile tile;  // fmt, siz, line, tmem, palette
    uint16_t width, height;
    uint32_t tlut;
    uint32_t version;
    std::vector<uint8_t> texels;  // written from TMEM byte 0
    std::vector<Range> ranges;
};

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
    };
    // clang-format on
    for (const HashCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMEM tmem = countingTMEM();
        std::copy(c.texels.begin(), c.texels.end(), tmem.begin());
        EXPECT_EQ(hashTMEM(tmem, c.tile, c.width, c.height, int32_t(c.tlut), c.version),
                  oneShot(tmem, c.ranges, parameters(c.width, c.height, c.tlut, c.tile)));
    }
}

TEST(HashTMEM, keeps_the_published_values) {
    EXPECT_EQ(XXH3_64bits(nullptr, 0), 0x2D06800538D394C2ULL);
    EXPECT_EQ(hashTMEM(countingTMEM(), {0, 2, 1, 0, 0}, 4, 2, 0, 5), 0xC04EEFD3CFB4AFD3ULL);
}

TEST(HashTMEM, a_range_longer_than_its_region_hashes_the_region_once_from_its_start) {
    // Height 0 with padded rows makes version 1's one-range length wrap to nearly 4 GiB.
    const TMEM tmem = countingTMEM();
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
    tmem[2048 + 8 * 5] ^= 0xFF;
    EXPECT_EQ(hashTMEM(tmem, tile, 8, 1, 0x8000, 5), v5);
    EXPECT_NE(hashTMEM(tmem, tile, 8, 1, 0x8000, 4), v4);
}

class RecordingQueue : public TextureUploadQueue {
public:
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
    EXPECT_EQ(manager.hashAndUploadTile(tmem, tile, queue, 8, 4, 2, 0), hash);
    ASSERT_EQ(queue.uploads.size(), 1u);
    EXPECT_EQ(queue.uploads[0].hash, hashTMEM(tmem, tile, 4, 2, 0, 5));
    EXPECT_EQ(queue.uploads[0].byteCount, TMEMSize);
    EXPECT_TRUE(queue.uploads[0].decode);

    const uint64_t evicted[] = {hash};
    manager.removeHashes(evicted);
    manager.hashAndUploadTile(tmem, tile, queue, 9, 4, 2, 0);
    EXPECT_EQ(queue.uploads.size(), 2u);
}

TEST(TextureManager, raw_and_known_hashes_are_queued_undecoded) {
    const TMEM tmem = countingTMEM();
    TextureManager manager;
    RecordingQueue queue;
    const uint64_t palette = manager.hashAndUploadRaw(tmem, queue, 1, 2048 + 128 * 15, 256, 0, 0);
    // A range that would run past TMEM reads only to its end.
    EXPECT_EQ(palette, oneShot(tmem, {{2048 + 128 * 15, 128}}, {0x80, 0x0F, 0x00, 0x01}));
    EXPECT_EQ(manager.hashAndUploadRaw(tmem, queue, 1, 0, 4096, 32, 16),
              oneShot(tmem, {{0, 4096}}, {0x00, 0x00, 0x00, 0x10}));
    manager.uploadByHash(queue, 2, 8, 8, 0x1234);
    manager.uploadByHash(queue, 3, 8, 8, 0x1234);
    ASSERT_EQ(queue.uploads.size(), 3u);
    EXPECT_EQ(queue.uploads[1].byteCount, TMEMSize);
    EXPECT_EQ(queue.uploads[2].byteCount, 0u);
    for (const RecordingQueue::Upload& upload : queue.uploads) {
        EXPECT_FALSE(upload.decode);
        EXPECT_EQ(upload.tlut, 0u);
    }
}

}  // namespace
}  // namespace Zorv
