// The console's drawing rules on lavapipe under the validation layer: each display list is drawn
// into RDRAM by the full sync itself and by the workload thread at scales 1 and 2, and every
// picture is compared with the pixels the console's rules give.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "oracle_pictures.h"
#include "oracle_rig.h"

namespace Zorv {
namespace {

using namespace oracle;
namespace gbi = testsupport::gbi;

// A colour as RDRAM holds it after render to RAM, and as the render target holds it.
struct Colour {
    uint16_t rdram;
    uint32_t target;
};
constexpr Colour backgroundColour{background, rgba8(background)};
constexpr Colour shade{shadeColor, shadeTexel};

// A vertex in the shade colour.
testsupport::ConsoleVertex shadedVertex(int16_t x, int16_t y, int16_t z) {
    return {.x = x, .y = y, .z = z, .r = 0xF8, .b = 0xF8, .a = 0xFF};
}

using Matrix = float[4][4];

// The console's vertex transform: the row vector (x, y, z, 1) times the modelview, times the
// projection.
std::array<float, 4> clipOf(const testsupport::ConsoleVertex& v, const Matrix& modelview, const Matrix& projection) {
    const float in[4] = {float(v.x), float(v.y), float(v.z), 1.0f};
    float world[4] = {}, clip[4] = {};
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) world[c] += in[r] * modelview[r][c];
    }
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) clip[c] += world[r] * projection[r][c];
    }
    return {clip[0], clip[1], clip[2], clip[3]};
}

struct Point {
    float x, y;
};

// A pixel of a picture at a scale, in console pixels: its upper-left corner and its side.
struct PixelArea {
    float x, y, side;
    Point centre() const { return {x + side / 2, y + side / 2}; }
};

// The screen polygon of a convex polygon of the mesh's vertices: clipped by the near plane
// (z = -w), divided by w and put through the mesh's viewport.
std::vector<Point> screenPolygon(const Mesh& mesh, const std::vector<uint32_t>& corners) {
    std::vector<std::array<float, 4>> clip;
    for (uint32_t i : corners) clip.push_back(clipOf(mesh.vertices[i], mesh.modelview, mesh.projection));
    std::vector<Point> out;
    for (size_t i = 0; i < clip.size(); i++) {
        const auto& a = clip[i];
        const auto& b = clip[(i + 1) % clip.size()];
        const float da = a[2] + a[3], db = b[2] + b[3];
        const auto project = [&](const std::array<float, 4>& c) {
            const float sx = float(mesh.viewportScale[0]) / 4, sy = float(mesh.viewportScale[1]) / 4;
            out.push_back({160.0f + sx * c[0] / c[3], 120.0f - sy * c[1] / c[3]});
        };
        if (da >= 0) project(a);
        if ((da >= 0) != (db >= 0)) {
            const float t = da / (da - db);
            std::array<float, 4> cut;
            for (int k = 0; k < 4; k++) cut[k] = a[k] + t * (b[k] - a[k]);
            project(cut);
        }
    }
    return out;
}

// Inside a convex polygon by more than `margin` pixels: 1; outside by more: 0; else open.
std::optional<bool> insidePolygon(const std::vector<Point>& polygon, Point p, float margin) {
    if (polygon.size() < 3) return false;
    float area = 0;
    for (size_t i = 0; i < polygon.size(); i++) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    float nearest = INFINITY;
    for (size_t i = 0; i < polygon.size(); i++) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        if (length == 0) continue;
        const float side = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length;
        nearest = std::min(nearest, area > 0 ? side : -side);
    }
    if (nearest > margin) return true;
    if (nearest < -margin) return false;
    return std::nullopt;
}

