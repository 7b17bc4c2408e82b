/*
 * Turns the first bytes of a DDS file into a DDSDescriptor and translates its DXGI format number
 * for the renderer. decodeDDSHeader takes the format either from the DX10 extension or, for older
 * headers, from two lookup tables that match a four-character code or a set of colour masks. The
 * format then decides the block size and the bits per pixel or block stored beside it. Turning the
 * format into a render format is a separate step, and a header can decode well yet have no render
 * format. The functions share no mutable state.
 */
#include "zorv/dds.h"

#include "texture_bytes.h"

namespace Zorv {

namespace {

using texture_bytes::readU32;

// The first character lands in the lowest byte, matching a little-endian read of the file: "DXT1"
// gives 0x31545844. The array size of 5 admits only four-letter literals, and the uint8_t casts
// keep a negative char from filling the higher bytes with ones.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

constexpr uint32_t Magic = fourCC("DDS ");

// Byte offsets of the fields that are read.
enum Offset : size_t {
    HeaderFlags = 8,
    Height = 12,
    Width = 16,
    Depth = 24,
    MipMapCount = 28,
    PixelFormatFlags = 80,
    FourCC = 84,
    BitCount = 88,
    RedMask = 92,
    GreenMask = 96,
    BlueMask = 100,
    AlphaMask = 104,
    Caps2 = 112,
    // This field and the three after it belong to the DX10 extension, so they may be read only
    // after the size has been checked against DDSHeaderSizeDX10.
    DX10Format = 128,
    DX10Dimension = 132,
    DX10MiscFlags = 136,
    DX10ArraySize = 140,
};

constexpr uint32_t HeaderHasDepth = 0x800000;
constexpr uint32_t PixelFormatFourCC = 0x4;
constexpr uint32_t PixelFormatRGB = 0x40;
constexpr uint32_t PixelFormatLuminance = 0x20000;
constexpr uint32_t PixelFormatAlpha = 0x2;
constexpr uint32_t PixelFormatBump = 0x80000;
constexpr uint32_t Caps2CubeMap = 0x200;
// The cube bit 0x200 together with the six face bits 0x400 to 0x8000.
constexpr uint32_t Caps2AllFaces = 0xFE00;
constexpr uint32_t Caps2Volume = 0x200000;
constexpr uint32_t DX10MiscCube = 0x2;

struct FourCCFormat {
    uint32_t code;
    uint32_t dxgiFormat;
};

// Four-character codes, as text or as the legacy numeric format codes.
constexpr FourCCFormat FourCCFormats[] = {
    {fourCC("DXT1"), 71},
    {fourCC("DXT2"), 74},
    {fourCC("DXT3"), 74},
    {fourCC("DXT4"), 77},
    {fourCC("DXT5"), 77},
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
};

constexpr uint32_t AnyAlpha = 0xFFFFFFFF;

struct MaskFormat {
    uint32_t flag;
    uint32_t bitCount;
    uint32_t red, green, blue, alpha;  // alpha AnyAlpha matches every alpha mask
    uint32_t dxgiFormat;
};

// Tried in order; a row matches only with all four masks, so a known colour layout with another
// alpha mask matches none and gives format 0.
constexpr MaskFormat MaskFormats[] = {
    {PixelFormatRGB, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 86},
    {PixelFormatRGB, 16, 0xF800, 0x7E0, 0x1F, 0, 85},
    {PixelFormatRGB, 16, 0xF00, 0xF0, 0xF, 0xF000, 115},
    {PixelFormatRGB, 24, 0xFF0000, 0xFF00, 0xFF, AnyAlpha, 88},
    {PixelFormatRGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 28},
    {PixelFormatRGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 87},
    {PixelFormatRGB, 32, 0xFF0000, 0xFF00, 0xFF, 0, 88},
    {PixelFormatRGB, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 24},
    {PixelFormatRGB, 32, 0xFFFFFFFF, 0, 0, 0, 41},
    {PixelFormatRGB, 32, 0xFFFF, 0xFFFF0000, 0, 0, 35},
    {PixelFormatLuminance, 8, 0xFF, 0, 0, 0, 61},
    {PixelFormatLuminance, 8, 0xFF, 0, 0, 0xFF00, 49},
    {PixelFormatLuminance, 16, 0xFF, 0, 0, 0xFF00, 49},
    {PixelFormatLuminance, 16, 0xFFFF, 0, 0, 0, 56},
    {PixelFormatAlpha, 8, AnyAlpha, AnyAlpha, AnyAlpha, AnyAlpha, 65},
    {PixelFormatBump, 16, 0xFF, 0xFF00, 0, 0, 51},
    {PixelFormatBump, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 31},
    {PixelFormatBump, 32, 0xFFFF, 0xFFFF0000, 0, 0, 37},
};

// The wildcard works in any of the four columns: the PixelFormatAlpha row uses it in all of them,
// so there only the flag and the bit count decide.
bool maskMatches(uint32_t expected, uint32_t actual) { return expected == AnyAlpha || expected == actual; }

uint32_t formatFromPixelFormat(std::span<const uint8_t> bytes) {
    const uint32_t flags = readU32(bytes, PixelFormatFlags);
    // A four-character code settles the format alone. An unlisted code gives 0 without a look at
    // the masks, which need not mean anything in such a header.
    if (flags & PixelFormatFourCC) {
        const uint32_t code = readU32(bytes, FourCC);
        for (const FourCCFormat& entry : FourCCFormats) {
            if (entry.code == code) return entry.dxgiFormat;
        }
        return 0;
    }
    const uint32_t bitCount = readU32(bytes, BitCount);
    const uint32_t red = readU32(bytes, RedMask);
    const uint32_t green = readU32(bytes, GreenMask);
    const uint32_t blue = readU32(bytes, BlueMask);
    const uint32_t alpha = readU32(bytes, AlphaMask);
    // Several group flags can be set at once, so the groups are tried in this order and a group
    // without a matching row passes on to the next. With flags 0x40, 32 bits and masks 0xFF,
    // 0xFF00, 0xFF0000 and 0xFF000000, the RGB group gives format 28.
    for (const uint32_t group : {PixelFormatRGB, PixelFormatLuminance, PixelFormatAlpha, PixelFormatBump}) {
        if ((flags & group) == 0) continue;
        for (const MaskFormat& row : MaskFormats) {
            if (row.flag == group && row.bitCount == bitCount && maskMatches(row.red, red) &&
                maskMatches(row.green, green) && maskMatches(row.blue, blue) && maskMatches(row.alpha, alpha)) {
                return row.dxgiFormat;
            }
        }
    }
    return 0;
}

uint32_t oneIfZero(uint32_t value) { return value == 0 ? 1 : value; }

}  // namespace

// Returns true on failure and false on success. The result is built in a local, so the caller's
// descriptor stays as it was on every failing path.
bool decodeDDSHeader(std::span<const uint8_t> bytes, DDSDescriptor& descriptor) {
    if (bytes.size() < DDSHeaderSize || readU32(bytes, 0) != Magic) return true;

    DDSDescriptor result;
    // A header may leave unused fields at zero. Raising them to 1 gives a flat texture a depth of
    // 1 and a file without mipmaps one level.
    result.width = oneIfZero(readU32(bytes, Width));
    result.height = oneIfZero(readU32(bytes, Height));
    result.depth = oneIfZero(readU32(bytes, Depth));
    result.mipCount = oneIfZero(readU32(bytes, MipMapCount));
    result.arraySize = 1;
    result.kind = DDSKind::TwoDimensional;

    const bool dx10 =
        (readU32(bytes, PixelFormatFlags) & PixelFormatFourCC) && readU32(bytes, FourCC) == fourCC("DX10");
    if (dx10) {
        if (bytes.size() < DDSHeaderSizeDX10) return true;
        result.dxgiFormat = readU32(bytes, DX10Format);
        result.arraySize = readU32(bytes, DX10ArraySize);
        // Only the lowest byte of the little-endian field is looked at. A value other than 2, 3 or
        // 4 keeps the two-dimensional kind set above.
        switch (bytes[DX10Dimension]) {
            case 4:
                result.kind = DDSKind::ThreeDimensional;
                // A volume keeps its depth and has no array, whatever the file says; the one- and
                // two-dimensional cases do the reverse, keeping the array size and forcing the
                // depth to 1.
                result.arraySize = 1;
                break;
            case 3:
                result.depth = 1;
                if (readU32(bytes, DX10MiscFlags) & DX10MiscCube) result.kind = DDSKind::Cube;
                break;
            case 2:
                result.depth = 1;
                result.kind = DDSKind::OneDimensional;
                break;
            default:
                break;
        }
        result.headerSize = DDSHeaderSizeDX10;
    } else {
        // An unrecognised pixel format is no failure here: the descriptor is still filled in, with
        // format 0, which dxgiToRenderFormat turns into UNKNOWN.
        result.dxgiFormat = formatFromPixelFormat(bytes);
        const uint32_t caps2 = readU32(bytes, Caps2);
        // Either mark is enough for a volume, and it is tested before the cube bit, so a header
        // with both is read as a volume.
        if ((caps2 & Caps2Volume) || (readU32(bytes, HeaderFlags) & HeaderHasDepth)) {
            result.kind = DDSKind::ThreeDimensional;
        } else if (caps2 & Caps2CubeMap) {
            // A cube map must have all six faces. One with only the first face has 0x600 here
            // instead of 0xFE00 and is refused.
            if ((caps2 & Caps2AllFaces) != Caps2AllFaces) return true;
            result.kind = DDSKind::Cube;
            result.arraySize = 1;
            result.depth = 1;
        }
        result.headerSize = DDSHeaderSize;
    }

    result.bitsPerPixelOrBlock = getBitsPerPixelOrBlock(result.dxgiFormat);
    getDDSBlockSize(result.dxgiFormat, result.blockWidth, result.blockHeight);
    descriptor = result;
    return false;
}

// The two ranges are the block-compressed formats, stored as 4x4 texel blocks; everything else
// counts as 1x1. These ranges must agree with getBitsPerPixelOrBlock, whose result is per block
// for them: format 71 is 64 bits for 16 texels.
void getDDSBlockSize(uint32_t dxgiFormat, uint32_t& blockWidth, uint32_t& blockHeight) {
    const bool blocks = (dxgiFormat >= 70 && dxgiFormat <= 84) || (dxgiFormat >= 94 && dxgiFormat <= 99);
    blockWidth = blockHeight = blocks ? 4 : 1;
}

// Counted in bits because some formats do not fill whole bytes: 66 gives 1 and 103 gives 12. A
// number outside the ranges, 0 included, gives 32, so the result does not tell whether a format is
// known.
uint32_t getBitsPerPixelOrBlock(uint32_t f) {
    if (f >= 1 && f <= 4) return 128;
    if (f >= 5 && f <= 8) return 96;
    if (f >= 9 && f <= 22) return 64;
    if (f >= 23 && f <= 47) return 32;
    if (f >= 48 && f <= 59) return 16;
    if (f >= 60 && f <= 65) return 8;
    if (f == 66) return 1;
    if (f >= 67 && f <= 69) return 32;
    if ((f >= 70 && f <= 72) || (f >= 79 && f <= 81)) return 64;
    if ((f >= 73 && f <= 78) || (f >= 82 && f <= 84) || (f >= 94 && f <= 99)) return 128;
    if (f == 85 || f == 86) return 16;
    if (f >= 87 && f <= 93) return 32;
    if (f == 100 || f == 101) return 32;
    if (f == 102) return 64;
    if (f == 103) return 12;
    if (f == 104 || f == 105) return 24;
    if (f == 106) return 12;
    if (f == 107) return 32;
    if (f == 108 || f == 109) return 64;
    if (f == 110) return 12;
    if (f >= 111 && f <= 113) return 8;
    if (f == 114 || f == 115) return 16;
    if (f >= 133 && f <= 187) return 128;
    return 32;
}

// A format keeps its distance from the start of its run: 77 lies 7 after 70, so it becomes 54 + 7
// = 61. The run starts are plain numbers tied to the values of brell::RenderFormat and must change
// with them. Formats in the gaps, such as 85, 86 and 115, give UNKNOWN even though the header
// tables can produce them.
brell::RenderFormat dxgiToRenderFormat(uint32_t f) {
    // Runs of DXGI formats whose render formats follow each other.
    struct Run {
        uint32_t firstDXGI, lastDXGI, firstRender;
    };
    static constexpr Run Runs[] = {
        {1, 18, 1},   {19, 19, 33}, {27, 28, 19}, {30, 32, 21}, {33, 38, 25}, {39, 40, 31}, {41, 43, 34},
        {48, 52, 37}, {53, 59, 42}, {60, 64, 49}, {70, 84, 54}, {87, 87, 24}, {94, 99, 69},
    };
    for (const Run& run : Runs) {
        if (f >= run.firstDXGI && f <= run.lastDXGI) {
            return static_cast<brell::RenderFormat>(run.firstRender + (f - run.firstDXGI));
        }
    }
    return brell::RenderFormat::UNKNOWN;
}

// One range is enough because the two compressed runs of dxgiToRenderFormat, 54 to 68 and 69 to
// 74, are adjacent, although their DXGI numbers are not.
bool isBlockCompressed(brell::RenderFormat format) {
    return format >= brell::RenderFormat::BC1_TYPELESS && format <= brell::RenderFormat::BC7_UNORM_SRGB;
}

}  // namespace Zorv
