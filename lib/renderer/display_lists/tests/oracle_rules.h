#pragma once

// What the oracle's tests of the console's drawing rules share: colours as both drawing paths
// hold them, scenes (display lists with the picture the rules give, pixel by pixel), the
// console's transform and combiner words, and a fixture that draws a scene into RDRAM and by the
// workload thread and compares every picture with the rules.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "oracle_pictures.h"
#include "oracle_rig.h"

namespace Zorv::oracle {

// A colour as RDRAM holds it after render to RAM, and as the render target holds it.
struct Colour {
    uint16_t rdram;
    uint32_t target;
};
inline constexpr Colour backgroundColour{background, rgba8(background)};
inline constexpr Colour shade{shadeColor, shadeTexel};

// An 8-bit RGBA colour (red in the low byte) as render to RAM writes it into a 16-bit image with
// dither off: each channel's top five bits, alpha on from half.
constexpr uint16_t rgba16(uint32_t rgba) {
    const auto top = [](uint32_t v) constexpr { return (v & 0xFF) >> 3; };
    return static_cast<uint16_t>(top(rgba) << 11 | top(rgba >> 8) << 6 | top(rgba >> 16) << 1 |
                                 ((rgba >> 24) >= 128 ? 1 : 0));
}
constexpr Colour colourOf(uint32_t rgba) { return {rgba16(rgba), rgba}; }
constexpr Colour colourOf16(uint16_t rgba) { return {rgba, rgba8(rgba)}; }

struct Point {
    float x, y;
};

// A pixel of a picture at a scale, in console pixels: its upper-left corner and its side.
struct PixelArea {
    float x, y, side;
    Point centre() const { return {x + side / 2, y + side / 2}; }
};

// A display list drawn after a background fill of the first `rows` rows, and the colour the
// console's rules give each pixel's area, or none where they leave the pixel open. The render
// target's channels may be off by `tolerance`. `before` writes again what the list reads at
// places other scenes write too.
struct Scene {
    std::vector<GBICommand> commands;
    std::function<void()> before;
    std::function<std::optional<Colour>(PixelArea)> expected;
    uint32_t rows = height;
    uint32_t tolerance = 0;
    // RDRAM's pixels may hold the five bits of any value within this of each channel.
    uint32_t rdramTolerance = 0;
};

// The texel of a `side` x `side` rectangle from the corner that holds the point, as (s, t).
std::optional<std::array<uint32_t, 2>> texelOf(Pixel corner, uint32_t side, Point p);

// A vertex in the shade colour.
testsupport::ConsoleVertex shadedVertex(int16_t x, int16_t y, int16_t z);

// A mesh drawn in the shade colour: each polygon of its corners covers what the console's
// transform (row vectors through the modelview, then the projection, cut by the near plane) puts
// it over; a pixel within one pixel of an edge is open.
Scene meshScene(testsupport::PhysicalRdram& rdram, const Mesh& mesh, const std::vector<std::vector<uint32_t>>& polygons);

// One cycle of the colour combiner, (A - B) x C + D for colour and for alpha, by selector.
struct Cycle {
    uint32_t a, b, c, d, alphaA, alphaB, alphaC, alphaD;
};
enum : uint32_t { combined = 0, texel0 = 1, texel1 = 2, primitive = 3, shadeInput = 4, one = 6 };
inline constexpr uint32_t texel0Alpha = 8, texel1Alpha = 9, zeroA = 15, zeroC = 31, zeroD = 7;
inline constexpr uint32_t twoCycles = 1u << 20;

// The input as it is, colour and alpha; a colour input times another, alpha one.
constexpr Cycle pass(uint32_t input) { return {zeroA, zeroA, zeroC, input, zeroD, zeroD, zeroD, input}; }
constexpr Cycle times(uint32_t a, uint32_t c) { return {a, zeroA, c, zeroD, zeroD, zeroD, zeroD, one}; }
// The SETCOMBINE words of the two cycles.
std::array<uint32_t, 2> combineWords(const Cycle& c0, const Cycle& c1);

// A palette entry as the TLUT type of the other mode's bits reads it (2 << 14 RGBA16, 3 << 14
// IA16: intensity in the high byte, alpha in the low).
Colour paletteColour(uint16_t entry, uint32_t tlutBits);

// A one-cycle 16 x 16 CI8 rectangle at (100, 40) whose texel (s, t) is index 16 t + s, over a
// palette whose entry i is 0x59FF + 0x300 i with alpha off for every seventh, read as the TLUT
// type of the other mode's bits (2 << 14 RGBA16, 3 << 14 IA16: 0x59FF is (89, 89, 89, 255)).
Scene colourIndexedRectangle(testsupport::PhysicalRdram& rdram, uint32_t tlutBits);
// A one-cycle rectangle of 48 x 48 pixels at (100, 40) over the 16 x 16 `texel` texture, mirrored
// along S and wrapped along T.
Scene wrappedAndMirroredRectangle(testsupport::PhysicalRdram& rdram);
// The copy-mode texture rectangle of `texel` at `textureCorner`.
Scene copiedRectangle(testsupport::PhysicalRdram& rdram);
// `texel` in one cycle on a rectangle at (100, 40) and on a quad of triangles at (200, 40), with
// combiners that differ so that each builds a tile of its own.
Scene texturedRectangleAndQuad(testsupport::PhysicalRdram& rdram);

class OracleRulesGpu : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The scene drawn into RDRAM, then by the workload thread at scales 1 and 2, each picture
    // compared with the rules.
    void expectDrawn(const Scene& scene);
    // The same with the specialised pipelines of the scene's draw calls, compiled after a first
    // drawing of it: every draw of the compared pictures has its pipeline.
    void expectDrawnWithSpecialisedPipelines(const Scene& scene);
    void expectDrawnIntoRDRAM(const Scene& scene);
    // The workload thread's picture of the scene at the scale, compared with the rules.
    std::vector<uint32_t> expectDrawnByWorkloadThread(const Scene& scene, uint32_t scale);

    Rig rig;
};

}  // namespace Zorv::oracle