class OracleRulesGpu : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rig.open(true)) GTEST_SKIP() << "no Vulkan device";
    }
    void TearDown() override {
        for (const std::string& message : rig.close()) ADD_FAILURE() << "validation: " << message;
    }

    // Draws the commands after a background fill of the first `rows` rows into RDRAM, then by the
    // workload thread at scales 1 and 2, and compares every picture with `expected`: the colour
    // of a pixel's area of the console's screen, or none where the rules leave the pixel open. The
    // render target's channels may be off by `tolerance`.
    template <typename Expected>
    void expectDrawn(const std::vector<GBICommand>& commands, Expected expected, uint32_t rows = height,
                     uint32_t tolerance = 0) {
        const std::vector<GBICommand> frame = join(fillScreen(background, rows), commands);
        rig.setRenderToRAM(true);
        rig.runFrame(frame);
        const std::vector<uint16_t> image = rig.rdramImage();
        std::vector<uint16_t> inRAM(image.begin(), image.begin() + width * rows);
        std::vector<uint16_t> wanted(inRAM.size());
        for (size_t i = 0; i < wanted.size(); i++) {
            const std::optional<Colour> c = expected(PixelArea{float(i % width), float(i / width), 1.0f});
            wanted[i] = c ? c->rdram : inRAM[i];
        }
        {
            SCOPED_TRACE("drawn into RDRAM");
            expectPicture<uint16_t>(wanted, inRAM, 1, rgba8);
        }
        rig.setRenderToRAM(false);
        for (uint32_t scale : {1u, 2u}) {
            SCOPED_TRACE("drawn by the workload thread at scale " + std::to_string(scale));
            rig.setScale(scale);
            rig.runFrame(frame);
            const std::vector<uint32_t> drawn = rig.drawnImage(scale, rows);
            ASSERT_EQ(drawn.size(), size_t{width * rows * scale * scale});
            std::vector<uint32_t> target(drawn.size());
            const uint32_t w = width * scale;
            const float side = 1.0f / float(scale);
            for (size_t i = 0; i < target.size(); i++) {
                const std::optional<Colour> c = expected(PixelArea{float(i % w) * side, float(i / w) * side, side});
                target[i] = c && !withinTolerance(c->target, drawn[i], tolerance) ? c->target : drawn[i];
            }
            expectPicture<uint32_t>(target, drawn, scale, asIs);
        }
    }

    static bool withinTolerance(uint32_t a, uint32_t b, uint32_t tolerance) {
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            const auto x = static_cast<int32_t>((a >> shift) & 0xFF), y = static_cast<int32_t>((b >> shift) & 0xFF);
            if (static_cast<uint32_t>(std::abs(x - y)) > tolerance) return false;
        }
        return true;
    }

    // A mesh drawn in the shade colour over the background: each polygon of its corners covers
    // what the console's transform puts it over; a pixel within one pixel of an edge is open.
    void expectMeshCovers(const Mesh& mesh, const std::vector<std::vector<uint32_t>>& polygons) {
        std::vector<std::vector<Point>> screen;
        for (const auto& corners : polygons) screen.push_back(screenPolygon(mesh, corners));
        expectDrawn(drawMesh(rig.harness->rdram, mesh), [&](PixelArea a) -> std::optional<Colour> {
                const Point p = a.centre();
            bool open = false;
            for (const auto& polygon : screen) {
                const std::optional<bool> inside = insidePolygon(polygon, p, 1.0f);
                if (!inside) open = true;
                else if (*inside) return shade;
            }
            if (open) return std::nullopt;
            return backgroundColour;
        });
    }

    Rig rig;
};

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

TEST_F(OracleRulesGpu, matrices_transform_row_vectors_with_the_translation_in_the_fourth_row) {
    {
        SCOPED_TRACE("a quad turned a quarter and moved by (64, 32) under an orthographic projection");
        Mesh mesh;
        mesh.projection[0][0] = mesh.projection[1][1] = 1.0f / 128;
        const float turnAndMove[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {64, 32, 0, 1}};
        std::copy(&turnAndMove[0][0], &turnAndMove[0][0] + 16, &mesh.modelview[0][0]);
        mesh.vertices = {shadedVertex(0, 0, 0), shadedVertex(48, 0, 0), shadedVertex(48, 16, 0), shadedVertex(0, 16, 0)};
        mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
        expectMeshCovers(mesh, {{0, 1, 2, 3}});
    }
    // A floor 8 units below the eye, moved 30 units ahead, seen in perspective.
    Mesh floor;
    perspective(floor.projection);
    floor.modelview[3][1] = -8;
    floor.modelview[3][2] = -30;
    floor.triangles = {{0, 1, 2}, {0, 2, 3}};
    {
        SCOPED_TRACE("a floor from 20 to 40 units ahead in perspective");
        Mesh mesh = floor;
        mesh.vertices = {shadedVertex(-24, 0, -10), shadedVertex(24, 0, -10), shadedVertex(24, 0, 10),
                         shadedVertex(-24, 0, 10)};
        expectMeshCovers(mesh, {{0, 1, 2, 3}});
    }
    {
        SCOPED_TRACE("a floor from 40 units ahead to 10 behind, cut by the near plane");
        Mesh mesh = floor;
        mesh.vertices = {shadedVertex(-24, 0, -10), shadedVertex(24, 0, -10), shadedVertex(24, 0, 40),
                         shadedVertex(-24, 0, 40)};
        expectMeshCovers(mesh, {{0, 1, 2, 3}});
    }
}

