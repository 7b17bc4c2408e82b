// The RDP's rectangles and the sprite commands' screen triangles. A rectangle is a draw call of
// its own under a rectangle projection: its geometry is one constant unit quad that the GPU places
// with the draw call's rectangle, so only the rectangle, its steps and six texture coordinates
// are per-rectangle data.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "zorv/port_values.h"
#include "zorv/rdp.h"
#include "zorv/renderer_settings.h"
#include "zorv/state.h"

namespace Zorv {
namespace {

constexpr uint32_t depthUpdateBit = 0x20;      // of the other mode's low word
constexpr uint32_t textureFilterBits = 0x3000;  // of the high word
constexpr uint32_t cycleCopy = 2;
constexpr uint32_t windowBoxLogLimit = 50;
constexpr uint32_t windowBoxWordAddress = 0xE8810;

// Six vertices of x, y, z, w forming two triangles: top-left, top-right, bottom-left, then
// bottom-right, top-right, bottom-left. The texture coordinate arrays in drawRect follow this same
// vertex order, so neither can be reordered alone.
constexpr float unitQuad[24] = {-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1};
// Four zeros for each of the six vertices, so that the colour array grows in step with the
// positions.
constexpr float noColor[24] = {};

uint32_t cycleType(uint32_t high) { return (high >> 20) & 3; }

bool windowBoxLogging() {
    // The environment is read once, at the first call; a later change of the variable has no
    // effect.
    static const bool set = std::getenv("VX_BOXLOG") != nullptr;
    return set;
}

bool keepWindowBox() {
    static const bool set = std::getenv("VX_KEEP_WINDOW_BOX") != nullptr;
    return set;
}

// The frame the port draws around the card screen: upper-left (16, 16), lower-right about
// (303, 223) in pixels.
bool isWindowBox(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    // Corners are in quarter pixels: 64 is pixel 16, 1212 is 303 and 892 is 223. The slack of 0 to
    // 7 accepts almost two pixels more, which also covers an edge already rounded up by a fill or
    // copy cycle, as 1212 becomes 1215.
    return ulx == 64 && uly == 64 && lrx - 1212 >= 0 && lrx - 1212 <= 7 && lry - 892 >= 0 && lry - 892 <= 7;
}

// A rectangle's texture coordinate at `extent` pixels from its first edge, in texels.
float texcoordAt(int32_t extent, int32_t step, int32_t start) {
    // The product is in 1/1024 texel steps and the start in 1/32 texels; both are brought to a
    // common scale, and the shift floors the sum to 1/32 texel. With extent 16, step 1024 and
    // start 64: (65536 + 8192) >> 7 is 576, which is 18 texels, 16 past the start at 2.
    return static_cast<float>((extent * step * 4 + start * 128) >> 7) / 32.0f;
}

// Maps a corner into the 320 x 240 space; a lower-right edge that covers its whole last pixel
// keeps doing so.
int32_t mapCorner(int32_t (PortValues::*map)(int32_t) const, int32_t value, bool lowerRight) {
    const PortValues& values = port();
    // An edge of 1279 is mapped as 1280 and then moved back by one quarter pixel, so the scaled
    // edge still ends just before a boundary instead of landing short of it.
    if (lowerRight && (value & 3) == 3) return (values.*map)(value + 1) - 1;
    return (values.*map)(value);
}

int16_t mappedStep(int32_t from, int32_t to, int32_t mappedFrom, int32_t mappedTo, int16_t step, double scale) {
    if (mappedTo > mappedFrom) {
        // The step changes inversely to the size, so the rectangle still spans the same texels:
        // 400 units mapped to 200 turn a step of 1024 into 2048.
        return static_cast<int16_t>(std::trunc(double(to - from) * step / double(mappedTo - mappedFrom)));
    }
    // A mapped extent of zero or less cannot be divided by, so the step is scaled directly.
    return static_cast<int16_t>(std::trunc(scale * step));
}

}  // namespace

// Before a rectangle is added: a changed image closes the pair, and a workload without a pair
// opens one for the current images.
void RDP::openPair() {
    if (state->currentWorkload().framebufferPairCount == 0) colorImage.changed = 1;
    applyImageChanges();
}

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    fillRectWithOrigin(ulx, uly, lrx, lry, rectAlignment);
}

