#pragma once

// Push-constant blocks and constant buffers of the fixed shaders, byte for byte as the shaders
// declare them (the framebuffer passes' own are in framebuffer_passes.h). Vectors are arrays of
// scalars, so the layouts are the same under the shaders' packing and C++'s.

#include <cstdint>

namespace Zorv {

struct BicubicCB {
    uint32_t InputResolution[2];
    uint32_t OutputResolution[2];
};
static_assert(sizeof(BicubicCB) == 16);

struct TextureCB {
    uint32_t TextureSize[2];
    float TexelSize[2];
};
static_assert(sizeof(TextureCB) == 16);

struct HistogramAverageCB {
    uint32_t pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
};
static_assert(sizeof(HistogramAverageCB) == 20);

struct HistogramSetCB {
    float luminanceValue;
};
static_assert(sizeof(HistogramSetCB) == 4);

struct LuminanceHistogramCB {
    uint32_t inputWidth;
    uint32_t inputHeight;
    float minLuminance;
    float oneOverLuminanceRange;
};
static_assert(sizeof(LuminanceHistogramCB) == 16);

struct RSPModifyCB {
    uint32_t modifyCount;
};
static_assert(sizeof(RSPModifyCB) == 4);

struct RSPProcessCB {
    uint32_t vertexStart;
    uint32_t vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};
static_assert(sizeof(RSPProcessCB) == 16);

struct RSPSmoothNormalCB {
    uint32_t indexStart;
    uint32_t indexCount;
};
static_assert(sizeof(RSPSmoothNormalCB) == 8);

struct RSPWorldCB {
    uint32_t vertexStart;
    uint32_t vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};
static_assert(sizeof(RSPWorldCB) == 16);

struct RSPVertexTestZCB {
    float resolutionScale[2];
    uint32_t vertexIndex;
    uint32_t srcIndexStart;
    uint32_t dstIndexStart;
    uint32_t indexCount;
};
static_assert(sizeof(RSPVertexTestZCB) == 24);

// TMEM decoding: `address` and `stride` in bytes, `tlut` the palette type (0 none, 2 RGBA16,
// 3 IA16), `palette` the 16-entry palette of 4-bit indices.
struct TextureDecodeCB {
    uint32_t Resolution[2];
    uint32_t fmt;
    uint32_t siz;
    uint32_t address;
    uint32_t stride;
    uint32_t tlut;
    uint32_t palette;
};
static_assert(sizeof(TextureDecodeCB) == 32);

struct CrackFillCB {
    int32_t size[2];
    int32_t radius;
    float epsilon;
    int32_t holeStart;
    int32_t holeSearch;
    float clearDepth;
    int32_t wideRadius;
};
static_assert(sizeof(CrackFillCB) == 32);

struct DofCB {
    int32_t size[2];
    float maxRadius;
    float start;
    float ramp;
    float m22;
    float m32;
    float vpScaleZ;
    float vpTranslateZ;
    int32_t debug;
    int32_t pad0;
    int32_t pad1;
};
static_assert(sizeof(DofCB) == 48);

struct MotionBlurCB {
    float reproject[4][4];
    float wColumn[4];
    float offset[4];
    int32_t size[2];
    float shutter;
    float maxLength;
    float depthMax;
    int32_t debug;
    int32_t gapRadius;
    int32_t pad1;
};
static_assert(sizeof(MotionBlurCB) == 128);

struct VideoInterfaceCB {
    float videoResolution[2];
    float textureResolution[2];
    float gamma;
    float brightness;
};
static_assert(sizeof(VideoInterfaceCB) == 24);

// The ray-traced passes' constant buffer.
struct RaytracingParams {
    float view[16];
    float viewI[16];
    float projection[16];
    float projectionI[16];
    float viewProj[16];
    float prevViewProj[16];
    float cameraU[4];
    float cameraV[4];
    float cameraW[4];
    float viewport[4];
    float resolution[4];
    float ambientBaseColor[4];
    float ambientNoGIColor[4];
    float eyeLightDiffuseColor[4];
    float eyeLightSpecularColor[4];
    float pixelJitter[2];
    float fovRadians;
    float nearDist;
    float farDist;
    float giDiffuseStrength;
    float giBackgroundStrength;
    float motionBlurStrength;
    float tonemapExposure;
    float tonemapWhite;
    float tonemapBlack;
    uint32_t diSamples;
    uint32_t giSamples;
    uint32_t diReproject;
    uint32_t giReproject;
    uint32_t binaryLockMask;
    uint32_t maxLights;
    uint32_t motionBlurSamples;
    uint32_t lightsCount;
    uint32_t interleavedRastersCount;
    int32_t visualizationMode;
};
static_assert(sizeof(RaytracingParams) == 612);

// The raster pipelines' push constants (`gConstants`): which draw call, and the map from the
// console's screen to clip space.
struct RasterParams {
    uint32_t renderIndex;
    uint32_t padding0;
    uint32_t padding1;
    uint32_t padding2;
    float screenScale[2];
    float screenOffset[2];
};
static_assert(sizeof(RasterParams) == 32);

}  // namespace Zorv
