// Long runs of varied frames on lavapipe under the validation layer, as a game draws them: each
// frame of a seeded sequence mixes fills, copies, texture rectangles of every sign of dsdx and
// dtdy, one- and two-cycle combiners and blenders, loads of odd sizes, palettes, tiles that reach
// past TMEM, triangles in Z modes with G_TRI2, G_QUAD, G_MODIFYVTX and G_BRANCH_Z, lit, fogged,
// with generated texture coordinates or in perspective through the near plane, the primitive depth
// of rectangles and triangles, images drawn and read back in the frame (as CI8 or every second
// texel too), the extended GBI's rectangles, and both sprite microcodes' objects and backgrounds,
// copied and scaled. Whatever one frame leaves behind (freed or
// reused textures, buffers, descriptor sets) must not change a later one: the last frame's
// pixels must equal those of the same frame drawn alone by a fresh renderer. Draws stay small and
// textures sample power-of-two extents: lavapipe is slow over large draws of the uber shader, and
// many times slower over textures of other sizes.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "oracle_rules.h"

namespace Zorv::oracle {
namespace {

namespace gbi = testsupport::gbi;
using testsupport::PhysicalRdram;

constexpr uint32_t depthImage = 0x140000;
constexpr uint32_t sideImage = 0x180000;  // drawn and read back within a frame
constexpr uint32_t sideWidth = 16;
constexpr uint32_t listAddress = 0x1000;
constexpr uint32_t dataStart = 0x200000;
constexpr uint32_t dataEnd = 0x600000;

constexpr uint32_t oneCycle = 0, twoCycle = 1u << 20, copyCycle = 2u << 20, fillCycle = 3u << 20;
constexpr uint32_t noDitherAtAll = 3u << 6 | 3u << 4;  // neither colour nor alpha dither: no noise
constexpr uint32_t perspectiveTextures = 1u << 19;
constexpr uint32_t zCompare = 0x10, zUpdate = 0x20, zSourcePrimitive = 0x4;
constexpr uint32_t alphaThreshold = 1;
constexpr uint32_t fogged = 0x10000, lit = 0x20000, textureGen = 0x40000, textureGenLinear = 0x80000;
constexpr uint8_t extendedOpcode = 0x64;

// Over 300 draws: textures, buffers and descriptor sets are freed and reused many times over.
constexpr uint32_t framesPerRun = 40;

// Blender words of the other mode's low half, without the Z and alpha-compare bits.
constexpr uint32_t fogBlender = 0xC8112048;
constexpr uint32_t blenders[] = {
    opaqueSurface,  // one cycle, opaque
    0x00504A40,     // one cycle, translucent over memory colour
    0x0C184A40,     // two cycles: passed, then translucent over memory colour
    0x0C192048,     // two cycles: passed, then opaque with coverage
    fogBlender,     // two cycles: fog colour blended by shade alpha, then opaque with coverage
};
constexpr uint32_t zModes[] = {0, 0x400, 0x800, 0xC00};  // opaque, interpenetrating, translucent, decal

class Generator {
public:
    Generator(PhysicalRdram& rdram, uint32_t seed, uint32_t frame)
        : rdram_(rdram), random_(seed * 7919u + frame * 104729u + 17u), frame_(frame) {}

    // The frame's family, then its display list (written, with its data, into RDRAM on the way).
    GBIFamily family() const { return family_; }

    std::vector<GBICommand> frame() {
        family_ = pickOf({GBIFamily::F3DEX2, GBIFamily::F3DEX2, GBIFamily::F3DEX2, GBIFamily::F3DEX2, GBIFamily::S2DEX,
                          GBIFamily::S2DEX2});
        s2dex_ = family_ != GBIFamily::F3DEX2;
        list_.clear();
        returns_.clear();
        next_ = dataStart;
        // Depth cleared, then the screen, each frame as a game's frame starts.
        list_ += gbi::rdp::setDepthImage(depthImage);
        onImage(depthImage, width, height);
        list_ += gbi::rdp::setFillColor(0xFFFCFFFC);
        list_ += gbi::rdp::fillRect(0, 0, (width - 1) * 4, (height - 1) * 4);
        list_ += gbi::rdp::pipeSync();
        onImage(oracle::image, width, height);
        list_ += gbi::rdp::setFillColor(pick(0, 0xFFFF) * 0x10001u);
        list_ += gbi::rdp::fillRect(0, 0, (width - 1) * 4, (height - 1) * 4);
        const uint32_t pieces = pick(4, 8);
        for (uint32_t i = 0; i < pieces; i++) piece();
        list_ += gbi::rdp::fullSync();
        list_ += f3dNumbering() ? gbi::f3d::endDisplayList() : gbi::f3dex2::endDisplayList();
        // A taken G_BRANCH_Z continues at its sub-list, which jumps back after the branch.
        for (const Return& r : returns_) {
            std::vector<GBICommand> sub = r.body;
            sub += gbi::f3dex2::displayList(listAddress + 8 * r.after, false);
            rdram_.writeCommands(r.address, sub);
        }
        return list_;
    }

private:
    struct Texture {
        uint32_t fmt = 0, siz = 2, w = 0, h = 0, line = 0, tmem = 0, palette = 0, tlut = 0;
        uint32_t sw = 0, sh = 0;  // the extent the tile samples
    };
    struct Return {
        uint32_t address;
        size_t after;
        std::vector<GBICommand> body;
    };

    uint32_t pick(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(random_); }
    int32_t pickSigned(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random_); }
    template <typename T, size_t n>
    T pickOf(const T (&values)[n]) {
        return values[pick(0, n - 1)];
    }
    bool chance(uint32_t inEight) { return pick(0, 7) < inEight; }

