// The console's pixel pipeline for one draw call, decoded from its RenderParams: texture sampling
// per tile, both colour-combiner cycles, alpha compare, the blender (the memory colour reaches it
// through dual-source blending), dither and noise. The specialised shaders give RenderParams from
// specialisation constants, the uber shader from the per-instance buffer.

struct RenderParams {
    uint ccL;
    uint ccH;
    uint omL;
    uint omH;
    uint flags;
};

struct RasterParams {
    uint renderIndex;
    uint padding0;
    uint padding1;
    uint padding2;
    float2 screenScale;
    float2 screenOffset;
};

struct FramebufferParams {
    float2 resolution;
    float2 resolutionScale;
    float horizontalMisalignment;
    // Render to RAM: the bits a colour channel keeps in the colour image (5 in 16-bit RGBA, 8 in
    // the others); 0 for the screen's pictures.
    uint rdramColorBits;
};

struct FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
};

struct RDPParams {
    float4 primColor;
    float2 primLOD;  // fraction, minimum
    float2 primDepth;
    float4 envColor;
    float4 fogColor;
    float4 blendColor;
    float keyCenter0, keyCenter1, keyCenter2;
    float keyScale0, keyScale1, keyScale2;
    int convertK0, convertK1, convertK2, convertK3, convertK4, convertK5;
};

struct RenderIndices {
    uint instanceIndex;
    uint faceIndicesStart;
    uint rdpTileIndex;
    uint rdpTileCount;
    uint highlightColor;
};

struct RDPTile {
    uint fmt;
    uint siz;
    uint stride;
    uint address;
    uint palette;
    uint masks;
    uint maskt;
    float shifts;
    float shiftt;
    float uls;
    float ult;
    float lrs;
    float lrt;
    uint cms;
    uint cmt;
    uint nativeSampler;
};

struct GPUTile {
    float ulScaleS, ulScaleT;
    float tcScaleS, tcScaleT;
    uint texelShiftS, texelShiftT;
    uint texelMaskS, texelMaskT;
    uint textureIndex;
    float textureWidth, textureHeight, textureDepth;
    uint flags;
};

[[vk::push_constant]] ConstantBuffer<RasterParams> gConstants;
[[vk::binding(1, 0)]] ConstantBuffer<FrameParams> FrParams;
[[vk::binding(2, 0)]] StructuredBuffer<RDPParams> instanceRDPParams;
[[vk::binding(3, 0)]] StructuredBuffer<RDPTile> RDPTiles;
[[vk::binding(4, 0)]] StructuredBuffer<GPUTile> GPUTiles;
[[vk::binding(5, 0)]] StructuredBuffer<RenderIndices> instanceRenderIndices;
[[vk::binding(6, 0)]] StructuredBuffer<RenderParams> DynamicRenderParams;
[[vk::binding(7, 0)]] SamplerState gLinearWrapWrapSampler;
[[vk::binding(8, 0)]] SamplerState gLinearWrapMirrorSampler;
[[vk::binding(9, 0)]] SamplerState gLinearWrapClampSampler;
[[vk::binding(10, 0)]] SamplerState gLinearMirrorWrapSampler;
[[vk::binding(11, 0)]] SamplerState gLinearMirrorMirrorSampler;
[[vk::binding(12, 0)]] SamplerState gLinearMirrorClampSampler;
[[vk::binding(13, 0)]] SamplerState gLinearClampWrapSampler;
[[vk::binding(14, 0)]] SamplerState gLinearClampMirrorSampler;
[[vk::binding(15, 0)]] SamplerState gLinearClampClampSampler;
[[vk::binding(16, 0)]] SamplerState gNearestWrapWrapSampler;
[[vk::binding(17, 0)]] SamplerState gNearestWrapMirrorSampler;
[[vk::binding(18, 0)]] SamplerState gNearestWrapClampSampler;
[[vk::binding(19, 0)]] SamplerState gNearestMirrorWrapSampler;
[[vk::binding(20, 0)]] SamplerState gNearestMirrorMirrorSampler;
[[vk::binding(21, 0)]] SamplerState gNearestMirrorClampSampler;
[[vk::binding(22, 0)]] SamplerState gNearestClampWrapSampler;
[[vk::binding(23, 0)]] SamplerState gNearestClampMirrorSampler;
[[vk::binding(24, 0)]] SamplerState gNearestClampClampSampler;
// Boundless sets are runtime arrays: a sized array of that length is more than lavapipe compiles.
#ifdef FIXED_TEXTURE_SET
#define TEXTURE_SET_SIZE 32
#else
#define TEXTURE_SET_SIZE
#endif
[[vk::binding(0, 1)]] Texture2D<float4> gTextures[TEXTURE_SET_SIZE];
[[vk::binding(0, 2)]] Texture1D<uint> gTMEM[TEXTURE_SET_SIZE];
[[vk::binding(0, 3)]] ConstantBuffer<FramebufferParams> FbParams;

// Render flags.
static const uint flagRectangle = 1u << 0;
static const uint flagNoDepthClip = 1u << 1;
static const uint flagCulling = 1u << 2;
static const uint flagSmoothShading = 1u << 3;
static const uint flagLinearFiltering = 1u << 4;
static const uint flagDynamicTiles = 1u << 7;
static const uint flagUsesTexel0 = 1u << 17;
static const uint flagUsesTexel1 = 1u << 18;
static const uint flagTextureLOD = 1u << 28;

