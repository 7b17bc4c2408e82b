// The sprite microcodes' objects and backgrounds. Their records lie in RDRAM; the handlers read
// them and drive the RDP's tiles, TMEM loads and texture rectangles. Backgrounds are loaded into
// TMEM band by band, as the microcodes do, with the port's adjustments for a wider screen.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <xxhash.h>

#include "zorv/gbi_handlers.h"
#include "zorv/port_values.h"
#include "zorv/rdp.h"
#include "zorv/renderer_settings.h"
#include "zorv/rsp.h"
#include "zorv/state.h"
#include "zorv/texture_cache.h"

namespace Zorv {
namespace {

// Turns sprite and background records into tile setups, TMEM loads and rectangles or triangles.
// Object commands copy a record into the RSP's object area, may run a texture load from it, and
// then draw from offset 0 or from offset 24, where a sprite follows its load record. The object
// matrix is kept in RSP state by a separate command, so it has to arrive before an object that is
// placed by it. Background commands read their record straight from RDRAM, reject unusable sizes,
// and choose between a copy path, a double-precision path and a fixed-point path. Images are
// loaded through tile 7 and drawn through tile 0.
constexpr uint32_t objectRecordBytes = 24;
constexpr uint32_t textureFilterBits = 0x3000;  // of the other mode's high word
constexpr uint32_t cycleCopy = 2;
constexpr uint8_t formatColorIndexed = 2;
constexpr uint8_t clampBit = 2;
constexpr uint32_t skipMessageLimit = 10;
// A background that would draw more rectangles than this is cut off there.
constexpr uint32_t rectangleLimit = 65536;

// Bits 20 and 21 of the other mode's high word hold the cycle type; the value 2 is copy mode.
uint32_t cycleType(uint32_t high) { return (high >> 20) & 3; }

// Console bytes [address, + count) into an area that keeps RDRAM's host layout.
void copyRecords(const RDRAM& rdram, uint32_t address, uint8_t* area, uint32_t count) {
    // RDRAM keeps big-endian words in host order, so console byte 0 of a word sits at index 3. The
    // area gets the same swizzle, which makes console byte 5 land at area[6]. The area has to
    // start on a word boundary of the layout for this to hold.
    for (uint32_t i = 0; i < count; i++) area[i ^ 3] = rdram.readByte(address + i);
}

// Fields of an area in RDRAM's host layout.
struct AreaReader {
    // The reader doesn't own the area and checks no bounds, so offsets must stay inside the buffer
    // it was given. Multi-byte fields are assembled from single bytes, which makes them
    // independent of host byte order.
    const uint8_t* area;
    uint8_t byte(uint32_t o) const { return area[o ^ 3]; }
    uint16_t half(uint32_t o) const { return static_cast<uint16_t>((byte(o) << 8) | byte(o + 1)); }
    uint32_t word(uint32_t o) const { return (uint32_t{half(o)} << 16) | half(o + 2); }
};

// Positions are signed quarter pixels, sizes are 1/32 texels, and scales are texels per pixel with
// 1024 as 1.0. A scale of 512 therefore doubles the size on screen.
struct ObjectSprite {
    int16_t objX;
    uint16_t scaleW;
    uint16_t imageW;
    int16_t objY;
    uint16_t scaleH;
    uint16_t imageH;
    uint16_t imageStride;
    uint16_t imageAdrs;
    uint8_t imageFmt;
    uint8_t imageSiz;
    uint8_t imagePal;
    uint8_t imageFlags;
};

// The halfwords at offsets 6 and 14 are padding and are passed over. The initializer is
// positional, so its order has to follow the member order of ObjectSprite.
ObjectSprite readSprite(const AreaReader& r, uint32_t o) {
    return {static_cast<int16_t>(r.half(o)),      r.half(o + 2),  r.half(o + 4),  static_cast<int16_t>(r.half(o + 8)),
            r.half(o + 10),                       r.half(o + 12), r.half(o + 16), r.half(o + 18),
            r.byte(o + 20),                       r.byte(o + 21), r.byte(o + 22), r.byte(o + 23)};
}

// Row one of the 2x2 part is e[0], e[1] and gives x; row two is e[2], e[3] and gives y. The base
// scales apply to rectangles, while sprites use the four elements instead.
struct ObjectMatrix {
    double e[4];  // m1 to m4
    double x;     // X and Y in pixels
    double y;
    uint16_t baseScaleX;
    uint16_t baseScaleY;
};

ObjectMatrix readMatrix(const std::array<uint8_t, 24>& bytes) {
    const AreaReader r{bytes.data()};
    ObjectMatrix m;
    // The elements are signed 16.16 fixed point, so 0x00018000 becomes 1.5.
    for (uint32_t i = 0; i < 4; i++) m.e[i] = static_cast<int32_t>(r.word(4 * i)) / 65536.0;
    // The offsets are signed quarter pixels: a stored 10 becomes 2.5.
    m.x = static_cast<int16_t>(r.half(16)) / 4.0;
    m.y = static_cast<int16_t>(r.half(18)) / 4.0;
    m.baseScaleX = r.half(20);
    m.baseScaleY = r.half(22);
    return m;
}

// A background record, both layouts: copied backgrounds read tmemW and tmemH where scaled ones
// read their scales.
struct Background {
    // Image offsets count 1/32 texels, while image and frame sizes count quarter texels or pixels.
    // An imageW of 1280 is 320 texels, and an imageX of 64 starts at texel 2.
    uint16_t imageX;
    uint16_t imageW;
    int16_t frameX;
    uint16_t frameW;
    uint16_t imageY;
    uint16_t imageH;
    int16_t frameY;
    uint16_t frameH;
    uint32_t image;
    uint16_t imageLoad;
    uint8_t imageFmt;
    uint8_t imageSiz;
    uint16_t imagePal;
    uint16_t imageFlip;
    uint16_t scaleW;  // tmemW for G_BG_COPY
    uint16_t scaleH;  // tmemH
    int32_t imageYorig;
};

// The initializer is positional and must keep the member order of Background. It reads 36 bytes
// from the record's address, whichever of the two layouts is used.
Background readBackground(const RDRAM& rdram, uint32_t a) {
    return {rdram.readHalf(a),
            rdram.readHalf(a + 2),
            static_cast<int16_t>(rdram.readHalf(a + 4)),
            rdram.readHalf(a + 6),
            rdram.readHalf(a + 8),
            rdram.readHalf(a + 10),
            static_cast<int16_t>(rdram.readHalf(a + 12)),
            rdram.readHalf(a + 14),
            rdram.readWord(a + 16),
            rdram.readHalf(a + 20),
            rdram.readByte(a + 22),
            rdram.readByte(a + 23),
            rdram.readHalf(a + 24),
            rdram.readHalf(a + 26),
            rdram.readHalf(a + 28),
            rdram.readHalf(a + 30),
            static_cast<int32_t>(rdram.readWord(a + 32))};
}

// Returns true when the background must not be drawn. A size of at least 4 is one whole texel or
// pixel, so the later divisions and remainders by the image's width and height in texels can't
// meet zero.
bool skipBackground(const Background& bg) {
    if (bg.imageSiz <= 3 && bg.frameW >= 4 && bg.frameH >= 4 && bg.imageW >= 4 && bg.imageW <= 4095 &&
        bg.imageH >= 4 && bg.imageH <= 4095) {
        return false;
    }
    // The counter is shared by both background commands and lasts for the whole run, so a game
    // that sends bad records every frame prints ten lines and then stays quiet.
    static uint32_t reported = 0;
    if (reported < skipMessageLimit) {
        reported++;
        std::fprintf(stderr, "[zorv] background object skipped: image %ux%u frame %ux%u size %u\n",
                     unsigned{bg.imageW}, unsigned{bg.imageH}, unsigned{bg.frameW}, unsigned{bg.frameH},
                     unsigned{bg.imageSiz});
    }
    return true;
}

// Applies one wrap mode and one mask to both axes and leaves the shifts at 0.
void setTile(RDP& rdp, uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette = 0,
             uint8_t cm = 0, uint8_t mask = 0) {
    rdp.setTile(tile, fmt, siz, line, tmem, palette, cm, cm, mask, mask, 0, 0);
}

// Texture rectangles on tile 0 of one background command, cut off at the limit.
class BackgroundDrawer {
public:
    // The count starts at zero with each drawer, so the limit applies to a single background
    // command and not to a frame.
    explicit BackgroundDrawer(RDP& rdp) : rdp_(rdp) {}