    uint32_t allocate(uint32_t bytes) {
        const uint32_t at = next_;
        next_ = (next_ + bytes + 63) & ~63u;
        if (next_ > dataEnd) throw std::length_error("the frame's data outgrew its area");
        return at;
    }
    // S2DEX keeps F3D's numbering, S2DEX2 F3DEX2's.
    bool f3dNumbering() const { return family_ == GBIFamily::S2DEX; }
    uint8_t half1() const { return f3dNumbering() ? gbi::f3d::rdpHalf1Opcode : gbi::f3dex2::rdpHalf1Opcode; }
    uint8_t half2() const { return f3dNumbering() ? gbi::f3d::rdpHalf2Opcode : gbi::f3dex2::rdpHalf2Opcode; }

    void onImage(uint32_t address, uint32_t w, uint32_t h) {
        list_ += gbi::rdp::pipeSync();
        list_ += gbi::rdp::setColorImage(0, 2, w, address);
        list_ += gbi::rdp::setScissor(0, 0, 0, w * 4, h * 4);
        list_ += gbi::rdp::setOtherMode(fillCycle | noDitherAtAll, 0);
    }

    void piece() {
        const uint32_t kinds = s2dex_ ? 6 : 8;
        switch (pick(0, kinds - 1)) {
            case 0:
                fill();
                break;
            case 1:
                copy();
                break;
            case 2:
            case 3:
                textureRectangles();
                break;
            case 4:
                drawnAndReadBack();
                break;
            case 5:
                s2dex_ ? objects() : mesh();
                break;
            case 6:
                mesh();
                break;
            case 7:
                extendedRectangles();
                break;
        }
        if (s2dex_ && chance(3)) background();
    }

    // A palette of random entries loaded into TMEM at palette `first` of 16; gives the other
    // mode's TLUT type it is read as, RGBA16 or IA16.
    uint32_t loadPalette(uint32_t entries, uint32_t first) {
        const uint32_t palette = allocate(entries * 2);
        for (uint32_t i = 0; i < entries; i++) rdram_.write16(palette + 2 * i, static_cast<uint16_t>(pick(0, 0xFFFF)));
        list_ += gbi::rdp::setTextureImage(0, 2, 1, palette);
        list_ += gbi::rdp::setTile(0, 0, 0, 256 + 16 * first, 7, 0, 0, 0, 0, 0, 0, 0);
        list_ += gbi::rdp::loadSync();
        list_ += gbi::rdp::loadTLUT(7, 0, 0, (entries - 1) * 4, 0);
        list_ += gbi::rdp::pipeSync();
        return pick(2, 3) << 14;
    }

    // Random texels, a random palette where the format has one, loaded into TMEM at `tmem` words
    // by LOADTILE or LOADBLOCK as games load odd sizes, and described by `tile`.
    Texture load(uint32_t tile, uint32_t tmem, uint32_t maxBytes) {
        Texture t;
        const uint32_t kind = pick(0, 6);
        const bool block = kind == 1;
        bool fourBit = false;
        // Format, pixel size, width and height of each kind.
        switch (kind) {
            case 0:  // RGBA16
                t = {0, 2, pick(3, 24), pick(2, 16)};
                break;
            case 1:  // RGBA16 by LOADBLOCK
                t = {0, 2, 4u << pick(0, 2), pick(1, 15)};
                break;
            case 2:  // IA8, I8
                t = {pick(3, 4), 1, pick(3, 32), pick(2, 16)};
                break;
            case 3:  // CI8
                t = {2, 1, pick(3, 32), pick(2, 12)};
                break;
            case 4:  // CI4
                t = {2, 0, 2 * pick(2, 16), pick(2, 16)};
                fourBit = true;
                break;
            case 5:  // IA4, I4
                t = {pick(3, 4), 0, 2 * pick(2, 16), pick(2, 16)};
                fourBit = true;
                break;
            default:  // IA16
                t = {3, 2, pick(3, 20), pick(2, 12)};
                break;
        }
        t.tmem = tmem;
        const uint32_t rowBytes = (t.w << t.siz) / 2;
        t.line = (rowBytes + 7) / 8;
        while (t.line * 8 * t.h > maxBytes && t.h > 1) t.h--;
        const uint32_t bytes = rowBytes * t.h;
        const uint32_t address = allocate(bytes);
        for (uint32_t i = 0; i < bytes; i++) rdram_.write8(address + i, static_cast<uint8_t>(pick(0, 255)));

        if (t.fmt == 2) {
            t.palette = t.siz == 0 ? pick(0, 15) : 0;
            t.tlut = loadPalette(t.siz == 0 ? 16 : 256, t.palette);
        }
        if (block) {
            const uint32_t words = std::max(t.w * 2 / 8, 1u);
            list_ += gbi::rdp::setTextureImage(t.fmt, 2, 1, address);
            list_ += gbi::rdp::setTile(t.fmt, 2, 0, tmem, 7, 0, 0, 0, 0, 0, 0, 0);
            list_ += gbi::rdp::loadSync();
            list_ += gbi::rdp::loadBlock(7, 0, 0, t.w * t.h - 1, (2048 + words - 1) / words);
        } else {
            // Four-bit images load as bytes of half the width.
            const uint32_t loadSiz = fourBit ? 1 : t.siz, loadWidth = fourBit ? t.w / 2 : t.w;
            list_ += gbi::rdp::setTextureImage(t.fmt, loadSiz, loadWidth, address);
            list_ += gbi::rdp::setTile(t.fmt, loadSiz, t.line, tmem, 7, 0, 0, 0, 0, 0, 0, 0);
            list_ += gbi::rdp::loadSync();
            list_ += gbi::rdp::loadTile(7, 0, 0, (loadWidth - 1) * 4, (t.h - 1) * 4);
        }
        list_ += gbi::rdp::pipeSync();
        // The tile samples a power-of-two extent of what was loaded, wrapped, mirrored or clamped
        // inside it: frames over textures of other sizes take lavapipe seconds each, which a long
        // run cannot afford.
        t.sw = std::bit_floor(t.w);
        t.sh = std::bit_floor(t.h);
        const uint32_t cms = pick(0, 3), cmt = pick(0, 3);
        const auto masks = pick(0, static_cast<uint32_t>(std::countr_zero(t.sw)));
        const auto maskt = pick(0, static_cast<uint32_t>(std::countr_zero(t.sh)));
        const uint32_t shifts = chance(6) ? 0 : pickOf({1u, 2u, 15u}), shiftt = chance(6) ? 0 : pickOf({1u, 15u});
        list_ += gbi::rdp::setTile(t.fmt, t.siz, t.line, tmem, tile, t.palette, cmt, maskt, shiftt, cms, masks, shifts);
        const uint32_t uls = pick(0, 3), ult = pick(0, 3);
        list_ += gbi::rdp::setTileSize(tile, uls, ult, uls + (t.sw - 1) * 4, ult + (t.sh - 1) * 4);
        return t;
    }

