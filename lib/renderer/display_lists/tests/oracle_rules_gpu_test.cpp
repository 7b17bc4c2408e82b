// The console's drawing rules on lavapipe under the validation layer: each display list is drawn
// into RDRAM by the full sync itself and by the workload thread at scales 1 and 2, and every
// picture is compared with the pixels the console's rules give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "oracle_rules.h"

namespace Zorv::oracle {
namespace {

namespace gbi = testsupport::gbi;

using Matrix = float[4][4];

// Row vectors: a translation lies in the fourth row, a perspective projection has -1 at row 2,
// column 3 (near 10, far 1000).
constexpr float nearPlane = 10, farPlane = 1000;
void perspective(Matrix& p) {
    const float rows[4][4] = {{0.75f, 0, 0, 0},
                              {0, 1, 0, 0},
                              {0, 0, (nearPlane + farPlane) / (nearPlane - farPlane), -1},
                              {0, 0, 2 * nearPlane * farPlane / (nearPlane - farPlane), 0}};
    std::copy(&rows[0][0], &rows[0][0] + 16, &p[0][0]);
}

// A mesh with the polygons of its corners that the console draws.
struct MeshCase {
    std::string name;
    Mesh mesh;
    std::vector<std::vector<uint32_t>> drawn;
};

// A floor 8 units below the eye, moved 30 units ahead, seen in perspective.
Mesh floorInPerspective() {
    Mesh floor;
    perspective(floor.projection);
    floor.modelview[3][1] = -8;
    floor.modelview[3][2] = -30;
    floor.triangles = {{0, 1, 2}, {0, 2, 3}};
    return floor;
}

MeshCase floorCutByTheNearPlane() {
    Mesh mesh = floorInPerspective();
    mesh.vertices = {shadedVertex(-24, 0, -10), shadedVertex(24, 0, -10), shadedVertex(24, 0, 40),
                     shadedVertex(-24, 0, 40)};
    return {"a floor from 40 units ahead to 10 behind, cut by the near plane", mesh, {{0, 1, 2, 3}}};
}

// Seen on the screen the left triangle winds counter-clockwise (a front face), the right one
// clockwise (a back face); each geometry mode culls what it names.
std::vector<MeshCase> cullingCases() {
    Mesh mesh;
    mesh.projection[0][0] = mesh.projection[1][1] = 1.0f / 128;
    mesh.vertices = {shadedVertex(-100, -40, 0), shadedVertex(-20, -40, 0), shadedVertex(-60, 40, 0),
                     shadedVertex(20, -40, 0),   shadedVertex(100, -40, 0), shadedVertex(60, 40, 0)};
    mesh.triangles = {{0, 1, 2}, {5, 4, 3}};
    struct Mode {
        uint32_t geometryMode;
        bool front, back;
    };
    const Mode modes[] = {{0, true, true}, {cullBack, true, false}, {cullFront, false, true}, {cullFront | cullBack, false, false}};
    std::vector<MeshCase> cases;
    for (const Mode& m : modes) {
        mesh.geometryMode = m.geometryMode;
        std::vector<std::vector<uint32_t>> drawn;
        if (m.front) drawn.push_back({0, 1, 2});
        if (m.back) drawn.push_back({5, 4, 3});
        cases.push_back({"geometry mode " + std::to_string(m.geometryMode), mesh, drawn});
    }
    return cases;
}

TEST_F(OracleRulesGpu, matrices_transform_row_vectors_with_the_translation_in_the_fourth_row) {
    {
        SCOPED_TRACE("a quad turned a quarter and moved by (64, 32) under an orthographic projection");
        Mesh mesh;
        mesh.projection[0][0] = mesh.projection[1][1] = 1.0f / 128;
        const float turnAndMove[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {64, 32, 0, 1}};
        std::copy(&turnAndMove[0][0], &turnAndMove[0][0] + 16, &mesh.modelview[0][0]);
        mesh.vertices = {shadedVertex(0, 0, 0), shadedVertex(48, 0, 0), shadedVertex(48, 16, 0), shadedVertex(0, 16, 0)};
        mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
        expectDrawn(meshScene(rig.harness->rdram, mesh, {{0, 1, 2, 3}}));
    }
    {
        SCOPED_TRACE("a floor from 20 to 40 units ahead in perspective");
        Mesh mesh = floorInPerspective();
        mesh.vertices = {shadedVertex(-24, 0, -10), shadedVertex(24, 0, -10), shadedVertex(24, 0, 10),
                         shadedVertex(-24, 0, 10)};
        expectDrawn(meshScene(rig.harness->rdram, mesh, {{0, 1, 2, 3}}));
    }
    const MeshCase cut = floorCutByTheNearPlane();
    SCOPED_TRACE(cut.name);
    expectDrawn(meshScene(rig.harness->rdram, cut.mesh, cut.drawn));
}

TEST_F(OracleRulesGpu, culling_removes_the_faces_its_geometry_mode_names) {
    for (const MeshCase& c : cullingCases()) {
        SCOPED_TRACE(c.name);
        expectDrawn(meshScene(rig.harness->rdram, c.mesh, c.drawn));
    }
}

// The compiled pipelines cull and clip depth through their own state, where the uber shader's
// pixels drop by the draw's flags.
TEST_F(OracleRulesGpu, specialised_pipelines_cull_and_clip_at_the_near_plane_as_the_console_does) {
    std::vector<MeshCase> cases = cullingCases();
    cases.push_back(floorCutByTheNearPlane());
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectDrawnWithSpecialisedPipelines(meshScene(rig.harness->rdram, c.mesh, c.drawn));
    }
}

TEST_F(OracleRulesGpu, texels_reach_the_combiner_as_the_console_reads_them_in_one_and_two_cycles) {
    // In one cycle the console combines with the second cycle's selectors, and both texel inputs
    // are the primitive's tile. In two cycles the first reads tile 0 as TEXEL0 and tile 1 as
    // TEXEL1, the second the other way round.
    const auto alphaB = [](uint32_t s, uint32_t t) -> uint16_t { return (texelB(s, t) & 1) != 0 ? 0xFFFF : 0x0001; };
    const auto colourB = [](uint32_t s, uint32_t t) -> uint16_t { return static_cast<uint16_t>(texelB(s, t) | 1); };
    using Texel = uint16_t (*)(uint32_t, uint32_t);
    struct Case {
        const char* name;
        uint32_t cycleType;
        Cycle first, second;
        Texel expected;
    };
    const Case cases[] = {
        {"one cycle, G_CC_DECALRGBA", 0, pass(texel0), pass(texel0), texel},
        {"one cycle, TEXEL0 x PRIMITIVE", 0, {texel0, zeroA, primitive, zeroD, texel0, zeroD, primitive, zeroD},
         {texel0, zeroA, primitive, zeroD, texel0, zeroD, primitive, zeroD}, texel},
        {"one cycle, TEXEL1", 0, pass(texel1), pass(texel1), texel},
        {"one cycle, TEXEL0 x TEXEL0 alpha", 0, times(texel0, texel0Alpha), times(texel0, texel0Alpha), texel},
        {"one cycle, TEXEL1 x TEXEL1 alpha", 0, times(texel1, texel1Alpha), times(texel1, texel1Alpha), texel},
        {"one cycle, shade first and TEXEL0 second", 0, pass(shadeInput), pass(texel0), texel},
        {"two cycles, TEXEL0 then COMBINED", twoCycles, pass(texel0), pass(combined), texel},
        {"two cycles, TEXEL1 colour then COMBINED", twoCycles, {zeroA, zeroA, zeroC, texel1, zeroD, zeroD, zeroD, one},
         pass(combined), colourB},
        {"two cycles, TEXEL1 alpha then COMBINED", twoCycles, times(one, texel1Alpha), pass(combined), alphaB},
        {"two cycles, TEXEL0 in the second", twoCycles, pass(texel0), {zeroA, zeroA, zeroC, texel0, zeroD, zeroD, zeroD, one},
         colourB},
        {"two cycles, TEXEL1 in the second", twoCycles, pass(shadeInput), pass(texel1), texel},
        {"two cycles, TEXEL0 alpha in the second", twoCycles, pass(texel0), times(one, texel0Alpha), alphaB},
    };
    constexpr Pixel rectangle{100, 40}, quad{200, 40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [mux0, mux1] = combineWords(c.first, c.second);
        Mesh mesh = texturedQuad(quad);
        mesh.combine0 = mux0;
        mesh.combine1 = mux1;
        mesh.otherModeHigh = c.cycleType | oneCycleNoDither;
        Scene scene;
        scene.commands = join(loadTwoTextures(rig.harness->rdram),
                              std::vector<GBICommand>{gbi::rdp::setPrimColor(0, 0, 0xFFFFFFFF),
                                                      gbi::rdp::setOtherMode(mesh.otherModeHigh, mesh.otherModeLow),
                                                      gbi::rdp::setCombine(mux0, mux1)},
                              textureRectangle(rectangle), drawMesh(rig.harness->rdram, mesh));
        scene.expected = [&](PixelArea a) -> std::optional<Colour> {
            for (const Pixel corner : {rectangle, quad}) {
                if (const auto st = texelOf(corner, textureSide, a.centre())) return colourOf16(c.expected((*st)[0], (*st)[1]));
            }
            return backgroundColour;
        };
        scene.rows = 64;
        expectDrawn(scene);
    }
}

// The 16 x 16 `texel` texture through tiles that shift, mask, mirror and clamp it, each on a
// one-cycle rectangle that steps one texel a pixel from (0, 0). The console shifts the coordinate
// (right by 1 to 10, left by 16 less 11 to 15), takes the tile's corner off, clamps it to the
// tile's edge when clamping (or without a mask), then keeps its low mask bits, mirrored when the
// bit above them is set and the tile mirrors.
TEST_F(OracleRulesGpu, tile_shifts_and_masks_address_texels_as_the_console_does) {
    constexpr uint32_t wrap = 0, mirror = 1, clamp = 2, line = textureSide * 2 / 8;
    struct Axis {
        uint32_t mode, mask, shift, first, last;  // the tile's corner and edge in texels
    };
    struct Case {
        const char* name;
        Pixel corner;
        uint32_t w, h;
        Axis s, t;
    };
    const Axis plain{wrap, 4, 0, 0, 15};
    const Case cases[] = {
        {"shift s by 1 magnifies twice", {8, 8}, 32, 16, {wrap, 4, 1, 0, 15}, plain},
        {"shift t by 15 steps two texels, wrapping at the mask", {48, 8}, 16, 16, plain, {wrap, 4, 15, 0, 15}},
        {"a mask of 8 mirrors inside the 16 texels", {72, 8}, 16, 16, {mirror, 3, 0, 0, 15}, {mirror, 3, 0, 0, 15}},
        {"a shifted coordinate clamps at the edge", {96, 8}, 48, 16, {clamp, 4, 1, 0, 11}, plain},
        {"the corner comes off after the shift", {152, 8}, 32, 16, {wrap, 4, 2, 2, 17}, plain},
    };
    const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
    Scene scene;
    scene.commands = join(loadTextures(rig.harness->rdram, {texel}),
                          std::vector<GBICommand>{gbi::rdp::setOtherMode(oneCycleNoDither, opaqueSurface),
                                                  gbi::rdp::setCombine(mux0, mux1)});
    for (const Case& c : cases) {
        scene.commands.push_back(gbi::rdp::pipeSync());
        scene.commands.push_back(gbi::rdp::setTile(0, 2, line, 0, 0, 0, c.t.mode, c.t.mask, c.t.shift, c.s.mode,
                                                   c.s.mask, c.s.shift));
        scene.commands.push_back(gbi::rdp::setTileSize(0, c.s.first * 4, c.t.first * 4, c.s.last * 4, c.t.last * 4));
        const auto rectangle = gbi::rdp::texRect(c.corner.x * 4, c.corner.y * 4, (c.corner.x + c.w) * 4,
                                                 (c.corner.y + c.h) * 4, 0, 0, 0, 1 << 10, 1 << 10,
                                                 gbi::f3dex2::rdpHalf1Opcode, gbi::f3dex2::rdpHalf2Opcode);
        scene.commands.insert(scene.commands.end(), rectangle.begin(), rectangle.end());
    }
    // A pixel's coordinate is the one at its upper-left corner, which at scale 2 lies between
    // the console's pixels.
    const auto address = [](float coordinate, const Axis& axis) {
        const float factor = axis.shift == 0    ? 1.0f
                             : axis.shift <= 10 ? 1.0f / float(1u << axis.shift)
                                                : float(1u << (16 - axis.shift));
        auto texel = static_cast<int32_t>(std::floor(coordinate * factor)) - static_cast<int32_t>(axis.first);
        if ((axis.mode & clamp) != 0 || axis.mask == 0) {
            texel = std::clamp(texel, 0, static_cast<int32_t>(axis.last - axis.first));
        }
        if (axis.mask == 0) return static_cast<uint32_t>(texel);
        const uint32_t size = 1u << axis.mask;
        const uint32_t wrapped = static_cast<uint32_t>(texel) & (size - 1);
        const bool mirrored = (axis.mode & mirror) != 0 && (static_cast<uint32_t>(texel) & size) != 0;
        return mirrored ? size - 1 - wrapped : wrapped;
    };
    scene.expected = [cases, address](PixelArea a) -> std::optional<Colour> {
        for (const Case& c : cases) {
            const float x = a.x - float(c.corner.x), y = a.y - float(c.corner.y);
            if (x < 0 || y < 0 || x >= float(c.w) || y >= float(c.h)) continue;
            return colourOf16(texel(address(x, c.s), address(y, c.t)));
        }
        return backgroundColour;
    };
    scene.rows = 32;
    expectDrawn(scene);
}

TEST_F(OracleRulesGpu, colour_indexed_texels_take_their_palette_entry_as_the_palette_type_reads_it) {
    {
        SCOPED_TRACE("IA16 palette");
        expectDrawn(colourIndexedRectangle(rig.harness->rdram, 3u << 14));
    }
    SCOPED_TRACE("RGBA16 palette");
    expectDrawn(colourIndexedRectangle(rig.harness->rdram, 2u << 14));
}

TEST_F(OracleRulesGpu, a_fill_word_repeats_across_a_16_bit_image_its_high_half_on_even_pixels) {
    struct Case {
        const char* name;
        uint32_t word;
        uint32_t ulx, lrx;  // inclusive
    };
    const Case cases[] = {{"equal halves", uint32_t{red} << 16 | red, 40, 79},
                          {"different halves from an even x", uint32_t{red} << 16 | 0x003F, 40, 79},
                          {"different halves from an odd x", uint32_t{red} << 16 | 0x003F, 41, 80}};
    constexpr uint32_t uly = 10, lry = 29;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.commands = {gbi::rdp::setFillColor(c.word), gbi::rdp::fillRect(c.ulx * 4, uly * 4, c.lrx * 4, lry * 4)};
        scene.expected = [&](PixelArea a) -> std::optional<Colour> {
            const auto x = static_cast<uint32_t>(a.centre().x), y = static_cast<uint32_t>(a.centre().y);
            if (x < c.ulx || x > c.lrx || y < uly || y > lry) return backgroundColour;
            return colourOf16(static_cast<uint16_t>(x % 2 == 0 ? c.word >> 16 : c.word));
        };
        scene.rows = 32;
        expectDrawn(scene);
    }
}