    bool rectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int32_t s, int32_t t, int32_t dsdx,
                   int32_t dtdy) {
        // A false result means that nothing was drawn, so callers can skip work that belongs to
        // the rectangle, such as widening its texture bounds.
        if (drawn_ >= rectangleLimit) return false;
        drawn_++;
        rdp_.texRect(ulx, uly, lrx, lry, 0, static_cast<int16_t>(s), static_cast<int16_t>(t),
                     static_cast<int16_t>(dsdx), static_cast<int16_t>(dtdy), false);
        return true;
    }
    // Band loops test this before the next load, so reaching the limit also ends the TMEM loads
    // and not just the drawing.
    bool full() const { return drawn_ >= rectangleLimit; }

private:
    RDP& rdp_;
    uint32_t drawn_ = 0;
};

// The background flag and forced true bilinear filtering for the time a background draws.
class BackgroundScope {
public:
    // An inactive scope changes nothing and saves nothing. An active one reads the old filter
    // setting out of the packed flags before it overwrites it.
    BackgroundScope(RDP& rdp, bool active) : rdp_(rdp), active_(active) {
        if (!active_) return;
        savedFlag_ = rdp.backgroundDrawing;
        savedBilerp_ = static_cast<uint8_t>((rdp.extendedFlags & RDP::trueBilerpMask) >> RDP::trueBilerpShift);
        rdp.backgroundDrawing = 1;
        rdp.setForceTrueBilerp(2);
    }
    ~BackgroundScope() {
        // Without this test an inactive scope would write its zero defaults over the state that
        // was in force.
        if (!active_) return;
        rdp_.setForceTrueBilerp(savedBilerp_);
        rdp_.backgroundDrawing = savedFlag_;
    }
    BackgroundScope(const BackgroundScope&) = delete;
    BackgroundScope& operator=(const BackgroundScope&) = delete;

private:
    RDP& rdp_;
    bool active_;
    uint8_t savedFlag_ = 0;
    uint8_t savedBilerp_ = 0;
};

// The whole-image path of "Framebuffer Fast Path": the image's hash keys the command's record of
// draw calls, and an image that a texture pack replaces, or that lies in a framebuffer region that
// can be copied, is drawn at once.
class FastPath {
public:
    // Hashes rowBytes * rows bytes of the image plus its format fields, opens the draw record
    // under that hash, and then decides whether the image can be drawn in one piece. With the
    // enhancement off it returns at once, and all three getters keep their false or zero defaults.
    FastPath(State& state, const Background& bg, uint32_t address, uint32_t rowBytes, uint32_t rows)
        : state_(state) {
        const EnhancementConfiguration* enhancements = state.shared.enhancementConfig;
        if (enhancements == nullptr || !enhancements->framebufferFastPath) return;
        enabled_ = true;
        const uint32_t size = rowBytes * rows;
        XXH3_state_t* stream = XXH3_createState();
        XXH3_64bits_reset(stream);
        const std::span<const uint8_t> bytes = state.rdram.bytes(address, size);
        XXH3_64bits_update(stream, bytes.data(), bytes.size());
        // Pixel bytes alone can't tell two readings of the same data apart, so size, format, load
        // type and palette are hashed too. The 16-bit fields go in low byte first, which keeps the
        // hash independent of host byte order.
        const uint8_t tail[6] = {bg.imageSiz,
                                 bg.imageFmt,
                                 static_cast<uint8_t>(bg.imageLoad & 0xFF),
                                 static_cast<uint8_t>(bg.imageLoad >> 8),
                                 static_cast<uint8_t>(bg.imagePal & 0xFF),
                                 static_cast<uint8_t>(bg.imagePal >> 8)};
        XXH3_64bits_update(stream, tail, sizeof tail);
        hash_ = XXH3_64bits_digest(stream);
        XXH3_freeState(stream);
        // Pairs with the call in the destructor. The object has to live until the last draw of the
        // background, or later draws would fall outside the record.
        state.beginS2DCommand(hash_);

        // A replacement settles the question without the framebuffer lookup, so it also works when
        // GPU copies are turned off.
        if (TextureCache* cache = state.shared.textureCache; cache != nullptr && cache->hasReplacementHash(hash_)) {
            whole_ = true;
            return;
        }
        const EmulatorConfiguration* emulator = state.shared.emulatorConfig;
        if (emulator == nullptr || !emulator->copyWithGPU) return;
        FramebufferManager& framebuffers = state.framebufferManager;
        Framebuffer* framebuffer = framebuffers.findMostRecentOverlapping(address, address + size);
        FramebufferTile region;
        const uint32_t texels = bg.imageW >> 2;
        // The lookup may find no framebuffer, so the pointer is tested before it is used. The
        // region itself is not kept; what counts here is whether one could be formed.
        whole_ = framebuffer != nullptr &&
                    framebuffers.regionFromAddress(*framebuffer, address, address + size, texels, rows, region);
    }
    ~FastPath() {
        // Matches the begin call, which was made exactly when enabled_ was set, on the early
        // returns of the constructor too.
        if (enabled_) state_.endS2DCommand();
    }
    FastPath(const FastPath&) = delete;
    FastPath& operator=(const FastPath&) = delete;