    // A combiner cycle of the kinds games use: decals, modulation by shade or the primitive
    // colour, a blend of the primitive and environment colours by a texel, a lerp of both texels
    // by the LOD fraction; the second cycle takes the first's result on or starts afresh.
    Cycle firstCycle() {
        static constexpr uint32_t environment = 5, primitiveLOD = 14, primitiveLODAlpha = 6;
        static constexpr Cycle cycles[] = {
            pass(texel0),
            {texel0, zeroA, shadeInput, zeroD, texel0, zeroD, shadeInput, zeroD},
            {texel0, zeroA, primitive, zeroD, texel0, zeroD, primitive, zeroD},
            {primitive, environment, texel0, environment, zeroD, zeroD, zeroD, texel0},
            {texel0, texel1, primitiveLOD, texel1, texel0, texel1, primitiveLODAlpha, texel1},
            pass(shadeInput),
            times(texel1, texel0Alpha),
        };
        return pickOf(cycles);
    }
    Cycle secondCycle() {
        static constexpr Cycle cycles[] = {
            pass(combined),
            {combined, zeroA, shadeInput, zeroD, combined, zeroD, shadeInput, zeroD},
            {combined, zeroA, primitive, zeroD, combined, zeroD, primitive, zeroD},
            pass(texel1),
        };
        return chance(2) ? firstCycle() : pickOf(cycles);
    }

    void colours() {
        list_ += gbi::rdp::setPrimColor(pick(0, 31), pick(0, 255), pick(0, 0xFFFFFFFF));
        list_ += gbi::rdp::setEnvColor(pick(0, 0xFFFFFFFF));
        list_ += gbi::rdp::setBlendColor(pick(0, 0xFFFFFFFF));
        list_ += gbi::rdp::setFogColor(pick(0, 0xFFFFFFFF));
    }

    // The cycle type, combiner and blender of a draw; `textures` of them loaded first. A fogged
    // draw blends the fog colour in its first cycle.
    uint32_t drawState(uint32_t& textures, uint32_t extraLow = 0, bool fog = false) {
        const bool two = fog || chance(3);
        textures = two || chance(2) ? 2 : 1;
        uint32_t tlut = 0;
        for (uint32_t tile = 0; tile < textures; tile++) {
            const Texture t = load(tile, tile * 128, textures == 2 ? 1024 : 2048);
            if (t.tlut != 0) tlut = t.tlut;
            if (tile == 0) firstTexture_ = t;
        }
        const Cycle first = firstCycle(), second = two ? secondCycle() : first;
        const auto [mux0, mux1] = combineWords(first, second);
        colours();
        const uint32_t blender = fog ? fogBlender : two ? pickOf(blenders) : pickOf({blenders[0], blenders[1]});
        const uint32_t filter = pickOf({0u, 2u << 12, 3u << 12});
        const uint32_t high = (two ? twoCycle : oneCycle) | noDitherAtAll | filter | tlut;
        const uint32_t low = blender | (chance(2) ? alphaThreshold : 0) | extraLow;
        list_ += gbi::rdp::setOtherMode(high, low);
        list_ += gbi::rdp::setCombine(mux0, mux1);
        return high;
    }

    void fill() {
        list_ += gbi::rdp::pipeSync();
        list_ += gbi::rdp::setOtherMode(fillCycle | noDitherAtAll, 0);
        const uint32_t colour = pick(0, 0xFFFF);
        list_ += gbi::rdp::setFillColor(chance(6) ? colour * 0x10001u : colour << 16 | pick(0, 0xFFFF));
        const uint32_t ulx = pick(0, width - 2), uly = pick(0, height - 2);
        list_ += gbi::rdp::fillRect(ulx * 4, uly * 4, pick(ulx, width - 1) * 4, pick(uly, height - 1) * 4);
    }

    // A texture rectangle's start and step along one axis: a step of either sign, one or two texels
    // or half a texel a pixel, from the texture's first or last texel, its middle or past either end.
    void axis(uint32_t texels, int32_t& start, int32_t& step) {
        step = pickOf({1024, 2048, 512, -1024, -2048, -512});
        const int32_t last = static_cast<int32_t>(texels) - 1;
        start = pickOf({0, last, last / 2, 16, -4}) * 32 + (chance(1) ? pickSigned(0, 31) : 0);
    }