static const uint cycleOne = 0;
static const uint cycleTwo = 1;
static const uint cycleCopy = 2;

uint field(uint word, uint low, uint width) { return (word >> low) & ((1u << width) - 1u); }

uint blenderApproximation(RenderParams rp) { return field(rp.flags, 5, 2); }

// Address modes: 0 wrap, 1 mirror, 2 clamp, 3 mirror and clamp.
uint tileAddressS(RenderParams rp, uint tile, RDPTile rdpTile) {
    return (rp.flags & flagDynamicTiles) != 0 ? rdpTile.cms : field(rp.flags, tile == 0 ? 9 : 13, 2);
}
uint tileAddressT(RenderParams rp, uint tile, RDPTile rdpTile) {
    return (rp.flags & flagDynamicTiles) != 0 ? rdpTile.cmt : field(rp.flags, tile == 0 ? 11 : 15, 2);
}

// One texel coordinate through the tile's mask, mirror and clamp, as the RDP addresses TMEM.
int addressTexel(int texel, uint mode, uint mask, int clampMax) {
    const bool mirror = (mode & 1u) != 0;
    const bool clampOn = (mode & 2u) != 0 || mask == 0;
    if (clampOn) texel = clamp(texel, 0, clampMax);
    if (mask != 0) {
        const int maskValue = int(mask) - 1;
        const bool odd = ((texel / int(mask)) & 1) != 0 || (texel < 0 && ((((-texel - 1) / int(mask)) & 1) == 0));
        int wrapped = texel & maskValue;
        if (mirror && odd) wrapped = maskValue - wrapped;
        texel = wrapped;
    }
    return texel;
}

// A draw call's tiles are the same for all its pixels, so the index is uniform and needs no
// non-uniform qualifier. Without descriptor indexing the 32 slots are picked by constant index.
#ifdef FIXED_TEXTURE_SET
#define TEXTURE_CASE(i, STATEMENT) case i: STATEMENT(gTextures[i], gTMEM[i]) break;
#define TEXTURE_CASES8(b, STATEMENT) TEXTURE_CASE(b + 0, STATEMENT) TEXTURE_CASE(b + 1, STATEMENT) \
    TEXTURE_CASE(b + 2, STATEMENT) TEXTURE_CASE(b + 3, STATEMENT) TEXTURE_CASE(b + 4, STATEMENT) \
    TEXTURE_CASE(b + 5, STATEMENT) TEXTURE_CASE(b + 6, STATEMENT) TEXTURE_CASE(b + 7, STATEMENT)
#define WITH_TEXTURE(index, STATEMENT) switch (index) { TEXTURE_CASES8(0, STATEMENT) TEXTURE_CASES8(8, STATEMENT) \
    TEXTURE_CASES8(16, STATEMENT) TEXTURE_CASES8(24, STATEMENT) default: break; }
#else
#define WITH_TEXTURE(index, STATEMENT) STATEMENT(gTextures[index], gTMEM[index])
#endif

float4 loadTexel(uint textureIndex, int2 texel) {
    float4 value = float4(0, 0, 0, 0);
#define LOAD_TEXEL(TEXTURE, TMEM) value = TEXTURE.Load(int3(texel, 0));
    WITH_TEXTURE(textureIndex, LOAD_TEXEL)
#undef LOAD_TEXEL
    return value;
}

float4 sampleNative(uint textureIndex, uint nativeSampler, bool linearFilter, float2 uv) {
    const uint address = (nativeSampler - 1u) + (linearFilter ? 0u : 9u);
    float4 value = float4(0, 0, 0, 0);
    // A software rasteriser runs every case of the switch under its lanes' mask, so each pixel
    // samples through all eighteen samplers, and its anisotropic linear ones take the longer the
    // further the coordinate lies from the origin: seconds a frame at a track's coordinates. The
    // other filter's cases get a fixed coordinate; the case a draw takes keeps its own.
    const float2 linearUV = linearFilter ? uv : float2(0, 0);
    const float2 nearestUV = linearFilter ? float2(0, 0) : uv;
    // The samplers in binding order: linear wrap/wrap to nearest clamp/clamp.
#define SAMPLE_WITH(TEXTURE, TMEM) \
    switch (address) { \
        case 0: value = TEXTURE.Sample(gLinearWrapWrapSampler, linearUV); break; \
        case 1: value = TEXTURE.Sample(gLinearWrapMirrorSampler, linearUV); break; \
        case 2: value = TEXTURE.Sample(gLinearWrapClampSampler, linearUV); break; \
        case 3: value = TEXTURE.Sample(gLinearMirrorWrapSampler, linearUV); break; \
        case 4: value = TEXTURE.Sample(gLinearMirrorMirrorSampler, linearUV); break; \
        case 5: value = TEXTURE.Sample(gLinearMirrorClampSampler, linearUV); break; \
        case 6: value = TEXTURE.Sample(gLinearClampWrapSampler, linearUV); break; \
        case 7: value = TEXTURE.Sample(gLinearClampMirrorSampler, linearUV); break; \
        case 8: value = TEXTURE.Sample(gLinearClampClampSampler, linearUV); break; \
        case 9: value = TEXTURE.Sample(gNearestWrapWrapSampler, nearestUV); break; \
        case 10: value = TEXTURE.Sample(gNearestWrapMirrorSampler, nearestUV); break; \
        case 11: value = TEXTURE.Sample(gNearestWrapClampSampler, nearestUV); break; \
        case 12: value = TEXTURE.Sample(gNearestMirrorWrapSampler, nearestUV); break; \
        case 13: value = TEXTURE.Sample(gNearestMirrorMirrorSampler, nearestUV); break; \
        case 14: value = TEXTURE.Sample(gNearestMirrorClampSampler, nearestUV); break; \
        case 15: value = TEXTURE.Sample(gNearestClampWrapSampler, nearestUV); break; \
        case 16: value = TEXTURE.Sample(gNearestClampMirrorSampler, nearestUV); break; \
        default: value = TEXTURE.Sample(gNearestClampClampSampler, nearestUV); break; \
    }
    WITH_TEXTURE(textureIndex, SAMPLE_WITH)
#undef SAMPLE_WITH
    return value;
}