    bool enabled() const { return enabled_; }
    // Whether the image is drawn whole.
    bool whole() const { return whole_; }
    uint64_t hash() const { return hash_; }

private:
    State& state_;
    bool enabled_ = false;
    bool whole_ = false;
    uint64_t hash_ = 0;
};

// Computes the rectangle in doubles, then converts to the RDP's units: quarter pixels for edges,
// 1/32 texels for s and t, and 1/1024 texel steps. Mode 1 adds the matrix's offset and base scale.
// Tile 0 must already be set up, which drawObject does.
void drawObjectRectangle(State& state, const ObjectSprite& sprite, uint32_t mode) {
    RDP& rdp = *state.rdp;
    const PortValues& values = port();
    double x = sprite.objX / 4.0;
    double y = sprite.objY / 4.0;
    double sx = sprite.scaleW / 1024.0;
    double sy = sprite.scaleH / 1024.0;
    const double texelsW = sprite.imageW / 32.0;
    const double texelsH = sprite.imageH / 32.0;
    if (mode == 1) {
        const ObjectMatrix m = readMatrix(state.rsp->objectMatrix);
        double bx = m.baseScaleX / 1024.0;
        double by = m.baseScaleY / 1024.0;
        // The base scale is unsigned, so this catches zero, for instance when no matrix has been
        // loaded. It then counts as 1.0, which avoids a division by zero.
        if (!(bx > 0.0)) bx = 1.0;
        if (!(by > 0.0)) by = 1.0;
        // A base scale above 1.0 shrinks the object: with 2048, which is 2.0, an object at x = 40
        // moves to 20 before the offset is added, and 32 texels at scale 1.0 cover 16 pixels.
        x = x / bx + m.x;
        y = y / by + m.y;
        sx *= bx;
        sy *= by;
    }
    const bool viewFlag = values.get_view_flag();
    const uint32_t imageW = sprite.imageW >> 5;
    const uint32_t imageH = sprite.imageH >> 5;
    // The card screen's 40 x 32 marker sits a little lower than the widened layout wants.
    if (viewFlag && !values.get_card_box_flag() && imageW == 40 && imageH == 32 &&
        sprite.imageFmt == formatColorIndexed && sprite.imageSiz == 1 && std::fabs(x - 141.0) < 0.5) {
        y -= 16.0;
    }

    auto dsdx = static_cast<int32_t>(std::trunc(sx * 1024.0));
    auto dtdy = static_cast<int32_t>(std::trunc(sy * 1024.0));
    int32_t s0 = 0;
    int32_t t0 = 0;
    const bool flipS = (sprite.imageFlags & 0x01) != 0;
    const bool flipT = (sprite.imageFlags & 0x10) != 0;
    // A flipped axis starts at its last texel and steps backwards. An imageW of 1024 is 32 texels,
    // so s0 becomes 31 * 32 = 992.
    if (flipS) {
        s0 = static_cast<int32_t>((texelsW - 1.0) * 32.0);
        dsdx = -dsdx;
    }
    if (flipT) {
        t0 = static_cast<int32_t>((texelsH - 1.0) * 32.0);
        dtdy = -dtdy;
    }
    const auto ulx = static_cast<int32_t>(std::trunc(x * 4.0));
    const auto uly = static_cast<int32_t>(std::trunc(y * 4.0));
    // The scale divides, since it counts texels per pixel. An object at 10 pixels with 32 texels
    // and a scaleW of 512 ends at 32 / 0.5 + 10 = 74 pixels, so lrx is 296.
    auto lrx = static_cast<int32_t>(std::trunc((texelsW / sx + x) * 4.0));
    auto lry = static_cast<int32_t>(std::trunc((texelsH / sy + y) * 4.0));
    // Copy mode writes four pixels per cycle, so its s step covers four texels, and it treats the
    // right and bottom edges as inclusive, which is why both move in by one pixel.
    if (cycleType(rdp.otherModeHigh) == cycleCopy) {
        dsdx *= 4;
        lrx -= 4;
        lry -= 4;
    }
    if (!(ulx < lrx && uly < lry)) return;

    const auto draw = [&rdp](int32_t a, int32_t b, int32_t c, int32_t d, int32_t s, int32_t t, int32_t ds,
                             int32_t dt) {
        rdp.texRect(a, b, c, d, 0, static_cast<int16_t>(s), static_cast<int16_t>(t), static_cast<int16_t>(ds),
                    static_cast<int16_t>(dt), false);
    };
    // The card screen's 64 x 32 frame tiles: drawn as their own kind, over the whole screen, and
    // into the margins the widened layout leaves.
    if (mode != 0 || imageW != 64 || imageH != 32 || sprite.imageFmt != formatColorIndexed ||
        sprite.imageSiz != 0) {
        draw(ulx, uly, lrx, lry, s0, t0, dsdx, dtdy);
        return;
    }
    // The kind is RDP state that outlasts this call, so it is put back after drawing; otherwise
    // later rectangles would be taken for frame tiles.
    const uint8_t savedKind = rdp.rectangleKind;
    rdp.setRectangleKind(1);
    if (!viewFlag) {
        draw(ulx, uly, lrx, lry, s0, t0, dsdx, dtdy);
    } else {
        rdp.pushScissor();
        // The limits are quarter pixels, so this opens the scissor to 320 x 240. The push before
        // it and the pop after it leave the game's own scissor in place.
        rdp.setScissor(rdp.scissorStack.top().mode, 0, 0, 1280, 960, {});
        draw(ulx, uly, lrx, lry, s0, t0, dsdx, dtdy);
        // Margins are filled only for unscaled, unflipped tiles, because the fixed texture offsets
        // below assume one texel per pixel. In copy mode dsdx is 4096, so the fill is skipped
        // there as well.
        if (dsdx == 1024 && dtdy == 1024 && !flipS && !flipT) {
            // A tile that starts 16 pixels in is continued to the left edge with its own last 16
            // columns: s = 1536 is texel 48 of 64. The next line does the same upwards with t =
            // 512, row 16 of 32, and the third fills the corner that both leave open.
            if (ulx == 64) draw(0, uly, 64, lry, 1536, 0, dsdx, dtdy);
            if (uly == 64) draw(ulx, 0, lrx, 64, 0, 512, dsdx, dtdy);
            if (ulx == 64 && uly == 64) draw(0, 0, 64, 64, 1536, 512, dsdx, dtdy);
        }
        rdp.popScissor();
    }
    rdp.setRectangleKind(savedKind);
}

// Transforms the four corners of the object by the full matrix and draws two triangles, since a
// rotated object can't be a texture rectangle. The caller has ruled out zero scales, which divide
// here.
void drawObjectSprite(State& state, const ObjectSprite& sprite) {
    RDP& rdp = *state.rdp;
    const PortValues& values = port();
    const ObjectMatrix m = readMatrix(state.rsp->objectMatrix);
    const double texelsW = sprite.imageW / 32.0;
    const double texelsH = sprite.imageH / 32.0;
    const double x0 = sprite.objX / 4.0;
    const double y0 = sprite.objY / 4.0;
    const double x1 = x0 + texelsW / (sprite.scaleW / 1024.0);
    const double y1 = y0 + texelsH / (sprite.scaleH / 1024.0);
    const bool cardBox = values.get_card_box_flag();

    const double cornersX[4] = {x0, x1, x0, x1};
    const double cornersY[4] = {y0, y0, y1, y1};
    // A flip swaps the two ends of the axis instead of changing the geometry. For 32 texels the
    // range 0 to 64 becomes 64 to 0.
    const float sLow = (sprite.imageFlags & 0x01) != 0 ? static_cast<float>(2.0 * texelsW) : 0.0f;
    const float tLow = (sprite.imageFlags & 0x10) != 0 ? static_cast<float>(2.0 * texelsH) : 0.0f;
    const float sHigh = (sprite.imageFlags & 0x01) != 0 ? 0.0f : static_cast<float>(2.0 * texelsW);
    const float tHigh = (sprite.imageFlags & 0x10) != 0 ? 0.0f : static_cast<float>(2.0 * texelsH);
    float px[4];
    float py[4];
    for (int i = 0; i < 4; i++) {
        auto x = static_cast<float>(m.e[0] * cornersX[i] + m.e[1] * cornersY[i] + m.x);
        auto y = static_cast<float>(m.e[2] * cornersX[i] + m.e[3] * cornersY[i] + m.y);
        // The viewport mapping comes after the matrix, so it moves final screen positions and
        // leaves the object's own rotation and scale to the matrix.
        if (cardBox) {
            x = values.to_viewport_x(x);
            y = values.to_viewport_y(y);
        }
        px[i] = x;
        py[i] = y;
    }
    const float cs[4] = {sLow, sHigh, sLow, sHigh};
    const float ct[4] = {tLow, tLow, tHigh, tHigh};
    // Upper-left, upper-right, lower-left; upper-right, lower-right, lower-left.
    constexpr int order[6] = {0, 1, 2, 1, 3, 2};
    float positions[24];
    float texcoords[12];
    const float colors[24] = {};
    for (int v = 0; v < 6; v++) {
        const int c = order[v];
        positions[4 * v] = px[c];
        positions[4 * v + 1] = py[c];
        positions[4 * v + 2] = 0.0f;
        positions[4 * v + 3] = 1.0f;
        texcoords[2 * v] = cs[c];
        texcoords[2 * v + 1] = ct[c];
    }

    const uint32_t savedHigh = rdp.otherModeHigh;
    // Clearing both filter bits selects point sampling for these triangles. The whole high word
    // was saved first and is restored after the draw, so the game's filter stays in effect for
    // what follows.
    rdp.setOtherMode(savedHigh & ~textureFilterBits, rdp.otherModeLow);
    rdp.drawScreenTriangles(2, positions, texcoords, colors, 0, 0);
    // The corners hold the extremes of both texture axes, so adding the four of them covers the
    // full range the triangles sample, flipped or not.
    for (int c = 0; c < 4; c++) rdp.extendTextureBounds(cs[c], ct[c]);
    rdp.setOtherMode(savedHigh, rdp.otherModeLow);
}

// mode 0 rectangle, 1 rectangle placed by the object matrix, 2 sprite.
void drawObject(State& state, uint32_t offset, uint32_t mode) {
    const ObjectSprite sprite = readSprite(AreaReader{state.rsp->objectArea.data()}, offset);
    // Sizes under 32 are less than one texel and would make the tile size below go negative; zero
    // scales would divide by zero in both drawing paths.
    if (sprite.imageW < 32 || sprite.imageH < 32 || sprite.scaleW == 0 || sprite.scaleH == 0) return;
    RDP& rdp = *state.rdp;
    // Bit 0 of the object render mode turns clamping off. Otherwise both axes clamp, so filtering
    // at the border doesn't read past the image.
    const uint8_t cm = (state.rsp->objRenderMode & 1) != 0 ? 0 : clampBit;
    rdp.setTile(0, sprite.imageFmt, sprite.imageSiz, sprite.imageStride, sprite.imageAdrs, sprite.imagePal & 15, cm,
                cm, 0, 0, 0, 0);
    // Shifting by 3 turns 1/32 texels into quarter texels, and taking off 4 gives the last texel:
    // 1024 becomes 124, which is texel 31.
    rdp.setTileSize(0, 0, 0, static_cast<uint16_t>((sprite.imageW >> 3) - 4),
                    static_cast<uint16_t>((sprite.imageH >> 3) - 4));
    if (mode == 2) {
        drawObjectSprite(state, sprite);
    } else {
        drawObjectRectangle(state, sprite, mode);
    }
}

// Runs the load record at the start of the object area, unless the status words say that its
// texture is already in TMEM. The record's type supplies the tile format and the kind of load.
void objectTextureLoad(State& state) {
    RSP& rsp = *state.rsp;
    RDP& rdp = *state.rdp;
    const AreaReader r{rsp.objectArea.data()};
    const uint32_t type = r.word(0);
    const uint32_t image = r.word(4);
    const uint16_t tmem = r.half(8);
    const uint16_t tsize = r.half(10);
    const uint16_t tline = r.half(12);
    const uint16_t sid = r.half(14);
    const uint32_t flag = r.word(16);
    const uint32_t mask = r.word(20);

    // The status id is a byte offset into four words, so a sid of 8 selects word 2. The final mask
    // keeps the index in range for other values.
    uint32_t& status = rsp.objectTextureStatus[(sid / 4) & 3];
    // Equal masked bits mean that an earlier load left this texture in place, so the load is
    // skipped. A flag with bits outside its mask can't match and loads every time.
    if (flag == (status & mask)) return;
    // Bits outside the mask are kept, so several textures can share one status word.
    status = (flag & mask) | (status & ~mask);

    rdp.setTextureImage(0, 2, static_cast<uint16_t>(tsize + 1), rsp.fromSegmented(image));
    // Rebuilds the low part of a set-tile word: format and size from bits 8 to 15 of type, the
    // line from tsize, and the TMEM address. With a tsize of 31 and a type mask byte of 0xFC, 32
    // << 7 puts 8 into the line field, the eight 64-bit words that 32 texels of 16 bits take.
    const uint32_t e = ((type << 8) & 0xFF0000) | (((uint32_t{tsize} + 1) & ((type >> 16) & 0xFF)) << 7) | tmem;
    setTile(rdp, 7, static_cast<uint8_t>((e >> 21) & 7), static_cast<uint8_t>((e >> 19) & 3),
            static_cast<uint16_t>((e >> 9) & 0x1FF), static_cast<uint16_t>(e & 0x1FF));
    // Rebuilds the corner word of a load. A tsize of 31 gives an lrs of 124, and the low twelve
    // bits of tline become lrt; higher bits of tline are merged into lrs.
    const uint32_t q = ((uint32_t{tsize} << 14) & 0xFFC000) | tline;
    const auto lrs = static_cast<uint16_t>(q >> 12);
    const auto lrt = static_cast<uint16_t>(q & 0xFFF);
    // The low six bits match those of the RDP's own palette, tile and block load commands. A
    // different value loads nothing, although the status word has been updated by then.
    switch (type & 0x3F) {
        case 0x30:
            rdp.loadTLUT(7, 0, 0, lrs, 0);
            break;
        case 0x34:
            rdp.loadTile(7, 0, 0, lrs, lrt);
            break;
        case 0x33:
            rdp.loadBlock(7, 0, 0, lrs, lrt);
            break;
        default:
            break;
    }
}

// Copies the load record (and what follows it) and runs the load.
void loadObjectTexture(State& state, const DisplayListCommand& c) {
    // The command stores the length less one. The mask makes a stored 0xFF wrap to 0, so that
    // nothing is copied and the load runs on what the area already holds.
    const uint32_t count = (c.bits0(0, 8) + 1) & 0xFF;
    copyRecords(state.rdram, state.rsp->fromSegmentedMasked(c.w1), state.rsp->objectArea.data(), count);
    objectTextureLoad(state);
}

// Copies one 24-byte sprite record to the start of the area, overwriting any load record there,
// which is why the matching draws use offset 0.
void copyObject(State& state, const DisplayListCommand& c) {
    copyRecords(state.rdram, state.rsp->fromSegmented(c.w1), state.rsp->objectArea.data(), objectRecordBytes);
}

// Copied backgrounds: 16- and 32-bit images in bands of the rows TMEM holds, 4- and 8-bit images
// loaded as 16-bit words.
void backgroundCopy(State& state, const Background& bg, uint32_t address) {
    RDP& rdp = *state.rdp;
    BackgroundDrawer drawer(rdp);
    const bool indexed = bg.imageFmt == formatColorIndexed;
    const int32_t frameRight = bg.frameX + bg.frameW - 4;
    if (bg.imageSiz >= 2) {
        // Color-indexed images lose half of the rows, because the upper half of TMEM holds the
        // palette.
        const uint32_t bandRows = indexed ? bg.scaleH / 2u : bg.scaleH;
        // Less than 4 is not even one row; stopping here also keeps zero out of the division that
        // counts the bands.
        if (bandRows < 4) return;
        // A width of 1280 is 320 texels, and at four 16-bit texels per 64-bit word that makes a
        // line of 80.
        const auto line = static_cast<uint16_t>(bg.imageW >> 4);
        const auto palette = static_cast<uint8_t>(bg.imagePal);
        rdp.setTextureImage(bg.imageFmt, bg.imageSiz, static_cast<uint16_t>(bg.imageW >> 2), address);
        setTile(rdp, 7, bg.imageFmt, bg.imageSiz, line, 0, palette);
        setTile(rdp, 0, bg.imageFmt, bg.imageSiz, line, 0, palette);
        const auto lrs = static_cast<uint16_t>(bg.imageW - 4);
        const uint32_t rowBytes = ((uint32_t{bg.imageW} >> 2) << bg.imageSiz) >> 1;
        const FastPath fast(state, bg, address, rowBytes, bg.imageH >> 2);
        if (fast.whole()) {
            rdp.setTileSize(0, 0, 0, lrs, static_cast<uint16_t>(bg.imageH - 4));
            rdp.loadTile(7, 0, 0, lrs, static_cast<uint16_t>(bg.imageH - 4));
            // The override ties tile 0 to the hash of the whole image for this one draw. It must
            // go back to 0 right after it, or later uses of the tile would take this image's hash.
            rdp.tileHashOverrides[0] = fast.hash();
            drawer.rectangle(bg.frameX, bg.frameY, frameRight, bg.frameY + bg.frameH - 4, 0, 0, 4096, 1024);
            rdp.tileHashOverrides[0] = 0;
            return;
        }
        rdp.setTileSize(0, 0, 0, lrs, static_cast<uint16_t>(bandRows - 4));
        const uint32_t bands = bg.imageH / bandRows;
        for (uint32_t i = 0; i < bands && !drawer.full(); i++) {
            // Quarter rows serve as both the image row to load and the distance down the screen.
            // Since the band is loaded to the start of TMEM, its rectangle begins at t = 0.
            const uint32_t top = bandRows * i;
            rdp.loadTile(7, 0, static_cast<uint16_t>(top), lrs, static_cast<uint16_t>(top + bandRows - 4));
            drawer.rectangle(bg.frameX, bg.frameY + static_cast<int32_t>(top), frameRight,
                             bg.frameY + static_cast<int32_t>(top + bandRows) - 4, 0, 0, 4096, 1024);
        }
        return;
    }

    const uint32_t texels = bg.imageW >> 2;
    const uint32_t imageBytes = texels << bg.imageSiz;  // in 4-bit units
    // Rows are padded to whole 64-bit words. An 8-bit row of 320 texels is 640 units of 4 bits, or
    // 320 bytes.
    const uint32_t rowBytes = ((imageBytes / 2) + 7) & ~7u;
    // A single 4-bit texel rounds to no bytes, and the division below would then be by zero.
    if (rowBytes == 0) return;
    // A 320-byte row gives 12 rows per band, or 6 when the palette takes half of TMEM. The lower
    // limit of one row keeps the loop moving when a row is larger than that.
    const uint32_t bandRows = std::max((indexed ? 2048u : 4096u) / rowBytes, 1u);
    rdp.setTextureImage(0, 2, static_cast<uint16_t>(imageBytes >> 2), address);
    setTile(rdp, 7, 0, 2, static_cast<uint16_t>(rowBytes / 8), 0);
    setTile(rdp, 0, bg.imageFmt, bg.imageSiz, static_cast<uint16_t>(rowBytes / 8), 0,
            static_cast<uint8_t>(bg.imagePal), clampBit);
    const uint32_t rows = bg.imageH >> 2;
    for (uint32_t k = 0; k < rows && !drawer.full(); k += bandRows) {
        const uint32_t n = std::min(bandRows, rows - k);
        // The count of 4-bit units equals four times the count of 16-bit texels, so it can stand
        // as a coordinate in quarter texels: 640 units give an lrs of 636, the texel 159.
        rdp.loadTile(7, 0, static_cast<uint16_t>(4 * k), static_cast<uint16_t>((imageBytes & 0x7FFC) - 4),
                     static_cast<uint16_t>(4 * (k + n) - 4));
        // Set again for every band, since the last one may be shorter and the clamp has to stop at
        // its own last row.
        rdp.setTileSize(0, 0, 0, static_cast<uint16_t>(texels * 4 - 4), static_cast<uint16_t>(4 * n - 4));
        drawer.rectangle(bg.frameX, bg.frameY + static_cast<int32_t>(4 * k), frameRight,
                         bg.frameY + static_cast<int32_t>(4 * (k + n)) - 4, 0, 0, 4096, 1024);
    }
}

// Scaled 4- and 8-bit backgrounds, computed in double precision, with the port's widescreen
// extension of full-screen backgrounds.
void backgroundScaledDouble(State& state, const Background& bg, uint32_t address) {
    RDP& rdp = *state.rdp;
    const PortValues& values = port();
    const double fw = bg.frameW / 4.0;
    const double fh = bg.frameH / 4.0;
    double x0 = bg.frameX / 4.0;
    const double y0 = bg.frameY / 4.0;
    const double sx = bg.scaleW / 1024.0;
    double sy = bg.scaleH / 1024.0;
    const int64_t iw = bg.imageW >> 2;
    const int64_t ih = bg.imageH >> 2;
    // The count of image columns the frame shows, which may exceed the image's width; the piece
    // loop then repeats the image.
    double columns = sx * fw;
    const double rows = sy * fh;
    int64_t c0 = (bg.imageX >> 5) % iw;
    const int64_t r0 = (bg.imageY >> 5) % ih;
    const uint32_t rb = static_cast<uint32_t>(iw << bg.imageSiz) >> 1;
    // A row's length in bytes, rounded up to a multiple of 8, in spite of the name.
    const uint32_t rowWords = (rb + 7) & 0x7FF8;
    // An image whose rows round to no bytes cannot be banded.
    if (rowWords == 0) return;
    const uint32_t capacity = (bg.imageFmt == formatColorIndexed ? 2048u : 4096u) / rowWords;
    const auto line = static_cast<uint16_t>((rb + 7) >> 3);
    double ty = y0;
    const double yb = y0 + fh;
    int32_t dtdy = bg.scaleH;

    const bool copyCycle = cycleType(rdp.otherModeHigh) == cycleCopy;
    const uint32_t savedHigh = rdp.otherModeHigh;
    const uint32_t savedLow = rdp.otherModeLow;
    // A copy, not a reference: setCombine further down changes the current combine state, and the
    // old value is needed at the end.
    const RDP::Combine savedCombine = rdp.combineStack.top();
    if (copyCycle) {
        // Clears the cycle type, which selects one-cycle mode, and sets the filter field to
        // bilinear, since copy mode can neither scale freely nor filter. The other mode and the
        // combiner are restored after the last band.
        rdp.setOtherMode((savedHigh & 0xFFCFCFFF) | 0x2000, 0x0F0A4000);
        rdp.setCombine(0xFCFFFFFF, 0xFFFCF279);
    }

    // Frame values are quarter pixels, so the frame must begin within 16 pixels of the left edge,
    // reach at least x = 304, and start between 0.25 and 16 pixels down.
    const bool extend = values.get_view_flag() && bg.frameX <= 64 && bg.frameX + bg.frameW >= 1216 &&
                        bg.frameY >= 1 && bg.frameY <= 64;
    if (extend) {
        // Spans x from -640 to 960 and y from 0, the image wrapping seamlessly.
        c0 = std::lround(double(c0 + iw) - std::fmod(sx * (x0 + 640.0), double(iw))) % iw;
        if (c0 < 0) c0 += iw;
        // The same rows now fill the strip above the frame too, while the bottom edge stays put.
        // For 208 rows over 208 pixels that start at 16, sy becomes 208 / 224 and dtdy 951.
        sy = rows / (fh + y0);
        dtdy = static_cast<int32_t>(std::lround(sy * 1024.0));
        columns += (1600.0 - fw) * sx;
        x0 = -640.0;
        ty = 0.0;
    }

    const BackgroundScope scope(rdp, true);
    const uint8_t savedKind = rdp.rectangleKind;
    if (extend) {
        rdp.setRectangleKind(2);
        rdp.pushScissor();
        const RDP::Scissor& current = rdp.scissorStack.top();
        AlignmentRecord wide;
        wide.originLeft = 0;
        wide.originRight = 1024;
        // Keeps the game's top and bottom limits and replaces only the horizontal ones, so the
        // image can spread sideways without covering more of the height. The matching pop is at
        // the end of the function.
        rdp.setScissor(current.mode, 0, current.rect.uly, 0, current.rect.lry, wide);
    }
    setTile(rdp, 7, 0, 2, line, 0);
    setTile(rdp, 0, bg.imageFmt, bg.imageSiz, line, 0, static_cast<uint8_t>(bg.imagePal), clampBit);

    BackgroundDrawer drawer(rdp);
    if (rows > 0.0) {
        // Two rows of each load are set aside as neighbours above and below the band, so bilinear
        // filtering doesn't show seams between bands. Below a capacity of three there is no room
        // for them.
        const uint32_t usable = capacity < 3 ? capacity : capacity - 2;
        const double firstWidth = std::min(double(iw - c0), columns);
        int64_t q = r0;
        double done = 0.0;
        while (done < rows && !drawer.full()) {
            // A band ends at whichever comes first: TMEM is full, the needed rows run out, or the
            // image ends. The last limit means that a single load doesn't wrap vertically.
            const uint32_t band = std::min({usable, static_cast<uint32_t>(std::ceil(rows - done)),
                                            static_cast<uint32_t>(ih - q)});
            if (band == 0) break;  // no row fits TMEM
            int64_t first = q;
            int64_t last = q + band - 1;
            if (capacity >= 3) {
                // Rows outside the image don't exist, so the neighbour row is left out at the top
                // and at the bottom. Later, n is the index of the last loaded row and not the
                // number of rows.
                first = q > 0 ? q - 1 : q;
                last = std::min<int64_t>(ih - 1, q + band);
            }
            const int64_t n = last - first;
            // The texture image starts at the band's first row, so the load's own t begins at 0
            // however tall the image is.
            rdp.setTextureImage(0, 2, static_cast<uint16_t>((iw << bg.imageSiz) >> 2),
                                address + static_cast<uint32_t>(first) * rb);
            rdp.loadTile(7, 0, 0, static_cast<uint16_t>(((iw << bg.imageSiz) & 0x7FFC) - 4),
                         static_cast<uint16_t>(4 * n));
            rdp.setTileSize(0, 0, 0, static_cast<uint16_t>((bg.imageW & 0xFFC) - 4), static_cast<uint16_t>(4 * n));
            // Top and bottom come from the same formula, so one band's bottom rounds to exactly
            // the next one's top, with no gap or overlap. The bottom is held to the frame's edge,
            // since the last band is rounded up to a whole row.
            const auto top = static_cast<int32_t>(std::lround((done / sy + ty) * 4.0));
            const auto bottom = static_cast<int32_t>(std::lround(std::min(yb, (done + band) / sy + ty) * 4.0));
            // Skips the neighbour row loaded above the band; 32 is one texel row.
            const int32_t t = capacity >= 3 && q > 0 ? 32 : 0;
            if (columns > 0.0) {
                // Maps a range of columns to screen edges, with the same rounding on both sides so
                // that neighbouring pieces meet. Ranges that round to nothing are dropped. When
                // neighbour rows were loaded, the bounds are widened to cover what filtering may
                // read.
                const auto piece = [&](double from, double width, int32_t s, float lowS, float highS) {
                    const auto left = static_cast<int32_t>(std::lround((from / sx + x0) * 4.0));
                    const auto right = static_cast<int32_t>(std::lround(((from + width) / sx + x0) * 4.0));
                    if (!(left < right && top < bottom)) return;
                    if (!drawer.rectangle(left, top, right, bottom, s, t, bg.scaleW, dtdy)) return;
                    if (capacity >= 3) {
                        rdp.extendTextureBounds(lowS, 0.0f);
                        rdp.extendTextureBounds(highS, static_cast<float>(n + 1));
                    }
                };
                // The first piece runs from column c0 to the image's right edge. The loop after it
                // starts again at column 0 and repeats the image: with c0 = 304 and 320 columns,
                // 16 columns come first and then pieces of up to 320.
                piece(0.0, firstWidth, static_cast<int32_t>(32 * c0), static_cast<float>(std::max<int64_t>(c0 - 1, 0)),
                      static_cast<float>(std::min<double>(double(iw), double(c0) + firstWidth + 1.0)));
                for (double a = double(iw - c0); a < columns && !drawer.full(); a += double(iw)) {
                    const double width = std::min(double(iw), columns - a);
                    piece(a, width, 0, 0.0f, static_cast<float>(std::min(double(iw), width + 1.0)));
                }
            }
            done += band;
            // After the image's last row the next band starts again at row 0.
            q = (q + band) % ih;
        }
    }

    rdp.setRectangleKind(savedKind);
    if (copyCycle) {
        rdp.setOtherMode(savedHigh, savedLow);
        rdp.setCombine(savedCombine.w0, savedCombine.w1);
    }
    if (extend) rdp.popScissor();
}

// Scaled backgrounds in the microcode's fixed point: only the visible part, in bands of the rows
// TMEM holds, with rows that wrap from the image's end to its start.
class FixedPointBackground {
public:
    // Keeps a reference to the background record, so the record must outlive this object. The
    // object holds the position of one draw and is meant for a single call of draw.
    FixedPointBackground(State& state, const Background& bg, uint32_t address)
        : state_(state), rdp_(*state.rdp), bg_(bg), address_(address), drawer_(*state.rdp) {}