    // Z bits of a draw: compare, update or both, in any Z mode.
    uint32_t zBits() { return pickOf({zCompare | zUpdate, zCompare, zUpdate}) | pickOf(zModes); }
    // The primitive depth and its delta, for draws whose Z source is the primitive.
    void primitiveDepth() { list_ += gbi::rdp::setPrimDepth(pick(0, 0x7FFF), pick(0, 0xFFFF)); }

    void textureRectangles() {
        list_ += gbi::rdp::pipeSync();
        uint32_t textures = 0;
        // Some at the primitive depth, compared with and written into the depth image.
        const bool primitive = chance(2);
        drawState(textures, primitive ? zSourcePrimitive | zBits() : 0);
        if (primitive) primitiveDepth();
        const uint32_t count = pick(1, 3);
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t w = pick(2, 16), h = pick(2, 16);
            const uint32_t x = pick(0, width - w), y = pick(0, height - h);
            int32_t s, t, dsdx, dtdy;
            axis(w, s, dsdx);
            axis(h, t, dtdy);
            const uint32_t tile = pick(0, textures - 1);
            list_ += chance(1) ? gbi::rdp::texRectFlip(x * 4, y * 4, (x + w) * 4, (y + h) * 4, tile, s, t, dsdx, dtdy,
                                                       half1(), half2())
                               : gbi::rdp::texRect(x * 4, y * 4, (x + w) * 4, (y + h) * 4, tile, s, t, dsdx, dtdy,
                                                   half1(), half2());
        }
    }

    // Copy mode: four texels a cycle along s, a row a line either way along t, alpha compared or not.
    void copy() {
        list_ += gbi::rdp::pipeSync();
        const Texture t = load(0, 0, 2048);
        const uint32_t tlut = t.tlut;
        if (t.line > 4 && chance(2)) {
            // Clamped at its 128th row, the tile reaches past TMEM and is drawn from TMEM itself.
            list_ += gbi::rdp::setTile(t.fmt, t.siz, t.line, 0, 0, t.palette, 2, 0, 0, 2, 0, 0);
            list_ += gbi::rdp::setTileSize(0, 0, 0, (t.sw - 1) * 4, 127 * 4);
        }
        list_ += gbi::rdp::setBlendColor(pick(0, 0xFFFFFFFF));
        list_ += gbi::rdp::setOtherMode(copyCycle | noDitherAtAll | tlut, chance(4) ? alphaThreshold : 0);
        const uint32_t w = std::min(t.sw, 16u), h = std::min(t.sh, 16u);
        const uint32_t x = pick(0, width - w), y = pick(0, height - h);
        const bool up = chance(2);
        list_ += gbi::rdp::texRect(x * 4, y * 4, (x + w - 1) * 4, (y + h - 1) * 4, 0, 0, up ? int32_t(h - 1) * 32 : 0,
                                   4 << 10, up ? -1024 : 1024, half1(), half2());
    }

    // A 16 x 16 image filled and given a copied texture, then loaded whole and drawn onto the
    // screen in the same frame: copied as the pixels it is, as CI8 texels twice as wide through a
    // palette, or read as IA8 texels every second texel.
    void drawnAndReadBack() {
        onImage(sideImage, sideWidth, sideWidth);
        list_ += gbi::rdp::setFillColor(pick(0, 0xFFFF) * 0x10001u);
        list_ += gbi::rdp::fillRect(0, 0, (sideWidth - 1) * 4, (sideWidth - 1) * 4);
        if (chance(6)) {
            const Texture t = load(0, 0, 2048);
            list_ += gbi::rdp::setOtherMode(copyCycle | noDitherAtAll | t.tlut, 0);
            const uint32_t w = std::min(t.sw, 8u), h = std::min(t.sh, 8u);
            list_ += gbi::rdp::texRect(4 * 4, 4 * 4, (4 + w - 1) * 4, (4 + h - 1) * 4, 0, 0, 0, 4 << 10, 1 << 10,
                                       half1(), half2());
        }
        list_ += gbi::rdp::pipeSync();
        list_ += gbi::rdp::setColorImage(0, 2, width, oracle::image);
        list_ += gbi::rdp::setScissor(0, 0, 0, width * 4, height * 4);
        const uint32_t line = sideWidth * 2 / 8, last = (sideWidth - 1) * 4;
        list_ += gbi::rdp::setTextureImage(0, 2, sideWidth, sideImage);
        list_ += gbi::rdp::setTile(0, 2, line, 0, 7, 0, 0, 0, 0, 0, 0, 0);
        list_ += gbi::rdp::loadSync();
        list_ += gbi::rdp::loadTile(7, 0, 0, last, last);
        list_ += gbi::rdp::pipeSync();
        const uint32_t y = pick(0, height - sideWidth);
        switch (pick(0, 3)) {
            case 0: {
                // Each 16-bit pixel two indices, its high byte first.
                constexpr uint32_t texels = 2 * sideWidth;
                const uint32_t tlut = loadPalette(256, 0);
                list_ += gbi::rdp::setTile(2, 1, line, 0, 0, 0, 0, 0, 0, 0, 0, 0);
                list_ += gbi::rdp::setTileSize(0, 0, 0, (texels - 1) * 4, last);
                list_ += gbi::rdp::setOtherMode(copyCycle | noDitherAtAll | tlut, 0);
                const uint32_t x = pick(0, width - texels);
                list_ += gbi::rdp::texRect(x * 4, y * 4, (x + texels - 1) * 4, (y + sideWidth - 1) * 4, 0, 0, 0,
                                           4 << 10, 1 << 10, half1(), half2());
                break;
            }
            case 1: {
                // Two texels a pixel: the high byte of every pixel.
                list_ += gbi::rdp::setTile(3, 1, line, 0, 0, 0, 0, 0, 0, 0, 0, 0);
                list_ += gbi::rdp::setTileSize(0, 0, 0, (2 * sideWidth - 1) * 4, last);
                const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
                list_ += gbi::rdp::setOtherMode(oneCycle | noDitherAtAll, opaqueSurface);
                list_ += gbi::rdp::setCombine(mux0, mux1);
                const uint32_t x = pick(0, width - sideWidth);
                list_ += gbi::rdp::texRect(x * 4, y * 4, (x + sideWidth) * 4, (y + sideWidth) * 4, 0, 0, 0, 2 << 10,
                                           1 << 10, half1(), half2());
                break;
            }
            default: {
                list_ += gbi::rdp::setTile(0, 2, line, 0, 0, 0, 0, 0, 0, 0, 0, 0);
                list_ += gbi::rdp::setTileSize(0, 0, 0, last, last);
                list_ += gbi::rdp::setOtherMode(copyCycle | noDitherAtAll, 0);
                const uint32_t x = pick(0, width - sideWidth);
                list_ += gbi::rdp::texRect(x * 4, y * 4, (x + sideWidth - 1) * 4, (y + sideWidth - 1) * 4, 0, 0, 0,
                                           4 << 10, 1 << 10, half1(), half2());
                break;
            }
        }
    }

