/*
 * Works out on the CPU what the console's rules put at a pixel and holds the renderer's pictures
 * against it. Scene builders pair a display list with an `expected` function that answers from
 * geometry or texel arithmetic, without looking at the drawn picture. The fixture fills the
 * background, runs the list and asks `expected` about the area of each pixel compared. Where the
 * answer is open or the drawn value is within tolerance, the drawn value itself goes into the
 * wanted picture, so the final comparison can be exact. Scenes that rewrite their mesh hold RDRAM
 * by reference and must not outlive it.
 */
#include "oracle_rules.h"

#include <algorithm>
#include <cmath>

namespace Zorv::oracle {
namespace {

namespace gbi = testsupport::gbi;

using Matrix = float[4][4];

// The console's vertex transform: the row vector (x, y, z, 1) times the modelview, times the
// projection.
std::array<float, 4> clipOf(const testsupport::ConsoleVertex& v, const Matrix& modelview, const Matrix& projection) {
    const float in[4] = {float(v.x), float(v.y), float(v.z), 1.0f};
    float world[4] = {}, clip[4] = {};
    // The sum runs down a column of the matrix, so the fourth row is added unscaled because in[3]
    // is 1: with 64 at modelview[3][0] and no turn, x = 0 moves to 64.
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) world[c] += in[r] * modelview[r][c];
    }
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) clip[c] += world[r] * projection[r][c];
    }
    return {clip[0], clip[1], clip[2], clip[3]};
}

// The screen polygon of a convex polygon of the mesh's vertices: clipped by the near plane
// (z = -w), divided by w and put through the mesh's viewport.
std::vector<Point> screenPolygon(const Mesh& mesh, const std::vector<uint32_t>& corners) {
    std::vector<std::array<float, 4>> clip;
    for (uint32_t i : corners) clip.push_back(clipOf(mesh.vertices[i], mesh.modelview, mesh.projection));
    // The viewport scale counts quarter pixels: 640 gives 160, half of a 320-pixel row. The centre
    // is fixed at (160, 120) below, and y is subtracted because clip space points up while rows
    // count down.
    const float sx = float(mesh.viewportScale[0]) / 4, sy = float(mesh.viewportScale[1]) / 4;
    std::vector<Point> out;
    const auto project = [&](const std::array<float, 4>& c) {
        out.push_back({160.0f + sx * c[0] / c[3], 120.0f - sy * c[1] / c[3]});
    };
    // Walks the edges and cuts before dividing by w, since a corner behind the eye has a negative
    // w and would land mirrored. A corner with z + w >= 0 is kept, and an edge that changes side
    // adds its crossing point. The order of corners survives; a polygon wholly behind the plane
    // leaves no points.
    for (size_t i = 0; i < clip.size(); i++) {
        const auto& a = clip[i];
        const auto& b = clip[(i + 1) % clip.size()];
        const float da = a[2] + a[3], db = b[2] + b[3];
        if (da >= 0) project(a);
        if ((da >= 0) != (db >= 0)) {
            // The two distances lie on different sides, so the divisor cannot be zero. With da =
            // 30 and db = -10, t is 0.75, and z + w at the cut is 30 - 0.75 x 40 = 0.
            const float t = da / (da - db);
            std::array<float, 4> cut;
            for (int k = 0; k < 4; k++) cut[k] = a[k] + t * (b[k] - a[k]);
            project(cut);
        }
    }
    return out;
}

// Inside a convex polygon by more than `margin` pixels: true; outside by more: false; else open.
std::optional<bool> insidePolygon(const std::vector<Point>& polygon, Point p, float margin) {
    // Clipping may have removed the whole polygon; it then covers nothing, which is a definite
    // answer and not an open one.
    if (polygon.size() < 3) return false;
    // Twice the signed area. Its sign alone matters: it tells the winding, so front and back faces
    // can be tested alike.
    float area = 0;
    for (size_t i = 0; i < polygon.size(); i++) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    float nearest = INFINITY;
    for (size_t i = 0; i < polygon.size(); i++) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        // Clipping yields the same point twice when a corner lies exactly on the near plane (t =
        // 0), and such an edge has no direction to measure from.
        if (length == 0) continue;
        // The cross product over the edge's length is the signed distance to the edge's line. For
        // the triangle (0, 0), (10, 0), (0, 10) and the point (3, 2) the distances are 2, about
        // 3.5 and 3; the smallest, 2, exceeds a margin of 1, so the point is inside.
        const float side = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length;
        nearest = std::min(nearest, area > 0 ? side : -side);
    }
    if (nearest > margin) return true;
    if (nearest < -margin) return false;
    return std::nullopt;
}