// A texture whose 5-bit channels all have bit 2 clear, so that the widened channels of any two
// texels sum to an even number and half-way blends are whole.
uint16_t evenTexel(uint32_t s, uint32_t t) {
    const auto even = [](uint32_t k) { return (k & 3) | (k & 12) << 1; };
    return static_cast<uint16_t>(even(s) << 11 | even(t) << 6 | even((5 * s + 3 * t) & 15) << 1 | 1);
}

// The console's three-point filter at a texel-space coordinate of a wrapped 16 x 16 texture: the
// texel the coordinate falls in and its neighbours to the right and below, weighed by the
// coordinate's fractions, or, when the fractions add to 1 or more, the texel below and to the
// right with its neighbours to the left and above.
uint32_t threePoint(TexelAt texelAt, float s, float t) {
    const auto i = static_cast<int32_t>(std::floor(s)), j = static_cast<int32_t>(std::floor(t));
    const float fx = s - float(i), fy = t - float(j);
    const auto at = [&](int32_t di, int32_t dj) { return rgba8(texelAt(uint32_t(i + di) & 15, uint32_t(j + dj) & 15)); };
    const bool upper = fx + fy >= 1.0f;
    const uint32_t corner = upper ? at(1, 1) : at(0, 0), alongS = upper ? at(0, 1) : at(1, 0),
                   alongT = upper ? at(1, 0) : at(0, 1);
    const float ws = upper ? 1.0f - fx : fx, wt = upper ? 1.0f - fy : fy;
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const auto channel = [&](uint32_t c) { return float((c >> shift) & 0xFF); };
        const float value = channel(corner) + ws * (channel(alongS) - channel(corner)) + wt * (channel(alongT) - channel(corner));
        out |= uint32_t(std::lround(value)) << shift;
    }
    return out;
}