    // Triangles about a point of the screen through an orthographic projection, z from -400 to 400
    // within the depth range, or in perspective about a point near the eye, cut by the near plane;
    // shaded or textured, lit by directional lights (with texture coordinates generated from the
    // normals on the look-at axes, plain or linear), fogged, in a Z mode or none, by their own depth
    // or the primitive's.
    void mesh() {
        list_ += gbi::rdp::pipeSync();
        const bool zBuffered = chance(5);
        const bool primitive = zBuffered && chance(2);
        const uint32_t z = zBuffered ? zBits() | (primitive ? zSourcePrimitive : 0) : 0;
        const bool fog = chance(2), perspective = chance(2), linear = chance(4), texturedAnyway = chance(5);
        const bool lighting = chance(3), generated = chance(4) && lighting;
        uint32_t textures = 0;
        const uint32_t high = drawState(textures, z, fog);
        if (chance(4))
            list_ += gbi::rdp::setOtherMode(high | perspectiveTextures, (fog ? fogBlender : opaqueSurface) | z);
        if (primitive) primitiveDepth();

        const uint32_t matrices = allocate(128), viewport = allocate(16);
        float projection[4][4] = {{1.0f / 160, 0, 0, 0}, {0, 1.0f / 120, 0, 0}, {0, 0, 1.0f / 512, 0}, {0, 0, 0, 1}};
        float modelview[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        if (perspective) {
            // Row vectors, near 10 and far 1000; the mesh lies from 2 to 75 units ahead.
            constexpr float nearPlane = 10, farPlane = 1000;
            const float rows[4][4] = {{0.75f, 0, 0, 0},
                                      {0, 1, 0, 0},
                                      {0, 0, (nearPlane + farPlane) / (nearPlane - farPlane), -1},
                                      {0, 0, 2 * nearPlane * farPlane / (nearPlane - farPlane), 0}};
            std::copy(&rows[0][0], &rows[0][0] + 16, &projection[0][0]);
            modelview[3][2] = -40;
        } else {
            modelview[3][0] = float(pickSigned(-20, 20));
            modelview[3][1] = float(pickSigned(-20, 20));
        }
        rdram_.writeFixedMatrix(matrices, projection);
        rdram_.writeFixedMatrix(matrices + 64, modelview);
        rdram_.writeViewport(viewport, {int16_t(width * 2), int16_t(height * 2), 511},
                             {int16_t(width * 2), int16_t(height * 2), 511});
        const uint32_t count = pick(4, 16);
        const uint32_t vertices = allocate(16 * count);
        const int32_t spread = perspective ? 8 : 10;
        const int32_t cx = perspective ? pickSigned(-15, 15) : pickSigned(-100, 100);
        const int32_t cy = perspective ? pickSigned(-10, 10) : pickSigned(-70, 70);
        for (uint32_t i = 0; i < count; i++) {
            testsupport::ConsoleVertex v;
            v.x = static_cast<int16_t>(cx + pickSigned(-spread, spread));
            v.y = static_cast<int16_t>(cy + pickSigned(-spread, spread));
            v.z = static_cast<int16_t>(perspective ? pickSigned(-35, 38) : pickSigned(-400, 400));
            v.s = static_cast<int16_t>(pickSigned(-512, 1024));
            v.t = static_cast<int16_t>(pickSigned(-512, 1024));
            // A colour, or with lighting a normal.
            v.r = static_cast<uint8_t>(pick(0, 255));
            v.g = static_cast<uint8_t>(pick(0, 255));
            v.b = static_cast<uint8_t>(pick(0, 255));
            v.a = static_cast<uint8_t>(pick(0, 255));
            rdram_.writeVertex(vertices + 16 * i, v);
        }
        const uint32_t cull = pickOf({0u, cullFront, cullBack});
        const uint32_t mode = 0x4 | (chance(6) ? 0x200000 : 0) | (zBuffered ? 0x1 : 0) | cull | (fog ? fogged : 0) |
                              (lighting ? lit : 0) | (generated ? textureGen | (linear ? textureGenLinear : 0) : 0);
        const bool textured = generated || texturedAnyway;
        // Generated coordinates span the first tile's texels at the usual scale of its size (0x07C0
        // for 32): at larger ones a pixel steps over hundreds of texels, which takes lavapipe
        // seconds a draw to sample.
        const uint32_t scaleS = generated ? (firstTexture_.sw - 1) * 64 : pickOf({0x8000u, 0xFFFFu, 0x4000u, 0x07C0u});
        const uint32_t scaleT = generated ? (firstTexture_.sh - 1) * 64 : pickOf({0x8000u, 0xFFFFu, 0x2000u, 0x07C0u});
        list_ += textured ? gbi::f3dex2::texture(scaleS, scaleT, 0, 0, 1) : gbi::f3dex2::texture(0, 0, 0, 0, 0);
        list_ += gbi::f3dex2::geometryMode(0, mode);
        if (lighting) lights(generated);
        if (fog) {
            // Fog from `from` to `to` of the depth range in thousandths, as the console's
            // multiplier and offset.
            const int32_t from = pickSigned(0, 900), to = pickSigned(from + 50, 1000);
            const int32_t multiplier = 128000 / (to - from), offset = (500 - from) * 256 / (to - from);
            list_ += gbi::f3dex2::moveWord(8, 0, uint32_t(multiplier) << 16 | (uint32_t(offset) & 0xFFFF));
        }
        list_ += gbi::f3dex2::matrix(matrices, 4 | 2 | 1);
        list_ += gbi::f3dex2::matrix(matrices + 64, 2 | 1);
        list_ += gbi::f3dex2::moveMem(8, 0, viewport);
        list_ += gbi::f3dex2::vertex(count, 0, vertices);
        const auto slot = [&] { return pick(0, count - 1); };
        const uint32_t triangles = pick(1, 5);
        for (uint32_t i = 0; i < triangles; i++) {
            switch (pick(0, 2)) {
                case 0:
                    list_ += gbi::f3dex2::triangle(slot(), slot(), slot());
                    break;
                case 1:
                    list_ += gbi::f3dex2::triangle2(slot(), slot(), slot(), slot(), slot(), slot());
                    break;
                case 2: {
                    const uint32_t a = slot(), b = slot(), c = slot(), d = slot();
                    list_ += gbi::f3dex2::quad(a, b, c, a, c, d);
                    break;
                }
            }
            if (chance(2)) {
                // Colour or texture coordinate of a vertex that may already be in a triangle.
                const bool colour = chance(4);
                list_ += gbi::f3dex2::modifyVertex(
                    slot(), colour ? 0x10 : 0x14,
                    colour ? pick(0, 0xFFFFFFFF) : uint32_t(pick(0, 1024)) << 16 | pick(0, 1024));
            }
        }
        if (chance(3)) {
            // G_BRANCH_Z to a sub-list that fills a rectangle and comes back.
            const uint32_t sub = allocate(8 * 8);
            const size_t before = list_.size();
            fill();
            std::vector<GBICommand> body(list_.begin() + static_cast<std::ptrdiff_t>(before), list_.end());
            list_.resize(before);
            list_ += gbi::f3dex2::rdpHalf1(sub);
            list_ += gbi::f3dex2::branchZ(slot(), pick(0, 0xFFFFFFFF));
            returns_.push_back({sub, list_.size(), body});
        }
    }

    // One to three directional lights and the ambient one after them, and with generated
    // coordinates the look-at axes.
    void lights(bool lookAt) {
        const auto colour = [&] {
            return std::array<uint8_t, 3>{uint8_t(pick(0, 255)), uint8_t(pick(0, 255)), uint8_t(pick(0, 255))};
        };
        const auto direction = [&] {
            return std::array<int8_t, 3>{int8_t(pickSigned(-127, 127)), int8_t(pickSigned(-127, 127)),
                                         int8_t(pickSigned(-127, 127))};
        };
        const uint32_t count = pick(1, 3);
        const uint32_t records = allocate(24 * (count + 1));
        for (uint32_t i = 0; i <= count; i++) {
            rdram_.writeDirectionalLight(records + 24 * i, colour(), i < count ? direction() : std::array<int8_t, 3>{});
            list_ += gbi::f3dex2::moveMem(10, 24 * (2 + i), records + 24 * i);
        }
        list_ += gbi::f3dex2::moveWord(2, 0, 24 * count);
        if (lookAt) {
            const uint32_t axes = allocate(48);
            rdram_.writeDirectionalLight(axes, {0, 0, 0}, direction());
            rdram_.writeDirectionalLight(axes + 24, {0, 0, 0}, direction());
            list_ += gbi::f3dex2::moveMem(10, 0, axes);
            list_ += gbi::f3dex2::moveMem(10, 24, axes + 24);
        }
    }

    // The extended GBI's fill and texture rectangles at origins of the screen's left, middle and
    // right (or none), their corners signed, then the extension off again.
    void extendedRectangles() {
        constexpr uint8_t noop = 0xE0;
        list_ += gbi::ext::enable(noop, extendedOpcode);
        const auto origin = [&] { return pickOf({0x800u, 0u, 0x400u}); };
        list_ += gbi::rdp::pipeSync();
        list_ += gbi::rdp::setOtherMode(fillCycle | noDitherAtAll, 0);
        list_ += gbi::rdp::setFillColor(pick(0, 0xFFFF) * 0x10001u);
        {
            const int32_t x = pickSigned(-16, int32_t(width) - 8), y = pickSigned(-8, int32_t(height) - 8);
            list_ += gbi::ext::fillRect(extendedOpcode, origin(), origin(), x * 4, y * 4, (x + pickSigned(2, 24)) * 4,
                                        (y + pickSigned(2, 24)) * 4);
        }
        list_ += gbi::rdp::pipeSync();
        uint32_t textures = 0;
        drawState(textures);
        const int32_t w = pickSigned(2, 16), h = pickSigned(2, 16);
        const int32_t x = pickSigned(-8, int32_t(width) - w), y = pickSigned(-8, int32_t(height) - h);
        int32_t s, t, dsdx, dtdy;
        axis(uint32_t(w), s, dsdx);
        axis(uint32_t(h), t, dtdy);
        list_ += gbi::ext::texRect(extendedOpcode, pick(0, textures - 1), origin(), origin(), chance(2), x * 4, y * 4,
                                   (x + w) * 4, (y + h) * 4, s, t, dsdx, dtdy);
        list_ += gbi::ext::disable(noop);
    }

    // Rectangle and sprite objects of a loaded 16-bit texture, either flipped or not: S2DEX loads
    // and draws them by separate commands, S2DEX2 by one that does both.
    void objects() {
        list_ += gbi::rdp::pipeSync();
        const uint32_t w = pickOf({4u, 8u, 16u}), h = pickOf({2u, 4u, 8u});
        const uint32_t image = allocate(w * h * 2);
        for (uint32_t i = 0; i < w * h; i++) rdram_.write16(image + 2 * i, static_cast<uint16_t>(pick(0, 0xFFFF)));
        // The load and the sprite one after the other, as S2DEX2's loading draws read them.
        const uint32_t load = allocate(48), sprite = load + 24, matrix = allocate(24);
        testsupport::ObjectTextureLoad tile;
        tile.type = 0x00FC1034;
        tile.image = image;
        tile.tmem = 0;
        tile.tsize = static_cast<uint16_t>(w - 1);
        tile.tline = static_cast<uint16_t>(h * 4 - 1);
        tile.sid = 0;
        // A status no earlier load left, so that the load runs (a matching one loads nothing).
        tile.flag = frame_ * 64 + next_ / 64 % 64;
        tile.mask = 0xFFFFFFFF;
        rdram_.writeObjectTextureLoad(load, tile);
        testsupport::ObjectSprite s;
        s.objX = static_cast<int16_t>(pick(0, width - 40) * 4);
        s.objY = static_cast<int16_t>(pick(0, height - 40) * 4);
        s.scaleW = static_cast<uint16_t>(pickOf({1024u, 2048u}));
        s.scaleH = static_cast<uint16_t>(pickOf({1024u, 2048u}));
        s.imageW = static_cast<uint16_t>(w * 32);
        s.imageH = static_cast<uint16_t>(h * 32);
        s.imageStride = static_cast<uint16_t>((w * 2 + 7) / 8);
        s.imageFmt = 0;
        s.imageSiz = 2;
        s.imageFlags = static_cast<uint8_t>(pick(0, 3) << 4);
        rdram_.writeObjectSprite(sprite, s);
        testsupport::ObjectMatrix m;
        m.x = static_cast<int16_t>(pickSigned(-40, 40) * 4);
        m.y = static_cast<int16_t>(pickSigned(-40, 40) * 4);
        rdram_.writeObjectMatrix(matrix, m);
        const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
        list_ += gbi::rdp::setOtherMode(chance(4) ? copyCycle | noDitherAtAll : oneCycle | noDitherAtAll,
                                        chance(4) ? alphaThreshold : opaqueSurface);
        list_ += gbi::rdp::setCombine(mux0, mux1);
        if (family_ == GBIFamily::S2DEX2) {
            list_ += gbi::s2dex2::objectRenderMode(0);
            list_ += chance(4) ? gbi::s2dex2::objectLoadTextureRectangle(48, load)
                               : gbi::s2dex2::objectLoadTextureSprite(48, load);
            return;
        }
        list_ += gbi::s2dex::objectRenderMode(0);
        list_ += gbi::s2dex::objectLoadTexture(24, load);
        if (chance(4)) {
            list_ += gbi::s2dex::objectRectangle(sprite);
        } else {
            list_ += gbi::rdp::setOtherMode(oneCycle | noDitherAtAll, opaqueSurface);
            list_ += gbi::s2dex::objectMoveMem(0, 24, matrix);
            list_ += gbi::s2dex::objectSprite(sprite);
        }
    }

    // A 16-bit background copied over part of the screen in bands of the rows TMEM holds, or drawn
    // in one cycle at a scale.
    void background() {
        list_ += gbi::rdp::pipeSync();
        const uint32_t w = pickOf({32u, 64u}), h = pickOf({4u, 8u});
        const uint32_t image = allocate(w * h * 2);
        for (uint32_t i = 0; i < w * h; i++) rdram_.write16(image + 2 * i, static_cast<uint16_t>(pick(0, 0xFFFF)));
        testsupport::Background record;
        record.imageW = record.frameW = static_cast<uint16_t>(w * 4);
        record.imageH = record.frameH = static_cast<uint16_t>(h * 4);
        record.frameX = static_cast<int16_t>(pick(0, width - w) * 4);
        record.frameY = static_cast<int16_t>(pick(0, height - h) * 4);
        record.imagePtr = image;
        record.imageFmt = 0;
        record.imageSiz = 2;
        const bool copied = chance(5);
        if (copied) {
            record.tmemWOrScaleW = static_cast<uint16_t>(w * 2 / 8);
            record.tmemHOrScaleH = static_cast<uint16_t>(std::min(4096 / (w * 2), h) * 4);
        } else {
            // Scales of 5.10: the frame shows the image at its size, or its first half twice as large.
            const uint16_t scale = pickOf({uint16_t{1024}, uint16_t{512}});
            record.tmemWOrScaleW = record.tmemHOrScaleH = scale;
        }
        const uint32_t address = allocate(48);
        rdram_.writeBackground(address, record);
        if (copied) {
            list_ += gbi::rdp::setOtherMode(copyCycle | noDitherAtAll, 0);
        } else {
            const auto [mux0, mux1] = combineWords(pass(texel0), pass(texel0));
            list_ += gbi::rdp::setOtherMode(oneCycle | noDitherAtAll, opaqueSurface);
            list_ += gbi::rdp::setCombine(mux0, mux1);
        }
        const bool second = family_ == GBIFamily::S2DEX2;
        list_ += copied ? (second ? gbi::s2dex2::backgroundCopy(address) : gbi::s2dex::backgroundCopy(address))
                        : (second ? gbi::s2dex2::background1Cycle(address) : gbi::s2dex::background1Cycle(address));
    }

    PhysicalRdram& rdram_;
    std::mt19937 random_;
    uint32_t frame_;
    GBIFamily family_ = GBIFamily::F3DEX2;
    Texture firstTexture_;  // the last draw's tile 0
    bool s2dex_ = false;    // either sprite microcode
    uint32_t next_ = dataStart;
    std::vector<GBICommand> list_;
    std::vector<Return> returns_;
};

enum class Path { RenderToRAM, WorkloadThread };

struct Run {
    Path path;
    uint32_t scale;
    uint32_t seed;
};

void PrintTo(const Run& run, std::ostream* out) {
    *out << (run.path == Path::RenderToRAM ? "render to RAM" : "workload thread") << ", scale " << run.scale
         << ", seed " << run.seed;
}

std::string runName(const ::testing::TestParamInfo<Run>& info) {
    return std::string(info.param.path == Path::RenderToRAM ? "render_to_ram" : "workload_thread") + "_scale_" +
           std::to_string(info.param.scale) + "_seed_" + std::to_string(info.param.seed);
}

// What a frame left: the colour image's RDRAM pixels and its render target at the scale.
struct Pictures {
    std::vector<uint16_t> rdram;
    std::vector<uint32_t> target;
};

class FrameSequenceGpu : public ::testing::TestWithParam<Run> {
protected:
    // Opens a renderer on the run's path and scale; false when there is no device.
    bool open(Rig& rig) {
        if (!rig.open(true)) return false;
        rig.setRenderToRAM(GetParam().path == Path::RenderToRAM);
        rig.setScale(GetParam().scale);
        return true;
    }