void RDP::fillRectWithOrigin(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const AlignmentRecord& alignment) {
    // Equal corners pass on purpose: in a fill cycle ulx = lrx = 40 becomes 40 to 43 below, which
    // is one whole pixel.
    if (lrx < ulx || lry < uly) return;
    // In fill and copy cycles the lower-right edge takes in its whole last pixel.
    if ((otherModeHigh & copyOrFillCycleBit) != 0) {
        lrx |= 3;
        lry |= 3;
    }
    drawRect(ulx, uly, lrx, lry, 0, 0, 0, 0, false, alignment);
}

void RDP::texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t, int16_t dsdx,
                  int16_t dtdy, bool flip) {
    texRectWithOrigin(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip, rectAlignment);
}

void RDP::texRectWithOrigin(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                            int16_t dsdx, int16_t dtdy, bool flip, const AlignmentRecord& alignment) {
    DrawCall& call = state->drawCall;
    tile &= 7;
    // The attribute is marked only when a value really differs, and before drawRect, whose
    // flushDrawCall decides whether the draw call needs updating.
    if (call.textureOn != 1 || call.textureTile != tile || call.textureLevels != 1) {
        call.textureOn = 1;
        call.textureTile = tile;
        call.textureLevels = 1;
        state->markAttribute(DrawAttribute::Texture);
    }
    if (cycleType(otherModeHigh) == cycleCopy) {
        lrx |= 3;
        lry |= 3;
        // In copy cycles the RDP steps s once for four pixels, so a step of 4096 stands for 1024
        // per pixel. The vertical step is per row already and stays.
        dsdx = static_cast<int16_t>(dsdx >> 2);
    }
    // The sprite microcodes' rectangles are point sampled, outside the backgrounds.
    if (s2dexMicrocode && (otherModeHigh & textureFilterBits) != 0 && !backgroundDrawing) {
        // The filter bits are cleared only around this one rectangle. The mode has to be put back
        // afterwards, or later draws would lose their filtering too.
        const uint32_t saved = otherModeHigh;
        setOtherMode(saved & ~textureFilterBits, otherModeLow);
        drawRect(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, alignment);
        setOtherMode(saved, otherModeLow);
        return;
    }
    drawRect(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, alignment);
}

