/*
 * Runs image bytes through the texture loader on a fake device that records buffers, textures,
 * barriers and copies, and compares the records with layouts worked out by hand. A Load performs
 * the load while it is being constructed; its checks then read the command list for copy
 * footprints and the staging buffer for pixel rows. The arithmetic behind the expected numbers is
 * the same throughout: rows are padded to a multiple of 256 bytes, levels start at a multiple of
 * 512, and block-compressed sizes are rounded up to whole 4 x 4 blocks. Refused input must leave
 * the device without buffers or copies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fake_device.h"
#include "test_images.h"
#include "zorv/dds.h"
#include "zorv/texture_cache.h"

namespace Zorv {
namespace {

using brell::RenderFormat;
using testing::DDSFields;
using testing::FakeBuffer;
using testing::FakeCommandList;
using testing::FakeDevice;
using testing::FakeTexture;
using testing::fourCC;
using testing::makeDDS;
using testing::readFixture;

// Width and height are in texels, and so is rowWidth, even for block formats; offset is in bytes
// from the start of the staging buffer.
struct ExpectedLevel {
    uint32_t width, height, rowWidth;
    uint64_t offset;
};

// One image load on the fake device, with what it recorded.
struct Load {
    // The load happens in this initializer, so device, list and staging must already be
    // constructed. A refused image leaves texture null, which tests check before calling the
    // helpers that dereference it.
    explicit Load(std::span<const uint8_t> bytes)
        : texture(TextureCache::loadTextureFromBytes(device, list, bytes, staging)) {}

    // The cast relies on the fake device handing out FakeBuffer objects. After a refused load
    // there may be no staging buffer, so call this once texture is known to be non-null.
    const std::vector<uint8_t>& stagingBytes() const { return static_cast<FakeBuffer*>(staging.get())->bytes; }
    const brell::RenderTextureDesc& textureDesc() const {
        return static_cast<FakeTexture*>(texture->texture.get())->desc;
    }

    // The single barrier call and one copy per level, each with the expected footprint.
    void expectCopies(RenderFormat format, std::initializer_list<ExpectedLevel> levels) const {
        // A failed ASSERT leaves this helper but not the calling test. The size checks come before
        // the indexing that depends on them.
        ASSERT_EQ(list.barrierCalls.size(), 1u);
        EXPECT_EQ(list.barrierCalls[0].stages, brell::RenderBarrierStage::COPY);
        ASSERT_EQ(list.barrierCalls[0].textures.size(), 1u);
        EXPECT_EQ(list.barrierCalls[0].textures[0].texture, texture->texture.get());
        EXPECT_EQ(list.barrierCalls[0].textures[0].layout, brell::RenderTextureLayout::COPY_DEST);
        ASSERT_EQ(list.copies.size(), levels.size());
        uint32_t level = 0;
        for (const ExpectedLevel& expected : levels) {
            const FakeCommandList::Copy& copy = list.copies[level];
            EXPECT_EQ(copy.destination.texture, texture->texture.get());
            EXPECT_EQ(copy.destination.type, brell::RenderTextureCopyType::SUBRESOURCE);
            // Copies must be recorded from the largest level down, since the position in the list
            // doubles as the subresource index.
            EXPECT_EQ(copy.destination.subresource.index, level);
            EXPECT_EQ(copy.source.buffer, staging.get());
            EXPECT_EQ(copy.source.type, brell::RenderTextureCopyType::PLACED_FOOTPRINT);
            const auto& footprint = copy.source.placedFootprint;
            EXPECT_EQ(footprint.format, format) << "level " << level;
            EXPECT_EQ(footprint.width, expected.width) << "level " << level;
            EXPECT_EQ(footprint.height, expected.height) << "level " << level;
            EXPECT_EQ(footprint.depth, 1u) << "level " << level;
            EXPECT_EQ(footprint.rowWidth, expected.rowWidth) << "level " << level;
            EXPECT_EQ(footprint.offset, expected.offset) << "level " << level;
            level++;
        }
    }

    // rows rows of rowBytes bytes from source, at pitch from offset in the staging buffer.
    void expectRows(uint64_t offset, uint64_t pitch, const uint8_t* source, uint64_t rowBytes, uint64_t rows) const {
        const std::vector<uint8_t>& bytes = stagingBytes();
        for (uint64_t row = 0; row < rows; row++) {
            // Bounds are asserted before the comparison, so a staging buffer that is too small
            // fails the test instead of being read past its end. Source rows are tightly packed,
            // which is why source advances by rowBytes while the staging side advances by pitch.
            ASSERT_LE(offset + row * pitch + rowBytes, bytes.size());
            EXPECT_EQ(std::memcmp(bytes.data() + offset + row * pitch, source + row * rowBytes, rowBytes), 0)
                << "row " << row << " at " << offset + row * pitch;
        }
    }

    // Members are constructed in this order and texture comes last because its initializer uses
    // the other three. Moving it up would pass the loader objects whose lifetime has not begun.
    FakeDevice device;
    FakeCommandList list;
    std::unique_ptr<brell::RenderBuffer> staging;
    std::unique_ptr<Texture> texture;
};

// Checks the half-open range from begin to end. The caller must keep end within the vector, as
// nothing here checks it.
bool allZero(const std::vector<uint8_t>& bytes, uint64_t begin, uint64_t end) {
    return std::all_of(bytes.begin() + begin, bytes.begin() + end, [](uint8_t b) { return b == 0; });
}

DDSFields bc1(uint32_t width, uint32_t height, uint32_t mips) {
    DDSFields fields;
    fields.width = width;
    fields.height = height;
    fields.mipCount = mips;
    fields.fourCC = fourCC("DXT1");
    return fields;
}

// The DX10 header extension adds 20 bytes, so pixel data of these files starts at byte 148 rather
// than at 128 as in the files bc1 describes.
DDSFields dx10(uint32_t dxgiFormat, uint32_t width, uint32_t height, uint32_t mips) {
    DDSFields fields;
    fields.width = width;
    fields.height = height;
    fields.mipCount = mips;
    fields.fourCC = fourCC("DX10");
    fields.dx10Format = dxgiFormat;
    return fields;
}

TEST(ImageTexture, a_png_becomes_an_rgba_texture_whose_rows_are_padded_to_256_bytes) {
    const Load load(readFixture("pillow_3x2.png"));
    ASSERT_NE(load.texture, nullptr);
    EXPECT_EQ(load.texture->format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(load.texture->width, 3u);
    EXPECT_EQ(load.texture->height, 2u);
    EXPECT_EQ(load.texture->mipLevels, 1u);
    // Three texels take 12 bytes, padded to 256, and two such rows make 512.
    EXPECT_EQ(load.texture->memorySize, 512u);
    EXPECT_EQ(load.texture->creationFrame, 0u);
    EXPECT_EQ(load.texture->tmem, nullptr);
    ASSERT_EQ(load.device.buffers.size(), 1u);
    EXPECT_EQ(load.device.buffers[0]->desc.size, 512u);
    EXPECT_EQ(load.device.buffers[0]->desc.heapType, brell::RenderHeapType::UPLOAD);
    const brell::RenderTextureDesc& desc = load.textureDesc();
    EXPECT_EQ(desc.dimension, brell::RenderTextureDimension::TEXTURE_2D);
    EXPECT_EQ(desc.mipLevels, 1u);
    EXPECT_EQ(desc.flags, brell::RenderTextureFlag::NONE);
    // The row width of 64 is the 256-byte pitch divided by 4 bytes a texel.
    load.expectCopies(RenderFormat::R8G8B8A8_UNORM, {{3, 2, 64, 0}});
    load.expectRows(0, 256, readFixture("pillow_3x2.rgba").data(), 12, 2);
}

TEST(ImageTexture, pngs_written_by_other_tools_decode_to_the_rgba_that_imagemagick_reads) {
    for (const char* name : {"pillow_rgba", "pillow_rgb", "pillow_palette_trns", "pillow_grey", "pillow_grey_alpha",
                             "magick_rgba", "magick_palette_trns", "magick_grey_alpha", "magick_adam7"}) {
        SCOPED_TRACE(name);
        const Load load(readFixture(std::string(name) + ".png"));
        ASSERT_NE(load.texture, nullptr);
        ASSERT_EQ(load.texture->width, 7u);
        ASSERT_EQ(load.texture->height, 5u);
        const std::vector<uint8_t> rgba = readFixture(std::string(name) + ".rgba");
        // Guards the comparison below, which reads 5 rows of 28 bytes from this fixture without
        // checking its length.
        ASSERT_EQ(rgba.size(), 7u * 5u * 4u);
        load.expectRows(0, 256, rgba.data(), 28, 5);
    }
}

TEST(ImageTexture, rgba_rows_are_copied_to_their_pitch_tight_or_loose) {
    struct Case {
        uint32_t width, height, rowBytes, pitch;
    };
    // The cases are a row that fills its pitch exactly, a short one that needs padding, source
    // rows of 300 bytes holding just 20 bytes of pixels, and a row one texel over 256 bytes. The
    // third shows that the pitch follows the source row size and not the width: 300 rounds up to
    // 512, though 5 texels would fit in 256.
    for (const Case c : {Case{64, 3, 256, 256}, Case{5, 3, 20, 256}, Case{5, 3, 300, 512}, Case{65, 2, 260, 512}}) {
        SCOPED_TRACE(c.width);
        std::vector<uint8_t> pixels(c.rowBytes * c.height);
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 7 + 1);
        FakeDevice device;
        FakeCommandList list;
        // Staging starts out non-null here, unlike in Load, so the call must also cope with a
        // buffer that is already there. The bytes are read through staging after the call for that
        // reason.
        std::unique_ptr<brell::RenderBuffer> staging = std::make_unique<FakeBuffer>(brell::RenderBufferDesc{});
        Texture texture;
        ASSERT_TRUE(texture.setRGBA32(device, list, pixels.data(), c.width, c.height, c.rowBytes, staging));
        const auto& bytes = static_cast<FakeBuffer*>(staging.get())->bytes;
        ASSERT_EQ(bytes.size(), uint64_t(c.pitch) * c.height);
        EXPECT_EQ(texture.memorySize, bytes.size());
        for (uint32_t row = 0; row < c.height; row++) {
            // Compares the texels alone; what follows them in a loose source row is not part of
            // the image.
            EXPECT_EQ(std::memcmp(bytes.data() + row * c.pitch, pixels.data() + row * c.rowBytes, c.width * 4), 0);
        }
        ASSERT_EQ(list.copies.size(), 1u);
        EXPECT_EQ(list.copies[0].source.placedFootprint.rowWidth, c.pitch / 4);
    }
}

TEST(ImageTexture, rgba_pixels_of_no_size_or_short_rows_make_nothing) {
    const uint8_t pixels[64] = {};
    // The last case is one byte short: 4 texels need 16 bytes a row.
    for (const auto& [width, height, rowBytes] :
         {std::tuple{0u, 4u, 16u}, std::tuple{4u, 0u, 16u}, std::tuple{4u, 4u, 15u}}) {
        FakeDevice device;
        FakeCommandList list;
        std::unique_ptr<brell::RenderBuffer> staging;
        Texture texture;
        EXPECT_FALSE(texture.setRGBA32(device, list, pixels, width, height, rowBytes, staging));
        EXPECT_TRUE(list.copies.empty());
        EXPECT_EQ(staging, nullptr);
        EXPECT_EQ(texture.texture, nullptr);
    }
}

TEST(ImageTexture, a_bc1_file_of_ten_by_ten_with_three_levels_is_laid_out_in_whole_blocks) {
    // Levels of 3 x 3, 2 x 2 and 1 x 1 blocks of 8 bytes.
    const std::vector<uint8_t> file = makeDDS(bc1(10, 10, 3), 72 + 32 + 8);
    const Load load(file);
    ASSERT_NE(load.texture, nullptr);
    EXPECT_EQ(load.texture->format, RenderFormat::BC1_UNORM);
    // The base size of 10 is rounded up to 12, three whole blocks, and the smaller levels are
    // halved from 12, not from 10: 12, 6, 3.
    EXPECT_EQ(load.texture->width, 12u);
    EXPECT_EQ(load.texture->height, 12u);
    EXPECT_EQ(load.texture->mipLevels, 3u);
    EXPECT_EQ(load.texture->memorySize, 1792u);
    EXPECT_EQ(load.textureDesc().width, 12u);
    EXPECT_EQ(load.textureDesc().mipLevels, 3u);
    ASSERT_EQ(load.stagingBytes().size(), 1792u);
    // A 256-byte row holds 32 blocks of 8 bytes, or 128 texels. The first level's 3 block rows end
    // at 768, so the second starts at 1024; its 2 rows end at 1536, where the third starts, and
    // that one's single row ends at 1792. The end of the buffer is not rounded to 512.
    load.expectCopies(RenderFormat::BC1_UNORM, {{12, 12, 128, 0}, {6, 6, 128, 1024}, {3, 3, 128, 1536}});
    load.expectRows(0, 256, file.data() + 128, 24, 3);
    // In the file the levels are packed without gaps: 128 + 72 = 200, then 200 + 32 = 232.
    load.expectRows(1024, 256, file.data() + 200, 16, 2);
    load.expectRows(1536, 256, file.data() + 232, 8, 1);
    const auto& staging = load.stagingBytes();
    // Padding must be zeroed, both after the blocks of a row and in the gap between two levels.
    EXPECT_TRUE(allZero(staging, 24, 256));
    EXPECT_TRUE(allZero(staging, 3 * 256, 1024));
    EXPECT_TRUE(allZero(staging, 1536 + 8, 1792));
}

TEST(ImageTexture, dds_files_written_by_imagemagick_keep_their_levels) {
    {
        SCOPED_TRACE("DXT5 16 x 8 with three extra levels");
        const std::vector<uint8_t> file = readFixture("magick_dxt5_16x8.dds");
        // The header's 128 bytes, then 8, 2, 1 and 1 blocks of 16 bytes: 128 + 128 + 32 + 16 + 16
        // = 320.
        ASSERT_EQ(file.size(), 320u);
        const Load load(file);
        ASSERT_NE(load.texture, nullptr);
        EXPECT_EQ(load.texture->mipLevels, 4u);
        EXPECT_EQ(load.stagingBytes().size(), 1792u);
        // Levels smaller than a block keep their halved sizes, such as 2 x 1, while still
        // occupying one whole block. With 16-byte blocks a 256-byte row spans 64 texels.
        load.expectCopies(RenderFormat::BC3_UNORM,
                          {{16, 8, 64, 0}, {8, 4, 64, 512}, {4, 2, 64, 1024}, {2, 1, 64, 1536}});
        load.expectRows(0, 256, file.data() + 128, 64, 2);
        load.expectRows(512, 256, file.data() + 256, 32, 1);
        load.expectRows(1024, 256, file.data() + 288, 16, 1);
        load.expectRows(1536, 256, file.data() + 304, 16, 1);
    }
    {
        SCOPED_TRACE("DXT1 10 x 10");
        const std::vector<uint8_t> file = readFixture("magick_dxt1_10x10.dds");
        const Load load(file);
        ASSERT_NE(load.texture, nullptr);
        EXPECT_EQ(load.texture->width, 12u);
        EXPECT_EQ(load.texture->height, 12u);
        EXPECT_EQ(load.stagingBytes().size(), 768u);
        load.expectCopies(RenderFormat::BC1_UNORM, {{12, 12, 128, 0}});
        for (uint64_t row = 0; row < 3; row++) load.expectRows(row * 256, 256, file.data() + 128 + row * 24, 24, 1);
    }
}

TEST(ImageTexture, uncompressed_dds_files_of_other_tools_are_bgra) {
    for (const char* name : {"magick_uncompressed.dds", "pillow.dds"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = readFixture(name);
        DDSDescriptor dds;
        // A false result means the header was decoded, so dds can be read after this line.
        ASSERT_FALSE(decodeDDSHeader(file, dds));
        EXPECT_EQ(dds.dxgiFormat, 87u);
        const Load load(file);
        ASSERT_NE(load.texture, nullptr);
        EXPECT_EQ(load.texture->format, RenderFormat::B8G8R8A8_UNORM);
        load.expectCopies(RenderFormat::B8G8R8A8_UNORM, {{7, 5, 64, 0}});
        load.expectRows(0, 256, file.data() + 128, 28, 5);
    }
}

TEST(ImageTexture, bytes_that_are_no_image_make_no_texture) {
    std::vector<uint8_t> png = readFixture("pillow_rgba.png");
    // Keeps the 8-byte signature and the first chunk's length and type, and clears the rest, image
    // size included. The file is still recognisable as a PNG but cannot be decoded.
    std::fill(png.begin() + 16, png.end(), 0);
    // The header's size is refused before the decoder allocates for it.
    std::vector<uint8_t> tall = readFixture("pillow_rgba.png");
    // PNG stores sizes big-endian, with the height in bytes 20 to 23. The upper two are already
    // zero for this 5-row image, so setting the lower two is enough.
    tall[22] = (MaxImageExtent + 1) >> 8, tall[23] = (MaxImageExtent + 1) & 0xFF;  // IHDR height
    std::vector<uint8_t> large = readFixture("pillow_rgba.png");
    large[18] = large[22] = 0x20, large[19] = large[23] = 0x01;  // 8193 x 8193
    // So is a data chunk longer than the file, which the decoder would allocate for first.
    std::vector<uint8_t> lying = readFixture("pillow_rgba.png");
    const auto data = std::search(lying.begin(), lying.end(), std::begin("IDAT"), std::end("IDAT") - 1);
    ASSERT_NE(data, lying.end());
    // A chunk's big-endian length sits in the four bytes before its type, hence the negative
    // indices; 0x40000000 is 1 GiB.
    data[-4] = 0x40, data[-3] = data[-2] = data[-1] = 0;  // 1 GiB
    const std::vector<std::vector<uint8_t>> files = {
        {}, {'D', 'D', 'S'}, {0x89, 'P', 'N'}, {'G', 'I', 'F', '8', '9', 'a', 0, 0}, png, tall, large, lying,
    };
    for (const std::vector<uint8_t>& file : files) {
        const Load load(file);
        EXPECT_EQ(load.texture, nullptr) << file.size();
        EXPECT_TRUE(load.device.buffers.empty());
        EXPECT_TRUE(load.list.copies.empty());
    }
}

TEST(ImageTexture, a_dds_without_render_format_a_cube_map_a_side_too_long_or_too_many_levels_makes_no_texture) {
    DDSFields noFormat = bc1(4, 4, 1);
    noFormat.pixelFormatFlags = 0x40;
    noFormat.bitCount = 32;
    noFormat.masks[0] = 0xFF0000;
    noFormat.masks[1] = 0xFF00;
    noFormat.masks[2] = 0xFF;
    DDSFields cube = bc1(4, 4, 1);
    // A cube map is marked in caps2 in the classic header but in the misc flags of the DX10
    // extension, so both places are tested.
    cube.caps2 = 0x200 | 0xFE00;
    DDSFields dx10Cube = dx10(71, 4, 4, 1);
    dx10Cube.dx10MiscFlags = 0x2;
    // A 4 x 4 image has three levels: 4, 2 and 1.
    const DDSFields tooManyLevels = bc1(4, 4, 4);
    // The longer side sets the limit: 17, 8, 4, 2, 1 makes five levels, so a sixth is refused.
    const DDSFields tooManyForTheWidth = bc1(17, 1, 6);
    const DDSFields tooWide = dx10(61, MaxImageExtent + 1, 1, 1);   // R8_UNORM
    const DDSFields tooTall = dx10(61, 1, MaxImageExtent + 1, 1);
    for (const DDSFields& fields : {noFormat, cube, dx10Cube, tooManyLevels, tooManyForTheWidth, tooWide, tooTall}) {
        // The payload is larger than one row or column of MaxImageExtent + 1 single-byte texels,
        // so the oversized files are not refused merely for being short.
        const Load load(makeDDS(fields, 2 * MaxImageExtent));
        EXPECT_EQ(load.texture, nullptr);
        EXPECT_TRUE(load.device.buffers.empty());
        EXPECT_TRUE(load.device.textures.empty());
    }
    // The largest count the size allows loads, and so does the longest side.
    EXPECT_NE(Load(makeDDS(bc1(17, 1, 5), 4096)).texture, nullptr);
    EXPECT_NE(Load(makeDDS(dx10(61, MaxImageExtent, 1, 1), MaxImageExtent)).texture, nullptr);
}

// Each prefix is copied into a buffer of exactly its size, so that the address sanitizer sees any
// read past its end.
TEST(ImageTexture, every_truncation_of_a_dds_file_makes_no_texture) {
    DDSFields volume = dx10(28, 4, 4, 3);
    volume.dx10Dimension = 4;
    volume.depth = 2;
    const std::vector<std::vector<uint8_t>> files = {
        readFixture("magick_dxt5_16x8.dds"), readFixture("magick_dxt1_10x10.dds"),
        makeDDS(dx10(98, 8, 8, 4), 64 + 16 + 16 + 16),
        makeDDS(volume, 64 * 2 + 16 + 4),  // depth halves with each level
    };
    for (const std::vector<uint8_t>& file : files) {
        // The whole file must load first; otherwise the refusals below would prove nothing about
        // truncation.
        ASSERT_NE(Load(file).texture, nullptr) << file.size();
        // The loop starts at an empty prefix and ends one byte short of the file. The payload
        // sizes above must therefore be exact, because a spare byte at the end would let the
        // longest prefix load.
        for (size_t size = 0; size < file.size(); size++) {
            const std::vector<uint8_t> prefix(file.begin(), file.begin() + size);
            EXPECT_EQ(Load(prefix).texture, nullptr) << size << " of " << file.size();
        }
    }
}

TEST(ImageTexture, a_level_whose_rounded_size_needs_more_block_rows_than_the_file_has_is_padded) {
    // 18 x 18 rounds up to 20 x 20: its third level is 5 texels (two block rows) in the texture but
    // 4 texels (one block row) in the file, which ends there.
    const std::vector<uint8_t> file = makeDDS(bc1(18, 18, 3), 200 + 72 + 8);
    const Load load(file);
    ASSERT_NE(load.texture, nullptr);
    // Five block rows end at 1280, so the second level starts at 1536; its three rows end at 2304,
    // so the third starts at 2560 and takes two rows, up to 3072.
    load.expectCopies(RenderFormat::BC1_UNORM, {{20, 20, 128, 0}, {10, 10, 128, 1536}, {5, 5, 128, 2560}});
    load.expectRows(2560, 256, file.data() + 128 + 200 + 72, 8, 1);
    // The rest of the first row and the whole second block row have no data in the file and must
    // be zero.
    EXPECT_TRUE(allZero(load.stagingBytes(), 2560 + 8, 3072));
}

TEST(ImageTexture, twelve_byte_texels_keep_rows_and_levels_on_whole_texels) {
    // R32G32B32_FLOAT: rows of 60 and 24 bytes.
    const std::vector<uint8_t> file = makeDDS(dx10(6, 5, 3, 2), 180 + 24);
    const Load load(file);
    ASSERT_NE(load.texture, nullptr);
    EXPECT_EQ(load.texture->format, RenderFormat::R32G32B32_FLOAT);
    // 256 is not a multiple of 12, so the pitch becomes 768, the smallest multiple of both, which
    // is 64 texels. Level offsets likewise need a multiple of 512 and 12, that is of 1536: three
    // rows end at 2304, and the next level starts at 3072.
    load.expectCopies(RenderFormat::R32G32B32_FLOAT, {{5, 3, 64, 0}, {2, 1, 64, 3072}});
    load.expectRows(0, 768, file.data() + 148, 60, 3);
    load.expectRows(3072, 768, file.data() + 148 + 180, 24, 1);
}

TEST(ImageTexture, a_volume_uploads_the_first_slice_of_each_level) {
    DDSFields fields = dx10(28, 4, 4, 2);
    fields.dx10Dimension = 4;
    fields.depth = 2;
    const std::vector<uint8_t> file = makeDDS(fields, 64 * 2 + 16);
    const Load load(file);
    ASSERT_NE(load.texture, nullptr);
    EXPECT_EQ(load.textureDesc().dimension, brell::RenderTextureDimension::TEXTURE_3D);
    // The texture stays three-dimensional but is one slice deep, to match the single slice
    // uploaded.
    EXPECT_EQ(load.textureDesc().depth, 1u);
    load.expectCopies(RenderFormat::R8G8B8A8_UNORM, {{4, 4, 64, 0}, {2, 2, 64, 1024}});
    load.expectRows(0, 256, file.data() + 148, 16, 4);
    // The first level has two slices of 64 bytes in the file. The second slice is skipped in the
    // upload but must still be counted to find the next level, hence 128.
    load.expectRows(1024, 256, file.data() + 148 + 128, 8, 2);
}

}  // namespace
}  // namespace Zorv