    Pictures draw(Rig& rig, uint32_t frame) {
        Generator generator(rig.harness->rdram, GetParam().seed, frame);
        const std::vector<GBICommand> list = generator.frame();
        rig.harness->useFamily(generator.family());
        rig.harness->run(listAddress, list);
        Pictures out;
        if (GetParam().path == Path::RenderToRAM) out.rdram = rig.rdramImage();
        return out;
    }

    void close(Rig& rig) {
        for (const std::string& message : rig.close()) ADD_FAILURE() << "validation: " << message;
    }
};

TEST_P(FrameSequenceGpu, the_last_of_forty_varied_frames_draws_as_it_does_alone) {
    const uint32_t scale = GetParam().scale;
    Pictures last;
    {
        Rig rig;
        if (!open(rig)) GTEST_SKIP() << "no Vulkan device";
        for (uint32_t frame = 0; frame < framesPerRun; frame++) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            last = draw(rig, frame);
        }
        last.target = rig.drawnImage(scale);
        close(rig);
    }
    Pictures alone;
    {
        Rig rig;
        ASSERT_TRUE(open(rig));
        alone = draw(rig, framesPerRun - 1);
        alone.target = rig.drawnImage(scale);
        close(rig);
    }
    ASSERT_EQ(alone.target.size(), size_t{width * height * scale * scale}) << "the frame drew no full-size target";
    if (GetParam().path == Path::RenderToRAM) {
        SCOPED_TRACE("in RDRAM");
        expectPicture<uint16_t>(alone.rdram, last.rdram, 1, rgba8);
    }
    SCOPED_TRACE("in the render target");
    expectPicture<uint32_t>(alone.target, last.target, scale, asIs);
}

// Seed 1 of each path and scale; "VX_FRAME_SEQUENCE_SEEDS" asks for more (seeds 1 to n), as a run
// before a change to the renderer's resources should (ten take about 70 minutes of processor).
// Under Wine, without the validation layer, scale 1 alone: the Windows tests' longest runs.
std::vector<Run> runs() {
    uint32_t seeds = 1;
    if (const char* asked = std::getenv("VX_FRAME_SEQUENCE_SEEDS")) {
        seeds = static_cast<uint32_t>(std::clamp(std::atoi(asked), 1, 1000));
    }
#if defined(_WIN32)
    constexpr uint32_t scales[] = {1};
#else
    constexpr uint32_t scales[] = {1, 2};
#endif
    std::vector<Run> out;
    for (const Path path : {Path::RenderToRAM, Path::WorkloadThread}) {
        for (const uint32_t scale : scales) {
            for (uint32_t seed = 1; seed <= seeds; seed++) out.push_back({path, scale, seed});
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Seeds, FrameSequenceGpu, ::testing::ValuesIn(runs()), runName);

}  // namespace
}  // namespace Zorv::oracle