void RDP::drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx, int16_t dtdy,
                   bool flip, const AlignmentRecord& alignment) {
    if ((otherModeHigh & copyOrFillCycleBit) != 0) {
        // The counterpart of the lower-right rounding done by the callers: 43 goes down to 40, so
        // the rectangle starts on a whole pixel.
        ulx &= ~3;
        uly &= ~3;
    }

    const PortValues& values = port();
    const bool cardBox = values.get_card_box_flag();
    // The test needs the corners as given, before mapping and alignment move them. Returning here,
    // before openPair, leaves the workload untouched.
    if (values.get_view_flag() && !cardBox && isWindowBox(ulx, uly, lrx, lry)) {
        static uint32_t logged = 0;
        // The counter is static, so the limit holds for the whole run and not per frame.
        if (windowBoxLogging() && logged < windowBoxLogLimit) {
            logged++;
            const Combine& combine = combineStack.top();
            const Color& prim = primitiveStack.top().color;
            std::fprintf(stderr,
                         "[windowbox] m=%08X s2d=%d tex=%d cyc=%u omL=%08X omH=%08X cc=%08X %08X prim %.3f %.3f "
                         "%.3f %.3f\n",
                         state->rdram.readWord(windowBoxWordAddress), int{s2dexMicrocode},
                         int{state->drawCall.textureOn}, cycleType(otherModeHigh), otherModeLow, otherModeHigh,
                         combine.w0, combine.w1, double{prim[0]}, double{prim[1]}, double{prim[2]}, double{prim[3]});
        }
        if (!keepWindowBox()) return;
    }

    if (cardBox && s2dexMicrocode && !backgroundDrawing) {
        // The mapped corners go into their own variables because mappedStep needs the old and the
        // new extent together; the originals are overwritten only after both steps are worked out.
        const int32_t mappedUlx = mapCorner(&PortValues::map_x_to_viewport, ulx, false);
        const int32_t mappedLrx = mapCorner(&PortValues::map_x_to_viewport, lrx, true);
        const int32_t mappedUly = mapCorner(&PortValues::map_y_to_viewport, uly, false);
        const int32_t mappedLry = mapCorner(&PortValues::map_y_to_viewport, lry, true);
        dsdx = mappedStep(ulx, lrx, mappedUlx, mappedLrx, dsdx, values.get_viewport_scale_x());
        dtdy = mappedStep(uly, lry, mappedUly, mappedLry, dtdy, values.get_viewport_scale_y());
        ulx = mappedUlx;
        lrx = mappedLrx;
        uly = mappedUly;
        lry = mappedLry;
    }

    // Alignment offsets are added after the mapping, so they are not scaled by it.
    ulx += alignment.offsetLeft;
    uly += alignment.offsetTop;
    lrx += alignment.offsetRight;
    lry += alignment.offsetBottom;

    const FixedRect& scissor = scissorStack.top().rect;
    const EnhancementConfiguration* enhancements = state->shared.enhancementConfig;
    // Four units are one pixel: with a scissor edge of 1280, an edge of 1276 is moved to 1280 and
    // 1275 is left alone. An edge beyond the scissor gives a negative difference and also stays.
    if (enhancements != nullptr && enhancements->fixLRWithScissor && !scissor.isNull()) {
        // A rectangle that stops up to a pixel short of the scissor's edge means to reach it.
        if (scissor.lrx - lrx >= 0 && scissor.lrx - lrx <= 4 && scissor.lrx > ulx) lrx = scissor.lrx;
        if (scissor.lry - lry >= 0 && scissor.lry - lry <= 4 && scissor.lry > uly) lry = scissor.lry;
    }

    const FixedRect rect(applyOrigin(ulx, alignment.originLeft), uly, applyOrigin(lrx, alignment.originRight), lry);
    if (rect.isEmpty()) return;

    // This comes before the pair is looked up, since it may close the current pair and open
    // another. Submitting then ends the previous draw call, so the rectangle gets its own.
    openPair();
    state->submitDrawCall();
    Workload& workload = state->currentWorkload();
    FramebufferPair& pair = workload.framebufferPairs[workload.currentFramebufferPairIndex()];
    uint32_t found = 0;
    if (!pair.findLastProjection(0, projectionTypeRectangle, found)) pair.addProjection(0, projectionTypeRectangle);

    const FixedRect visible = rect.intersection(scissor);
    // The draw area takes the whole scissor, the colour and depth areas only what the rectangle
    // can touch. The render-to-RAM frame skips pairs with an empty colour area and takes the rows
    // to read back from these areas.
    if (!scissor.isNull()) {
        pair.drawArea.merge(scissor);
        if (!visible.isNull()) {
            pair.drawColorArea.merge(visible);
            if ((otherModeLow & depthUpdateBit) != 0) pair.drawDepthArea.merge(visible);
        }
    }

    // The rectangle's fields are filled in between the flush and the update, so that the update
    // sees the new values.
    const bool marked = state->flushDrawCall();
    DrawCall& call = state->drawCall;
    call.minWorldIndex = 0;
    call.maxWorldIndex = 0;
    call.rect = rect;
    call.dsdx = dsdx;
    call.dtdy = dtdy;
    call.rectLeftOrigin = alignment.originLeft;
    call.rectRightOrigin = alignment.originRight;
    call.rectKind = rectangleKind;
    if (marked) state->updateDrawCall();

    DrawData& data = workload.drawData;
    data.rectPositions.insert(data.rectPositions.end(), std::begin(unitQuad), std::end(unitQuad));
    data.rectColors.insert(data.rectColors.end(), std::begin(noColor), std::end(noColor));

    int32_t extentX = rect.width(true, true);
    int32_t extentY = rect.height(true, true);
    // A flipped rectangle runs s down its height and t along its width, so each step must be
    // multiplied by the other extent.
    if (flip) std::swap(extentX, extentY);
    // When the top edge is not on a whole pixel, t moves on by one row's step: a dtdy of 1024
    // gives 32 / 32, one texel. Both ends get the same bias, so the span is unchanged.
    const float bias = (rect.uly & 3) != 0 ? static_cast<float>(dtdy >> 5) / 32.0f : 0.0f;
    const float s0 = static_cast<float>(s) / 32.0f;
    const float t0 = static_cast<float>(t) / 32.0f + bias;
    const float s1 = texcoordAt(extentX, dsdx, s);
    const float t1 = texcoordAt(extentY, dtdy, t) + bias;
    const float straight[12] = {s0, t0, s1, t0, s0, t1, s1, t1, s1, t0, s0, t1};
    const float flipped[12] = {s0, t0, s0, t1, s1, t0, s1, t1, s0, t1, s1, t0};
    const float* texcoords = flip ? flipped : straight;
    data.rectTexcoords.insert(data.rectTexcoords.end(), texcoords, texcoords + 12);
    call.triangleCount += 2;

    if (scissor.isNull() || scissor.contains(rect)) {
        extendTextureBounds(s0, t0);
        extendTextureBounds(s1, t1);
    } else if (!visible.isNull()) {
        // Only the visible part of the rectangle samples.
        int32_t fromLeft = visible.left(true) - rect.left(true);
        int32_t fromTop = visible.top(true) - rect.top(true);
        int32_t toRight = visible.right(true) - rect.left(true);
        int32_t toBottom = visible.bottom(true) - rect.top(true);
        // The distances swap as the extents did, because s follows the vertical axis here.
        if (flip) {
            std::swap(fromLeft, fromTop);
            std::swap(toRight, toBottom);
        }
        // With the left edge at pixel 10, the scissor at 20, dsdx 1024 and s 0, sampling starts at
        // texel 10. A rectangle wholly outside the scissor extends no bounds, though its geometry
        // has been added.
        extendTextureBounds(texcoordAt(fromLeft, dsdx, s), texcoordAt(fromTop, dtdy, t) + bias);
        extendTextureBounds(texcoordAt(toRight, dsdx, s), texcoordAt(toBottom, dtdy, t) + bias);
    }
}