    // Clips the frame to the image and the scissor, works out which band the first visible row
    // falls in, and then alternates loadBand with one rectangle until the rows run out. Screen
    // positions within bands are kept in 1/1024 rows, so fractions carry over from band to band.
    void draw() {
        // A zero scale would divide by zero below, so the smallest nonzero one is used.
        const int32_t sw = std::max<int32_t>(bg_.scaleW, 1);
        const int32_t sh = std::max<int32_t>(bg_.scaleH, 1);
        const int32_t frameW = bg_.frameW;
        const int32_t frameH = bg_.frameH;
        // The part of the frame that the scaled image doesn't reach, with the image's extent less
        // one rounded down to whole pixels. An image of 1280 at scale 1024 covers (1280 - 1) & ~3
        // = 1276, so a frame of 1280 gives 4.
        const int32_t ew = std::max(frameW - ((((int32_t{bg_.imageW} * 1024) / sw) - 1) & ~3), 0);
        const int32_t eh = std::max(frameH - ((((int32_t{bg_.imageH} * 1024) / sh) - 1) & ~3), 0);
        const bool flipped = (bg_.imageFlip & 1) != 0;
        const int32_t fx = flipped ? bg_.frameX + ew : bg_.frameX;
        const FixedRect& scissor = rdp_.scissorStack.top().rect;
        // How far the frame sticks out of the scissor on each side, in quarter pixels and not
        // below zero.
        const int32_t clipL = std::max(scissor.ulx - fx, 0);
        const int32_t clipT = std::max(scissor.uly - bg_.frameY, 0);
        const int32_t clipR = std::max(fx + frameW - ew - scissor.lrx, 0);
        const int32_t clipB = std::max(bg_.frameY + frameH - eh - scissor.lry, 0);
        const auto vw = static_cast<int16_t>(frameW - ew - clipL - clipR);
        const auto vh = static_cast<int16_t>(frameH - eh - clipT - clipB);
        if (vw < 1 || vh < 1) return;

        const int32_t imageW8 = 8 * int32_t{bg_.imageW};
        const int32_t imageH8 = 8 * int32_t{bg_.imageH};
        // Turns the clipped distance into 1/32 texels: 40 quarter pixels at scale 1024 give 320,
        // ten texels. A flipped image begins at the right of the screen, so its first column
        // depends on the right-hand clip.
        int32_t x = bg_.imageX + (((flipped ? clipR : clipL) * sw) >> 7);
        int32_t y = bg_.imageY + ((clipT * sh) >> 7);
        int32_t o = bg_.imageYorig;
        // Rows follow each other in memory, so passing the right edge means continuing one row
        // lower. y and o move together, which keeps their difference, and with it the band
        // position, unchanged.
        while (x >= imageW8) {
            x -= imageW8;
            y += 32;
            o += 32;
        }
        while (y >= imageH8) {
            y -= imageH8;
            o -= imageH8;
        }

        overlap_ = 0;
        if ((state_.rsp->objRenderMode & 8) != 0) {
            const EnhancementConfiguration* enhancements = state_.shared.enhancementConfig;
            const bool fixMismatch = enhancements != nullptr && enhancements->fixBilerpMismatch;
            // One extra row and column are loaded for bilinear filtering. With the mismatch fix on
            // they are left out unless the filter really is bilinear.
            overlap_ = ((rdp_.otherModeHigh >> 12) & 3) == 2 || !fixMismatch ? 1 : 0;
        }

        const bool rgba32 = bg_.imageSiz == 3;
        // The 1/32 texels in one 64-bit word: 128 for 16-bit images, which is four texels.
        const int32_t unit = 512 >> bg_.imageSiz;
        const int32_t width = rgba32 ? 10240 : std::min(imageW8, 32 * overlap_ + ((frameW * sw) >> 7));
        const int32_t budget = rgba32 ? 480 : bg_.imageFmt == formatColorIndexed ? 256 : 512;
        // The added word covers an image that starts in the middle of a word. A 16-bit row of 320
        // texels needs 10240 / 128 + 1 = 81 words, and 512 / 81 less one overlap row leaves 5 rows
        // per load.
        line_ = (width + unit - 1) / unit + 1;
        const int32_t rowsPerLoad = budget / line_ - overlap_;
        // The screen height of one load in 1/1024 rows: 5 rows at scale 1024 give 5120. Below 1 no
        // progress is possible, and the division by step further down would fail at zero.
        const int64_t step = (int64_t{rowsPerLoad} * 1048576) / sh;
        if (step < 1) return;

        // Set when the visible columns reach the image's right edge. A row then runs on into the
        // following one in memory, which the image's last row can't do.
        wraps_ = x + ((vw * sw) >> 7) + 32 * overlap_ >= imageW8 ? 1 : 0;
        // Measures the first visible row from the image's origin and finds its band. Twelve rows
        // in at scale 1024, with 5 rows per load, position is 12288, k is 2, rem is 2048 and
        // skipped is 2, so the load starts at row 10 + 2. Flooring matters when y lies above the
        // origin.
        const int64_t position = floorDiv(32 * int64_t{y - o}, sh) * 1024;
        const int64_t k = floorDiv(position, step);
        const int64_t p0 = k * step;
        const int64_t rem = position - (p0 & ~int64_t{0x3FF});
        const int64_t z = (rem >> 10) * sh;
        // The fraction of a texel row where the first band starts. Later bands begin on a whole
        // row and use t = 0.
        const auto tf = static_cast<int32_t>((z >> 5) & 31);
        const int64_t skipped = z >> 10;
        imageRows_ = bg_.imageH >> 2;
        int64_t r = (o >> 5) + k * rowsPerLoad + skipped;
        if (r < 0) r += imageRows_;
        if (r >= imageRows_) r -= imageRows_;
        rowSize_ = ((imageW8 >> (9 - bg_.imageSiz)) << 3);
        // The load has to begin on a 64-bit word, so the start column is split into a byte offset
        // here and the texels within that word, which become sf below.
        xOffset_ = static_cast<uint32_t>((x / unit) << 3);
        rowZero_ = address_ + xOffset_;
        pointer_ = rowZero_ + static_cast<uint32_t>(r) * rowSize_;
        remaining_ = imageRows_ - r;
        const int32_t sf = x & (unit - 1);
        // A flipped image starts at a negative s and steps up towards zero. With mirroring set on
        // tile 0, negative coordinates read the texels backwards, so the step itself needn't
        // change sign.
        const int32_t s0 = flipped ? -(((vw * sw) >> 7) + sf) : sf;
        const int32_t xl = fx + clipL;
        const int32_t xr = xl + vw;

        tileSiz_ = rgba32 ? 3 : 2;
        setTile(rdp_, 7, 0, tileSiz_, static_cast<uint16_t>(line_), 0);
        setTile(rdp_, 0, bg_.imageFmt, bg_.imageSiz, static_cast<uint16_t>(line_), 0,
                static_cast<uint8_t>(bg_.imagePal), 1, 15);

        // Lives until draw returns, so both the whole-image draw and the bands fall inside its
        // record.
        const FastPath fast(state_, bg_, address_, static_cast<uint32_t>(rowSize_), imageRows_);
        if (fast.enabled()) {
            rdp_.setTextureImage(0, tileSiz_, static_cast<uint16_t>(rowSize_ / 2), pointer_);
            rdp_.setTileSize(0, static_cast<uint16_t>(s0), static_cast<uint16_t>(tf),
                             static_cast<uint16_t>(bg_.imageW + s0), static_cast<uint16_t>(bg_.imageH + tf));
            if (fast.whole()) {
                rdp_.tileHashOverrides[0] = fast.hash();
                rdp_.loadTile(7, static_cast<uint16_t>(s0), static_cast<uint16_t>(tf),
                              static_cast<uint16_t>(bg_.imageW + s0), static_cast<uint16_t>(bg_.imageH + tf));
                const int32_t yt = (bg_.frameY + clipT) & ~3;
                drawer_.rectangle(xl, yt, xr, yt + vh, s0, tf, sw, sh);
                rdp_.tileHashOverrides[0] = 0;
                return;
            }
        }

        rdp_.setTileSize(0, 0, 0, 0, 0);
        if (vh <= 3) return;
        int32_t row = (bg_.frameY + clipT) >> 2;
        int32_t left = vh >> 2;
        // What is left of the first band on the screen after its hidden part is taken off. In the
        // example above it is 5120 - 2048 = 3072, three screen rows for the three remaining image
        // rows.
        int64_t acc = (p0 & 0x3FF) + step - rem;
        const auto first = static_cast<int32_t>(rowsPerLoad - skipped);
        int64_t screenRows = acc >> 10;
        if (screenRows < 1) {
            skipRows(first);
        } else {
            const int64_t after = left - screenRows;
            int64_t lines = first;
            if (after < 0) {
                // The last band needs fewer rows than a full load, so the surplus screen rows are
                // converted back to image rows and subtracted, with one spare row kept for
                // rounding.
                lines = std::min<int64_t>(rowsPerLoad, ((after * sh) >> 10) + first + 1);
                screenRows = left;
            }
            // Carries on the fraction of the band grid and not of the clipped start, so band edges
            // fall in the same place however much of the top is hidden.
            acc = (p0 + step) & 0x3FF;
            loadBand(static_cast<int32_t>(lines));
            drawer_.rectangle(xl, 4 * row, xr, 4 * (row + static_cast<int32_t>(screenRows)), s0, tf, sw, sh);
            row += static_cast<int32_t>(screenRows);
            left = static_cast<int32_t>(after);
        }
        while (left > 0 && !drawer_.full()) {
            acc += step;
            screenRows = acc >> 10;
            // When the image is shrunk strongly, a band may cover less than one screen row. It is
            // passed over without a load, and its height stays in acc until a full row has built
            // up.
            if (screenRows < 1) {
                skipRows(rowsPerLoad);
                continue;
            }
            const int64_t after = left - screenRows;
            int64_t lines = rowsPerLoad;
            if (after < 0) {
                lines = std::min<int64_t>(rowsPerLoad, ((after * sh) >> 10) + rowsPerLoad + 1);
                screenRows = left;
            }
            acc &= 0x3FF;
            loadBand(static_cast<int32_t>(lines));
            drawer_.rectangle(xl, 4 * row, xr, 4 * (row + static_cast<int32_t>(screenRows)), s0, 0, sw, sh);
            row += static_cast<int32_t>(screenRows);
            // Goes negative after the last, shortened band, which ends the loop.
            left = static_cast<int32_t>(after);
        }
    }

private:
    // C++ division rounds towards zero; this rounds down, so -1 / 5 gives -1. Bands above the
    // origin then get the right index.
    static int64_t floorDiv(int64_t a, int64_t b) {
        const int64_t q = a / b;
        return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
    }

