// YUV sprites on lavapipe under the validation layer, drawn into RDRAM and by the workload thread
// at scales 1 and 2 and compared with the console's rules: a 16-bit YUV tile's U and V lie in
// TMEM's low half and its Y in the high half, the texture filter converts a YUV texel with the
// list's G_SETCONVERT K0-K3 in the texture cycles the other mode's texture-convert field names,
// and the combiner finishes the conversion with K4 and K5. The sprites are loaded, set up and drawn
// with the game's own commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "oracle_rules.h"

namespace Zorv::oracle {
namespace {

namespace gbi = testsupport::gbi;

constexpr uint32_t side = 16;
constexpr Pixel corner{100, 40};
constexpr uint32_t spriteTexels = 0x280000;
constexpr uint32_t redTexels = 0x2C0000;

// The other mode's texture-convert field.
constexpr uint32_t convertOnly = 0, filterAndConvert = 5, filterOnly = 6;

// The game's conversion: K0 to K5 of its G_SETCONVERT 0xEC15FD5D 0x3B78E42A.
constexpr std::array<int32_t, 6> gameK = {175, -43, -89, 222, 114, 42};

GBICommand word(uint32_t w0, uint32_t w1) { return {w0, w1}; }

GBICommand setConvert(const std::array<int32_t, 6>& k) {
    const auto nine = [](int32_t v) { return static_cast<uint32_t>(v) & 0x1FF; };
    return gbi::rdp::setConvert(nine(k[0]), nine(k[1]), nine(k[2]), nine(k[3]), nine(k[4]), nine(k[5]));
}

struct Yuv {
    int32_t y, u, v;
};

// How the sprite's texels lie in RDRAM: interleaved U, Y0, V, Y1 for each pair of a row, loaded
// as 16-bit texels; or the game's chroma planes, an 8-bit Y plane followed by rows of U, V pairs
// that each serve two rows of texels.
enum class Layout { interleaved, chromaPlanes };

// Y rises along both axes and each pair's U and V along them too, so that every row differs.
Yuv spriteTexel(Layout layout, uint32_t s, uint32_t t) {
    const uint32_t pair = s / 2, chromaRow = layout == Layout::chromaPlanes ? t / 2 * 2 : t;
    return {static_cast<int32_t>(30 + 9 * s + 6 * t), static_cast<int32_t>(60 + 8 * pair + 5 * chromaRow),
            static_cast<int32_t>(200 - 9 * pair - 6 * chromaRow)};
}

void writeSprite(testsupport::PhysicalRdram& rdram, Layout layout) {
    for (uint32_t t = 0; t < side; t++) {
        for (uint32_t s = 0; s < side; s++) {
            const Yuv texel = spriteTexel(layout, s, t);
            if (layout == Layout::interleaved) {
                const uint32_t pair = spriteTexels + t * 2 * side + s / 2 * 4;
                rdram.write8(pair + (s & 1) * 2 + 1, static_cast<uint8_t>(texel.y));
                rdram.write8(pair, static_cast<uint8_t>(texel.u));
                rdram.write8(pair + 2, static_cast<uint8_t>(texel.v));
                continue;
            }
            rdram.write8(spriteTexels + t * side + s, static_cast<uint8_t>(texel.y));
            const uint32_t pair = spriteTexels + side * side + t / 2 * side + s / 2 * 2;
            rdram.write8(pair, static_cast<uint8_t>(texel.u));
            rdram.write8(pair + 1, static_cast<uint8_t>(texel.v));
        }
    }
}

// The game's load of a 16 x 16 YUV bitmap into TMEM and its render tile 0, clamped on both axes.
std::vector<GBICommand> loadSprite(Layout layout) {
    constexpr uint32_t w = side, h = side;
    constexpr uint32_t renderTile = 0xF5300000 | ((w + 7) >> 3) << 9;
    const GBICommand tileSize = word(0xF2000000, (w - 1) << 14 | (4 * h - 4));
    if (layout == Layout::interleaved) {
        // As 16-bit texels through tile 7 by one block; the counter steps a row every w / 4 words.
        constexpr uint32_t words = w >> 2, dxt = (2047 + words) / words;
        return {word(0xFD300000, spriteTexels),
                word(0xF5300000, 0x07080200),
                word(0xE6000000, 0),
                word(0xF3000000, 0x07000000 | (w * h - 1) << 12 | dxt),
                word(0xE7000000, 0),
                word(renderTile, 0x00080200),
                tileSize};
    }
    // The Y plane as 8-bit texels at TMEM word 0x100, then the chroma rows from the bottom up as
    // 8-bit texels below it: two TMEM rows in the first pass, three in the next ones and one in the
    // last, each pass after the first writing over the first row of the one before, so that TMEM
    // row r ends with chroma row r / 2.
    constexpr int32_t rowWords = w >> 3, dxt = (2047 + rowWords) / rowWords;
    constexpr int32_t chromaRows = h / 2, selector = 2;
    const auto block = [](uint32_t bytes) {
        return word(0xF3000000, 0x07000000 | std::min(bytes - 1, 2047u) << 12 | dxt);
    };
    std::vector<GBICommand> commands = {word(0xFD880000, spriteTexels), word(0xF5880100, 0x07080200),
                                        word(0xE6000000, 0), block(w * h), word(0xE6000000, 0)};
    const uint32_t base = spriteTexels + w * h / 2 * selector;
    for (int32_t k = 0; k <= chromaRows; k++) {
        int32_t address = (int32_t{h} - 2 - 2 * k) * rowWords;
        int32_t source = static_cast<int32_t>(base) + (chromaRows - k - 2) * int32_t{w};
        int32_t bytes = 3 * int32_t{w};
        if (address < 0) {
            source += 8 * -address;
            bytes -= 8 * -address;
            address = 0;
        }
        if (k == 0) bytes = 2 * int32_t{w};
        commands.insert(commands.end(),
                        {word(0xFD880000, static_cast<uint32_t>(source)),
                         word(0xF5880000 | (static_cast<uint32_t>(address) & 0x1FF), 0x07080200), word(0xE6000000, 0),
                         block(static_cast<uint32_t>(bytes)), word(0xE6000000, 0)});
    }
    commands.insert(commands.end(), {word(renderTile, 0x00080200), tileSize});
    return commands;
}

// The game's texture rectangle of the bitmap at `corner`, one texel a pixel from (0, 0).
std::vector<GBICommand> drawSprite() {
    const auto rectangle =
        gbi::rdp::texRect(corner.x * 4, corner.y * 4, (corner.x + side) * 4, (corner.y + side) * 4, 0, 0, 0, 1 << 10,
                          1 << 10, gbi::f3dex2::rdpHalf1Opcode, gbi::f3dex2::rdpHalf2Opcode);
    std::vector<GBICommand> commands(rectangle.begin(), rectangle.end());
    commands.push_back(word(0xE7000000, 0));
    return commands;
}

// One cycle and the game's opaque sprite surface (its coverage is the alpha), with a red RGBA16
// tile 1 beside the sprite in TMEM that no YUV cycle of the console reads.
std::vector<GBICommand> spriteBatch(testsupport::PhysicalRdram& rdram) {
    for (uint32_t i = 0; i < side * side; i++) rdram.write16(redTexels + 2 * i, red);
    return join(loadImage(redTexels, side, 64, 1, 4),
                std::vector<GBICommand>{gbi::rdp::setOtherMode(oneCycleNoDither, 0),
                                        gbi::f3dex2::setOtherModeL(3, 29, 0x0F0A7008)});
}

// The game's YUV state (its sprite attribute 0x0020 clear): two cycles, bilinear, filter then
// convert, its conversion and the combine (TEXEL1 - K4) x K5 + TEXEL1, then COMBINED.
std::vector<GBICommand> gameTwoCycleState() {
    return {gbi::f3dex2::setOtherModeH(20, 2, 0x00100000), gbi::f3dex2::setOtherModeH(12, 2, 0x2000),
            gbi::f3dex2::setOtherModeH(9, 3, 0xA00), word(0xEC15FD5D, 0x3B78E42A), word(0xFC27FFFF, 0x7FFD7E38)};
}

// Attribute 0x0020 set: one cycle, convert only, point sampled, (TEXEL0 - K4) x K5 + TEXEL0.
std::vector<GBICommand> gameOneCycleState() {
    return {gbi::f3dex2::setOtherModeH(9, 3, 0), gbi::f3dex2::setOtherModeH(12, 2, 0), word(0xFC17FE2F, 0x77FCF87C),
            word(0xEC15FD5D, 0x3B78E42A)};
}

// What the game sets after its YUV bitmaps.
std::vector<GBICommand> gameStateAfter() {
    return {gbi::f3dex2::setOtherModeH(20, 2, 0), gbi::f3dex2::setOtherModeH(12, 2, 0x2000),
            gbi::f3dex2::setOtherModeH(9, 3, 0xC00)};
}

// The console's colour conversion of a texel, U and V signed. A filtered texel is taken as it is:
// where the console rounds its fractions is its own, and a filter half-way between two texels
// would round either way.
std::array<double, 3> converted(const std::array<double, 3>& uvy, const std::array<int32_t, 6>& k) {
    const double u = uvy[0] - 128, v = uvy[1] - 128, y = uvy[2];
    const auto channel = [](double value) { return std::clamp(std::round(value), 0.0, 255.0); };
    return {channel(y + k[0] * v / 128), channel(y + (k[1] * u + k[2] * v) / 128), channel(y + k[3] * u / 128)};
}

// (TEXEL - K4) x K5 + TEXEL, K5 a multiplier in 256ths.
std::array<double, 3> finishedWithK4K5(const std::array<double, 3>& rgb, const std::array<int32_t, 6>& k) {
    std::array<double, 3> out{};
    for (int c = 0; c < 3; c++) out[c] = std::clamp((rgb[c] - k[4]) * k[5] / 256 + rgb[c], 0.0, 255.0);
    return out;
}

uint32_t opaque(const std::array<double, 3>& rgb) {
    const auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v)); };
    return byte(rgb[0]) | byte(rgb[1]) << 8 | byte(rgb[2]) << 16 | 0xFFu << 24;
}