uint tmemByte(uint tmem, uint address) {
    uint value = 0;
#define LOAD_TMEM_BYTE(TEXTURE, TMEM) value = TMEM.Load(int2(address & 0xFFFu, 0));
    WITH_TEXTURE(tmem, LOAD_TMEM_BYTE)
#undef LOAD_TMEM_BYTE
    return value;
}

#include "tmem_texel.hlsli"

static const uint gpuTileRawTMEM = 1u << 3;

// A texel of a tile: decoded by the texture cache, or decoded here from the raw TMEM image the
// cache keeps for tiles no fast path can sample.
float4 tileTexel(RenderParams rp, RDPTile rdpTile, GPUTile gpuTile, int2 texel) {
    if ((gpuTile.flags & gpuTileRawTMEM) == 0) return loadTexel(gpuTile.textureIndex, texel);
    TmemTile tile;
    tile.tmem = gpuTile.textureIndex;
    tile.fmt = rdpTile.fmt;
    tile.siz = rdpTile.siz;
    tile.address = rdpTile.address;
    tile.stride = rdpTile.stride;
    tile.tlut = field(rp.omH, 14, 2);
    tile.palette = rdpTile.palette;
    return tmemTexel(tile, uint(max(texel.x, 0)), uint(max(texel.y, 0)));
}

// Bit 1 of a GPU tile's flags: a replacement image stands for the tile, or a framebuffer copy (the
// copies' flags have it set too). Their texels are colours, whatever the tile's format.
static const uint gpuTileNotTMEM = 1u << 1;

// The texels of a 16-bit YUV tile that TMEM holds: U, V and Y, which the texture filter converts.
bool tmemYUV(uint tileIndex) {
    return RDPTiles[tileIndex].fmt == formatYUV && RDPTiles[tileIndex].siz == 2u &&
           (GPUTiles[tileIndex].flags & gpuTileNotTMEM) == 0;
}

// One axis of a tile's texel space: the shifted coordinate less the tile's corner. A tile copy that
// a rectangle reads every n-th texel (its mask -n, its shift where the tile's corner lies in the
// step) keeps the console texel of the console pixel at every scaled pixel of it: the steps'
// texels are the only ones the console reads, and a scaled pixel between two would read another
// part of a reinterpreted pixel. Within that texel the scaled pixels spread as the step does.
float tileCoordinate(float shifted, float corner, uint texelMask, uint texelShift) {
    // All ones (no step) or a record never filled.
    const uint step = ~texelMask + 1u;
    if (step < 2u) return shifted - corner;
    const float at = round(shifted * 32.0) / 32.0;
    const float texel = float(((int(floor(at)) - int(texelShift)) & int(texelMask)) + int(texelShift));
    return texel - corner + (at - texel) / float(step);
}