    // One row back, within the low 24 bits of the address.
    uint32_t rowBefore(uint32_t address) const {
        // Loads that must start on an even row use this to take in the row before the one they
        // want.
        return (address & 0xFF000000u) | ((address - static_cast<uint32_t>(rowSize_)) & 0xFFFFFF);
    }

    // Moves on by count rows without loading, wrapping at the image's end. With 240 rows, 3 of
    // them left and a count of 5, the pointer goes to row 2 and 238 rows remain.
    void skipRows(int64_t count) {
        remaining_ -= count;
        if (remaining_ < 1) {
            pointer_ = rowZero_ + static_cast<uint32_t>(-remaining_ * rowSize_);
            remaining_ += imageRows_;
        } else {
            pointer_ += static_cast<uint32_t>(count * rowSize_);
        }
    }

    void tileAt(uint32_t tmem) { setTile(rdp_, 7, 0, tileSiz_, static_cast<uint16_t>(line_), static_cast<uint16_t>(tmem)); }

    // Describes memory as rows of 16-bit texels, hence half of the byte count as the width. Where
    // in TMEM the rows go depends on the last tileAt call.
    void loadRows(uint32_t address, int32_t lrs, int32_t lrt) {
        rdp_.setTextureImage(0, tileSiz_, static_cast<uint16_t>(rowSize_ / 2), address);
        rdp_.loadTile(7, 0, 0, static_cast<uint16_t>(lrs), static_cast<uint16_t>(tileSiz_ == 3 ? 0 : lrt));
    }

