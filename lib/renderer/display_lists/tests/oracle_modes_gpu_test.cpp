// Values the console derives from its modes, on lavapipe under the validation layer, drawn into
// RDRAM and by the workload thread at scales 1 and 2: texture coordinates generated from the
// normals (G_TEXTURE_GEN, plain and linear) and the primitive depth standing for every pixel's
// (G_ZS_PRIM). Every picture is compared with the pixels the console's rules give.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "oracle_rules.h"

namespace Zorv::oracle {
namespace {

namespace gbi = testsupport::gbi;

constexpr uint32_t lighting = 0x20000, textureGen = 0x40000, textureGenLinear = 0x80000, zBuffer = 0x1;
constexpr uint32_t zCompare = 0x10, zUpdate = 0x20, zSourcePrimitive = 0x4;

// A pixel rectangle [x0, x1) x [y0, y1) of the screen.
struct Area {
    uint32_t x0, y0, x1, y1;
    // Inside by more than `margin` pixels: true; outside by more: false; else open.
    std::optional<bool> holds(Point p, float margin) const {
        const float inside = std::min({p.x - float(x0), float(x1) - p.x, p.y - float(y0), float(y1) - p.y});
        if (inside > margin) return true;
        if (inside < -margin) return false;
        return std::nullopt;
    }
};

// The four corners of an area as vertices of the oracle's orthographic mesh over a viewport of
// 128 pixels each way (model units are pixels from the screen's centre, y up), at depth z.
std::array<testsupport::ConsoleVertex, 4> corners(const Area& a, int16_t z, std::array<uint8_t, 4> rgba) {
    const auto vertex = [&](uint32_t x, uint32_t y) {
        return testsupport::ConsoleVertex{.x = static_cast<int16_t>(int32_t(x) - int32_t(width / 2)),
                                          .y = static_cast<int16_t>(int32_t(height / 2) - int32_t(y)),
                                          .z = z,
                                          .r = rgba[0],
                                          .g = rgba[1],
                                          .b = rgba[2],
                                          .a = rgba[3]};
    };
    return {vertex(a.x0, a.y0), vertex(a.x1, a.y0), vertex(a.x1, a.y1), vertex(a.x0, a.y1)};
}

Mesh orthographicMesh() {
    Mesh mesh;
    mesh.viewportScale = {128 * 4, 128 * 4};
    mesh.projection[0][0] = mesh.projection[1][1] = 1.0f / 128;
    mesh.projection[2][2] = 1.0f / 256;  // model z of -256 to 256 over the clip range
    return mesh;
}

// Appends an area's quad to the mesh; its two triangles, wound the same way.
std::vector<std::array<uint32_t, 3>> addQuad(Mesh& mesh, const Area& a, int16_t z, std::array<uint8_t, 4> rgba) {
    const auto first = static_cast<uint32_t>(mesh.vertices.size());
    for (const testsupport::ConsoleVertex& v : corners(a, z, rgba)) mesh.vertices.push_back(v);
    return {{first, first + 2, first + 1}, {first, first + 3, first + 2}};
}

// A 32 x 32 RGBA16 map whose texel (s, t) holds s in red and t in green: a pixel's colour is the
// texel it sampled.
uint16_t coordinateTexel(uint32_t s, uint32_t t) { return static_cast<uint16_t>(s << 11 | t << 6 | 1); }

// --- Texture generation ------------------------------------------------------------------------

// The console's generated coordinate along one look-at axis, in texels: the unit normal's
// projection p on the axis, taken from -1..1 to 0..1 (or, linear, the angle acos(-p) over pi) of
// the 10.5 range of 1024 texels, times the texture scale (0.16).
double generatedTexels(double p, bool linear, uint16_t scale) {
    const double unit = linear ? std::acos(-p) / std::numbers::pi : (p + 1.0) / 2.0;
    return unit * 1024.0 * double(scale) / 65536.0;
}

}  // namespace

class OracleModesGpu : public OracleRulesGpu {
protected:
    void expectGeneratedCoordinates(bool linear);
};

void OracleModesGpu::expectGeneratedCoordinates(bool linear) {
    constexpr uint32_t mapAddress = 0x200000, lookAtAddress = 0x204000, side = 32, cell = 12;
    constexpr uint16_t scale = 0x07C0;  // the usual scale for a 32-texel map
    constexpr Pixel grid{100, 8};
    testsupport::PhysicalRdram& rdram = rig.harness->rdram;
    for (uint32_t t = 0; t < side; t++) {
        for (uint32_t s = 0; s < side; s++) rdram.write16(mapAddress + 2 * (t * side + s), coordinateTexel(s, t));
    }
    // Look-at X leans between x and z, Y is up.
    const std::array<int8_t, 3> axisX{90, 0, 90}, axisY{0, 127, 0};
    rdram.writeDirectionalLight(lookAtAddress, {0, 0, 0}, axisX);
    rdram.writeDirectionalLight(lookAtAddress + 24, {0, 0, 0}, axisY);

    // A fan of normals over the front half of the sphere, one flat quad for each, so that every
    // pixel of a quad takes the coordinates of its normal.
    Mesh mesh = orthographicMesh();
    mesh.textured = true;
    mesh.textureScale = scale;
    mesh.geometryMode = lighting | textureGen | (linear ? textureGenLinear : 0);
    const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
    mesh.combine0 = mux0;
    mesh.combine1 = mux1;
    struct Cell {
        Area area;
        uint16_t texel;
    };
    std::vector<Cell> cells;
    const auto unit = [](const std::array<int8_t, 3>& v) {
        const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
        return std::array<double, 3>{v[0] / length, v[1] / length, v[2] / length};
    };
    const std::array<double, 3> x = unit(axisX), y = unit(axisY);
    for (int j = 0; j < 5; j++) {
        for (int i = 0; i < 5; i++) {
            // Chosen so that no coordinate lies within 0.05 of a texel's edge.
            const double nx = 0.35 * (i - 2) + 0.02, ny = 0.35 * (j - 2) - 0.08;
            const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
            const std::array<int8_t, 3> bytes{static_cast<int8_t>(std::lround(127 * nx)),
                                              static_cast<int8_t>(std::lround(127 * ny)),
                                              static_cast<int8_t>(std::lround(127 * nz))};
            const std::array<double, 3> n = unit(bytes);
            const double ps = n[0] * x[0] + n[1] * x[1] + n[2] * x[2], pt = n[0] * y[0] + n[1] * y[1] + n[2] * y[2];
            const double s = generatedTexels(ps, linear, scale), t = generatedTexels(pt, linear, scale);
            ASSERT_GT(std::abs(s - std::round(s)), 0.05) << i << ", " << j;
            ASSERT_GT(std::abs(t - std::round(t)), 0.05) << i << ", " << j;
            const Area area{grid.x + cell * uint32_t(i), grid.y + cell * uint32_t(j), grid.x + cell * uint32_t(i + 1),
                            grid.y + cell * uint32_t(j + 1)};
            cells.push_back({area, coordinateTexel(uint32_t(std::floor(s)) & 31, uint32_t(std::floor(t)) & 31)});
            const auto triangles =
                addQuad(mesh, area, 0, {uint8_t(bytes[0]), uint8_t(bytes[1]), uint8_t(bytes[2]), 0xFF});
            mesh.triangles.insert(mesh.triangles.end(), triangles.begin(), triangles.end());
        }
    }
    mesh.setup = join(loadImage(mapAddress, side, 0, 0, 5),
                      std::vector<GBICommand>{gbi::f3dex2::moveMem(10, 0, lookAtAddress),
                                              gbi::f3dex2::moveMem(10, 24, lookAtAddress + 24)});
    Scene scene;
    scene.commands = drawMesh(rdram, mesh);
    scene.before = [&rdram, mesh] { writeMesh(rdram, mesh); };
    scene.expected = [cells](PixelArea a) -> std::optional<Colour> {
        for (const Cell& c : cells) {
            const std::optional<bool> inside = c.area.holds(a.centre(), 1.0f);
            if (!inside) return std::nullopt;
            if (*inside) return colourOf16(c.texel);
        }
        return backgroundColour;
    };
    scene.rows = 72;
    expectDrawn(scene);
}

TEST_F(OracleModesGpu, generated_coordinates_span_the_map_across_the_normals_projection_on_the_look_at) {
    {
        SCOPED_TRACE("G_TEXTURE_GEN");
        expectGeneratedCoordinates(false);
    }
    SCOPED_TRACE("G_TEXTURE_GEN_LINEAR");
    expectGeneratedCoordinates(true);
}

// --- Primitive depth ---------------------------------------------------------------------------

namespace {

// The depth of a model z through the orthographic mesh: the viewport's scale and translation of
// 511 (in 1024ths) over z / 256.
float meshDepth(int16_t z) { return (float(z) / 256.0f * 511.0f + 511.0f) / 1024.0f; }
// The SETPRIMCOLOR word (red in the high byte) of a colour whose red is in the low byte.
uint32_t colourWord(uint32_t rgba) {
    return (rgba & 0xFF) << 24 | (rgba >> 8 & 0xFF) << 16 | (rgba >> 16 & 0xFF) << 8 | rgba >> 24;
}
// A primitive depth's 15 bits.
uint32_t primitiveZ(float depth) { return static_cast<uint32_t>(std::lround(depth * 32767.0f)); }

constexpr uint32_t depthImage = 0x140000;

std::vector<GBICommand> clearDepth() {
    return {gbi::rdp::pipeSync(),
            gbi::rdp::setDepthImage(depthImage),
            gbi::rdp::setColorImage(0, 2, width, depthImage),
            gbi::rdp::setOtherMode(3u << 20 | oneCycleNoDither, 0),
            gbi::rdp::setFillColor(0xFFFCFFFC),
            gbi::rdp::fillRect(0, 0, (width - 1) * 4, (height - 1) * 4),
            gbi::rdp::pipeSync(),
            gbi::rdp::setColorImage(0, 2, width, image)};
}

// One draw of the scene as the console's depth rules see it: the area it covers, its colour, its
// depth, and whether it compares and writes depth.
struct Layer {
    Area area;
    bool triangles;  // its edges lie within a pixel of the area's, not on it
    uint32_t rgba;   // red in the low byte
    float depth;
    bool compares, writes;
};

// Rectangles and triangles at primitive depths in front of drawn geometry and behind it, and a
// rectangle that writes its primitive depth where later triangles lie behind it and in front of it.
Scene primitiveDepthScene(testsupport::PhysicalRdram& rdram) {
    constexpr uint32_t magenta = 0xFFF800F8, red = 0xFF0000F8, green = 0xFF00F800, blue = 0xFFF80000,
                       yellow = 0xFF00F8F8, white = 0xFFF8F8F8, cyan = 0xFFF8F800;
    const auto bytes = [](uint32_t rgba) {
        return std::array<uint8_t, 4>{uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16), uint8_t(rgba >> 24)};
    };
    const float front = 0.25f, behind = 0.75f;
    const Layer geometry{{40, 20, 120, 60}, true, magenta, meshDepth(0), true, true};
    // Rectangles at the primitive depth, in front of the geometry and behind it.
    const Layer inFront{{60, 10, 100, 70}, false, red, front, true, false};
    const Layer behindIt{{100, 30, 150, 50}, false, green, behind, true, false};
    // Triangles in front of the geometry by their own depth, behind it by the primitive depth.
    const Layer hidden{{20, 40, 50, 70}, true, blue, behind, true, true};
    // A rectangle that writes the primitive depth 0.5 without comparing: of the triangles drawn
    // over it later, the one behind that depth is hidden there and the one in front of it shows.
    const Layer written{{200, 10, 260, 50}, false, yellow, 0.5f, false, true};
    const Layer behindWritten{{210, 15, 240, 70}, true, white, meshDepth(64), true, true};
    const Layer inFrontOfWritten{{230, 25, 290, 45}, true, cyan, meshDepth(-64), true, true};