// One texture tile at a texel-space coordinate, with the RDP's filters: point, bilinear, or the
// three-point triangle filter the console uses when bilinear filtering is asked for. Draws are
// placed half a pixel off, so that a pixel's centre takes the coordinate the console gives its
// pixel; the filters weigh the texel that coordinate falls in and its neighbours by its fraction.
// A texture cycle that converts (`filters` clear) takes its YUV texel unfiltered.
float4 sampleTile(RenderParams rp, uint tileIndex, uint tile, float2 st, bool filters) {
    const RDPTile rdpTile = RDPTiles[tileIndex];
    const GPUTile gpuTile = GPUTiles[tileIndex];
    const bool bilinear = field(rp.omH, 12, 2) == 2 && (filters || !tmemYUV(tileIndex));
    const bool linearFilter = (rp.flags & flagLinearFiltering) != 0;
    // Texel space of the tile: shifted, less the tile's upper-left corner (10.2 fixed point).
    const float2 shifted = st * float2(rdpTile.shifts, rdpTile.shiftt);
    const float2 tileST = float2(tileCoordinate(shifted.x, rdpTile.uls / 4.0, gpuTile.texelMaskS, gpuTile.texelShiftS),
                                 tileCoordinate(shifted.y, rdpTile.ult / 4.0, gpuTile.texelMaskT, gpuTile.texelShiftT));
    const float2 tcScale = float2(gpuTile.tcScaleS, gpuTile.tcScaleT);
    const float2 scaled = tileST * tcScale;
    // A point sample takes the texel the console's 10.5 coordinate falls in. Rectangles place that
    // coordinate on texel edges at pixel centres, so it is rounded to that precision first: the
    // interpolation's error would otherwise pick the texel before the edge.
    const float2 pointTexel = floor(round(tileST * 32.0) / 32.0 * tcScale);
    const uint nativeSampler = (rp.flags & flagDynamicTiles) != 0 ? rdpTile.nativeSampler
                                                                 : field(rp.flags, tile == 0 ? 19 : 23, 4);
    // A native sampler filters only bilinearly, its taps around the texel centres: the three-point
    // filter is done by hand.
    const bool native = nativeSampler != 0 && (gpuTile.flags & gpuTileRawTMEM) == 0 && (!bilinear || linearFilter);
    if (native) {
        const float2 size = max(float2(gpuTile.textureWidth, gpuTile.textureHeight), float2(1, 1));
        const float2 position = bilinear ? scaled + 0.5 : pointTexel + 0.5;
        // Here bilinear implies linear filtering; naming both keeps the three-point draws, which
        // sample nothing natively, off the linear samplers where every case runs (sampleNative).
        return sampleNative(gpuTile.textureIndex, nativeSampler, bilinear && linearFilter, position / size);
    }

    const uint cms = tileAddressS(rp, tile, rdpTile);
    const uint cmt = tileAddressT(rp, tile, rdpTile);
    const int2 clampMax = int2(max(float2(rdpTile.lrs - rdpTile.uls, rdpTile.lrt - rdpTile.ult) / 4.0, float2(0, 0)) *
                               float2(gpuTile.tcScaleS, gpuTile.tcScaleT));
    const uint2 masks = uint2(rdpTile.masks, rdpTile.maskt) *
                        uint2(max(gpuTile.tcScaleS, 1.0), max(gpuTile.tcScaleT, 1.0));
    // A point sample is the loop's one tap at its texel: a software rasteriser runs both paths of
    // a branch under its lanes' mask, so a second call site would decode TMEM twice a pixel.
    const int2 base = bilinear ? int2(floor(scaled)) : int2(pointTexel);
    const float2 f = scaled - float2(base);
    // The taps in a loop the compiler keeps: each tap may decode TMEM, and four inlined decodes
    // make the pipeline slow to build.
    float4 taps[4] = {float4(0, 0, 0, 0), float4(0, 0, 0, 0), float4(0, 0, 0, 0), float4(0, 0, 0, 0)};
    // A native sample has returned, but a software rasteriser runs every iteration of the loop
    // under an empty lane mask all the same.
    const uint tapCount = native ? 0u : (bilinear ? 4u : 1u);
    [loop] for (uint tap = 0; tap < tapCount; tap++) {
        const int2 corner = base + int2(tap & 1u, tap >> 1);
        taps[tap] = tileTexel(rp, rdpTile, gpuTile,
                              int2(addressTexel(corner.x, cms, masks.x, clampMax.x),
                                   addressTexel(corner.y, cmt, masks.y, clampMax.y)));
    }
    if (!bilinear) return taps[0];
    const float4 t00 = taps[0];
    const float4 t10 = taps[1];
    const float4 t01 = taps[2];
    const float4 t11 = taps[3];
    if (linearFilter) return lerp(lerp(t00, t10, f.x), lerp(t01, t11, f.x), f.y);
    // Three-point: the triangle of the square the position falls in.
    if (f.x + f.y < 1.0) return t00 + f.x * (t10 - t00) + f.y * (t01 - t00);
    return t11 + (1.0 - f.x) * (t01 - t11) + (1.0 - f.y) * (t10 - t11);
}

// The console's texture-convert field (other mode H bits 9-11) says what the texture filter does
// in each texture cycle: bit 11 (bi_lerp_0) and bit 10 (bi_lerp_1) set, the first and the second
// cycle filter; clear, they convert their texel from YUV. Bit 9 (convert_one) makes a converting
// second cycle convert the first cycle's texel in place of its own tile's. G_TC_CONV (0) converts
// in both cycles, G_TC_FILTCONV (5) filters in the first and converts that texel in the second,
// G_TC_FILT (6) filters in both. Only YUV tiles follow it here: the console would convert a texel
// of another format too, which no list wants, and lists that leave the field at 0 draw their other
// textures filtered as the filter mode says.
bool cycleFilters(RenderParams rp, uint cycle) { return (rp.omH & (cycle == 0 ? 1u << 11 : 1u << 10)) != 0; }

// In one cycle there is no second texture cycle.
bool secondCycleConvertsFirstTexel(RenderParams rp) {
    return field(rp.omH, 20, 2) == cycleTwo && !cycleFilters(rp, 1) && (rp.omH & (1u << 9)) != 0;
}

// The filter's conversion of a YUV texel by the list's G_SETCONVERT K0-K3 (`k`, signed): with U
// and V signed (the byte less 128), R = Y + K0 V / 128, G = Y + (K1 U + K2 V) / 128 and
// B = Y + K3 U / 128, each quotient rounded to the nearest, half up, and each channel clamped to
// 0-255. The texel's alpha stays. The combiner finishes the conversion with K4 and K5.
float4 convertYUV(float4 texel, int4 k) {
    const int3 uvy = int3(round(saturate(texel.rgb) * 255.0));
    const int u = uvy.x - 128;
    const int v = uvy.y - 128;
    const int3 products = int3(k.x * v, k.y * u + k.z * v, k.w * u);
    const int3 rgb = clamp(uvy.z + ((products + 64) >> 7), 0, 255);
    return float4(float3(rgb) / 255.0, texel.a);
}

