/*
 * Tests the decoding of DDS headers and the tables that describe DXGI formats. The header tests
 * fill a DDSFields, turn it into bytes with makeDDS and compare the decoded descriptor, mostly
 * through the helpers decoded and masked. The format tests call the look-ups directly with DXGI
 * numbers, and the last one checks that the separate tables agree with each other. Expected
 * formats are written as DXGI numbers, where 0 means that no format was recognised.
 */
#include <gtest/gtest.h>

#include "test_images.h"
#include "zorv/dds.h"

namespace Zorv {
namespace {

using testing::DDSFields;
using testing::fourCC;
using testing::makeDDS;

// Pixel format flags, which decide how the bit count and channel masks of a header are read.
constexpr uint32_t RGB = 0x40, Luminance = 0x20000, AlphaOnly = 0x2, Bump = 0x80000;

// decodeDDSHeader returns true on failure, hence EXPECT_FALSE. The expectation does not stop the
// test, so a failed decode still hands back the descriptor for the caller's own checks.
DDSDescriptor decoded(const DDSFields& fields) {
    DDSDescriptor descriptor;
    EXPECT_FALSE(decodeDDSHeader(makeDDS(fields), descriptor));
    return descriptor;
}

// Builds a header described by channel masks. Assigning the flags replaces the default ones, so
// the four-character-code flag is gone unless the caller passes it.
DDSFields masked(uint32_t flags, uint32_t bitCount, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    DDSFields fields;
    fields.pixelFormatFlags = flags;
    fields.bitCount = bitCount;
    fields.masks[0] = r;
    fields.masks[1] = g;
    fields.masks[2] = b;
    fields.masks[3] = a;
    return fields;
}

// Depth and array size must come out as 1 as well, so that code multiplying or looping over these
// counts still covers one image.
TEST(DDSHeader, a_zero_width_and_mip_count_read_as_one) {
    DDSFields fields;
    fields.width = 0;
    fields.height = 0;
    fields.mipCount = 0;
    fields.fourCC = fourCC("DXT1");
    const DDSDescriptor dds = decoded(fields);
    EXPECT_EQ(dds.width, 1u);
    EXPECT_EQ(dds.height, 1u);
    EXPECT_EQ(dds.depth, 1u);
    EXPECT_EQ(dds.mipCount, 1u);
    EXPECT_EQ(dds.arraySize, 1u);
    EXPECT_EQ(dds.kind, DDSKind::TwoDimensional);
}

// For a block format the bit count is per block, not per texel: 128 bits cover 16 texels, so an 8
// x 8 level takes 4 blocks or 64 bytes. The header size of 128 is the 4-byte magic plus the
// 124-byte header.
TEST(DDSHeader, dxt5_is_bc3_in_blocks_of_four_by_four) {
    DDSFields fields;
    fields.fourCC = fourCC("DXT5");
    const DDSDescriptor dds = decoded(fields);
    EXPECT_EQ(dds.dxgiFormat, 77u);
    EXPECT_EQ(dds.blockWidth, 4u);
    EXPECT_EQ(dds.blockHeight, 4u);
    EXPECT_EQ(dds.bitsPerPixelOrBlock, 128u);
    EXPECT_EQ(dds.headerSize, 128u);
    EXPECT_EQ(dxgiToRenderFormat(dds.dxgiFormat), brell::RenderFormat::BC3_UNORM);
}

// The code field holds either four characters or a plain legacy number, and both go through the
// same look-up. Several codes may share a format, as DXT2 and DXT3 do with 74. An unknown code
// such as DXT9 gives format 0, yet the header itself still decodes without an error.
TEST(DDSHeader, four_character_codes_and_legacy_numbers_name_their_formats) {
    const std::pair<uint32_t, uint32_t> codes[] = {
        {fourCC("DXT1"), 71},
        {fourCC("DXT2"), 74},
        {fourCC("DXT3"), 74},
        {fourCC("DXT4"), 77},
        {fourCC("ATI1"), 80},
        {fourCC("BC4U"), 80},
        {fourCC("BC4S"), 81},
        {fourCC("ATI2"), 83},
        {fourCC("BC5U"), 83},
        {fourCC("BC5S"), 84},
        {fourCC("RGBG"), 68},
        {fourCC("GRGB"), 69},
        {fourCC("YUY2"), 107},
        {23, 85},
        {25, 86},
        {26, 115},
        {28, 61},
        {31, 24},
        {36, 11},
        {110, 13},
        {111, 54},
        {112, 34},
        {113, 10},
        {114, 41},
        {115, 16},
        {116, 2},
        {fourCC("DXT9"), 0},
        {117, 0},
    };
    for (const auto& [code, format] : codes) {
        DDSFields fields;
        fields.fourCC = code;
        EXPECT_EQ(decoded(fields).dxgiFormat, format) << std::hex << code;
    }
    // Without the four-character-code flag the code is not looked at.
    DDSFields unflagged = masked(RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    // The masks alone must decide here: they give 28, whereas the DXT1 code would give 71.
    unflagged.fourCC = fourCC("DXT1");
    EXPECT_EQ(decoded(unflagged).dxgiFormat, 28u);
}

// Equal colour masks can lead to different formats through alpha: in the 32-bit rows starting with
// 0xFF0000, alpha 0xFF000000 gives 87, alpha 0 gives 88 and alpha 0xFF gives none. The 24-bit row
// is the exception, giving 88 even with the odd alpha mask 0x1234.
TEST(DDSHeader, channel_masks_choose_the_format_and_a_different_alpha_mask_gives_none) {
    struct Case {
        DDSFields fields;
        uint32_t format;
    };
    const Case cases[] = {
        {masked(RGB, 16, 0x7C00, 0x3E0, 0x1F, 0x8000), 86},
        {masked(RGB, 16, 0xF800, 0x7E0, 0x1F, 0), 85},
        {masked(RGB, 16, 0xF00, 0xF0, 0xF, 0xF000), 115},
        {masked(RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0), 88},
        {masked(RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0x1234), 88},
        {masked(RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 28},
        {masked(RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 87},
        {masked(RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0), 88},
        {masked(RGB, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000), 24},
        {masked(RGB, 32, 0xFFFFFFFF, 0, 0, 0), 41},
        {masked(RGB, 32, 0xFFFF, 0xFFFF0000, 0, 0), 35},
        {masked(Luminance, 8, 0xFF, 0, 0, 0), 61},
        {masked(Luminance, 8, 0xFF, 0, 0, 0xFF00), 49},
        {masked(Luminance, 16, 0xFF, 0, 0, 0xFF00), 49},
        {masked(Luminance, 16, 0xFFFF, 0, 0, 0), 56},
        {masked(AlphaOnly, 8, 0, 0, 0, 0xFF), 65},
        {masked(Bump, 16, 0xFF, 0xFF00, 0, 0), 51},
        {masked(Bump, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 31},
        {masked(Bump, 32, 0xFFFF, 0xFFFF0000, 0, 0), 37},
        // The colour masks pick a row whose alpha mask must then match.
        {masked(RGB, 16, 0x7C00, 0x3E0, 0x1F, 0), 0},
        {masked(RGB, 16, 0xF800, 0x7E0, 0x1F, 0x1), 0},
        {masked(RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF), 0},
        {masked(RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0), 0},
        // The bit count and the flag are part of the row.
        {masked(RGB, 24, 0xFF, 0xFF00, 0xFF0000, 0), 0},
        {masked(Luminance, 16, 0x7C00, 0x3E0, 0x1F, 0x8000), 0},
        {masked(0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0},
    };
    for (const Case& c : cases) {
        const DDSDescriptor dds = decoded(c.fields);
        // The message prints the flags, bit count and masks, since the rows have no names to tell
        // a failing one by.
        EXPECT_EQ(dds.dxgiFormat, c.format)
            << "flags " << std::hex << c.fields.pixelFormatFlags << " bits " << std::dec << c.fields.bitCount
            << " masks " << std::hex << c.fields.masks[0] << " " << c.fields.masks[1] << " " << c.fields.masks[2] << " "
            << c.fields.masks[3];
    }
    // Recognising a DXGI format does not mean that a render format exists for it: 88 is decoded
    // above but has no counterpart.
    EXPECT_EQ(dxgiToRenderFormat(88), brell::RenderFormat::UNKNOWN);
}

// The same fields are changed step by step, so each decode inherits what the earlier steps set.
// Depth 5 and array size 6 stay in the header throughout, which shows the kinds that ignore them:
// a cube reports depth 1, and a volume reports array size 1.
TEST(DDSHeader, the_dx10_extension_gives_format_kind_and_array_size) {
    DDSFields fields;
    fields.fourCC = fourCC("DX10");
    fields.depth = 5;
    fields.dx10Format = 98;
    fields.dx10ArraySize = 6;
    fields.dx10Dimension = 3;
    fields.dx10MiscFlags = 0x2;
    DDSDescriptor dds = decoded(fields);
    EXPECT_EQ(dds.kind, DDSKind::Cube);
    EXPECT_EQ(dds.dxgiFormat, 98u);
    EXPECT_EQ(dds.arraySize, 6u);
    EXPECT_EQ(dds.depth, 1u);
    // The extension adds 20 bytes to the 128 of the plain header, so the pixel data starts at 148.
    EXPECT_EQ(dds.headerSize, 148u);
    EXPECT_EQ(dds.blockWidth, 4u);

    // Dimension 3 stays set, so the misc flag alone made the difference between a cube and a flat
    // texture.
    fields.dx10MiscFlags = 0;
    EXPECT_EQ(decoded(fields).kind, DDSKind::TwoDimensional);

    fields.dx10Dimension = 2;
    dds = decoded(fields);
    EXPECT_EQ(dds.kind, DDSKind::OneDimensional);
    EXPECT_EQ(dds.depth, 1u);

    fields.dx10Dimension = 4;
    dds = decoded(fields);
    EXPECT_EQ(dds.kind, DDSKind::ThreeDimensional);
    EXPECT_EQ(dds.depth, 5u);
    EXPECT_EQ(dds.arraySize, 1u);

    // "DX10" counts only with the four-character-code flag.
    fields.pixelFormatFlags = RGB;
    EXPECT_EQ(decoded(fields).headerSize, 128u);
}

// The capability bit and the header's depth flag each make a volume on their own, so they are
// tested one at a time.
TEST(DDSHeader, volume_and_cube_capabilities_set_the_kind) {
    DDSFields fields;
    fields.fourCC = fourCC("DXT1");
    fields.depth = 4;
    fields.caps2 = 0x200000;
    EXPECT_EQ(decoded(fields).kind, DDSKind::ThreeDimensional);
    fields.caps2 = 0;
    fields.headerFlags |= 0x800000;
    EXPECT_EQ(decoded(fields).kind, DDSKind::ThreeDimensional);

    // This value lacks the 0x800000 bit set above, so the volume flag no longer competes with the
    // cube bits. The depth field is still 4, but a cube reports 1.
    fields.headerFlags = 0x1007;
    // 0xFE00 is the cube bit 0x200 together with the six face bits from 0x400 to 0x8000.
    fields.caps2 = 0x200 | 0xFE00;
    const DDSDescriptor cube = decoded(fields);
    EXPECT_EQ(cube.kind, DDSKind::Cube);
    EXPECT_EQ(cube.depth, 1u);

    DDSDescriptor untouched;
    // A cube with a single face is refused, and the descriptor keeps its initial width because a
    // failed decode must not fill it in.
    fields.caps2 = 0x200 | 0x400;
    EXPECT_TRUE(decodeDDSHeader(makeDDS(fields), untouched));
    EXPECT_EQ(untouched.width, 0u);
}

// Each length check is tried one byte short and then at a sufficient length, so an off-by-one in
// either limit shows up.
TEST(DDSHeader, a_wrong_magic_or_a_short_header_is_rejected) {
    DDSDescriptor dds;
    DDSFields fields;
    fields.fourCC = fourCC("DXT1");
    std::vector<uint8_t> bytes = makeDDS(fields);
    // Changes only the last of the four magic bytes, so a comparison of the first three would miss
    // it.
    bytes[3] = 'X';
    EXPECT_TRUE(decodeDDSHeader(bytes, dds));
    bytes = makeDDS(fields);
    EXPECT_TRUE(decodeDDSHeader(std::span(bytes).first(127), dds));
    EXPECT_FALSE(decodeDDSHeader(std::span(bytes).first(128), dds));

    fields.fourCC = fourCC("DX10");
    bytes = makeDDS(fields);
    // These 147 bytes hold a complete plain header, so the refusal must come from the extension,
    // which ends at 148.
    EXPECT_TRUE(decodeDDSHeader(std::span(bytes).first(147), dds));
    EXPECT_FALSE(decodeDDSHeader(bytes, dds));
    EXPECT_TRUE(decodeDDSHeader({}, dds));
}

// The samples sit mostly at the ends of runs of formats with equal sizes, where a wrong range
// limit would show. Numbers without a format of their own, such as 0, give 32 rather than 0.
TEST(DDSFormats, block_sizes_and_bits_follow_the_format_families) {
    const std::pair<uint32_t, uint32_t> bits[] = {
        {0, 32},   {1, 128},  {4, 128},  {5, 96},   {8, 96},   {9, 64},   {22, 64},  {23, 32},   {47, 32},   {48, 16},
        {59, 16},  {60, 8},   {65, 8},   {66, 1},   {67, 32},  {69, 32},  {70, 64},  {72, 64},   {73, 128},  {78, 128},
        {79, 64},  {81, 64},  {82, 128}, {84, 128}, {85, 16},  {86, 16},  {87, 32},  {93, 32},   {94, 128},  {99, 128},
        {100, 32}, {101, 32}, {102, 64}, {103, 12}, {104, 24}, {105, 24}, {106, 12}, {107, 32},  {108, 64},  {109, 64},
        {110, 12}, {111, 8},  {113, 8},  {114, 16}, {115, 16}, {116, 32}, {132, 32}, {133, 128}, {187, 128}, {188, 32},
    };
    for (const auto& [format, expected] : bits) EXPECT_EQ(getBitsPerPixelOrBlock(format), expected) << format;

    for (uint32_t format = 0; format < 200; format++) {
        // Starting from 0 proves that the function writes both values, even for formats without
        // blocks, which must give 1 x 1.
        uint32_t width = 0, height = 0;
        getDDSBlockSize(format, width, height);
        // The block formats form two runs, 70 to 84 and 94 to 99; the numbers 85 to 93 between
        // them are plain texels.
        const bool blocks = (format >= 70 && format <= 84) || (format >= 94 && format <= 99);
        EXPECT_EQ(width, blocks ? 4u : 1u) << format;
        EXPECT_EQ(height, width) << format;
    }
}

// The table samples both sides of the gaps in the mapping, as with 19 and 20 or 26 and 27. Formats
// without a counterpart must give UNKNOWN instead of a near match: 29 is not turned into the plain
// format of 28, while 99 has an sRGB counterpart and keeps it. The last row checks a number far
// beyond the table.
TEST(DDSFormats, dxgi_formats_map_to_render_formats_of_the_same_name) {
    using F = brell::RenderFormat;
    const std::pair<uint32_t, F> formats[] = {
        {0, F::UNKNOWN},
        {1, F::R32G32B32A32_TYPELESS},
        {18, F::R32G32_SINT},
        {19, F::D32_FLOAT_S8X24_UINT},
        {20, F::UNKNOWN},
        {26, F::UNKNOWN},
        {27, F::R8G8B8A8_TYPELESS},
        {28, F::R8G8B8A8_UNORM},
        {29, F::UNKNOWN},  // sRGB
        {30, F::R8G8B8A8_UINT},
        {32, F::R8G8B8A8_SINT},
        {33, F::R16G16_TYPELESS},
        {38, F::R16G16_SINT},
        {39, F::R32_TYPELESS},
        {40, F::D32_FLOAT},
        {41, F::R32_FLOAT},
        {43, F::R32_SINT},
        {44, F::UNKNOWN},
        {47, F::UNKNOWN},
        {48, F::R8G8_TYPELESS},
        {52, F::R8G8_SINT},
        {53, F::R16_TYPELESS},
        {55, F::D16_UNORM},
        {59, F::R16_SINT},
        {60, F::R8_TYPELESS},
        {64, F::R8_SINT},
        {65, F::UNKNOWN},
        {69, F::UNKNOWN},
        {70, F::BC1_TYPELESS},
        {71, F::BC1_UNORM},
        {77, F::BC3_UNORM},
        {84, F::BC5_SNORM},
        {85, F::UNKNOWN},
        {87, F::B8G8R8A8_UNORM},
        {88, F::UNKNOWN},
        {93, F::UNKNOWN},
        {94, F::BC6H_TYPELESS},
        {99, F::BC7_UNORM_SRGB},
        {100, F::UNKNOWN},
        {0xFFFFFFFF, F::UNKNOWN},
    };
    for (const auto& [dxgi, render] : formats) EXPECT_EQ(dxgiToRenderFormat(dxgi), render) << dxgi;
}

// The render formats' sizes and the DXGI bit counts are separate tables: each DXGI format with a
// render format must agree on its size, or uploads would lay rows out wrongly.
TEST(DDSFormats, every_uploadable_format_has_as_many_bytes_as_its_bits_say) {
    for (uint32_t dxgi = 1; dxgi < 200; dxgi++) {
        const brell::RenderFormat render = dxgiToRenderFormat(dxgi);
        // Formats without a render format cannot be compared, because the size of UNKNOWN is 1
        // byte whatever the DXGI bit count says.
        if (render == brell::RenderFormat::UNKNOWN) continue;
        // Bytes times 8 must equal the bits, per texel or per block: 4 bytes for R8G8B8A8_UNORM
        // make 32 bits, and 8 bytes for BC1 make 64.
        EXPECT_EQ(brell::RenderFormatSize(render) * 8, getBitsPerPixelOrBlock(dxgi)) << dxgi;
        uint32_t width = 0, height = 0;
        getDDSBlockSize(dxgi, width, height);
        // Block width 4 and isBlockCompressed must go together, or code using one would count rows
        // in texels while code using the other counts them in blocks.
        EXPECT_EQ(isBlockCompressed(render), width == 4) << dxgi;
    }
    // The fallback size is 1 and not 0, so a caller may divide by it. The cast value 75 takes the
    // same fallback.
    EXPECT_EQ(brell::RenderFormatSize(brell::RenderFormat::UNKNOWN), 1u);
    EXPECT_EQ(brell::RenderFormatSize(static_cast<brell::RenderFormat>(75)), 1u);
    EXPECT_EQ(brell::RenderFormatSize(brell::RenderFormat::R8G8B8A8_UNORM), 4u);
    EXPECT_EQ(brell::RenderFormatSize(brell::RenderFormat::BC1_UNORM), 8u);
}

}  // namespace
}  // namespace Zorv