    Mesh mesh = orthographicMesh();
    mesh.geometryMode = zBuffer;
    mesh.otherModeLow = opaqueSurface | zCompare | zUpdate;
    mesh.triangles = addQuad(mesh, geometry.area, 0, bytes(geometry.rgba));
    const auto hiddenTriangles = addQuad(mesh, hidden.area, -128, bytes(hidden.rgba));
    const auto behindTriangles = addQuad(mesh, behindWritten.area, 64, bytes(behindWritten.rgba));
    const auto inFrontTriangles = addQuad(mesh, inFrontOfWritten.area, -64, bytes(inFrontOfWritten.rgba));
    mesh.setup = clearDepth();

    const auto [primMux0, primMux1] = combineWords(pass(primitive), pass(primitive));
    const auto rectangle = [&](const Layer& l) {
        const uint32_t low = opaqueSurface | zSourcePrimitive | (l.compares ? zCompare : 0) | (l.writes ? zUpdate : 0);
        std::vector<GBICommand> commands = {gbi::rdp::pipeSync(), gbi::rdp::setOtherMode(oneCycleNoDither, low),
                                            gbi::rdp::setCombine(primMux0, primMux1),
                                            gbi::rdp::setPrimColor(0, 0, colourWord(l.rgba)),
                                            gbi::rdp::setPrimDepth(primitiveZ(l.depth), 0)};
        commands += gbi::rdp::texRect(l.area.x0 * 4, l.area.y0 * 4, l.area.x1 * 4, l.area.y1 * 4, 0, 0, 0, 1 << 10,
                                      1 << 10, gbi::f3dex2::rdpHalf1Opcode, gbi::f3dex2::rdpHalf2Opcode);
        return commands;
    };
    const auto triangles = [&](const std::vector<std::array<uint32_t, 3>>& list, uint32_t low,
                               std::optional<float> primDepth) {
        std::vector<GBICommand> commands = {gbi::rdp::pipeSync(), gbi::rdp::setOtherMode(mesh.otherModeHigh, low),
                                            gbi::rdp::setCombine(mesh.combine0, mesh.combine1)};
        if (primDepth) commands.push_back(gbi::rdp::setPrimDepth(primitiveZ(*primDepth), 0));
        for (const auto& [a, b, c] : list) commands.push_back(gbi::f3dex2::triangle(a, b, c));
        return commands;
    };