// The texels of both texture cycles, each from its tile (the second's from the first's texel where
// convert_one says so), filtered or converted as the texture-convert field says.
void sampleTexels(RenderParams rp, int4 convertK, uint tileIndex0, uint tileIndex1, float2 uv, out float4 texel0,
                  out float4 texel1) {
    const bool fromFirst = secondCycleConvertsFirstTexel(rp);
    const bool uses0 = (rp.flags & flagUsesTexel0) != 0;
    const bool uses1 = (rp.flags & flagUsesTexel1) != 0;
    const bool samples0 = uses0 || (fromFirst && uses1);
    float4 texels[2] = {float4(0, 0, 0, 0), float4(0, 0, 0, 0)};
    float4 firstSample = float4(0, 0, 0, 0);
    // The loop spans only the texels the draw uses, and samples and converts at one call site
    // each: a software rasteriser runs a skipped iteration's body under an empty lane mask, the
    // whole sampling path with it, and each inlined call makes the pipeline slower to build.
    const uint firstTexel = samples0 ? 0u : 1u;
    const uint endTexel = uses1 ? 2u : 1u;
    [loop] for (uint which = firstTexel; which < endTexel; which++) {
        if (!(which == 0 ? samples0 : uses1)) continue;
        const bool reuses = which == 1 && fromFirst;
        const uint tileIndex = which == 0 || reuses ? tileIndex0 : tileIndex1;
        const bool filters = cycleFilters(rp, which);
        float4 texel = firstSample;
        if (!reuses) texel = sampleTile(rp, tileIndex, which, uv, filters);
        if (which == 0) firstSample = texel;
        if (!filters && tmemYUV(tileIndex)) texel = convertYUV(texel, convertK);
        texels[which] = texel;
    }
    texel0 = texels[0];
    texel1 = texels[1];
}

uint noiseByte(float2 position, uint frame) {
    uint seed = uint(position.x) * 1973u + uint(position.y) * 9277u + frame * 26699u;
    seed = (seed ^ 61u) ^ (seed >> 16);
    seed *= 9u;
    seed ^= seed >> 4;
    seed *= 0x27d4eb2du;
    seed ^= seed >> 15;
    return seed & 0xFFu;
}

float noiseAt(float2 position, uint frame) { return float(noiseByte(position, frame)) / 255.0; }

struct CombinerInputs {
    float4 combined;
    float4 texel0;
    float4 texel1;
    float4 prim;
    float4 shade;
    float4 env;
    float3 keyCenter;
    float3 keyScale;
    float k4;
    float k5;
    float lodFraction;
    float primLODFraction;
    float noise;
};

float3 rgbSubA(uint input, CombinerInputs c) {
    switch (input) {
        case 0: return c.combined.rgb;
        case 1: return c.texel0.rgb;
        case 2: return c.texel1.rgb;
        case 3: return c.prim.rgb;
        case 4: return c.shade.rgb;
        case 5: return c.env.rgb;
        case 6: return float3(1, 1, 1);
        case 7: return float3(c.noise, c.noise, c.noise);
        default: return float3(0, 0, 0);
    }
}

float3 rgbSubB(uint input, CombinerInputs c) {
    switch (input) {
        case 0: return c.combined.rgb;
        case 1: return c.texel0.rgb;
        case 2: return c.texel1.rgb;
        case 3: return c.prim.rgb;
        case 4: return c.shade.rgb;
        case 5: return c.env.rgb;
        case 6: return c.keyCenter;
        case 7: return float3(c.k4, c.k4, c.k4);
        default: return float3(0, 0, 0);
    }
}

float3 rgbMultiply(uint input, CombinerInputs c) {
    switch (input) {
        case 0: return c.combined.rgb;
        case 1: return c.texel0.rgb;
        case 2: return c.texel1.rgb;
        case 3: return c.prim.rgb;
        case 4: return c.shade.rgb;
        case 5: return c.env.rgb;
        case 6: return c.keyScale;
        case 7: return c.combined.aaa;
        case 8: return c.texel0.aaa;
        case 9: return c.texel1.aaa;
        case 10: return c.prim.aaa;
        case 11: return c.shade.aaa;
        case 12: return c.env.aaa;
        case 13: return float3(c.lodFraction, c.lodFraction, c.lodFraction);
        case 14: return float3(c.primLODFraction, c.primLODFraction, c.primLODFraction);
        case 15: return float3(c.k5, c.k5, c.k5);
        default: return float3(0, 0, 0);
    }
}

float3 rgbAdd(uint input, CombinerInputs c) {
    switch (input) {
        case 0: return c.combined.rgb;
        case 1: return c.texel0.rgb;
        case 2: return c.texel1.rgb;
        case 3: return c.prim.rgb;
        case 4: return c.shade.rgb;
        case 5: return c.env.rgb;
        case 6: return float3(1, 1, 1);
        default: return float3(0, 0, 0);
    }
}

float alphaInput(uint input, CombinerInputs c) {
    switch (input) {
        case 0: return c.combined.a;
        case 1: return c.texel0.a;
        case 2: return c.texel1.a;
        case 3: return c.prim.a;
        case 4: return c.shade.a;
        case 5: return c.env.a;
        case 6: return 1.0;
        default: return 0.0;
    }
}

float alphaMultiply(uint input, CombinerInputs c) {
    switch (input) {
        case 0: return c.lodFraction;
        case 1: return c.texel0.a;
        case 2: return c.texel1.a;
        case 3: return c.prim.a;
        case 4: return c.shade.a;
        case 5: return c.env.a;
        case 6: return c.primLODFraction;
        default: return 0.0;
    }
}