    // Fills TMEM from its start with the given rows plus the overlap row, then moves the position
    // on. If the band stays inside the image, one load is enough; otherwise it is put together
    // from the end and the start of the image.
    void loadBand(int32_t rows) {
        const int32_t loadLines = rows + overlap_;
        const int64_t available = remaining_ - wraps_;
        // The first 16-bit texel of the line's last 64-bit word, in quarter texels: a line of 81
        // gives 1280, texel 320.
        const int32_t fullLine = 16 * line_ - 16;
        if (available >= loadLines) {
            loadRows(pointer_, fullLine, 4 * loadLines - 1);
            // Moves on by rows and not by loadLines, so the overlap row is loaded again as the
            // first row of the next band.
            pointer_ += static_cast<uint32_t>(rows * rowSize_);
            remaining_ -= rows;
            return;
        }
        int64_t extra = loadLines - remaining_;
        if (extra > 0) {
            uint32_t from = rowZero_;
            int64_t j = remaining_;
            // The RDP swaps the 32-bit halves of odd rows in TMEM, counted from the start of a
            // load. Rows bound for an odd position are therefore loaded from one row earlier. The
            // unwanted row that comes along lands on one that a later load here overwrites, so the
            // order of the loads matters.
            if ((remaining_ & 1) != 0) {
                from = rowBefore(rowZero_);
                extra++;
                j = remaining_ - 1;
            }
            tileAt(static_cast<uint32_t>(j * line_));
            loadRows(from, fullLine, static_cast<int32_t>(4 * extra - 1));
        }
        if (wraps_ == 1) {
            // The last row before the wrap: its first words from that row, the rest from the
            // image's first row.
            const int32_t c = static_cast<int32_t>((rowSize_ - xOffset_) >> 3);
            uint32_t rowAddress = pointer_ + static_cast<uint32_t>(available * rowSize_);
            uint32_t start = address_;
            int64_t j = available;
            if ((available & 1) != 0) {
                rowAddress = rowBefore(rowAddress);
                start = rowBefore(start);
                j = available - 1;
            }
            // Covers one row, or two when the extra row for even alignment is included.
            const auto g = static_cast<int32_t>(4 * (available & 1) + 3);
            tileAt(static_cast<uint32_t>(j * line_ + c));
            loadRows(start, 16 * (line_ - c) - 16, g);
            tileAt(static_cast<uint32_t>(j * line_));
            loadRows(rowAddress, 16 * c - 16, g);
        }
        // Has to come last: it replaces the alignment rows written above, and it leaves tile 7 at
        // TMEM address 0, where the single-load path expects it.
        tileAt(0);
        if (available >= 1) loadRows(pointer_, fullLine, static_cast<int32_t>(4 * available - 1));
        const int64_t before = remaining_;
        remaining_ = before - rows;
        if (remaining_ < 1) {
            pointer_ = rowZero_ + static_cast<uint32_t>((rows - before) * rowSize_);
            // Past the image's end the position starts over: with 2 rows left and 5 taken, the
            // pointer is at row 3 and three fewer than imageRows_ remain.
            remaining_ = imageRows_ - (rows - before);
        } else {
            pointer_ += static_cast<uint32_t>(rows * rowSize_);
        }
    }