    Scene scene;
    scene.commands = join(drawMesh(rdram, mesh), rectangle(inFront), rectangle(behindIt),
                          triangles(hiddenTriangles, mesh.otherModeLow | zSourcePrimitive, hidden.depth),
                          rectangle(written), triangles(behindTriangles, mesh.otherModeLow, std::nullopt),
                          triangles(inFrontTriangles, mesh.otherModeLow, std::nullopt));
    scene.before = [&rdram, mesh] { writeMesh(rdram, mesh); };
    const std::vector<Layer> layers = {geometry, inFront, behindIt, hidden, written, behindWritten, inFrontOfWritten};
    scene.expected = [layers](PixelArea a) -> std::optional<Colour> {
        float depth = 1.0f;
        std::optional<Colour> colour = backgroundColour;
        for (const Layer& l : layers) {
            const std::optional<bool> inside = l.area.holds(a.centre(), l.triangles ? 1.0f : 0.0f);
            if (!inside) return std::nullopt;
            if (!*inside) continue;
            if (l.compares && !(l.depth < depth)) continue;
            colour = colourOf(l.rgba);
            if (l.writes) depth = l.depth;
        }
        return colour;
    };
    scene.rows = 80;
    return scene;
}

}  // namespace

TEST_F(OracleModesGpu, the_primitive_depth_stands_for_every_pixels_depth_in_the_compare_and_the_write) {
    expectDrawn(primitiveDepthScene(rig.harness->rdram));
}

// The specialised pipelines take the primitive depth in their own vertex stage.
TEST_F(OracleModesGpu, specialised_pipelines_take_the_primitive_depth_for_every_pixels_depth) {
    expectDrawnWithSpecialisedPipelines(primitiveDepthScene(rig.harness->rdram));
}

}  // namespace Zorv::oracle
