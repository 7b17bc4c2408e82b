// One texel of console texture memory as RGBA. TMEM is 4 KiB of bytes in console order; rows
// start `stride` bytes apart from `address`, and odd rows have their 32-bit words swapped in pairs
// (byte address XOR 4), as the RDP's loads leave them. 32-bit RGBA keeps red and green in the low
// half and blue and alpha at the same place in the high half. Palettes lie in the high half, one
// 16-bit entry every 8 bytes (the loads write each entry four times); `tlut` is the other mode's
// palette type (0 none, 2 RGBA16, 3 IA16) and, when set, every 4- and 8-bit texel is an index,
// 4-bit ones into the 16 entries of `palette`. 16-bit YUV texels are split as the console's loads
// leave them: each pair's U and V, a byte each, in the low half and the pair's two Y at the same
// place in the high half, so that a row of w texels takes w bytes of each half. A YUV texel is
// given as it is, U, V and Y in red, green and blue: the raster shaders' texture filter converts
// it or not, as the other mode's texture-convert field says.
//
// The includer defines `uint tmemByte(uint tmem, uint address)`, reading byte `address` (masked
// to TMEM) of the TMEM image `tmem` stands for.

struct TmemTile {
    uint tmem;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
};

static const uint formatRGBA = 0;
static const uint formatYUV = 1;
static const uint formatCI = 2;
static const uint formatIA = 3;
static const uint tlutIA16 = 3;

uint tmemHalf(uint tmem, uint address) { return (tmemByte(tmem, address) << 8) | tmemByte(tmem, address + 1); }

float4 unpackRGBA16(uint value) {
    const uint r = (value >> 11) & 31u;
    const uint g = (value >> 6) & 31u;
    const uint b = (value >> 1) & 31u;
    return float4((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2), (value & 1u) * 255u) / 255.0;
}

float4 intensityAlpha(uint intensity, uint alpha) { return float4(intensity, intensity, intensity, alpha) / 255.0; }

// The bytes' addresses come first and the loads after, at six call sites whatever the format: the
// includer's read may be a switch over TMEM images, and a software rasteriser runs every format's
// branch under its lanes' mask.
float4 tmemTexel(TmemTile tile, uint s, uint t) {
    const uint swap = (t & 1u) != 0u ? 4u : 0u;
    const uint row = tile.address + t * tile.stride;
    const bool yuv = tile.siz == 2u && tile.fmt == formatYUV;
    uint first;
    if (tile.siz == 3u) {
        first = ((row + s * 2u) & 0x7FFu) ^ swap;
    } else if (yuv) {
        first = ((row + (s & ~1u)) & 0x7FFu) ^ swap;
    } else if (tile.siz == 2u) {
        first = (row + s * 2u) ^ swap;
    } else if (tile.siz == 1u) {
        first = (row + s) ^ swap;
    } else {
        first = (row + s / 2u) ^ swap;
    }
    // 32-bit: red, green, blue, alpha; YUV: U, V, the texel's Y; 16-bit: high, low; else one byte.
    // Rows start at even bytes, so a YUV texel's Y lies at its pair's U plus its place in the pair.
    const uint byte0 = tmemByte(tile.tmem, first);
    const uint byte1 = tmemByte(tile.tmem, first + 1u);
    const uint byte2 = tmemByte(tile.tmem, first + (yuv ? (s & 1u) : 0u) + 0x800u);
    const uint byte3 = tmemByte(tile.tmem, first + 0x801u);
    const uint small = tile.siz == 1u ? byte0 : ((s & 1u) != 0u ? (byte0 & 15u) : (byte0 >> 4));
    const uint paletteIndex = tile.siz == 1u ? small : tile.palette * 16u + small;
    const uint entry = tmemHalf(tile.tmem, 0x800u + (paletteIndex & 0xFFu) * 8u);
    const float4 paletted = tile.tlut == tlutIA16 ? intensityAlpha(entry >> 8, entry & 0xFFu) : unpackRGBA16(entry);
    float4 color;
    if (tile.siz == 3u) {
        color = float4(byte0, byte1, byte2, byte3) / 255.0;
    } else if (tile.siz == 2u) {
        const uint value = (byte0 << 8) | byte1;
        if (yuv) {
            color = float4(byte0, byte1, byte2, 255u) / 255.0;
        } else if (tile.fmt == formatIA) {
            color = intensityAlpha(value >> 8, value & 0xFFu);
        } else {
            color = unpackRGBA16(value);
        }
    } else if (tile.siz == 1u) {
        if (tile.tlut != 0u) {
            color = paletted;
        } else if (tile.fmt == formatIA) {
            color = intensityAlpha((small >> 4) * 17u, (small & 15u) * 17u);
        } else {
            color = intensityAlpha(small, small);
        }
    } else {
        if (tile.tlut != 0u) {
            color = paletted;
        } else if (tile.fmt == formatIA) {
            const uint intensity = small >> 1;
            color = intensityAlpha((intensity << 5) | (intensity << 2) | (intensity >> 1), (small & 1u) * 255u);
        } else {
            color = intensityAlpha(small * 17u, small * 17u);
        }
    }
    return color;
}