// Appends ready-made vertices: the arrays must hold count * 3 vertices with four position, two
// texture coordinate and four colour floats each. Unlike drawRect it submits the pending draw call
// only when a triangle projection has to be opened, so successive calls can add to one draw call.
void RDP::drawScreenTriangles(uint32_t count, const float* positions, const float* texcoords, const float* colors,
                              uint8_t tile, uint8_t level) {
    DrawCall& call = state->drawCall;
    const auto levels = static_cast<uint8_t>(level + 1);
    if (call.textureOn != 1 || call.textureTile != tile || call.textureLevels != levels) {
        call.textureOn = 1;
        call.textureTile = tile;
        call.textureLevels = levels;
        state->markAttribute(DrawAttribute::Texture);
    }
    openPair();
    Workload& workload = state->currentWorkload();
    FramebufferPair& pair = workload.framebufferPairs[workload.currentFramebufferPairIndex()];
    uint32_t found = 0;
    if (!pair.findLastProjection(0, projectionTypeTriangle, found)) {
        state->submitDrawCall();
        pair.addProjection(0, projectionTypeTriangle);
    }
    if (state->flushDrawCall()) state->updateDrawCall();
    call.minWorldIndex = 0;
    call.maxWorldIndex = 0;

    const size_t vertices = size_t{count} * 3;
    DrawData& data = workload.drawData;
    data.rectPositions.insert(data.rectPositions.end(), positions, positions + 4 * vertices);
    data.rectTexcoords.insert(data.rectTexcoords.end(), texcoords, texcoords + 2 * vertices);
    data.rectColors.insert(data.rectColors.end(), colors, colors + 4 * vertices);
    call.triangleCount += count;

    const FixedRect& scissor = scissorStack.top().rect;
    // Without a scissor the triangles are still drawn; only the pair's areas do not grow.
    if (scissor.isNull()) return;
    pair.drawArea.merge(scissor);
    FixedRect box;
    for (size_t v = 0; v < vertices; v++) {
        const float x = positions[4 * v];
        const float y = positions[4 * v + 1];
        // A position that is not finite, or does not fit the box, stays out of it.
        constexpr float limit = 536870912.0f;  // 2^29: 4 x ceil fits 32 bits
        // The test is negated because every comparison with NaN is false: written as "not below
        // the limit" it also skips NaN, which must not reach the integer casts.
        if (!(std::fabs(x) < limit && std::fabs(y) < limit)) continue;
        // The upper-left keeps quarter pixels while the lower-right goes up to a whole pixel: 10.3
        // gives 41 on the left and 44 on the right.
        box.ulx = std::min(box.ulx, static_cast<int32_t>(4.0f * x));
        box.uly = std::min(box.uly, static_cast<int32_t>(4.0f * y));
        box.lrx = std::max(box.lrx, 4 * static_cast<int32_t>(std::ceil(x)));
        box.lry = std::max(box.lry, 4 * static_cast<int32_t>(std::ceil(y)));
    }
    const FixedRect drawn = box.intersection(scissor);
    if (drawn.isNull()) return;
    pair.drawColorArea.merge(drawn);
    if ((otherModeLow & depthUpdateBit) != 0) pair.drawDepthArea.merge(drawn);
}

}  // namespace Zorv