// (A - B) * C + D of one cycle; the selectors come from the two combine words.
float4 combineCycle(RenderParams rp, uint cycle, CombinerInputs c) {
    uint a, b, m, d, aa, ab, am, ad;
    if (cycle == 0) {
        a = field(rp.ccL, 20, 4);
        m = field(rp.ccL, 15, 5);
        aa = field(rp.ccL, 12, 3);
        am = field(rp.ccL, 9, 3);
        b = field(rp.ccH, 28, 4);
        d = field(rp.ccH, 15, 3);
        ab = field(rp.ccH, 12, 3);
        ad = field(rp.ccH, 9, 3);
    } else {
        a = field(rp.ccL, 5, 4);
        m = field(rp.ccL, 0, 5);
        b = field(rp.ccH, 24, 4);
        aa = field(rp.ccH, 21, 3);
        am = field(rp.ccH, 18, 3);
        d = field(rp.ccH, 6, 3);
        ab = field(rp.ccH, 3, 3);
        ad = field(rp.ccH, 0, 3);
    }
    const float3 rgb = (rgbSubA(a, c) - rgbSubB(b, c)) * rgbMultiply(m, c) + rgbAdd(d, c);
    const float alpha = (alphaInput(aa, c) - alphaInput(ab, c)) * alphaMultiply(am, c) + alphaInput(ad, c);
    return saturate(float4(rgb, alpha));
}

// The blender's inputs. P and M: 0 the pixel, 1 memory, 2 blend colour, 3 fog colour. A: 0 the
// pixel's alpha, 1 fog alpha, 2 shade alpha, 3 zero. B: 0 one minus A, 1 memory coverage, 2 one, 3 zero.
float3 blendColorInput(uint input, float3 pixel, RDPParams rdp) {
    switch (input) {
        case 0: return pixel;
        case 2: return rdp.blendColor.rgb;
        case 3: return rdp.fogColor.rgb;
        default: return float3(0, 0, 0);
    }
}

float blendAlphaA(uint input, float pixelAlpha, float shadeAlpha, RDPParams rdp) {
    switch (input) {
        case 0: return pixelAlpha;
        case 1: return rdp.fogColor.a;
        case 2: return shadeAlpha;
        default: return 0.0;
    }
}

float blendAlphaB(uint input, float a) {
    switch (input) {
        case 0: return 1.0 - a;
        case 1: return 1.0;  // full coverage in memory
        case 2: return 1.0;
        default: return 0.0;
    }
}

// One blender cycle: the colour without the memory term and the memory term's weight, so that
// the pipeline's dual-source blend adds memory x weight.
void blendCycle(RenderParams rp, uint cycle, float3 pixel, float pixelAlpha, float shadeAlpha, RDPParams rdp,
                out float3 color, out float memoryWeight) {
    const uint shift = cycle == 0 ? 2u : 0u;
    const uint p = field(rp.omL, 28 + shift, 2);
    const uint a = field(rp.omL, 24 + shift, 2);
    const uint m = field(rp.omL, 20 + shift, 2);
    const uint b = field(rp.omL, 16 + shift, 2);
    const float weightA = blendAlphaA(a, pixelAlpha, shadeAlpha, rdp);
    const float weightB = blendAlphaB(b, weightA);
    const float sum = max(weightA + weightB, 1.0 / 256.0);
    const float3 pTerm = p == 1 ? float3(0, 0, 0) : blendColorInput(p, pixel, rdp) * weightA;
    const float3 mTerm = m == 1 ? float3(0, 0, 0) : blendColorInput(m, pixel, rdp) * weightB;
    memoryWeight = ((p == 1 ? weightA : 0.0) + (m == 1 ? weightB : 0.0)) / sum;
    color = (pTerm + mTerm) / sum;
}

// Dual-source output: the colour the pipeline scales by the second output's alpha, and
// memory x (1 - that alpha) added to it.
void blendPixel(RenderParams rp, float4 combined, float shadeAlpha, RDPParams rdp, out float4 color,
                out float4 blendAlpha) {
    const uint cycleType = field(rp.omH, 20, 2);
    const bool forceBlend = (rp.omL & (1u << 14)) != 0;
    float3 pixel = combined.rgb;
    float memoryWeight = 0.0;
    const uint approximation = blenderApproximation(rp);
    if (cycleType == cycleTwo && approximation != 0) {
        // Both cycles blend with memory: pixel x w + memory x (1 - w), w the product of the A weights.
        const float a0 = blendAlphaA(field(rp.omL, 26, 2), combined.a, shadeAlpha, rdp);
        const float a1 = blendAlphaA(field(rp.omL, 24, 2), combined.a, shadeAlpha, rdp);
        pixel = approximation == 1 ? combined.rgb : blendColorInput(field(rp.omL, 30, 2), combined.rgb, rdp);
        memoryWeight = 1.0 - (approximation == 1 ? combined.a * combined.a : a0 * a1);
    } else {
        uint cycles = cycleType == cycleTwo ? 2u : 1u;
        for (uint cycle = 0; cycle < cycles; cycle++) {
            const bool last = cycle + 1 == cycles;
            if (last && !forceBlend) {
                // Without force-blend the last cycle passes its first input on.
                const uint p = field(rp.omL, cycle == 0 ? 30u : 28u, 2);
                if (p == 1) {
                    memoryWeight = 1.0;
                    pixel = float3(0, 0, 0);
                } else {
                    pixel = blendColorInput(p, pixel, rdp);
                    memoryWeight = 0.0;
                }
                break;
            }
            float3 blended;
            float weight;
            blendCycle(rp, cycle, pixel, combined.a, shadeAlpha, rdp, blended, weight);
            // A memory term before the last cycle has no framebuffer to read: the pixel stands in.
            pixel = last ? blended : blended + pixel * weight;
            memoryWeight = last ? weight : 0.0;
        }
    }
    const float sourceWeight = 1.0 - memoryWeight;
    color = float4(sourceWeight > 0.0 ? pixel / sourceWeight : float3(0, 0, 0), combined.a);
    color.rgb = saturate(color.rgb);
    blendAlpha = float4(0, 0, 0, sourceWeight);
}

