/*
 * Builds low mip cache files in memory and runs TextureCache::loadLowMipCache over them, with a
 * fake device and command list that keep what they were asked to do. A Record describes one
 * texture, append lays it out as bytes, fileOf joins several, and Load::run hands the bytes to the
 * loader together with the state it fills. The checks then read that state: the texture map, the
 * byte total, the upload buffer, the barriers and the copies. A file is taken whole or refused
 * whole, so the failing cases put a good record first or cut the file short, and expect no trace
 * of it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_device.h"
#include "test_images.h"
#include "zorv/texture_cache.h"

namespace Zorv {
namespace {

using brell::RenderFormat;
using testing::FakeBuffer;
using testing::FakeCommandList;
using testing::FakeDevice;
using testing::FakeTexture;
using testing::putU32;

// The tests also fill this by position, as in Record{3, 8, 8, 71, {sizes}, {pitches}, path}, so
// the order of the fields matters. The sizes and pitches need the same length, because append
// takes the level count from sizes and reads that many pitches.
struct Record {
    uint32_t version = 3;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t dxgiFormat = 28;  // R8G8B8A8_UNORM
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> pitches;
    std::string path;
};

// An RGBA record with rows padded to 256 bytes.
Record rgba(const std::string& path, uint32_t width, uint32_t height, uint32_t levels) {
    Record record{3, width, height, 28, {}, {}, path};
    for (uint32_t i = 0; i < levels; i++) {
        // Rounds four bytes a texel up to the next multiple of 256: a width of 8 gives 32 and so
        // 256, while a width of 256 gives 1024 and stays. The shifted width is held at 1 for
        // levels past the last halving.
        const uint32_t pitch = (std::max(width >> i, 1u) * 4 + 255) / 256 * 256;
        record.pitches.push_back(pitch);
        record.sizes.push_back(pitch * std::max(height >> i, 1u));
    }
    return record;
}

// Appends the record: header, sizes, pitches, path, then each level's bytes at the next multiple
// of 512 from the file's start. Level bytes count up from the record's first level offset.
void append(std::vector<uint8_t>& file, const Record& record) {
    const size_t start = file.size();
    const size_t n = record.sizes.size();
    // Seven 32-bit fields make the 28 bytes, each level adds 4 for its size and 4 for its pitch,
    // and the path has no terminator, so its length field is the only thing that ends it.
    file.resize(start + 28 + 8 * n + record.path.size());
    putU32(file, start, 0x434D4F4C);
    putU32(file, start + 4, record.version);
    putU32(file, start + 8, record.width);
    putU32(file, start + 12, record.height);
    putU32(file, start + 16, record.dxgiFormat);
    putU32(file, start + 20, static_cast<uint32_t>(n));
    putU32(file, start + 24, static_cast<uint32_t>(record.path.size()));
    for (size_t i = 0; i < n; i++) {
        putU32(file, start + 28 + 4 * i, record.sizes[i]);
        // All the sizes come before the first pitch. With two levels the sizes lie at 28 and 32
        // and the pitches at 36 and 40.
        putU32(file, start + 28 + 4 * (n + i), record.pitches[i]);
    }
    std::memcpy(file.data() + start + 28 + 8 * n, record.path.data(), record.path.size());
    for (size_t i = 0; i < n; i++) {
        // Worked out again for each level, as the resize below moves the end of the file. The
        // bytes skipped are zero.
        const size_t offset = (file.size() + 511) / 512 * 512;
        file.resize(offset + record.sizes[i]);
        // Level offsets are multiples of 512, so each level starts at 0 and goes on 13, 26 and so
        // forth, modulo 256.
        for (size_t b = 0; b < record.sizes[i]; b++) file[offset + b] = uint8_t((offset + b) * 13);
    }
}

std::vector<uint8_t> fileOf(std::initializer_list<Record> records) {
    std::vector<uint8_t> file;
    // A record starts right where the last level of the one before it ends, with no padding
    // between them.
    for (const Record& record : records) append(file, record);
    return file;
}

// One fresh Load serves one call in most tests. The members are handed to the loader itself, so
// the checks see exactly what it left in them.
struct Load {
    bool run(std::span<const uint8_t> bytes) {
        return TextureCache::loadLowMipCache(device, list, bytes, uploadBuffer, textures, byteTotal);
    }
    // The cast holds for textures that the loader made through FakeDevice, not for one a test puts
    // in the map itself.
    const brell::RenderTextureDesc& desc(const std::string& path) const {
        return static_cast<FakeTexture*>(textures.at(path).texture->texture.get())->desc;
    }
    // Valid only for a Load whose map began empty and whose total still has its starting value.
    // The upload buffer is not looked at here.
    void expectNothingLoaded() const {
        EXPECT_TRUE(textures.empty());
        EXPECT_EQ(byteTotal, 1000u);
        EXPECT_TRUE(list.barrierCalls.empty());
        EXPECT_TRUE(list.copies.empty());
        EXPECT_TRUE(device.textures.empty());
    }

    // Declared first and so destroyed last, after the buffer and the textures that were made
    // through it.
    FakeDevice device;
    FakeCommandList list;
    std::unique_ptr<brell::RenderBuffer> uploadBuffer;
    LowMipTextureMap textures;
    // Starts above zero, so that a loader which set the total instead of adding to it would be
    // caught.
    uint64_t byteTotal = 1000;
};

TEST(LowMipCache, each_record_becomes_a_texture_copied_from_one_buffer_of_the_whole_file) {
    // BC1 8 x 8: two blocks a row, kept at a pitch of 128 bytes.
    const Record blocks{2, 8, 8, 71, {256, 128}, {128, 128}, "car/body.dds"};
    const std::vector<uint8_t> file = fileOf({rgba("ui/a.png", 8, 4, 2), blocks});
    Load load;
    ASSERT_TRUE(load.run(file));

    ASSERT_EQ(load.device.buffers.size(), 1u);
    EXPECT_EQ(load.device.buffers[0]->desc.heapType, brell::RenderHeapType::UPLOAD);
    EXPECT_EQ(load.device.buffers[0]->bytes, file);
    EXPECT_EQ(load.uploadBuffer.get(), load.device.buffers[0]);

    ASSERT_EQ(load.textures.size(), 2u);
    const Texture& image = *load.textures.at("ui/a.png").texture;
    // The one barrier recorded below moves the textures to COPY_DEST, and the flag stays false
    // while they are still in that layout.
    EXPECT_FALSE(load.textures.at("ui/a.png").transitioned);
    EXPECT_EQ(image.format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.height, 4u);
    EXPECT_EQ(image.mipLevels, 2u);
    // Memory is counted with the row padding: 1024 + 512 bytes, where tight rows would take 128 +
    // 32.
    EXPECT_EQ(image.memorySize, 256u * 4 + 256u * 2);
    const Texture& compressed = *load.textures.at("car/body.dds").texture;
    EXPECT_EQ(compressed.format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(compressed.memorySize, 384u);
    EXPECT_EQ(load.byteTotal, 1000u + 1536 + 384);
    const brell::RenderTextureDesc& desc = load.desc("car/body.dds");
    EXPECT_EQ(desc.dimension, brell::RenderTextureDimension::TEXTURE_2D);
    EXPECT_EQ(desc.width, 8u);
    EXPECT_EQ(desc.mipLevels, 2u);
    EXPECT_EQ(desc.format, RenderFormat::BC1_UNORM);

    ASSERT_EQ(load.list.barrierCalls.size(), 1u);
    EXPECT_EQ(load.list.barrierCalls[0].stages, brell::RenderBarrierStage::COPY);
    ASSERT_EQ(load.list.barrierCalls[0].textures.size(), 2u);
    for (const brell::RenderTextureBarrier& barrier : load.list.barrierCalls[0].textures) {
        EXPECT_EQ(barrier.layout, brell::RenderTextureLayout::COPY_DEST);
    }
    struct Expected {
        const Texture* texture;
        // The row width is in texels: 256 bytes at 4 a texel are 64, and 128 bytes at 8 a BC1
        // block are 16 blocks of 4, again 64.
        uint32_t level, width, height, rowWidth;
        // Counted from the start of the file. The second record begins at 2048, its header ends 56
        // bytes on at 2104, and its levels follow at 2560 and, after 2816 is rounded up, at 3072.
        uint64_t offset;
    };
    // The first record's header ends at 28 + 16 + 8 bytes; its levels take 1024 and 512 bytes.
    const Expected expected[] = {
        {&image, 0, 8, 4, 64, 512},
        {&image, 1, 4, 2, 64, 1536},
        {&compressed, 0, 8, 8, 64, 2560},
        {&compressed, 1, 4, 4, 64, 3072},
    };
    ASSERT_EQ(load.list.copies.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) {
        const FakeCommandList::Copy& copy = load.list.copies[i];
        EXPECT_EQ(copy.destination.texture, expected[i].texture->texture.get()) << i;
        EXPECT_EQ(copy.destination.subresource.index, expected[i].level) << i;
        EXPECT_EQ(copy.source.buffer, load.uploadBuffer.get()) << i;
        const auto& footprint = copy.source.placedFootprint;
        EXPECT_EQ(footprint.format, expected[i].texture->format) << i;
        EXPECT_EQ(footprint.width, expected[i].width) << i;
        EXPECT_EQ(footprint.height, expected[i].height) << i;
        EXPECT_EQ(footprint.rowWidth, expected[i].rowWidth) << i;
        EXPECT_EQ(footprint.offset, expected[i].offset) << i;
    }
}

// The first record is good, so a loader that made textures while still reading would leave one
// behind.
TEST(LowMipCache, a_second_record_of_version_four_loads_nothing_of_the_file) {
    Record second = rgba("b.png", 4, 4, 1);
    second.version = 4;
    Load load;
    EXPECT_FALSE(load.run(fileOf({rgba("a.png", 4, 4, 1), second})));
    load.expectNothingLoaded();
}

TEST(LowMipCache, backslashes_in_a_path_become_slashes) {
    Load load;
    ASSERT_TRUE(load.run(fileOf({rgba("cars\\red\\body.png", 4, 4, 1)})));
    EXPECT_TRUE(load.textures.contains("cars/red/body.png"));
}

// Level 8 shifts 256 to 1 and 64 to 0, which is held at 1; level 7 gives 2 and again 0, held at 1.
TEST(LowMipCache, the_ninth_level_of_256_by_64_is_one_texel) {
    Load load;
    ASSERT_TRUE(load.run(fileOf({rgba("a.png", 256, 64, 9)})));
    ASSERT_EQ(load.list.copies.size(), 9u);
    EXPECT_EQ(load.list.copies[8].source.placedFootprint.width, 1u);
    EXPECT_EQ(load.list.copies[8].source.placedFootprint.height, 1u);
    EXPECT_EQ(load.list.copies[7].source.placedFootprint.width, 2u);
    EXPECT_EQ(load.list.copies[7].source.placedFootprint.height, 1u);
}

TEST(LowMipCache, an_empty_file_loads_nothing_and_succeeds) {
    Load load;
    EXPECT_TRUE(load.run({}));
    load.expectNothingLoaded();
    EXPECT_EQ(load.uploadBuffer, nullptr);
}

TEST(LowMipCache, a_file_cut_inside_a_record_fails) {
    std::vector<uint8_t> first;
    append(first, rgba("a.png", 8, 8, 2));
    const std::vector<uint8_t> file = fileOf({rgba("a.png", 8, 8, 2), rgba("b.png", 4, 2, 3)});
    // Tries each cut, including those in headers and padding. Only the cut at the end of the first
    // record leaves a complete file; length 0 has its own test above.
    for (size_t size = 1; size < file.size(); size++) {
        const std::vector<uint8_t> prefix(file.begin(), file.begin() + size);
        Load load;
        if (size == first.size()) {
            EXPECT_TRUE(load.run(prefix));
            EXPECT_EQ(load.textures.size(), 1u);
        } else {
            EXPECT_FALSE(load.run(prefix)) << size << " of " << file.size();
            load.expectNothingLoaded();
        }
    }
}

TEST(LowMipCache, records_that_cannot_be_copied_as_stored_are_rejected) {
    // Starts from a good 8 x 8 record with pitches of 256 and sizes of 2048 and 1024, so the one
    // change is what gets it refused.
    const auto changed = [](auto change) {
        Record record = rgba("a.png", 8, 8, 2);
        change(record);
        return record;
    };
    // The numbers sit just past a rule: a row of 8 texels needs 32 bytes, so 31 is short, and 258
    // does not divide by 4. Two BC1 blocks need 16 bytes, so 12 is short, and 20 does not divide
    // by 8.
    const Record bad[] = {
        changed([](Record& r) { r.dxgiFormat = 0; }),
        changed([](Record& r) { r.dxgiFormat = 88; }),  // B8G8R8X8 has no render format
        changed([](Record& r) { r.dxgiFormat = 200; }),
        changed([](Record& r) { r.width = 0; }),
        changed([](Record& r) { r.height = 0; }),
        changed([](Record& r) { r.sizes.clear(), r.pitches.clear(); }),
        rgba("a.png", 8, 8, 5),  // 8 x 8 has four levels
        changed([](Record& r) { r.sizes[1] = 256 * 4 - 1; }),
        changed([](Record& r) { r.pitches[0] = 31; }),
        changed([](Record& r) { r.pitches[0] = 258, r.sizes[0] = 258 * 8; }),  // not whole texels
        Record{3, 8, 8, 71, {2 * 128 - 1}, {128}, "b.dds"},
        Record{3, 8, 8, 71, {2 * 12}, {12}, "b.dds"},  // under two blocks a row
        Record{3, 8, 8, 71, {2 * 20}, {20}, "b.dds"},  // not whole blocks
        Record{3, MaxImageExtent + 1, 1, 61, {MaxImageExtent + 1}, {MaxImageExtent + 1}, "wide.png"},
    };
    for (const Record& record : bad) {
        Load load;
        EXPECT_FALSE(load.run(fileOf({rgba("ok.png", 4, 4, 1), record}))) << &record - bad;
        load.expectNothingLoaded();
    }
}

TEST(LowMipCache, a_path_already_held_keeps_its_texture_and_the_first_of_two_records_wins) {
    Load load;
    auto held = std::make_unique<Texture>();
    const Texture* heldTexture = held.get();
    // Entered as already transitioned, so a loader that replaced or reset the entry would show in
    // the flag as well as in the pointer.
    load.textures["a.png"] = {std::move(held), true};
    ASSERT_TRUE(load.run(fileOf({rgba("a.png", 8, 8, 1), rgba("b.png", 8, 4, 1), rgba("b.png", 16, 16, 1)})));
    ASSERT_EQ(load.textures.size(), 2u);
    EXPECT_EQ(load.textures.at("a.png").texture.get(), heldTexture);
    EXPECT_TRUE(load.textures.at("a.png").transitioned);
    EXPECT_EQ(load.textures.at("b.png").texture->height, 4u);
    EXPECT_EQ(load.device.textures.size(), 1u);
    EXPECT_EQ(load.list.copies.size(), 1u);
    // Only the 8 x 4 record for b.png counts, with four rows of 256 bytes. The records passed over
    // add no texture, copy or bytes.
    EXPECT_EQ(load.byteTotal, 1000u + 256 * 4);
}

}  // namespace
}  // namespace Zorv
