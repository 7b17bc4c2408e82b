// The console's level of detail and its colour dither on lavapipe under the validation layer:
// mipmapped quads drawn into RDRAM and by the workload thread at scales 1 and 2, and flat colours
// dithered into RDRAM and loaded from there as textures, compared with what the console's rules
// give.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "oracle_rules.h"
#include "zorv/renderer_settings.h"

namespace Zorv::oracle {
namespace {

namespace gbi = testsupport::gbi;

constexpr uint32_t textureLOD = 1u << 16;
constexpr uint32_t noAlphaDither = 3u << 4;
constexpr uint32_t lodFraction = 13;  // the colour multiplier's LOD fraction

// The program draws with "Scale LOD" on, so that texture LOD applies.
class OracleLODDitherGpu : public OracleRulesGpu {
protected:
    void SetUp() override {
        OracleRulesGpu::SetUp();
        if (IsSkipped()) return;
        enhancements.scaleLOD = true;
        rig.harness->state.shared.enhancementConfig = &enhancements;
    }

    EnhancementConfiguration enhancements;
};

// Four levels of one colour each: red and green 0 or 24 (widened 198), blue 8, so that the
// blends tested fall inside a five-bit step, clear of its edges.
constexpr uint16_t levelTexel(uint32_t red, uint32_t green) {
    return static_cast<uint16_t>(red << 11 | green << 6 | 8u << 1 | 1);
}
constexpr uint16_t levelTexels[4] = {levelTexel(0, 0), levelTexel(24, 0), levelTexel(0, 24), levelTexel(24, 24)};

// The console's choice for a pixel that steps `lod` texels: the level floor(log2 lod) and the next
// from the base tile with the fraction lod / 2^level - 1 in 8 bits; below one texel the base tile
// with fraction 0; at the last level of `levels` or past it that level alone, fraction 255.
struct Levels {
    uint32_t first, second, fraction;
};
Levels consoleLevels(float lod, uint32_t levels) {
    uint32_t level = 0;
    while (float(2u << level) <= lod) level++;
    if (level >= levels - 1) return {levels - 1, levels - 1, 255};
    if (lod < 1.0f) return {0, 1, 0};
    return {level, level + 1, static_cast<uint32_t>(std::floor(256.0f * (lod / float(1u << level) - 1.0f)))};
}

// The combiner's (A - B) x C + D of 8-bit values, C an 8-bit fraction, as the console rounds it.
constexpr uint32_t combine(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const int32_t value = ((int32_t(a) - int32_t(b)) * int32_t(c) + int32_t(d << 8) + 0x80) >> 8;
    return static_cast<uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

constexpr uint32_t quadSide = 16;
constexpr Pixel quadCorner(size_t i) { return {40 + 24 * static_cast<uint32_t>(i), 8}; }

// Two-cycle quads of 16 x 16 pixels under texture LOD over `levels` tiles of the level textures,
// the i-th stepping lods[i] texels a pixel both ways; each pixel inside by more than one pixel
// takes what `colourAt` gives its levels. The combiner's second cycle passes the first on.
Scene lodScene(testsupport::PhysicalRdram& rdram, uint32_t levels, const std::vector<float>& lods, const Cycle& first,
               std::vector<GBICommand> state, uint32_t (*colourAt)(const Levels&)) {
    const auto [mux0, mux1] = combineWords(first, pass(combined));
    Mesh mesh;
    mesh.viewportScale = {128 * 4, 128 * 4};
    mesh.projection[0][0] = mesh.projection[1][1] = 1.0f / 128;
    mesh.textured = true;
    mesh.textureScale = 0x8000;  // the coordinates are twice the texels
    mesh.textureLevel = levels - 1;
    mesh.combine0 = mux0;
    mesh.combine1 = mux1;
    mesh.otherModeHigh = twoCycles | textureLOD | oneCycleNoDither;
    for (size_t i = 0; i < lods.size(); i++) {
        const Pixel corner = quadCorner(i);
        const auto x0 = static_cast<int16_t>(int32_t(corner.x) - int32_t(width / 2));
        const auto y0 = static_cast<int16_t>(int32_t(height / 2) - int32_t(corner.y));
        const auto end = static_cast<int16_t>(std::lround(float(quadSide) * lods[i] * 64.0f));
        const auto vertex = [](int x, int y, int16_t s, int16_t t) {
            return testsupport::ConsoleVertex{.x = static_cast<int16_t>(x),
                                              .y = static_cast<int16_t>(y),
                                              .s = s,
                                              .t = t,
                                              .r = 0xFF,
                                              .g = 0xFF,
                                              .b = 0xFF,
                                              .a = 0xFF};
        };
        const auto v = static_cast<uint32_t>(mesh.vertices.size());
        const int n = quadSide;
        mesh.vertices.insert(mesh.vertices.end(), {vertex(x0, y0, 0, 0), vertex(x0 + n, y0, end, 0),
                                                   vertex(x0 + n, y0 - n, end, end), vertex(x0, y0 - n, 0, end)});
        mesh.triangles.push_back({v, v + 2, v + 1});
        mesh.triangles.push_back({v, v + 3, v + 2});
    }
    Scene scene;
    std::vector<GBICommand> loads = loadTextures(
        rdram, {[](uint32_t, uint32_t) { return levelTexels[0]; }, [](uint32_t, uint32_t) { return levelTexels[1]; },
                [](uint32_t, uint32_t) { return levelTexels[2]; }, [](uint32_t, uint32_t) { return levelTexels[3]; }});
    scene.commands = join(loads, state, drawMesh(rdram, mesh));
    scene.before = [&rdram, mesh] { writeMesh(rdram, mesh); };
    scene.expected = [levels, lods, colourAt](PixelArea a) -> std::optional<Colour> {
        const Point p = a.centre();
        for (size_t i = 0; i < lods.size(); i++) {
            const Pixel corner = quadCorner(i);
            const float x = p.x - float(corner.x), y = p.y - float(corner.y);
            if (x < -1 || y < -1 || x > quadSide + 1 || y > quadSide + 1) continue;
            if (x < 1 || y < 1 || x > quadSide - 1 || y > quadSide - 1) return std::nullopt;
            return colourOf(colourAt(consoleLevels(lods[i], levels)));
        }
        return backgroundColour;
    };
    scene.rows = 32;
    scene.tolerance = 2;
    return scene;
}

// The console's mipmap blend, (TEXEL1 - TEXEL0) x LOD fraction + TEXEL0, of the level textures.
uint32_t blendedLevels(const Levels& l) {
    const uint32_t a = rgba8(levelTexels[l.first]), b = rgba8(levelTexels[l.second]);
    uint32_t out = 0xFF000000u;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        out |= combine((b >> shift) & 0xFF, (a >> shift) & 0xFF, l.fraction, (a >> shift) & 0xFF) << shift;
    }
    return out;
}

TEST_F(OracleLODDitherGpu, texture_lod_blends_the_levels_by_a_fraction_linear_within_each_octave) {
    constexpr Cycle mipmap{texel1, texel0, lodFraction, texel0, zeroD, zeroD, zeroD, one};
    struct Case {
        const char* name;
        uint32_t levels;
        std::vector<float> lods;
    };
    // At lod 1.5 the two levels half and half; at 3.5 a quarter of level 1, three quarters of 2.
    const Case cases[] = {{"at and between octaves", 4, {1.0f, 1.5f, 2.0f, 3.0f, 3.5f, 4.0f}},
                          {"magnified, and at the last level", 3, {0.5f, 4.0f, 6.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectDrawn(lodScene(rig.harness->rdram, c.levels, c.lods, mipmap, {}, blendedLevels));
    }
    expectDrawnWithSpecialisedPipelines(lodScene(rig.harness->rdram, 4, cases[0].lods, mipmap, {}, blendedLevels));
}

// LOD_FRACTION x ONE + PRIMITIVE, with a primitive of 4 a channel, so that the fraction's steps
// of 8 fall inside a five-bit step.
uint32_t fractionColour(const Levels& l) {
    const uint32_t channel = combine(256, 0, l.fraction, 4);
    return 0xFF000000u | channel * 0x010101u;
}

TEST_F(OracleLODDitherGpu, the_lod_fraction_is_the_consoles_and_all_ones_at_the_last_level) {
    constexpr Cycle fraction{one, zeroA, lodFraction, primitive, zeroD, zeroD, zeroD, one};
    const std::vector<GBICommand> primitive4 = {gbi::rdp::setPrimColor(0, 0, 0x040404FF)};
    struct Case {
        const char* name;
        uint32_t levels;
        std::vector<float> lods;
    };
    const Case cases[] = {{"four levels", 4, {0.5f, 1.5f, 2.5f, 3.5f}},
                          {"three levels, at the last and past it", 3, {4.0f, 6.0f}},
                          {"two levels, at the last", 2, {3.0f}},
                          {"one level", 1, {1.5f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectDrawn(lodScene(rig.harness->rdram, c.levels, c.lods, fraction, primitive4, fractionColour));
    }
}

// Flat colours drawn in one cycle as the primitive colour with each RGB dither mode, each over a
// rectangle on 4 x 4 blocks, read from RDRAM.
constexpr uint32_t rectangleLeft = 64, rectangleTop = 32, rectangleWidth = 64, rectangleHeight = 32;
constexpr uint32_t magicSquare = 0, bayer = 1, noise = 2, ditherOff = 3;
constexpr uint32_t translucentSurface = 0x00504000;  // FORCE_BL, IN x IN_A + MEM x (1 - IN_A)

struct Rectangle {
    uint32_t left, top, width, height;
};

struct Channel {
    uint32_t shift;  // in the RGBA16 pixel
    uint32_t eightBits;
};

// The RDP's 4 x 4 dither matrices, by (y & 3) x 4 + (x & 3) of the framebuffer pixel.
constexpr uint32_t magicSquareMatrix[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
constexpr uint32_t bayerMatrix[16] = {0, 4, 1, 5, 6, 2, 7, 3, 1, 5, 0, 4, 7, 3, 6, 2};

// What an ordered mode or no dither writes of an 8-bit channel at a pixel: its five bits, one more
// where the three bits it loses exceed the matrix's value.
uint32_t orderedWrite(uint32_t mode, uint32_t eightBits, uint32_t x, uint32_t y) {
    const uint32_t index = (y & 3) * 4 + (x & 3);
    const uint32_t value = mode == magicSquare ? magicSquareMatrix[index] : mode == bayer ? bayerMatrix[index] : 7;
    return std::min((eightBits + 7 - value) >> 3, 31u);
}

// A `rgba` rectangle (0xRRGGBBAA) blended into the colour image as `surface` says.
std::vector<GBICommand> flatRectangle(uint32_t mode, uint32_t rgba, const Rectangle& r,
                                      uint32_t surface = opaqueSurface) {
    const auto [mux0, mux1] = combineWords(pass(primitive), pass(primitive));
    return {gbi::rdp::pipeSync(), gbi::rdp::setOtherMode(mode << 6 | noAlphaDither, surface),
            gbi::rdp::setCombine(mux0, mux1), gbi::rdp::setPrimColor(0, 0, rgba),
            gbi::rdp::fillRect(r.left * 4, r.top * 4, (r.left + r.width) * 4, (r.top + r.height) * 4)};
}
std::vector<GBICommand> flatRectangle(uint32_t mode, uint32_t rgb, uint32_t left) {
    return flatRectangle(mode, rgb << 8 | 0xFF, {left, rectangleTop, rectangleWidth, rectangleHeight});
}

// Each channel of the rectangle's RDRAM pixels as the console dithers the flat 8-bit `rgb` once
// by `mode`: c >> 3 or one more everywhere; the ordered modes raise exactly 2 (c & 7) pixels of
// each 4 x 4 block, where their matrix says; noise averages c / 8; off writes c >> 3.
void expectDitheredOnce(const std::vector<uint16_t>& image, const Rectangle& r, uint32_t rgb, uint32_t mode) {
    for (const Channel channel : {Channel{11, rgb >> 16 & 0xFF}, Channel{6, rgb >> 8 & 0xFF}, Channel{1, rgb & 0xFF}}) {
        SCOPED_TRACE("channel " + std::to_string(channel.eightBits));
        const uint32_t low = channel.eightBits >> 3;
        uint32_t sum = 0, outside = 0, misplaced = 0;
        std::vector<uint32_t> raisedInBlocks;
        for (uint32_t by = r.top; by < r.top + r.height; by += 4) {
            for (uint32_t bx = r.left; bx < r.left + r.width; bx += 4) {
                uint32_t raised = 0;
                for (uint32_t y = by; y < by + 4; y++) {
                    for (uint32_t x = bx; x < bx + 4; x++) {
                        const uint32_t value = (image[y * width + x] >> channel.shift) & 31;
                        sum += value;
                        if (value == low + 1)
                            raised++;
                        else if (value != low)
                            outside++;
                        if (mode != noise && value != orderedWrite(mode, channel.eightBits, x, y)) misplaced++;
                    }
                }
                raisedInBlocks.push_back(raised);
            }
        }
        EXPECT_EQ(outside, 0u) << "pixels neither c >> 3 nor one more";
        const uint32_t lost = channel.eightBits & 7;
        if (mode == magicSquare || mode == bayer) {
            EXPECT_EQ(raisedInBlocks, std::vector<uint32_t>(raisedInBlocks.size(), 2 * lost))
                << "every 4 x 4 block raises 2 (c & 7) pixels";
            EXPECT_EQ(misplaced, 0u) << "pixels raised where the mode's matrix does not raise them";
        } else if (mode == noise) {
            const double mean = double(sum) / double(r.width * r.height);
            EXPECT_NEAR(mean, double(channel.eightBits) / 8.0, 0.06);
        } else {
            EXPECT_EQ(raisedInBlocks, std::vector<uint32_t>(raisedInBlocks.size(), 0u));
        }
    }
}

// The uber shader's pipelines first; then, with the descriptions the first drawing submitted
// compiled, the specialised ones.
template <typename Check>
void onBothPaths(Rig& rig, Check check) {
    {
        SCOPED_TRACE("uber shader");
        check();
    }
    ASSERT_TRUE(rig.compileSpecialisedShaders()) << "a specialised pipeline could not be made";
    ASSERT_GT(rig.specialisedShaderCount(), 0u);
    SCOPED_TRACE("specialised pipelines");
    check();
}

// Render to RAM draws at the console's resolution whatever the screen's scale: both write the same.
constexpr uint32_t scales[] = {1, 2};

TEST_F(OracleLODDitherGpu, each_pixel_written_to_rdram_is_dithered_once_by_its_mode) {
    // Colours as 0xRRGGBB: low three bits 3, 7, 0 and 5, 6, 2.
    constexpr uint32_t colours[] = {0x8B4F58, 0x2D76C2};
    struct Case {
        const char* name;
        uint32_t mode;
    };
    const Case cases[] = {{"magic square", magicSquare}, {"Bayer", bayer}, {"noise", noise}, {"off", ditherOff}};
    rig.setRenderToRAM(true);
    onBothPaths(rig, [&] {
        for (const uint32_t scale : scales) {
            rig.setScale(scale);
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
                std::vector<GBICommand> commands = fillScreen(background, rectangleTop + rectangleHeight);
                for (size_t k = 0; k < std::size(colours); k++) {
                    commands = join(commands, flatRectangle(c.mode, colours[k], rectangleLeft + 96 * uint32_t(k)));
                }
                rig.runFrame(commands);
                const std::vector<uint16_t> image = rig.rdramImage();
                for (size_t k = 0; k < std::size(colours); k++) {
                    const Rectangle r{rectangleLeft + 96 * uint32_t(k), rectangleTop, rectangleWidth, rectangleHeight};
                    expectDitheredOnce(image, r, colours[k], c.mode);
                }
            }
        }
    });
}

// Each draw dithers by its own mode, whatever the image's draws used most (none here, with the
// two fills), and a translucent draw dithers the sum the blender gives.
TEST_F(OracleLODDitherGpu, draws_with_different_dither_modes_in_one_image_each_dither_by_their_own) {
    constexpr uint32_t top = 32, side = 32;
    // Low three bits 3, 7, 0 and 5, 6, 2, as 0xRRGGBB.
    const struct {
        uint32_t mode, rgb;
    } draws[] = {{magicSquare, 0x8B4F58}, {bayer, 0x2D76C2}, {ditherOff, 0x8B4F58}, {noise, 0x2D76C2}};
    // Half of 0xB49A6E over black: 90, 77 and 55, whose low three bits are 2, 5 and 7.
    constexpr uint32_t blendedRGB = 0x5A4D37;
    const Rectangle blended{16 + 48 * std::size(draws), top, side, side};
    constexpr uint16_t black = 0x0001;
    rig.setRenderToRAM(true);
    onBothPaths(rig, [&] {
        for (const uint32_t scale : scales) {
            SCOPED_TRACE("at scale " + std::to_string(scale));
            rig.setScale(scale);
            std::vector<GBICommand> commands =
                join(fillScreen(background, top + side),
                     fillRectangle(black, blended.left, blended.top, blended.left + side - 1, blended.top + side - 1));
            for (size_t k = 0; k < std::size(draws); k++) {
                const Rectangle r{16 + 48 * uint32_t(k), top, side, side};
                commands = join(commands, flatRectangle(draws[k].mode, draws[k].rgb << 8 | 0xFF, r));
            }
            commands = join(commands, flatRectangle(bayer, 0xB49A6E80, blended, translucentSurface));
            rig.runFrame(commands);
            const std::vector<uint16_t> image = rig.rdramImage();
            for (size_t k = 0; k < std::size(draws); k++) {
                SCOPED_TRACE("draw " + std::to_string(k));
                expectDitheredOnce(image, {16 + 48 * uint32_t(k), top, side, side}, draws[k].rgb, draws[k].mode);
            }
            SCOPED_TRACE("translucent");
            expectDitheredOnce(image, blended, blendedRGB, bayer);
        }
    });
}

// A console pixel with each channel's five bits spread over the values and the alpha bit varied.
constexpr uint16_t patternPixel(uint32_t x, uint32_t y) {
    return static_cast<uint16_t>((x & 31) << 11 | ((x + 3 * y) & 31) << 6 | ((31 - x + y) & 31) << 1 | ((x ^ y) & 1));
}
// A 16-bit pixel with every channel's three low bits of its 8-bit form 6 or 7, which any dither
// but off would raise.
constexpr uint16_t brightPixel(uint32_t s, uint32_t t) {
    return static_cast<uint16_t>((24 + (s & 7)) << 11 | (31 - (t & 3)) << 6 | (26 + ((s + t) & 3)) << 1 | 1);
}

// The console dithers only in one and two cycles: fills and copies write their values as they are.
TEST_F(OracleLODDitherGpu, fills_and_copies_write_their_pixels_undithered_with_the_dither_on) {
    constexpr uint32_t fillCycle = 3u << 20;
    constexpr Pixel fillCorner{32, 32}, copyCorner{96, 32};
    constexpr uint32_t side = textureSide;
    constexpr uint16_t fillColour = (29u << 11) | (30u << 6) | (27u << 1) | 1;  // 8-bit low bits 7, 7, 6
    rig.setRenderToRAM(true);
    onBothPaths(rig, [&] {
        for (const uint32_t scale : scales) {
            rig.setScale(scale);
            for (const uint32_t mode : {magicSquare, bayer, noise}) {
                SCOPED_TRACE("mode " + std::to_string(mode) + " at scale " + std::to_string(scale));
                const std::vector<GBICommand> commands = join(
                    fillScreen(background, 64),
                    std::vector<GBICommand>{gbi::rdp::pipeSync(), gbi::rdp::setOtherMode(fillCycle | mode << 6, 0)},
                    fillRectangle(fillColour, fillCorner.x, fillCorner.y, fillCorner.x + side - 1,
                                  fillCorner.y + side - 1),
                    loadTextures(rig.harness->rdram, {brightPixel}), copyRectangle(copyCorner, side, mode << 6));
                rig.runFrame(commands);
                const std::vector<uint16_t> image = rig.rdramImage();
                uint32_t wrongFills = 0, wrongCopies = 0;
                for (uint32_t y = 0; y < side; y++) {
                    for (uint32_t x = 0; x < side; x++) {
                        if (image[(fillCorner.y + y) * width + fillCorner.x + x] != fillColour) wrongFills++;
                        if (image[(copyCorner.y + y) * width + copyCorner.x + x] != brightPixel(x, y)) wrongCopies++;
                    }
                }
                EXPECT_EQ(wrongFills, 0u);
                EXPECT_EQ(wrongCopies, 0u);
            }
        }
    });
}

// On the console a pixel nothing writes keeps its RDRAM value: the rows a draw reads back hold
// pixels beside it that must come back as they were, frame after frame, while the game's CPU
// writes elsewhere in the image between the frames.
TEST_F(OracleLODDitherGpu, pixels_no_draw_writes_keep_their_rdram_bytes_across_frames) {
    constexpr Rectangle drawn{16, 32, 32, 16}, untouched{64, 32, 64, 16};
    constexpr uint32_t frames = 4;
    rig.setRenderToRAM(true);
    for (const uint32_t scale : scales) {
        rig.setScale(scale);
        for (const uint32_t mode : {noise, magicSquare}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " at scale " + std::to_string(scale));
            for (uint32_t y = 0; y < untouched.height; y++) {
                for (uint32_t x = 0; x < untouched.width; x++) {
                    rig.harness->rdram.write16(image + 2 * ((untouched.top + y) * width + untouched.left + x),
                                               patternPixel(x, y));
                }
            }
            for (uint32_t frame = 0; frame < frames; frame++) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                rig.runFrame(flatRectangle(mode, 0x8B4F58FF, drawn));
                const std::vector<uint16_t> picture = rig.rdramImage();
                uint32_t changed = 0;
                for (uint32_t y = 0; y < untouched.height; y++) {
                    for (uint32_t x = 0; x < untouched.width; x++) {
                        if (picture[(untouched.top + y) * width + untouched.left + x] != patternPixel(x, y)) changed++;
                    }
                }
                EXPECT_EQ(changed, 0u);
                rig.harness->rdram.write16(image + 2 * (200 * width + frame), patternPixel(frame, 0));
            }
        }
    }
}

// A 32 x 16 RGBA16 image drawn in one frame and loaded whole as a texture later in it, then drawn
// with dither off into a 32-bit image of 32 x 32 pixels: the texel colours in its first 16 rows,
// the texel alphas as grey in the next 16.
namespace drawnAndLoaded {
constexpr uint32_t source = 0x180000, target = 0x1C0000, side = 32, rows = 16;
constexpr uint32_t fillCycle = 3u << 20;
constexpr uint32_t intensityAlpha = 3, rgbaFormat = 0;
constexpr uint8_t noop = 0xE0, extendedOpcode = 0x64;  // F3DEX2 numbering

// What an ordered mode writes of a flat 0xRRGGBB at a pixel of a 16-bit RGBA image, alpha bit clear.
uint16_t orderedPixel(uint32_t mode, uint32_t rgb, uint32_t x, uint32_t y) {
    return static_cast<uint16_t>(orderedWrite(mode, rgb >> 16, x, y) << 11 |
                                 orderedWrite(mode, rgb >> 8 & 0xFF, x, y) << 6 |
                                 orderedWrite(mode, rgb & 0xFF, x, y) << 1);
}

uint32_t grey(uint32_t v) { return v * 0x010101u; }

// The texels the console reads from RDRAM pixel `p` loaded as `format` (RGBA16 or IA16), as the
// two halves of the 32-bit image show them: colour and grey alpha, packed RGB with red in the low
// byte as the render target holds them.
std::array<uint32_t, 2> shownTexels(uint16_t p, uint32_t format) {
    if (format == intensityAlpha) return {grey(p >> 8), grey(p & 0xFFu)};
    const uint32_t rgba = rgba8(p);
    return {rgba & 0xFFFFFFu, grey(rgba >> 24)};
}

// The same of a pixel of the 32-bit image in RDRAM (0xRRGGBBAA).
uint32_t shownInRDRAM(uint32_t pixel) { return (pixel >> 24) | (pixel >> 8 & 0xFF00u) | (pixel << 8 & 0xFF0000u); }

// `draw` into the source image, then its load as `format` and the two rectangles that show it.
std::vector<GBICommand> frame(const std::vector<GBICommand>& draw, uint32_t format, bool noScreenNoise) {
    const uint32_t line = side * 2 / 8, last = (side - 1) * 4, lastRow = (rows - 1) * 4;
    const auto showing = [](uint32_t top, const Cycle& cycle) {
        const auto [mux0, mux1] = combineWords(cycle, cycle);
        const auto r = gbi::rdp::texRect(0, top * 4, side * 4, (top + rows) * 4, 0, 0, 0, 1 << 10, 1 << 10,
                                         gbi::f3dex2::rdpHalf1Opcode, gbi::f3dex2::rdpHalf2Opcode);
        return join(std::vector<GBICommand>{gbi::rdp::pipeSync(), gbi::rdp::setCombine(mux0, mux1)}, r);
    };
    std::vector<GBICommand> noise;
    if (noScreenNoise) {
        noise = {gbi::ext::enable(noop, extendedOpcode), gbi::ext::setDitherNoiseStrength(extendedOpcode, 0)};
    }
    const std::vector<GBICommand> intoSource = {gbi::rdp::pipeSync(), gbi::rdp::setColorImage(0, 2, side, source),
                                                gbi::rdp::setScissor(0, 0, 0, side * 4, rows * 4)};
    const std::vector<GBICommand> load = {gbi::rdp::pipeSync(),
                                          gbi::rdp::setColorImage(0, 3, side, target),
                                          gbi::rdp::setScissor(0, 0, 0, side * 4, 2 * rows * 4),
                                          gbi::rdp::setTextureImage(format, 2, side, source),
                                          gbi::rdp::setTile(format, 2, line, 0, 7, 0, 0, 0, 0, 0, 0, 0),
                                          gbi::rdp::loadSync(),
                                          gbi::rdp::loadTile(7, 0, 0, last, lastRow),
                                          gbi::rdp::pipeSync(),
                                          gbi::rdp::setTile(format, 2, line, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                                          gbi::rdp::setTileSize(0, 0, 0, last, lastRow),
                                          gbi::rdp::setOtherMode(oneCycleNoDither, opaqueSurface)};
    return join(noise, intoSource, draw, load, showing(0, pass(texel0)), showing(rows, times(one, texel0Alpha)));
}
}  // namespace drawnAndLoaded

// The console reads a drawn image's RDRAM bits: render to RAM's targets hold them already, so a
// copy or reinterpretation of one must not dither them again.
TEST_F(OracleLODDitherGpu, a_texture_loaded_from_a_dithered_image_reads_the_bits_its_draw_wrote) {
    namespace d = drawnAndLoaded;
    const Rectangle whole{0, 0, d::side, d::rows};
    constexpr uint16_t black = 0x0001;
    struct Case {
        const char* name;
        uint32_t mode;
        uint32_t format;   // of the load: IA16 reinterprets the image's pixels, RGBA16 copies them
        bool translucent;  // half of 0xB49A6E over black, else opaque
        // Low three bits 3, 7, 0 and 5, 6, 2, as 0xRRGGBB.
        uint32_t rgb() const { return mode == bayer ? 0x2D76C2u : 0x8B4F58u; }
    };
    const Case cases[] = {{"magic square as IA16", magicSquare, d::intensityAlpha, false},
                          {"Bayer as IA16", bayer, d::intensityAlpha, false},
                          {"noise as IA16", noise, d::intensityAlpha, false},
                          {"magic square as RGBA16", magicSquare, d::rgbaFormat, false},
                          {"translucent Bayer as IA16", bayer, d::intensityAlpha, true},
                          {"translucent Bayer as RGBA16", bayer, d::rgbaFormat, true}};
    const auto drawOf = [&](const Case& c) {
        if (!c.translucent) return flatRectangle(c.mode, c.rgb() << 8 | 0xFF, whole);
        return join(
            std::vector<GBICommand>{gbi::rdp::pipeSync(), gbi::rdp::setOtherMode(d::fillCycle | oneCycleNoDither, 0)},
            fillRectangle(black, 0, 0, d::side - 1, d::rows - 1),
            flatRectangle(c.mode, 0xB49A6E80, whole, translucentSurface));
    };
    testsupport::PhysicalRdram& rdram = rig.harness->rdram;

    // Into RDRAM each pixel is dithered once, by its draw: the texels are those bits whatever the
    // mode, read from a copy of the target or, without copies on the GPU, from RDRAM itself.
    rig.setRenderToRAM(true);
    for (const bool copyWithGPU : {true, false}) {
        rig.harness->emulatorConfig.copyWithGPU = copyWithGPU;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (copyWithGPU ? ", into RDRAM" : ", into RDRAM without GPU copies"));
            rig.runFrame(d::frame(drawOf(c), c.format, false));
            uint32_t misdithered = 0, wrong = 0;
            for (uint32_t y = 0; y < d::rows; y++) {
                for (uint32_t x = 0; x < d::side; x++) {
                    const uint16_t written = rdram.read16(d::source + 2 * (y * d::side + x));
                    const bool ordered = !c.translucent && c.mode != noise;
                    if (ordered && (written & 0xFFFEu) != d::orderedPixel(c.mode, c.rgb(), x, y)) misdithered++;
                    const std::array<uint32_t, 2> texels = d::shownTexels(written, c.format);
                    for (uint32_t half = 0; half < 2; half++) {
                        const uint32_t at = d::target + 4 * ((half * d::rows + y) * d::side + x);
                        if (d::shownInRDRAM(rdram.read32(at)) != texels[half]) wrong++;
                    }
                }
            }
            EXPECT_EQ(misdithered, 0u) << "pixels the draw did not dither as the console does";
            EXPECT_EQ(wrong, 0u) << "texels other than the RDRAM bits";
        }
    }
    rig.harness->emulatorConfig.copyWithGPU = true;

    // The workload thread's targets hold the draws' colours undithered (with the screen's noise
    // off): a reinterpretation's dither by the image's mode stands for the write's, and gives the
    // console's bits at scale 1.
    rig.setRenderToRAM(false);
    rig.setScale(1);
    for (const Case& c : cases) {
        if (c.translucent || c.mode == noise || c.format != d::intensityAlpha) continue;
        SCOPED_TRACE(std::string(c.name) + ", by the workload thread");
        rig.runFrame(d::frame(drawOf(c), c.format, true));
        const std::vector<uint32_t> drawn = rig.drawnTexels(d::target, d::side, 2 * d::rows, 1, 3);
        ASSERT_EQ(drawn.size(), size_t{d::side * 2 * d::rows});
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < d::rows; y++) {
            for (uint32_t x = 0; x < d::side; x++) {
                const auto console = static_cast<uint16_t>(d::orderedPixel(c.mode, c.rgb(), x, y) | 1);
                const std::array<uint32_t, 2> texels = d::shownTexels(console, c.format);
                for (uint32_t half = 0; half < 2; half++) {
                    if ((drawn[(half * d::rows + y) * d::side + x] & 0xFFFFFFu) != texels[half]) wrong++;
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << "texels other than the console's";
    }
}

}  // namespace
}  // namespace Zorv::oracle