// Channels are compared one by one, as signed numbers, so that a difference neither wraps below
// zero nor borrows from the next channel. A tolerance of 0 asks for equality.
bool withinTolerance(uint32_t a, uint32_t b, uint32_t tolerance) {
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const auto x = static_cast<int32_t>((a >> shift) & 0xFF), y = static_cast<int32_t>((b >> shift) & 0xFF);
        if (static_cast<uint32_t>(std::abs(x - y)) > tolerance) return false;
    }
    return true;
}

// An RGBA16 pixel that render to RAM can write for the 8-bit colour with its channels off by up to
// `tolerance`: each channel's five bits those of a value in that range, the alpha bit the same.
bool withinTolerance16(uint32_t rgba, uint16_t pixel, uint32_t tolerance) {
    // Red, green and blue from the top of the 16-bit pixel, in the order in which the 8-bit colour
    // holds them from its low byte up.
    const uint32_t shifts[3] = {11, 6, 1};
    for (uint32_t c = 0; c < 3; c++) {
        const auto value = static_cast<int32_t>((rgba >> (8 * c)) & 0xFF);
        // The range is clamped while still signed, as a negative bound would turn into a huge
        // unsigned one. A value of 16 with tolerance 1 spans 15 to 17, so five-bit values 1 and 2
        // both pass.
        const auto low = static_cast<uint32_t>(std::max(value - static_cast<int32_t>(tolerance), 0)) >> 3;
        const auto high = static_cast<uint32_t>(std::min(value + static_cast<int32_t>(tolerance), 255)) >> 3;
        const uint32_t bits = (pixel >> shifts[c]) & 31u;
        if (bits < low || bits > high) return false;
    }
    // The tolerance does not stretch to alpha: 127 needs the bit off and 128 needs it on.
    return (pixel & 1u) == (rgba16(rgba) & 1u);
}

// Both the display lists and the expectations of the one-cycle rectangles read this corner, so
// they move together.
constexpr Pixel rectangleCorner{100, 40};

}  // namespace

// Floors before subtracting, and subtracts as signed numbers, so a point left of or above the
// corner gives a negative offset and no texel. From corner (100, 40) with side 16, x = 100.25 and
// x = 100.75 both give s = 0, while x = 116.25 gives s = 16 and none.
std::optional<std::array<uint32_t, 2>> texelOf(Pixel corner, uint32_t side, Point p) {
    const auto s = static_cast<int32_t>(std::floor(p.x)) - static_cast<int32_t>(corner.x);
    const auto t = static_cast<int32_t>(std::floor(p.y)) - static_cast<int32_t>(corner.y);
    if (s < 0 || t < 0 || s >= static_cast<int32_t>(side) || t >= static_cast<int32_t>(side)) return std::nullopt;
    return std::array<uint32_t, 2>{uint32_t(s), uint32_t(t)};
}

testsupport::ConsoleVertex shadedVertex(int16_t x, int16_t y, int16_t z) {
    return {.x = x, .y = y, .z = z, .r = 0xF8, .b = 0xF8, .a = 0xFF};
}

// `polygons` states what should be visible, apart from the triangles that the mesh submits. A
// culled triangle is left out of it, and two triangles forming a quad are given as one polygon,
// since their shared diagonal would otherwise leave a strip of open pixels.
Scene meshScene(testsupport::PhysicalRdram& rdram, const Mesh& mesh, const std::vector<std::vector<uint32_t>>& polygons) {
    std::vector<std::vector<Point>> screen;
    for (const auto& corners : polygons) screen.push_back(screenPolygon(mesh, corners));
    Scene scene;
    scene.commands = drawMesh(rdram, mesh);
    scene.before = [&rdram, mesh] { writeMesh(rdram, mesh); };
    scene.expected = [screen](PixelArea a) -> std::optional<Colour> {
        // An open answer must wait until the other polygons have been asked, because one of them
        // may cover the pixel for certain. Background needs a definite "outside" from all of them.
        bool open = false;
        for (const auto& polygon : screen) {
            const std::optional<bool> inside = insidePolygon(polygon, a.centre(), 1.0f);
            if (!inside) open = true;
            else if (*inside) return shade;
        }
        if (open) return std::nullopt;
        return backgroundColour;
    };
    return scene;
}