TEST_F(OracleRulesGpu, culling_removes_the_faces_its_geometry_mode_names) {
    // Seen on the screen the left triangle winds counter-clockwise (a front face), the right
    // one clockwise (a back face).
    Mesh mesh;
    mesh.projection[0][0] = mesh.projection[1][1] = 1.0f / 128;
    mesh.vertices = {shadedVertex(-100, -40, 0), shadedVertex(-20, -40, 0), shadedVertex(-60, 40, 0),
                     shadedVertex(20, -40, 0),   shadedVertex(100, -40, 0), shadedVertex(60, 40, 0)};
    mesh.triangles = {{0, 1, 2}, {5, 4, 3}};
    struct Case {
        uint32_t geometryMode;
        bool front, back;
    };
    const Case cases[] = {{0, true, true}, {cullBack, true, false}, {cullFront, false, true}, {cullFront | cullBack, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("geometry mode " + std::to_string(c.geometryMode));
        mesh.geometryMode = c.geometryMode;
        std::vector<std::vector<uint32_t>> drawn;
        if (c.front) drawn.push_back({0, 1, 2});
        if (c.back) drawn.push_back({5, 4, 3});
        expectMeshCovers(mesh, drawn);
    }
}

// One cycle of the colour combiner, (A - B) x C + D for colour and for alpha, by selector.
struct Cycle {
    uint32_t a, b, c, d, alphaA, alphaB, alphaC, alphaD;
};
enum : uint32_t { combined = 0, texel0 = 1, texel1 = 2, primitive = 3, shadeInput = 4, one = 6 };
constexpr uint32_t texel0Alpha = 8, texel1Alpha = 9, zeroA = 15, zeroC = 31, zeroD = 7;

constexpr Cycle pass(uint32_t input) { return {zeroA, zeroA, zeroC, input, zeroD, zeroD, zeroD, input}; }
constexpr Cycle times(uint32_t a, uint32_t c) { return {a, zeroA, c, zeroD, zeroD, zeroD, zeroD, one}; }

// The SETCOMBINE words of the two cycles.
std::array<uint32_t, 2> combineWords(const Cycle& c0, const Cycle& c1) {
    return {c0.a << 20 | c0.c << 15 | c0.alphaA << 12 | c0.alphaC << 9 | c1.a << 5 | c1.c,
            c0.b << 28 | c1.b << 24 | c1.alphaA << 21 | c1.alphaC << 18 | c0.d << 15 | c0.alphaB << 12 |
                c0.alphaD << 9 | c1.d << 6 | c1.alphaB << 3 | c1.alphaD};
}

constexpr uint32_t twoCycles = 1u << 20;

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
    constexpr uint32_t rows = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [mux0, mux1] = combineWords(c.first, c.second);
        Mesh mesh = texturedQuad(quad);
        mesh.combine0 = mux0;
        mesh.combine1 = mux1;
        mesh.otherModeHigh = c.cycleType | oneCycleNoDither;
        const std::vector<GBICommand> commands =
            join(loadTwoTextures(rig.harness->rdram),
                 std::vector<GBICommand>{gbi::rdp::setPrimColor(0, 0, 0xFFFFFFFF),
                                         gbi::rdp::setOtherMode(mesh.otherModeHigh, mesh.otherModeLow),
                                         gbi::rdp::setCombine(mux0, mux1)},
                 textureRectangle(rectangle), drawMesh(rig.harness->rdram, mesh));
        expectDrawn(
            commands,
            [&](PixelArea a) -> std::optional<Colour> {
                const Point p = a.centre();
                for (const Pixel corner : {rectangle, quad}) {
                    const auto s = static_cast<int32_t>(std::floor(p.x)) - static_cast<int32_t>(corner.x);
                    const auto t = static_cast<int32_t>(std::floor(p.y)) - static_cast<int32_t>(corner.y);
                    if (s < 0 || t < 0 || s >= int32_t{textureSide} || t >= int32_t{textureSide}) continue;
                    const uint16_t value = c.expected(uint32_t(s), uint32_t(t));
                    return Colour{value, rgba8(value)};
                }
                return backgroundColour;
            },
            rows);
    }
}

// An 8-bit RGBA colour (red in the low byte) as render to RAM writes it into a 16-bit image with
// dither off: each channel's top five bits, alpha on from half.
constexpr uint16_t rgba16(uint32_t rgba) {
    const auto top = [](uint32_t v) constexpr { return (v & 0xFF) >> 3; };
    return static_cast<uint16_t>(top(rgba) << 11 | top(rgba >> 8) << 6 | top(rgba >> 16) << 1 | ((rgba >> 24) >= 128 ? 1 : 0));
}
constexpr Colour colourOf(uint32_t rgba) { return {rgba16(rgba), rgba}; }