static const float bayer4[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
static const float magicSquare4[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};

uint ditherMode(RenderParams rp) { return field(rp.omH, 6, 2); }  // 0 magic square, 1 Bayer, 2 noise, 3 none

// The screen's pictures: noise about the colour, as strong as the frame asks.
float3 dither(RenderParams rp, float3 color, float2 position) {
    const uint mode = ditherMode(rp);
    if (mode == 3 || FrParams.ditherNoiseStrength <= 0.0) return color;
    const uint index = (uint(position.y) & 3u) * 4u + (uint(position.x) & 3u);
    float value;
    if (mode == 0) {
        value = magicSquare4[index] / 8.0;
    } else if (mode == 1) {
        value = bayer4[index] / 16.0;
    } else {
        value = noiseAt(position, FrParams.frameCount);
    }
    // The console dithers into five bits a channel.
    return saturate(color + (value - 0.5) * FrParams.ditherNoiseStrength / 32.0);
}

// What render to RAM writes into a 16-bit RGBA image: the console's dither of the draw's own mode,
// once. A channel's five bits go up by one where the three bits it loses exceed the dither value
// at the pixel (0 to 7, never with the dither off), which is c + 7 - value cut to five bits. A
// pixel that replaces memory is stored as the 8-bit value its five bits read back as, so that a
// later blend reads what RDRAM holds. A blended pixel is summed after this shader, memory times
// one less its weight: the sum is raised by 7 - value instead, and the read-back cuts it.
float3 ditherIntoRDRAM(RenderParams rp, float3 color, float weight, float2 position) {
    const uint index = (uint(position.y) & 3u) * 4u + (uint(position.x) & 3u);
    const uint mode = ditherMode(rp);
    uint value = 7u;
    if (mode == 0) {
        value = uint(magicSquare4[index]);
    } else if (mode == 1) {
        value = uint(bayer4[index]) >> 1;
    } else if (mode == 2) {
        value = noiseByte(position, FrParams.frameCount) >> 5;
    }
    const float raise = float(7u - value);
    if (weight < 1.0) return saturate(color + raise / (255.0 * max(weight, 1.0 / 256.0)));
    const float3 five = min(floor((round(saturate(color) * 255.0) + raise) / 8.0), 31.0);
    return (five * 8.0 + floor(five / 4.0)) / 255.0;
}

// The console's level of detail. lod is the most texels a console pixel steps along S or T,
// across or down, in the console's 10.5 fixed point; a pixel of a scaled target is a scale's part
// of a console pixel, so the tiles are those of the console at every scale (a console pixel is
// resolutionScale.y pixels both ways: a wider aspect ratio adds pixels, it does not widen them).
// Level floor(log2 lod) picks the base tile + level and the next tile, blended by the fraction
// lod / 2^level - 1 in 8 bits. Under one texel the base tile magnifies with fraction 0; at the
// primitive's last level (its tile count less one) or past it the pixel is distant: both tiles
// are the last level's and the fraction is all ones.
struct TextureLevels {
    uint tile0;
    uint tile1;
    float fraction;
};

TextureLevels textureLevels(float2 uv, float minLevel, uint tileCount) {
    const float2 footprint = max(abs(ddx(uv)), abs(ddy(uv))) * FbParams.resolutionScale.y;
    const float lod = max(max(footprint.x, footprint.y), minLevel);
    // The derivatives' rounding must not take a pixel a step of 10.5 below the console's.
    const uint fixedLOD = uint(min(floor(lod * 32.0 + 1.0 / 64.0), 32767.0));
    const uint level = fixedLOD < 32u ? 0u : uint(firstbithigh(fixedLOD >> 5));
    const uint lastLevel = tileCount - 1u;
    TextureLevels levels;
    if (level >= lastLevel) {
        levels.tile0 = lastLevel;
        levels.tile1 = lastLevel;
        levels.fraction = 255.0 / 256.0;
    } else if (fixedLOD < 32u) {
        levels.tile0 = 0;
        levels.tile1 = 1;
        levels.fraction = 0.0;
    } else {
        levels.tile0 = level;
        levels.tile1 = level + 1u;
        levels.fraction = float(((fixedLOD << 3) >> level) & 0xFFu) / 256.0;
    }
    return levels;
}

RenderIndices currentIndices() { return instanceRenderIndices[gConstants.renderIndex]; }

// The pipelines of the uber shader are shared by every draw, so they neither cull nor clip depth:
// their pixel shaders drop what the draw's specialised pipeline would not draw (clockwise faces are
// front faces, and culling removes them). The clip-space depth and w come from the uber vertex
// shader.
bool uberPipelineDrops(RenderParams rp, float2 clipDepth, bool frontFace) {
    if ((rp.flags & flagCulling) != 0 && frontFace) return true;
    return (rp.flags & flagNoDepthClip) == 0 && (clipDepth.x < 0.0 || clipDepth.x > clipDepth.y);
}

void RasterVS(const RenderParams rp, in float4 iPosition, in float2 iUV, in float4 iColor, out float4 oPosition,
              out float2 oUV, out float4 oSmoothColor, out float4 oFlatColor) {
    oPosition = float4(iPosition.xy * gConstants.screenScale + gConstants.screenOffset * iPosition.w, iPosition.z,
                       iPosition.w);
    // Z source primitive (other mode L bit 2): the primitive depth stands for every pixel's, in the
    // compare and the write alike.
    if ((rp.omL & (1u << 2)) != 0) {
        oPosition.z = instanceRDPParams[currentIndices().instanceIndex].primDepth.x * oPosition.w;
    }
    oUV = iUV;
    oSmoothColor = iColor;
    oFlatColor = iColor;
}

bool RasterPS(const RenderParams rp, float4 vertexPosition, float2 vertexUV, float4 vertexSmoothColor,
              float4 vertexFlatColor, bool uber, out float4 resultColor, out float4 resultAlpha) {
    const RenderIndices indices = currentIndices();
    const RDPParams rdp = instanceRDPParams[indices.instanceIndex];
    const uint cycleType = field(rp.omH, 20, 2);

    CombinerInputs c;
    c.combined = float4(0, 0, 0, 0);
    c.prim = rdp.primColor;
    c.env = rdp.envColor;
    c.shade = (rp.flags & flagSmoothShading) != 0 ? vertexSmoothColor : vertexFlatColor;
    c.keyCenter = float3(rdp.keyCenter0, rdp.keyCenter1, rdp.keyCenter2);
    c.keyScale = float3(rdp.keyScale0, rdp.keyScale1, rdp.keyScale2);
    c.k4 = float(rdp.convertK4) / 255.0;
    c.k5 = float(rdp.convertK5) / 255.0;
    c.primLODFraction = rdp.primLOD.x;
    c.noise = noiseAt(vertexPosition.xy, FrParams.frameCount);
    c.texel0 = float4(0, 0, 0, 0);
    c.texel1 = float4(0, 0, 0, 0);
    c.lodFraction = 0.0;

    uint tile0 = 0;
    uint tile1 = indices.rdpTileCount > 1 ? 1u : 0u;
    if ((rp.flags & flagTextureLOD) != 0 && indices.rdpTileCount > 0) {
        const TextureLevels levels = textureLevels(vertexUV, rdp.primLOD.y, indices.rdpTileCount);
        c.lodFraction = levels.fraction;
        tile0 = levels.tile0;
        tile1 = levels.tile1;
    }
    if (indices.rdpTileCount > 0) {
        // K0-K3 are nine-bit signed.
        const int4 raw = int4(rdp.convertK0, rdp.convertK1, rdp.convertK2, rdp.convertK3);
        const int4 convertK = raw - (raw >= 256 ? 512 : 0);
        sampleTexels(rp, convertK, indices.rdpTileIndex + tile0, indices.rdpTileIndex + tile1, vertexUV, c.texel0,
                     c.texel1);
    }

    if (cycleType == cycleCopy) {
        // Copy mode writes the texel as it is; alpha compare still drops transparent texels.
        resultColor = c.texel0;
        resultAlpha = float4(0, 0, 0, 1);
        return field(rp.omL, 0, 2) == 0 || c.texel0.a > 0.0;
    }

    if (cycleType == cycleTwo) {
        c.combined = combineCycle(rp, 0, c);
        // The second cycle reads the first's result as its combined input, and the two texels
        // the other way round: its TEXEL0 is the next tile's texel, its TEXEL1 the primitive's.
        const float4 first = c.texel0;
        c.texel0 = c.texel1;
        c.texel1 = first;
        c.combined = combineCycle(rp, 1, c);
    } else {
        // One cycle combines with the second cycle's selectors, both texels being the primitive's
        // tile texel (the console's TEXEL1 is the next pixel's texel of that tile).
        c.texel1 = c.texel0;
        c.combined = combineCycle(rp, 1, c);
    }

    // Alpha compare: 1 against the blend colour's alpha, 3 against a random threshold.
    const bool coverageIsAlpha = (rp.omL & (1u << 13)) != 0;
    float alpha = coverageIsAlpha ? 1.0 : c.combined.a;
    const uint alphaCompare = field(rp.omL, 0, 2);
    if (alphaCompare == 1 && alpha < rdp.blendColor.a) return false;
    if (alphaCompare == 3 && alpha < noiseAt(vertexPosition.yx, FrParams.frameCount)) return false;
    // Coverage times alpha: the alpha the blender sees is scaled by the pixel's coverage (full here).
    c.combined.a = alpha;

    blendPixel(rp, c.combined, c.shade.a, rdp, resultColor, resultAlpha);
    // Into RDRAM only 16-bit RGBA is dithered: channels of eight bits keep them all.
    if (FbParams.rdramColorBits == 5u) {
        resultColor.rgb = ditherIntoRDRAM(rp, resultColor.rgb, resultAlpha.a, vertexPosition.xy);
    } else if (FbParams.rdramColorBits == 0u) {
        resultColor.rgb = dither(rp, resultColor.rgb, vertexPosition.xy);
    }
    if (uber && FrParams.viewUbershaders != 0) resultColor.rgb = lerp(resultColor.rgb, float3(1, 0, 1), 0.5);
    return true;
}