// The selectors are joined without masking, so each must fit its field: four bits for a and b,
// five for c, three for d and the alpha ones. pass(texel0) in both cycles gives 0xFFFFFF and
// 0xFFFCF279.
std::array<uint32_t, 2> combineWords(const Cycle& c0, const Cycle& c1) {
    return {c0.a << 20 | c0.c << 15 | c0.alphaA << 12 | c0.alphaC << 9 | c1.a << 5 | c1.c,
            c0.b << 28 | c1.b << 24 | c1.alphaA << 21 | c1.alphaC << 18 | c0.d << 15 | c0.alphaB << 12 |
                c0.alphaD << 9 | c1.d << 6 | c1.alphaB << 3 | c1.alphaD};
}

Colour paletteColour(uint16_t entry, uint32_t tlutBits) {
    if (tlutBits != 3u << 14) return colourOf16(entry);
    // The multiplication copies the intensity into red, green and blue: 0x59FF becomes 0xFF595959.
    // Any type other than 3 << 14 has been read as RGBA16 above.
    return colourOf((uint32_t{entry} >> 8) * 0x010101u | (uint32_t{entry} & 0xFFu) << 24);
}

Scene colourIndexedRectangle(testsupport::PhysicalRdram& rdram, uint32_t tlutBits) {
    // Tile edges count quarter texels and are inclusive, so the last of 16 texels is at 60.
    constexpr uint32_t indices = 0x210000, palette = 0x211000, last = (textureSide - 1) * 4;
    // Taking 0xFF off clears the low byte, which turns alpha off for both palette types: entry 6
    // is 0x6B00. The sum wraps at 16 bits from entry 56 (0x01FF), yet the high bytes stay distinct
    // over all 256 entries because they step by 3, so a wrong index reads a different entry.
    const auto entry = [](uint32_t i) { return static_cast<uint16_t>(0x59FF + 0x300 * i - (i % 7 == 6 ? 0xFF : 0)); };
    for (uint32_t i = 0; i < 256; i++) {
        rdram.write8(indices + i, static_cast<uint8_t>(i));
        rdram.write16(palette + 2 * i, entry(i));
    }
    const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
    Scene scene;
    // Tile 7 serves both loads and tile 0 draws. The palette goes to TMEM word 256, the upper
    // half, where colour-indexed lookups find it; the indices go to word 0, two 64-bit words a
    // row. The syncs separate loads and tile changes from work still using the earlier state.
    scene.commands = {gbi::rdp::setTextureImage(0, 2, 1, palette),
                      gbi::rdp::setTile(0, 2, 0, 256, 7, 0, 0, 0, 0, 0, 0, 0),
                      gbi::rdp::loadSync(),
                      gbi::rdp::loadTLUT(7, 0, 0, 255 * 4, 0),
                      gbi::rdp::setTextureImage(2, 1, textureSide, indices),
                      gbi::rdp::setTile(2, 1, 2, 0, 7, 0, 0, 0, 0, 0, 0, 0),
                      gbi::rdp::loadSync(),
                      gbi::rdp::loadTile(7, 0, 0, last, last),
                      gbi::rdp::pipeSync(),
                      gbi::rdp::setTile(2, 1, 2, 0, 0, 0, 0, 4, 0, 0, 4, 0),
                      gbi::rdp::setTileSize(0, 0, 0, last, last),
                      gbi::rdp::setOtherMode(tlutBits | oneCycleNoDither, opaqueSurface),
                      gbi::rdp::setCombine(mux0, mux1)};
    scene.commands = join(scene.commands, textureRectangle(rectangleCorner));
    scene.expected = [entry, tlutBits](PixelArea a) -> std::optional<Colour> {
        const auto st = texelOf(rectangleCorner, textureSide, a.centre());
        if (!st) return backgroundColour;
        return paletteColour(entry((*st)[1] * textureSide + (*st)[0]), tlutBits);
    };
    scene.rows = 64;
    return scene;
}

