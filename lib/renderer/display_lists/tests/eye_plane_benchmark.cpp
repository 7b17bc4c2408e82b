// Frames of textured triangles with texture coordinates hundreds of texels from the origin, as a
// track's are, drawn on lavapipe (validation on) into RDRAM by the full sync and by the workload
// thread. A perspective frame (near 42, far 2970) with one ordinary triangle, the same with a
// triangle whose third corner lies behind the eye, and the same with that triangle as the near
// plane cuts it, drawn as two triangles in front of the eye: the second should cost what the
// third does. And a 64 x 64 image drawn, then loaded as CI8 texels and drawn on orthographic
// triangles through an IA16 palette.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "oracle_rig.h"

namespace {

using namespace Zorv::oracle;
namespace gbi = testsupport::gbi;

constexpr uint32_t depthImage = 0x140000;
constexpr uint32_t textureAddress = 0x200000;
constexpr uint32_t textureTexels = 32;
constexpr float nearPlane = 42, farPlane = 2970;
// Eye-space positions are given to the console at eight times their size under this modelview.
constexpr float unit = 8;

struct Corner {
    float x, y, z, s, t;  // eye space, texels
};
constexpr Corner ordinaryTriangle[3] = {
    {-100, -80, -400, 256, 256}, {100, -80, -400, 288, 256}, {0, 80, -400, 272, 288}};
constexpr Corner eyePlaneTriangle[3] = {
    {391, -50, -927, 256, 256}, {-202, 898, -1050, 320, 256}, {-1098, 79, 8.5, 256, 320}};

enum Scene : int64_t { ordinaryOnly, behindTheEye, cutAtTheNearPlane };

// The eye-plane triangle cut where it crosses the near plane, as the console clips it: a polygon
// in front of the eye, its new corners interpolated along the cut edges.
std::vector<Corner> cutAtNearPlane(const Corner (&triangle)[3]) {
    std::vector<Corner> polygon;
    for (int i = 0; i < 3; i++) {
        const Corner& a = triangle[i];
        const Corner& b = triangle[(i + 1) % 3];
        const bool aIn = a.z <= -nearPlane, bIn = b.z <= -nearPlane;
        if (aIn) polygon.push_back(a);
        if (aIn != bIn) {
            const float f = (-nearPlane - a.z) / (b.z - a.z);
            const auto lerp = [f](float p, float q) { return p + f * (q - p); };
            polygon.push_back({lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z), lerp(a.s, b.s), lerp(a.t, b.t)});
        }
    }
    return polygon;
}

testsupport::ConsoleVertex vertexOf(const Corner& c) {
    const auto at = [](float v, float scale) { return static_cast<int16_t>(std::lround(v * scale)); };
    return {.x = at(c.x, unit),
            .y = at(c.y, unit),
            .z = at(c.z, unit),
            .s = at(c.s, 32),
            .t = at(c.t, 32),
            .r = 0xFF,
            .g = 0xFF,
            .b = 0xFF,
            .a = 0xFF};
}

// A 32 x 32 RGBA16 texture, wrapped, under tile 0.
std::vector<GBICommand> loadTexture(testsupport::PhysicalRdram& rdram) {
    for (uint32_t t = 0; t < textureTexels; t++) {
        for (uint32_t s = 0; s < textureTexels; s++) {
            rdram.write16(textureAddress + 2 * (t * textureTexels + s),
                          static_cast<uint16_t>(s << 11 | t << 6 | ((s ^ t) & 31) << 1 | 1));
        }
    }
    return loadImage(textureAddress, textureTexels, 0, 0, 5);
}

// One cycle of TEXEL0 x PRIMITIVE, bilinear, blended translucently over the colour image with
// fog and the Z buffer, after a fill of both images.
std::vector<GBICommand> perspectiveFrame(testsupport::PhysicalRdram& rdram, Scene scene) {
    std::vector<GBICommand> list = {gbi::rdp::pipeSync(),
                                    gbi::rdp::setDepthImage(depthImage),
                                    gbi::rdp::setColorImage(0, 2, width, depthImage),
                                    gbi::rdp::setFillColor(0xFFFCFFFC),
                                    gbi::rdp::fillRect(0, 0, (width - 1) * 4, (height - 1) * 4),
                                    gbi::rdp::pipeSync(),
                                    gbi::rdp::setColorImage(0, 2, width, image)};
    const std::vector<GBICommand> fill = fillScreen(background);
    list.insert(list.end(), fill.begin(), fill.end());

    Mesh mesh;
    mesh.setup = loadTexture(rdram);
    mesh.setup.insert(mesh.setup.end(), {gbi::rdp::setPrimColor(0, 0, 0xFFFFFFC0), gbi::rdp::setFogColor(0x8080C0FF),
                                         gbi::f3dex2::moveWord(8, 0, 0x0500FC00)});
    const float rows[4][4] = {{1.04f, 0, 0, 0},
                              {0, 1.39f, 0, 0},
                              {0, 0, (nearPlane + farPlane) / (nearPlane - farPlane), -1},
                              {0, 0, 2 * nearPlane * farPlane / (nearPlane - farPlane), 0}};
    std::copy(&rows[0][0], &rows[0][0] + 16, &mesh.projection[0][0]);
    mesh.modelview[0][0] = mesh.modelview[1][1] = mesh.modelview[2][2] = 1 / unit;
    for (const Corner& c : ordinaryTriangle) mesh.vertices.push_back(vertexOf(c));
    mesh.triangles = {{0, 1, 2}};
    if (scene == behindTheEye) {
        for (const Corner& c : eyePlaneTriangle) mesh.vertices.push_back(vertexOf(c));
        mesh.triangles.push_back({3, 4, 5});
    } else if (scene == cutAtTheNearPlane) {
        const std::vector<Corner> polygon = cutAtNearPlane(eyePlaneTriangle);
        for (const Corner& c : polygon) mesh.vertices.push_back(vertexOf(c));
        for (uint32_t i = 1; i + 1 < polygon.size(); i++) mesh.triangles.push_back({3, 3 + i, 4 + i});
    }
    constexpr uint32_t zBuffer = 0x1, fog = 0x10000;
    mesh.geometryMode = zBuffer | fog;
    mesh.textured = true;
    mesh.combine0 = 0x119623;  // TEXEL0 x PRIMITIVE, colour and alpha, in both cycles
    mesh.combine1 = 0xFF2FFFFF;
    constexpr uint32_t bilinear = 2u << 12, perspectiveTextures = 1u << 19;
    mesh.otherModeHigh = oneCycleNoDither | bilinear | perspectiveTextures;
    mesh.otherModeLow = 0x504A50;  // G_RM_ZB_XLU_SURF in both cycles
    const std::vector<GBICommand> draw = drawMesh(rdram, mesh);
    list.insert(list.end(), draw.begin(), draw.end());
    return list;
}

