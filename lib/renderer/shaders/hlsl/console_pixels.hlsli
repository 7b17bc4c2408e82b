// The console's framebuffer pixel formats, as the framebuffer passes move them between RDRAM words
// and render targets. The GPU buffers hold RDRAM with each 32-bit word byte-swapped, so a 16-bit
// view element is the console's halfword with its two bytes exchanged, a 32-bit one the whole
// word reversed.

static const uint sizeBits4 = 0;
static const uint sizeBits8 = 1;
static const uint sizeBits16 = 2;
static const uint sizeBits32 = 3;
static const uint formatRGBA = 0;
static const uint formatIA = 3;
static const uint formatI = 4;
static const uint formatDepth = 5;

static const uint ditherMagicSquare = 0;
static const uint ditherBayer = 1;
static const uint ditherNoise = 2;

// The RDP's 4 x 4 dither matrices, values 0 to 7 compared with the bits an 8-bit channel loses.
static const uint magicSquare[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
static const uint bayer[16] = {0, 4, 1, 5, 6, 2, 7, 3, 1, 5, 0, 4, 7, 3, 6, 2};

uint swap16(uint value) { return ((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu); }

uint swap32(uint value) {
    return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

uint expand5(uint value) { return (value << 3) | (value >> 2); }

float4 unpackRGBA16(uint pixel) {
    return float4(expand5((pixel >> 11) & 31u), expand5((pixel >> 6) & 31u), expand5((pixel >> 1) & 31u), 0.0) /
               255.0 +
           float4(0.0, 0.0, 0.0, (pixel & 1u) != 0u ? 1.0 : 0.0);
}

float4 unpackRGBA32(uint pixel) {
    return float4((pixel >> 24) & 0xFFu, (pixel >> 16) & 0xFFu, (pixel >> 8) & 0xFFu, pixel & 0xFFu) / 255.0;
}

float decodeDepth16(uint pixel) {
    const uint exponent = (pixel >> 13) & 7u;
    const uint mantissa = (pixel >> 2) & 0x7FFu;
    const uint shift = exponent > 6u ? 0u : 6u - exponent;
    return float((mantissa << shift) - (0x40000u >> exponent) + 0x40000u) / 262143.0;
}

uint encodeDepth16(float depth) {
    const uint z = (uint)round(saturate(depth) * 262143.0);
    uint exponent = 0;
    for (uint e = 1; e < 8; e++) {
        if (z >= 0x40000u - (0x40000u >> e)) exponent = e;
    }
    const uint shift = exponent > 6u ? 0u : 6u - exponent;
    const uint mantissa = min((z - (0x40000u - (0x40000u >> exponent))) >> shift, 0x7FFu);
    return (exponent << 13) | (mantissa << 2);
}

// The dither value at a pixel; 7 (never rounding up) when dithering is off.
uint ditherValue(uint pattern, uint2 pixel, uint seed) {
    const uint index = (pixel.y & 3u) * 4u + (pixel.x & 3u);
    if (pattern == ditherMagicSquare) return magicSquare[index];
    if (pattern == ditherBayer) return bayer[index];
    if (pattern == ditherNoise) {
        uint hash = (pixel.x * 73856093u) ^ (pixel.y * 19349663u) ^ (seed * 83492791u);
        hash = (hash ^ (hash >> 13)) * 0x5BD1E995u;
        return (hash >> 15) & 7u;
    }
    return 7;
}

uint to8(float channel) { return (uint)round(saturate(channel) * 255.0); }

// As the RDP dithers: a channel rounds up to the next 5-bit step when its low three bits exceed
// the dither value, saturating at 31.
uint dither5(uint channel, uint dither) { return min((channel >> 3) + ((channel & 7u) > dither ? 1u : 0u), 31u); }

uint packRGBA16(float4 color, uint dither) {
    const uint r = dither5(to8(color.r), dither);
    const uint g = dither5(to8(color.g), dither);
    const uint b = dither5(to8(color.b), dither);
    return (r << 11) | (g << 6) | (b << 1) | (color.a >= 0.5 ? 1u : 0u);
}

uint packRGBA32(float4 color) {
    return (to8(color.r) << 24) | (to8(color.g) << 16) | (to8(color.b) << 8) | to8(color.a);
}

// The colour of a console pixel of the given format and size (4- and 8-bit intensities and IA,
// 16-bit RGBA or IA, 32-bit RGBA); `value` is the element as the console stores it.
float4 decodeColor(uint fmt, uint siz, uint value) {
    if (siz == sizeBits32) return unpackRGBA32(value);
    if (siz == sizeBits16) {
        if (fmt == formatIA) {
            const float i = float(value >> 8) / 255.0;
            return float4(i, i, i, float(value & 0xFFu) / 255.0);
        }
        return unpackRGBA16(value);
    }
    if (siz == sizeBits8) {
        if (fmt == formatIA) {
            const float i = float(((value >> 4) & 15u) * 17u) / 255.0;
            return float4(i, i, i, float((value & 15u) * 17u) / 255.0);
        }
        const float i = float(value & 0xFFu) / 255.0;
        return float4(i, i, i, i);
    }
    const float i = float((value & 15u) * 17u) / 255.0;
    return float4(i, i, i, i);
}

// The console pixel of a colour, the inverse of decodeColor with dithering on 16-bit RGBA.
uint encodeColor(uint fmt, uint siz, float4 color, uint dither) {
    if (siz == sizeBits32) return packRGBA32(color);
    if (siz == sizeBits16) {
        if (fmt == formatIA) return (to8(color.r) << 8) | to8(color.a);
        return packRGBA16(color, dither);
    }
    if (siz == sizeBits8) {
        if (fmt == formatIA) return ((to8(color.r) >> 4) << 4) | (to8(color.a) >> 4);
        return to8(color.r);
    }
    return to8(color.r) >> 4;
}

// Element index of a pixel in a view of the image's pixel size: 4-bit images pack two pixels a byte.
uint elementIndex(uint siz, uint2 pixel, uint width) {
    if (siz == sizeBits4) return pixel.y * (width >> 1) + (pixel.x >> 1);
    return pixel.y * width + pixel.x;
}

// The console pixel at a view element as the console stores it (the nibble for 4-bit images).
uint consolePixel(uint siz, uint element, uint x) {
    if (siz == sizeBits32) return swap32(element);
    if (siz == sizeBits16) return swap16(element);
    if (siz == sizeBits4) return (x & 1u) != 0u ? (element & 15u) : ((element >> 4) & 15u);
    return element & 0xFFu;
}

// The view element that holds a console pixel (both nibbles for 4-bit images).
uint viewElement(uint siz, uint pixel) {
    if (siz == sizeBits32) return swap32(pixel);
    if (siz == sizeBits16) return swap16(pixel);
    return pixel;
}