Scene wrappedAndMirroredRectangle(testsupport::PhysicalRdram& rdram) {
    // A row of 16 texels at two bytes each takes four 64-bit words, and a mask of 4 keeps four
    // coordinate bits, a period of 16 texels.
    constexpr uint32_t side = 3 * textureSide, mirror = 1, wrap = 0, mask = 4, line = textureSide * 2 / 8;
    const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
    Scene scene;
    // The tile is described after the textures are loaded, so that this wrap and mirror setting is
    // the one the rectangle samples through.
    scene.commands = join(loadTextures(rdram, {texel}),
                          std::vector<GBICommand>{gbi::rdp::setTile(0, 2, line, 0, 0, 0, wrap, mask, 0, mirror, mask, 0),
                                                  gbi::rdp::setOtherMode(oneCycleNoDither, opaqueSurface),
                                                  gbi::rdp::setCombine(mux0, mux1)},
                          textureRectangle(rectangleCorner, side, side));
    scene.expected = [](PixelArea a) -> std::optional<Colour> {
        const auto st = texelOf(rectangleCorner, side, a.centre());
        if (!st) return backgroundColour;
        // Mirroring has a period of 32 and repeats the edge texel: s = 15 and 16 both read 15, 20
        // reads 11 and 32 reads 0 again. Along t, 20 simply reads 4.
        const uint32_t s = (*st)[0] % (2 * textureSide), t = (*st)[1] % textureSide;
        return colourOf16(texel(s < textureSide ? s : 2 * textureSide - 1 - s, t));
    };
    scene.rows = 96;
    return scene;
}

Scene copiedRectangle(testsupport::PhysicalRdram& rdram) {
    Scene scene;
    scene.commands = copyTextureRectangle(rdram);
    // copyTextureRectangle takes no position, so the expectation uses `textureCorner` and not the
    // corner of the one-cycle scenes.
    scene.expected = [](PixelArea a) -> std::optional<Colour> {
        const auto st = texelOf(textureCorner, textureSide, a.centre());
        return st ? colourOf16(texel((*st)[0], (*st)[1])) : backgroundColour;
    };
    scene.rows = 72;
    return scene;
}

Scene texturedRectangleAndQuad(testsupport::PhysicalRdram& rdram) {
    constexpr Pixel quadCorner{200, 40};
    // The quad's combiner, TEXEL0 x PRIMITIVE under a white primitive, differs from the
    // rectangle's: it builds a tile of its own.
    const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
    // (TEXEL0 - 0) x PRIMITIVE + 0 for colour and alpha. The white primitive set below leaves the
    // texel unchanged, so one expectation serves both shapes.
    constexpr Cycle modulate{texel0, zeroA, primitive, zeroD, texel0, zeroD, primitive, zeroD};
    const auto [quadMux0, quadMux1] = combineWords(modulate, modulate);
    Mesh quad = texturedQuad(quadCorner);
    quad.combine0 = quadMux0;
    quad.combine1 = quadMux1;
    Scene scene;
    scene.commands = join(loadTextures(rdram, {texel}),
                          std::vector<GBICommand>{gbi::rdp::setPrimColor(0, 0, 0xFFFFFFFF),
                                                  gbi::rdp::setOtherMode(oneCycleNoDither, opaqueSurface),
                                                  gbi::rdp::setCombine(mux0, mux1)},
                          textureRectangle(rectangleCorner), drawMesh(rdram, quad));
    scene.before = [&rdram, quad] { writeMesh(rdram, quad); };
    scene.expected = [](PixelArea a) -> std::optional<Colour> {
        // The two squares span x from 100 to 115 and from 200 to 215, so they cannot both claim a
        // pixel and their order does not matter.
        for (const Pixel corner : {rectangleCorner, quadCorner}) {
            if (const auto st = texelOf(corner, textureSide, a.centre())) return colourOf16(texel((*st)[0], (*st)[1]));
        }
        return backgroundColour;
    };
    scene.rows = 64;
    return scene;
}

void OracleRulesGpu::SetUp() {
    // A skip here keeps the test body from running, but GoogleTest still calls TearDown, and with
    // it rig.close().
    if (!rig.open(true)) GTEST_SKIP() << "no Vulkan device";
}

void OracleRulesGpu::TearDown() {
    // Messages become non-fatal failures, so a test whose pictures all match still fails on one,
    // and the rest are reported too.
    for (const std::string& message : rig.close()) ADD_FAILURE() << "validation: " << message;
}