TEST_F(OracleRulesGpu, colour_indexed_texels_take_their_palette_entry_as_the_palette_type_reads_it) {
    // A 16 x 16 CI8 texture whose texel (s, t) is index 16 t + s, over a palette whose entry i
    // is 0x59FF + 0x300 i with alpha off for every seventh: 0x59FF is (89, 89, 89, 255) in IA16.
    constexpr uint32_t indices = 0x210000, palette = 0x211000;
    testsupport::PhysicalRdram& rdram = rig.harness->rdram;
    const auto entry = [](uint32_t i) { return static_cast<uint16_t>(0x59FF + 0x300 * i - (i % 7 == 6 ? 0xFF : 0)); };
    for (uint32_t i = 0; i < 256; i++) {
        rdram.write8(indices + i, static_cast<uint8_t>(i));
        rdram.write16(palette + 2 * i, entry(i));
    }
    const auto ia16 = [](uint16_t e) { return (uint32_t{e} >> 8) * 0x010101u | (uint32_t{e} & 0xFFu) << 24; };
    const auto rgba16Entry = [](uint16_t e) { return rgba8(e); };
    struct Case {
        const char* name;
        uint32_t tlutBits;
        uint32_t (*colour)(uint16_t);
    };
    const Case cases[] = {{"IA16 palette", 3u << 14, +ia16}, {"RGBA16 palette", 2u << 14, +rgba16Entry}};
    constexpr Pixel corner{100, 40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
        std::vector<GBICommand> commands = {
            gbi::rdp::setTextureImage(0, 2, 1, palette),
            gbi::rdp::setTile(0, 2, 0, 256, 7, 0, 0, 0, 0, 0, 0, 0),
            gbi::rdp::loadSync(),
            gbi::rdp::loadTLUT(7, 0, 0, 255 * 4, 0),
            gbi::rdp::setTextureImage(2, 1, textureSide, indices),
            gbi::rdp::setTile(2, 1, 2, 0, 7, 0, 0, 0, 0, 0, 0, 0),
            gbi::rdp::loadSync(),
            gbi::rdp::loadTile(7, 0, 0, (textureSide - 1) * 4, (textureSide - 1) * 4),
            gbi::rdp::pipeSync(),
            gbi::rdp::setTile(2, 1, 2, 0, 0, 0, 0, 4, 0, 0, 4, 0),
            gbi::rdp::setTileSize(0, 0, 0, (textureSide - 1) * 4, (textureSide - 1) * 4),
            gbi::rdp::setOtherMode(c.tlutBits | oneCycleNoDither, opaqueSurface),
            gbi::rdp::setCombine(mux0, mux1)};
        commands = join(commands, textureRectangle(corner));
        expectDrawn(
            commands,
            [&](PixelArea a) -> std::optional<Colour> {
                const Point p = a.centre();
                const auto s = static_cast<int32_t>(std::floor(p.x)) - int32_t{corner.x};
                const auto t = static_cast<int32_t>(std::floor(p.y)) - int32_t{corner.y};
                if (s < 0 || t < 0 || s >= int32_t{textureSide} || t >= int32_t{textureSide}) return backgroundColour;
                return colourOf(c.colour(entry(uint32_t(t) * textureSide + uint32_t(s))));
            },
            64);
    }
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
        const std::vector<GBICommand> commands = {gbi::rdp::setFillColor(c.word),
                                                  gbi::rdp::fillRect(c.ulx * 4, uly * 4, c.lrx * 4, lry * 4)};
        expectDrawn(
            commands,
            [&](PixelArea a) -> std::optional<Colour> {
                const Point p = a.centre();
                const auto x = static_cast<uint32_t>(p.x), y = static_cast<uint32_t>(p.y);
                if (x < c.ulx || x > c.lrx || y < uly || y > lry) return backgroundColour;
                const auto half = static_cast<uint16_t>(x % 2 == 0 ? c.word >> 16 : c.word);
                return Colour{half, rgba8(half)};
            },
            32);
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
    constexpr uint32_t side = 2 * textureSide, rows = 80;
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
        const std::vector<GBICommand> commands =
            join(loadTextures(rig.harness->rdram, {evenTexel}),
                 std::vector<GBICommand>{gbi::rdp::setOtherMode(mesh.otherModeHigh, mesh.otherModeLow),
                                         gbi::rdp::setCombine(c.combine0, c.combine1)},
                 textureRectangle(rectangle, side), drawMesh(rig.harness->rdram, mesh));
        expectDrawn(
            commands,
            [&](PixelArea a) -> std::optional<Colour> {
                const Point p = a.centre();
                for (const Pixel corner : {rectangle, quad}) {
                    const float x = a.x - float(corner.x), y = a.y - float(corner.y);
                    if (p.x < float(corner.x) || p.y < float(corner.y) || p.x > float(corner.x + side) ||
                        p.y > float(corner.y + side)) {
                        continue;
                    }
                    return colourOf(threePoint(evenTexel, x * textureSide / side, y * textureSide / side));
                }
                return backgroundColour;
            },
            rows, 1);
    }
}

}  // namespace
}  // namespace Zorv