    State& state_;
    RDP& rdp_;
    const Background& bg_;
    uint32_t address_;
    BackgroundDrawer drawer_;
    int32_t overlap_ = 0;
    // Length of a TMEM line in 64-bit words, including the spare word.
    int32_t line_ = 0;
    int32_t wraps_ = 0;
    int64_t imageRows_ = 0;
    int64_t rowSize_ = 0;
    uint32_t xOffset_ = 0;
    // Address of the start column in the image's first row, where the position returns after a
    // vertical wrap.
    uint32_t rowZero_ = 0;
    uint32_t pointer_ = 0;
    // Rows from pointer_ to the image's end. It must change together with pointer_, and it is at
    // least 1 between bands.
    int64_t remaining_ = 0;
    uint8_t tileSiz_ = 2;
};

}  // namespace

void S2DEX::G_OBJ_RENDERMODE(State& state, DisplayListCommand*& cursor) { state.rsp->setObjRenderMode(cursor->w1); }

void S2DEX::G_OBJ_MOVEMEM(State& state, DisplayListCommand*& cursor) {
    const uint32_t index = cursor->bits0(0, 8);
    if (index > 2) return;
    // The index counts 8-byte steps, so index 2 replaces only the offsets and base scales and
    // keeps the four matrix elements. The length is capped so that the copy ends within the
    // 24-byte matrix.
    const uint32_t count = std::min(objectRecordBytes - 8 * index, cursor->bits0(16, 8) + 1);
    copyRecords(state.rdram, state.rsp->fromSegmentedMasked(cursor->w1), state.rsp->objectMatrix.data() + 8 * index,
                count);
}