void OracleRulesGpu::expectDrawn(const Scene& scene) {
    expectDrawnIntoRDRAM(scene);
    for (uint32_t scale : {1u, 2u}) expectDrawnByWorkloadThread(scene, scale);
}

void OracleRulesGpu::expectDrawnWithSpecialisedPipelines(const Scene& scene) {
    SCOPED_TRACE("with specialised pipelines");
    // Both paths submit the same descriptions, so one drawing submits them all.
    rig.setRenderToRAM(true);
    // This first drawing is not compared; it makes the scene's pipeline descriptions known, so
    // that they can be compiled before the drawings that count.
    if (scene.before) scene.before();
    rig.runFrame(join(fillScreen(background, scene.rows), scene.commands));
    ASSERT_TRUE(rig.compileSpecialisedShaders()) << "a specialised pipeline could not be made";
    const uint32_t compiled = rig.specialisedShaderCount();
    // Without this, a scene that produced no pipeline would pass the equality below with zero on
    // both sides.
    ASSERT_GT(compiled, 0u);
    expectDrawn(scene);
    // Compiling again would add a pipeline for any description first met in the compared drawings,
    // so an unchanged count shows that they brought none.
    ASSERT_TRUE(rig.compileSpecialisedShaders());
    EXPECT_EQ(rig.specialisedShaderCount(), compiled) << "a draw had no specialised pipeline";
}

void OracleRulesGpu::expectDrawnIntoRDRAM(const Scene& scene) {
    SCOPED_TRACE("drawn into RDRAM");
    rig.setRenderToRAM(true);
    if (scene.before) scene.before();
    rig.runFrame(join(fillScreen(background, scene.rows), scene.commands));
    const std::vector<uint16_t> image = rig.rdramImage();
    // Comparison stops at the rows the scene filled with background; what lies below them is not
    // determined by it.
    std::vector<uint16_t> inRAM(image.begin(), image.begin() + width * scene.rows);
    std::vector<uint16_t> wanted(inRAM.size());
    for (size_t i = 0; i < wanted.size(); i++) {
        const std::optional<Colour> c = scene.expected(PixelArea{float(i % width), float(i / width), 1.0f});
        // With no RDRAM tolerance the 16-bit value must match exactly. Otherwise the range is
        // taken around the 8-bit colour, before its low bits are dropped.
        const bool near =
            c && scene.rdramTolerance != 0 && withinTolerance16(c->target, inRAM[i], scene.rdramTolerance);
        wanted[i] = c && !near ? c->rdram : inRAM[i];
    }
    expectPicture<uint16_t>(wanted, inRAM, 1, rgba8);
}

std::vector<uint32_t> OracleRulesGpu::expectDrawnByWorkloadThread(const Scene& scene, uint32_t scale) {
    SCOPED_TRACE("drawn by the workload thread at scale " + std::to_string(scale));
    rig.setRenderToRAM(false);
    rig.setScale(scale);
    if (scene.before) scene.before();
    rig.runFrame(join(fillScreen(background, scene.rows), scene.commands));
    const std::vector<uint32_t> drawn = rig.drawnImage(scale, scene.rows);
    EXPECT_EQ(drawn.size(), size_t{width * scene.rows * scale * scale});
    // A fatal assertion cannot be used in a function that returns a value, so the size is checked
    // again to leave before pixels are matched to the wrong places.
    if (drawn.size() != size_t{width * scene.rows * scale * scale}) return drawn;
    std::vector<uint32_t> target(drawn.size());
    const uint32_t w = width * scale;
    // Areas stay in console pixels at any scale: at scale 2, drawn pixel (201, 80) starts at
    // (100.5, 40) with side 0.5, and its centre is (100.75, 40.25).
    const float side = 1.0f / float(scale);
    for (size_t i = 0; i < target.size(); i++) {
        const std::optional<Colour> c = scene.expected(PixelArea{float(i % w) * side, float(i / w) * side, side});
        target[i] = c && !withinTolerance(c->target, drawn[i], scene.tolerance) ? c->target : drawn[i];
    }
    expectPicture<uint32_t>(target, drawn, scale, asIs);
    return drawn;
}

}  // namespace Zorv::oracle