std::array<double, 3> raw(const Yuv& texel) { return {double(texel.u), double(texel.v), double(texel.y)}; }

// The sprite's texel under a point sample of the pixel: the one its centre lies in.
std::optional<std::array<double, 3>> pointTexel(Layout layout, PixelArea a) {
    const auto st = texelOf(corner, side, a.centre());
    if (!st) return std::nullopt;
    return raw(spriteTexel(layout, (*st)[0], (*st)[1]));
}

// The console's three-point filter of the raw texels at the coordinate of the pixel's upper-left
// corner, the tile clamped at its edges: the texel it falls in and the neighbours to the right and
// below, or, where the fractions add to 1 or more, the texel below and to the right with those to
// its left and above.
std::optional<std::array<double, 3>> filteredTexel(Layout layout, PixelArea a) {
    if (!texelOf(corner, side, a.centre())) return std::nullopt;
    const double s = a.x - corner.x, t = a.y - corner.y;
    const auto i = static_cast<int32_t>(std::floor(s)), j = static_cast<int32_t>(std::floor(t));
    const double fx = s - i, fy = t - j;
    const auto at = [&](int32_t di, int32_t dj) {
        const auto clampToTile = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, int32_t{side} - 1)); };
        return raw(spriteTexel(layout, clampToTile(i + di), clampToTile(j + dj)));
    };
    const bool upper = fx + fy >= 1.0;
    const auto base = upper ? at(1, 1) : at(0, 0), alongS = upper ? at(0, 1) : at(1, 0),
               alongT = upper ? at(1, 0) : at(0, 1);
    const double ws = upper ? 1.0 - fx : fx, wt = upper ? 1.0 - fy : fy;
    std::array<double, 3> out{};
    for (int c = 0; c < 3; c++) out[c] = base[c] + ws * (alongS[c] - base[c]) + wt * (alongT[c] - base[c]);
    return out;
}