TEST_F(OracleRulesGpu, bilinear_filtering_weighs_three_texels_as_the_console_does) {
    // A rectangle and a quad of triangles, both magnified twice: the console's coordinate at a
    // pixel's upper-left corner lands on a texel, half-way to the next, or half-way on both axes,
    // where the upper triangle's T01 and T10 share the pixel.
    constexpr Pixel rectangle{100, 40}, quad{200, 40};
    constexpr uint32_t side = 2 * textureSide;
    constexpr uint32_t bilinear = 2u << 12;
    const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
    const auto [twoMux0, twoMux1] = combineWords(pass(texel0), pass(combined));
    struct Case {
        const char* name;
        uint32_t cycleType, combine0, combine1;
    };
    const Case cases[] = {{"one cycle", 0, mux0, mux1}, {"two cycles", twoCycles, twoMux0, twoMux1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh = texturedQuad(quad, side);
        mesh.combine0 = c.combine0;
        mesh.combine1 = c.combine1;
        mesh.otherModeHigh = c.cycleType | bilinear | oneCycleNoDither;
        Scene scene;
        scene.commands = join(loadTextures(rig.harness->rdram, {evenTexel}),
                              std::vector<GBICommand>{gbi::rdp::setOtherMode(mesh.otherModeHigh, mesh.otherModeLow),
                                                      gbi::rdp::setCombine(c.combine0, c.combine1)},
                              textureRectangle(rectangle, side), drawMesh(rig.harness->rdram, mesh));
        scene.expected = [&](PixelArea a) -> std::optional<Colour> {
            for (const Pixel corner : {rectangle, quad}) {
                if (!texelOf(corner, side, a.centre())) continue;
                const float s = (a.x - float(corner.x)) * textureSide / side, t = (a.y - float(corner.y)) * textureSide / side;
                return colourOf(threePoint(evenTexel, s, t));
            }
            return backgroundColour;
        };
        scene.rows = 80;
        // At scale 2 a pixel's coordinate falls a quarter of a texel apart: blends round either way.
        scene.tolerance = 1;
        expectDrawn(scene);
    }
}

// A textured triangle of a track in perspective (near 42, far 2970) whose third corner lies 8.5
// units behind the eye, in eye space. Its texture is 4 x 4 blocks of 4 x 4 texels, each block one
// colour, and its texture coordinates lie hundreds of texels from the origin.
struct EyePlaneTriangle {
    static constexpr double nearPlane = 42, farPlane = 2970, scaleX = 1.04, scaleY = 1.39;
    static constexpr double eye[3][3] = {{391, -50, -927}, {-202, 898, -1050}, {-1098, 79, 8.5}};
    static constexpr double texels[3][2] = {{300, 300}, {316, 300}, {300, 316}};

    static uint16_t blockTexel(uint32_t s, uint32_t t) {
        const uint32_t bs = s / 4, bt = t / 4;
        return static_cast<uint16_t>((bs * 8 + 3) << 11 | (bt * 8 + 3) << 6 | ((bs + bt) * 3 + 4) << 1 | 1);
    }

    // The console's transform of the three corners, the vertices given at twice their eye-space
    // position under a modelview of one half.
    static Mesh mesh(uint32_t filter) {
        Mesh mesh;
        const float rows[4][4] = {{float(scaleX), 0, 0, 0},
                                  {0, float(scaleY), 0, 0},
                                  {0, 0, float((nearPlane + farPlane) / (nearPlane - farPlane)), -1},
                                  {0, 0, float(2 * nearPlane * farPlane / (nearPlane - farPlane)), 0}};
        std::copy(&rows[0][0], &rows[0][0] + 16, &mesh.projection[0][0]);
        mesh.modelview[0][0] = mesh.modelview[1][1] = mesh.modelview[2][2] = 0.5f;
        for (uint32_t i = 0; i < 3; i++) {
            mesh.vertices.push_back({.x = static_cast<int16_t>(2 * eye[i][0]),
                                     .y = static_cast<int16_t>(2 * eye[i][1]),
                                     .z = static_cast<int16_t>(2 * eye[i][2]),
                                     .s = static_cast<int16_t>(texels[i][0] * 32),
                                     .t = static_cast<int16_t>(texels[i][1] * 32),
                                     .r = 0xFF,
                                     .g = 0xFF,
                                     .b = 0xFF,
                                     .a = 0xFF});
        }
        mesh.triangles = {{0, 1, 2}};
        mesh.textured = true;
        const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
        mesh.combine0 = mux0;
        mesh.combine1 = mux1;
        constexpr uint32_t perspectiveTextures = 1u << 19;
        mesh.otherModeHigh = filter | perspectiveTextures | oneCycleNoDither;
        return mesh;
    }

    // The texel coordinate the triangle shows at a screen position: the point of its plane on that
    // pixel's ray, when it lies within the triangle and between the near and far planes, its
    // coordinate interpolated in eye space (the perspective-correct one), under the scale 0xFFFF.
    static std::optional<std::array<double, 2>> texelAt(Point p) {
        using V = std::array<double, 3>;
        const auto sub = [](const V& a, const V& b) { return V{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
        const auto dot = [](const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const auto cross = [](const V& a, const V& b) {
            return V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        };
        const V e[3] = {
            {eye[0][0], eye[0][1], eye[0][2]}, {eye[1][0], eye[1][1], eye[1][2]}, {eye[2][0], eye[2][1], eye[2][2]}};
        const V normal = cross(sub(e[1], e[0]), sub(e[2], e[0]));
        const V ray = {(p.x - 160.0) / 160.0 / scaleX, (120.0 - p.y) / 120.0 / scaleY, -1.0};
        const double along = dot(normal, ray);
        if (along == 0) return std::nullopt;
        const double k = dot(normal, e[0]) / along;
        if (k < nearPlane || k > farPlane) return std::nullopt;
        const V at = {ray[0] * k, ray[1] * k, ray[2] * k};
        std::array<double, 2> texel = {0, 0};
        for (int i = 0; i < 3; i++) {
            const double weight =
                dot(normal, cross(sub(e[(i + 1) % 3], at), sub(e[(i + 2) % 3], at))) / dot(normal, normal);
            if (weight < 0) return std::nullopt;
            for (int c = 0; c < 2; c++) texel[c] += weight * texels[i][c] * 0xFFFF / 65536.0;
        }
        return texel;
    }

    // A pixel whose neighbourhood (one pixel each way) lies wholly within one block of the drawn
    // part has that block's colour, one wholly outside it the background; near an edge, or where
    // a filter reaches another block, it is open.
    static std::optional<Colour> expected(PixelArea a) {
        const Point c = a.centre();
        double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
        uint32_t inside = 0;
        for (const Point p :
             {c, Point{c.x - 1, c.y - 1}, Point{c.x + 1, c.y - 1}, Point{c.x - 1, c.y + 1}, Point{c.x + 1, c.y + 1}}) {
            const auto texel = texelAt(p);
            if (!texel) continue;
            inside++;
            for (int i = 0; i < 2; i++) {
                low[i] = std::min(low[i], (*texel)[i]);
                high[i] = std::max(high[i], (*texel)[i]);
            }
        }
        if (inside == 0) return backgroundColour;
        if (inside < 5) return std::nullopt;
        uint32_t block[2];
        for (int i = 0; i < 2; i++) {
            const auto first = static_cast<int64_t>(std::floor((low[i] - 1) / 4)),
                       last = static_cast<int64_t>(std::floor((high[i] + 1) / 4));
            if (first != last) return std::nullopt;
            block[i] = static_cast<uint32_t>(first & 3);
        }
        return colourOf16(blockTexel(block[0] * 4, block[1] * 4));
    }
};

TEST_F(OracleRulesGpu, a_textured_triangle_with_a_corner_behind_the_eye_shows_its_texels_up_to_the_near_plane) {
    uint32_t determined = 0;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const auto colour = EyePlaneTriangle::expected({float(x), float(y), 1});
            if (colour && colour->rdram != background) determined++;
        }
    }
    ASSERT_GT(determined, 3000u) << "the rule leaves too few of the triangle's pixels to compare";
    // Point sampling takes the native samplers, the three-point filter decodes texels itself.
    constexpr uint32_t point = 0, bilinear = 2u << 12;
    for (const uint32_t filter : {point, bilinear}) {
        SCOPED_TRACE(filter == point ? "point sampled" : "three-point filtered");
        const Mesh mesh = EyePlaneTriangle::mesh(filter);
        Scene scene;
        scene.commands =
            join(loadTextures(rig.harness->rdram, {EyePlaneTriangle::blockTexel}), drawMesh(rig.harness->rdram, mesh));
        scene.before = [this, mesh] { writeMesh(rig.harness->rdram, mesh); };
        scene.expected = EyePlaneTriangle::expected;
        expectDrawn(scene);
    }
}

}  // namespace
}  // namespace Zorv::oracle