std::vector<GBICommand> palettedFrame(testsupport::PhysicalRdram& rdram) {
    constexpr uint32_t drawn = 0x180000, palette = 0x1F0000, side = 64;
    for (uint32_t i = 0; i < 256; i++) rdram.write16(palette + 2 * i, static_cast<uint16_t>(i << 8 | (255 - i)));
    std::vector<GBICommand> list = {gbi::rdp::pipeSync(), gbi::rdp::setColorImage(0, 2, side, drawn),
                                    gbi::rdp::setScissor(0, 0, 0, side * 4, side * 4),
                                    gbi::rdp::setOtherMode(3u << 20 | oneCycleNoDither, 0)};
    for (const auto& part : {fillRectangle(0x1234, 0, 0, side - 1, side - 1), fillRectangle(0xABCD, 8, 8, 40, 50)}) {
        list.insert(list.end(), part.begin(), part.end());
    }
    constexpr uint32_t ci = 2, eightBits = 1, line = 2 * side / 8;
    list.insert(list.end(),
                {gbi::rdp::pipeSync(), gbi::rdp::setColorImage(0, 2, width, image),
                 gbi::rdp::setScissor(0, 0, 0, width * 4, height * 4), gbi::rdp::setTextureImage(0, 2, 1, palette),
                 gbi::rdp::setTile(0, 0, 0, 256, 7, 0, 0, 0, 0, 0, 0, 0), gbi::rdp::loadSync(),
                 gbi::rdp::loadTLUT(7, 0, 0, 255 * 4, 0), gbi::rdp::pipeSync(),
                 // The image's first 16 rows as 128 x 16 CI8 texels.
                 gbi::rdp::setTextureImage(ci, eightBits, 2 * side, drawn),
                 gbi::rdp::setTile(ci, eightBits, line, 0, 7, 0, 0, 0, 0, 0, 0, 0), gbi::rdp::loadSync(),
                 gbi::rdp::loadTile(7, 0, 0, (2 * side - 1) * 4, 15 * 4), gbi::rdp::pipeSync(),
                 gbi::rdp::setTile(ci, eightBits, line, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                 gbi::rdp::setTileSize(0, 0, 0, (2 * side - 1) * 4, 15 * 4)});
    Mesh mesh = texturedQuad({100, 40}, 96);
    // Texture coordinates 30 times those of the quad: 480 texels across.
    for (auto& v : mesh.vertices) {
        v.s = static_cast<int16_t>(v.s * 30);
        v.t = static_cast<int16_t>(v.t * 30);
    }
    mesh.combine0 = 0xFFFFFF;  // TEXEL0, colour and alpha, in both cycles
    mesh.combine1 = 0xFFFCF279;
    constexpr uint32_t bilinear = 2u << 12, tlutIA16 = 3u << 14;
    mesh.otherModeHigh = oneCycleNoDither | bilinear | tlutIA16;
    const std::vector<GBICommand> draw = drawMesh(rdram, mesh);
    list.insert(list.end(), draw.begin(), draw.end());
    return list;
}

using Frame = std::function<std::vector<GBICommand>(testsupport::PhysicalRdram&)>;

void runFrames(benchmark::State& bench, bool workloadThread, const Frame& frame) {
    Rig rig;
    if (!rig.open(workloadThread)) {
        bench.SkipWithError("no Vulkan device");
        return;
    }
    if (workloadThread) rig.setScale(1);
    const std::vector<GBICommand> commands = frame(rig.harness->rdram);
    // The first frames make the textures and pipelines.
    for (int i = 0; i < 2; i++) {
        rig.runFrame(commands);
        if (workloadThread) rig.waitForWorkloadThread();
    }
    for (auto _ : bench) {
        rig.runFrame(commands);
        if (workloadThread) rig.waitForWorkloadThread();
    }
}

void perspectiveTriangles(benchmark::State& bench) {
    const auto scene = static_cast<Scene>(bench.range(1));
    runFrames(bench, bench.range(0) != 0,
              [scene](testsupport::PhysicalRdram& rdram) { return perspectiveFrame(rdram, scene); });
}
BENCHMARK(perspectiveTriangles)
    ->ArgNames({"workloadThread", "scene"})
    ->ArgsProduct({{0, 1}, {ordinaryOnly, behindTheEye, cutAtTheNearPlane}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void palettedImage(benchmark::State& bench) { runFrames(bench, bench.range(0) != 0, palettedFrame); }
BENCHMARK(palettedImage)->ArgName("workloadThread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