void S2DEX::G_OBJ_RECTANGLE(State& state, DisplayListCommand*& cursor) {
    copyObject(state, *cursor);
    drawObject(state, 0, 0);
}

void S2DEX::G_OBJ_SPRITE(State& state, DisplayListCommand*& cursor) {
    copyObject(state, *cursor);
    drawObject(state, 0, 2);
}

void S2DEX::G_OBJ_LOADTXTR(State& state, DisplayListCommand*& cursor) { loadObjectTexture(state, *cursor); }

void S2DEX::G_OBJ_LDTX_SPRITE(State& state, DisplayListCommand*& cursor) {
    loadObjectTexture(state, *cursor);
    // The sprite lies right behind the 24-byte load record. It is in the area only if the
    // command's length covered both; otherwise the draw uses what was there before.
    drawObject(state, objectRecordBytes, 2);
}

void S2DEX::G_OBJ_LDTX_RECT(State& state, DisplayListCommand*& cursor) {
    loadObjectTexture(state, *cursor);
    drawObject(state, objectRecordBytes, 0);
}

void S2DEX::G_OBJ_LDTX_RECT_R(State& state, DisplayListCommand*& cursor) {
    loadObjectTexture(state, *cursor);
    drawObject(state, objectRecordBytes, 1);
}

void S2DEX::G_BG_COPY(State& state, DisplayListCommand*& cursor) {
    const Background bg = readBackground(state.rdram, state.rsp->fromSegmented(cursor->w1));
    if (skipBackground(bg)) return;
    // The record's address is translated once: translating it again is right only while
    // segment 0 is 0.
    const uint32_t address = state.rsp->fromSegmented(bg.image);
    // Active when the frame is more than one pixel narrower than the image, as with a frame of
    // 1200 for an image of 1280. The scope must surround the draw, since its destructor restores
    // the state.
    const BackgroundScope scope(*state.rdp, bg.frameW + 4 < bg.imageW);
    backgroundCopy(state, bg, address);
}

void S2DEX::G_BG_1CYC(State& state, DisplayListCommand*& cursor) {
    const Background bg = readBackground(state.rdram, state.rsp->fromSegmented(cursor->w1));
    if (skipBackground(bg)) return;
    const uint32_t address = state.rsp->fromSegmented(bg.image);
    // The double-precision path divides by both scales and has no flip handling, so zero scales,
    // flipped images and 16- or 32-bit texels go to the fixed-point path.
    if (bg.scaleW != 0 && bg.scaleH != 0 && bg.imageSiz < 2 && bg.imageFlip == 0) {
        backgroundScaledDouble(state, bg, address);
        // The scope inside the call has already put the old flag back; this leaves it cleared
        // whatever it was before.
        state.rdp->backgroundDrawing = 0;
        return;
    }
    FixedPointBackground(state, bg, address).draw();
}

}  // namespace Zorv