class OracleYuvGpu : public OracleRulesGpu {
protected:
    // The sprite drawn over the background at `corner`, the rest of the first rows background. With
    // `openBelow`, pixels that filter with the row below the sprite's last are left open: the tile
    // reaches further, into what else TMEM holds.
    Scene spriteScene(const std::vector<GBICommand>& commands,
                      std::function<std::optional<uint32_t>(PixelArea)> colourAt, bool openBelow = false) {
        Scene scene;
        scene.commands = commands;
        scene.expected = [colourAt, openBelow](PixelArea a) -> std::optional<Colour> {
            if (openBelow && texelOf(corner, side, a.centre()) && a.y - float(corner.y) > float(side - 1)) {
                return std::nullopt;
            }
            const std::optional<uint32_t> colour = colourAt(a);
            return colour ? colourOf(*colour) : backgroundColour;
        };
        scene.rows = 64;
        // The console's filter, conversion and combiner round at steps of their own.
        scene.tolerance = scene.rdramTolerance = 3;
        return scene;
    }
};

TEST_F(OracleYuvGpu, a_yuv_sprite_loaded_by_the_games_sequence_is_drawn_as_the_console_converts_it) {
    struct Case {
        const char* name;
        Layout layout;
        bool twoCycles;
        bool rawTMEM;  // the tile reaches past what TMEM holds: sampled from TMEM itself
    };
    const Case cases[] = {
        {"16-bit texels, two cycles", Layout::interleaved, true, false},
        {"16-bit texels, one cycle", Layout::interleaved, false, false},
        {"chroma planes, two cycles", Layout::chromaPlanes, true, false},
        {"chroma planes, one cycle", Layout::chromaPlanes, false, false},
        {"16-bit texels, two cycles, a tile reaching past TMEM", Layout::interleaved, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSprite(rig.harness->rdram, c.layout);
        std::vector<GBICommand> load = loadSprite(c.layout);
        // 300 rows, clamped: more than TMEM holds.
        if (c.rawTMEM) load.back() = word(0xF2000000, (side - 1) << 14 | 299 * 4);
        const Layout layout = c.layout;
        const bool twoCycles = c.twoCycles;
        Scene scene = spriteScene(
            join(spriteBatch(rig.harness->rdram), c.twoCycles ? gameTwoCycleState() : gameOneCycleState(), load,
                 drawSprite(), gameStateAfter()),
            [layout, twoCycles](PixelArea a) -> std::optional<uint32_t> {
                // Two cycles filter the raw texel and convert the filtered one; one cycle converts
                // the texel at the pixel.
                const auto texel = twoCycles ? filteredTexel(layout, a) : pointTexel(layout, a);
                if (!texel) return std::nullopt;
                return opaque(finishedWithK4K5(converted(*texel, gameK), gameK));
            },
            c.rawTMEM);
        expectDrawn(scene);
        expectDrawnWithSpecialisedPipelines(scene);
    }
}

TEST_F(OracleYuvGpu, the_lists_own_convert_coefficients_convert_the_texels) {
    struct Case {
        const char* name;
        std::array<int32_t, 6> k;
        bool finishWithK4K5;  // the game's one-cycle combine, else TEXEL0 as it is
    };
    const Case cases[] = {
        {"the game's K0 to K3", gameK, false},
        {"all 0: Y alone", {0, 0, 0, 0, 0, 0}, false},
        {"negative and positive at the ends of nine bits", {-256, 255, -128, 127, 0, 0}, false},
        {"K4 and K5 of the same command in the combiner", {120, -30, -70, 200, 60, 100}, true},
    };
    const auto [passMux0, passMux1] = combineWords(pass(texel0), pass(texel0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSprite(rig.harness->rdram, Layout::interleaved);
        std::vector<GBICommand> state = gameOneCycleState();
        state.back() = setConvert(c.k);
        if (!c.finishWithK4K5) state.push_back(gbi::rdp::setCombine(passMux0, passMux1));
        const std::array<int32_t, 6> k = c.k;
        const bool finish = c.finishWithK4K5;
        Scene scene =
            spriteScene(join(spriteBatch(rig.harness->rdram), state, loadSprite(Layout::interleaved), drawSprite()),
                        [k, finish](PixelArea a) -> std::optional<uint32_t> {
                            const auto texel = pointTexel(Layout::interleaved, a);
                            if (!texel) return std::nullopt;
                            const auto rgb = converted(*texel, k);
                            return opaque(finish ? finishedWithK4K5(rgb, k) : rgb);
                        });
        expectDrawn(scene);
    }
}

// Point sampled, so that filtering and converting differ only in whether the texel is converted.
// Tile 1 is red RGBA16: a cycle that reads its own tile's texel there shows red.
TEST_F(OracleYuvGpu, the_texture_convert_field_says_which_texture_cycles_convert_and_what) {
    enum class Shown { converted, raw, red };
    struct Case {
        const char* name;
        uint32_t cycleType, convert;
        Cycle first, second;
        Shown shown;
    };
    const Cycle texel0InTheSecond{zeroA, zeroA, zeroC, texel0, zeroD, zeroD, zeroD, one};
    const Case cases[] = {
        {"one cycle, convert only", 0, convertOnly, pass(texel0), pass(texel0), Shown::converted},
        {"one cycle, filter and convert: the one texture cycle filters", 0, filterAndConvert, pass(texel0),
         pass(texel0), Shown::raw},
        {"one cycle, filter only", 0, filterOnly, pass(texel0), pass(texel0), Shown::raw},
        {"two cycles, convert only, TEXEL0", twoCycles, convertOnly, pass(texel0), pass(combined), Shown::converted},
        {"two cycles, convert only, TEXEL1 is tile 1's own", twoCycles, convertOnly, pass(texel1), pass(combined),
         Shown::red},
        {"two cycles, filter and convert, TEXEL1 is TEXEL0 converted", twoCycles, filterAndConvert, pass(texel1),
         pass(combined), Shown::converted},
        {"two cycles, filter and convert, TEXEL0 filtered", twoCycles, filterAndConvert, pass(texel0), pass(combined),
         Shown::raw},
        {"two cycles, filter and convert, the second cycle's TEXEL0", twoCycles, filterAndConvert, pass(texel0),
         texel0InTheSecond, Shown::converted},
        {"two cycles, filter only, TEXEL0", twoCycles, filterOnly, pass(texel0), pass(combined), Shown::raw},
        {"two cycles, filter only, TEXEL1 is tile 1's", twoCycles, filterOnly, pass(texel1), pass(combined),
         Shown::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSprite(rig.harness->rdram, Layout::interleaved);
        const auto [mux0, mux1] = combineWords(c.first, c.second);
        const std::vector<GBICommand> state = {gbi::f3dex2::setOtherModeH(20, 2, c.cycleType),
                                               gbi::f3dex2::setOtherModeH(9, 3, c.convert << 9), setConvert(gameK),
                                               gbi::rdp::setCombine(mux0, mux1)};
        const Shown shown = c.shown;
        const Scene scene =
            spriteScene(join(spriteBatch(rig.harness->rdram), state, loadSprite(Layout::interleaved), drawSprite()),
                        [shown](PixelArea a) -> std::optional<uint32_t> {
                            const auto texel = pointTexel(Layout::interleaved, a);
                            if (!texel) return std::nullopt;
                            if (shown == Shown::red) return rgba8(red);
                            return opaque(shown == Shown::raw ? *texel : converted(*texel, gameK));
                        });
        expectDrawnWithSpecialisedPipelines(scene);
    }
}

}  // namespace
}  // namespace Zorv::oracle
