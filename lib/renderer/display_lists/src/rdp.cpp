/*
 * Keeps the RDP's registers and records what changed. Setters other than those of the colour and
 * depth image mark a DrawAttribute on the State; setCombine and setOtherMode do so only when the
 * value differs. The two image setters raise a changed flag instead, which applyImageChanges later
 * turns into a new framebuffer pair. Combiner, colours and scissor are tops of stacks: a setter
 * overwrites the top, and a pop marks its attribute only if the stack reports success.
 */
#include "zorv/rdp.h"

#include <algorithm>
#include <cmath>

#include "zorv/port_values.h"
#include "zorv/state.h"

namespace Zorv {
namespace {

// Red is the highest byte and alpha the lowest. Dividing by 255 makes 0xFF exactly 1, while 0x80
// gives about 0.502.
Color unpackColor(uint32_t rgba) {
    return {static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgba >> 8) & 0xFF) / 255.0f, static_cast<float>(rgba & 0xFF) / 255.0f};
}

// Both bounds are inclusive: high 23 and low 20 give four bits. The range must be narrower than
// the whole word, since a shift by 32 is undefined.
constexpr uint32_t field(uint32_t word, uint32_t high, uint32_t low) {
    return (word >> low) & ((1u << (high - low + 1)) - 1);
}

// Normalised codes of the combiner's raw selector values, per input (a, b, c, d).
constexpr uint8_t colorZero = 20;
constexpr uint8_t alphaZero = 9;
// One raw value can mean different things by input, hence a table for each: raw 6 becomes 19 for
// a, 6 for b and 7 for c. Raw values from 8 up count as zero for a and b.
constexpr std::array<uint8_t, 16> colorA = {0, 1, 2, 3, 4, 5, 19, 16, 20, 20, 20, 20, 20, 20, 20, 20};
constexpr std::array<uint8_t, 16> colorB = {0, 1, 2, 3, 4, 5, 6, 17, 20, 20, 20, 20, 20, 20, 20, 20};
constexpr std::array<uint8_t, 16> colorC = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18};
constexpr std::array<uint8_t, 8> colorD = {0, 1, 2, 3, 4, 5, 19, 20};
constexpr std::array<uint8_t, 8> alphaABD = {0, 1, 2, 3, 4, 5, 8, 9};
// Differs from the table of the other three inputs at raw 0, which is 6 here and 0 there, and at
// raw 6, which is 7 instead of 8.
constexpr std::array<uint8_t, 8> alphaC = {6, 1, 2, 3, 4, 5, 7, 9};

// Cuts an address to 24 bits unless extended addressing is on and its top bit is set, which keeps
// 31. So 0x81200000 becomes 0x01200000 in the extended case and 0x00200000 otherwise.
uint32_t maskImageAddress(const State& state, uint32_t address) {
    if ((address & 0x80000000u) != 0 && state.extendedRDRAMAddressing) return address & 0x7FFFFFFFu;
    return address & 0xFFFFFFu;
}

// v becomes the minimum unless it is greater, then the maximum when that is less.
void clampInto(int32_t& v, int32_t minimum, int32_t maximum) {
    if (!(v > minimum)) v = minimum;
    if (maximum < v) v = maximum;
}

// A texel coordinate as a bound; NaN counts as 0.
int32_t saturatedTexel(float value) {
    if (!(value == value)) return 0;
    // Clamped as a double because a float cannot hold INT32_MAX exactly, and casting a value out
    // of range is undefined.
    return static_cast<int32_t>(std::clamp(double{value}, double{INT32_MIN}, double{INT32_MAX}));
}

}  // namespace

void RDP::reset() {
    // The depths go back to 1 first, so that each top() written below is the bottom entry. Images
    // and tiles are not reset here, and no attribute is marked.
    combineStack.depth = 1;
    envColorStack.depth = 1;
    primitiveStack.depth = 1;
    blendColorStack.depth = 1;
    fogColorStack.depth = 1;
    fillColorStack.depth = 1;
    scissorStack.depth = 1;
    otherModeLow = 0;
    otherModeHigh = 0;
    combineStack.top() = {};
    envColorStack.top() = {};
    primitiveStack.top() = {};
    blendColorStack.top() = {};
    fogColorStack.top() = {};
    fillColorStack.top() = 0;
    primDepth[0] = primDepth[1] = 0.0f;
    convertK = {};
    keyCenter = {};
    keyScale = {};
    // Coordinates are in quarter pixels, so the default scissor spans 2048 pixels each way.
    scissorStack.top() = {FixedRect(0, 0, 8192, 8192), 0, noOrigin, noOrigin};
    resetExtended();
}

// Works on the bottom scissor entry, not on the top, and changes only its origins; the rectangle
// and mode stay.
void RDP::resetExtended() {
    scissorStack.entries[0].originLeft = noOrigin;
    scissorStack.entries[0].originRight = noOrigin;
    extendedFlags = 0;
    rectAlignment = {};
    scissorAlignment = {};
    rectangleKind = 0;
}

void RDP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    // Masked before the comparison, so two spellings of one address count as the same image.
    address = maskImageAddress(*state, address);
    // Returning here leaves the changed flag as it is, so a change still waiting for
    // applyImageChanges is not lost.
    if (colorImage.address == address && colorImage.fmt == fmt && colorImage.siz == siz && colorImage.width == width) {
        return;
    }
    // The final 1 is the changed flag. No draw call ends yet: several image commands in a row cost
    // one new pair, not one each.
    colorImage = {address, fmt, siz, width, 1};
}

void RDP::setDepthImage(uint32_t address) {
    address = maskImageAddress(*state, address);
    if (depthImage.address == address) return;
    depthImage = {address, 1};
}

void RDP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    textureImage = {maskImageAddress(*state, address), fmt, siz, width};
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemAddress, uint8_t palette,
                  uint8_t cmt, uint8_t cms, uint8_t maskT, uint8_t maskS, uint8_t shiftT, uint8_t shiftS) {
    // The index wraps at eight tiles. The tile's bounds are not touched; setTileSize stores those.
    TileDescriptor& t = tiles[tile & 7];
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmemAddress;
    t.palette = palette;
    t.cmt = cmt;
    t.cms = cms;
    t.maskt = maskT;
    t.masks = maskS;
    t.shiftt = shiftT;
    t.shifts = shiftS;
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    storeTileSize(tile & 7, uls, ult, lrs, lrt);
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::setCombine(uint32_t w0, uint32_t w1) {
    Combine& top = combineStack.top();
    // An unchanged combiner returns without marking the attribute.
    if (top.w0 == w0 && top.w1 == w1) return;
    top = {w0, w1};
    state->markAttribute(DrawAttribute::Combine);
}

void RDP::setOtherMode(uint32_t high, uint32_t low) {
    if (otherModeHigh == high && otherModeLow == low) return;
    otherModeHigh = high;
    otherModeLow = low;
    state->markAttribute(DrawAttribute::OtherMode);
}

void RDP::setEnvColor(uint32_t rgba) {
    envColorStack.top() = unpackColor(rgba);
    state->markAttribute(DrawAttribute::EnvColor);
}

void RDP::setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba) {
    Primitive& top = primitiveStack.top();
    top.color = unpackColor(rgba);
    // The divisors are powers of two, so a fraction of 128 is 0.5 and 255 stays just below 1.
    top.lod[0] = static_cast<float>(lodFraction) / 256.0f;
    top.lod[1] = static_cast<float>(minLevel) / 32.0f;
    state->markAttribute(DrawAttribute::PrimColor);
}

void RDP::setBlendColor(uint32_t rgba) {
    blendColorStack.top() = unpackColor(rgba);
    state->markAttribute(DrawAttribute::BlendColor);
}

void RDP::setFogColor(uint32_t rgba) {
    fogColorStack.top() = unpackColor(rgba);
    state->markAttribute(DrawAttribute::FogColor);
}

void RDP::setFillColor(uint32_t value) {
    // Kept as the raw word, unlike the other colours, since the layout of a fill value depends on
    // the pixel size of the colour image.
    fillColorStack.top() = value;
    state->markAttribute(DrawAttribute::FillColor);
}

void RDP::setPrimDepth(uint16_t z, uint16_t deltaZ) {
    // Depth has 15 bits, so the top bit is dropped and 0x7FFF becomes 1. The delta uses all 16
    // bits and its own divisor.
    primDepth[0] = static_cast<float>(z & 0x7FFF) / 32767.0f;
    primDepth[1] = static_cast<float>(deltaZ) / 65535.0f;
    state->markAttribute(DrawAttribute::PrimDepth);
}

void RDP::setConvert(const std::array<int32_t, 6>& k) {
    convertK = k;
    state->markAttribute(DrawAttribute::Convert);
}

// Red comes in a command of its own, so this leaves the green and blue entries that setKeyGB
// writes alone.
void RDP::setKeyR(uint32_t centre, uint32_t scale) {
    keyCenter[0] = static_cast<float>(centre) / 255.0f;
    keyScale[0] = static_cast<float>(scale) / 255.0f;
    state->markAttribute(DrawAttribute::Key);
}

void RDP::setKeyGB(uint32_t centreG, uint32_t scaleG, uint32_t centreB, uint32_t scaleB) {
    keyCenter[1] = static_cast<float>(centreG) / 255.0f;
    keyScale[1] = static_cast<float>(scaleG) / 255.0f;
    keyCenter[2] = static_cast<float>(centreB) / 255.0f;
    keyScale[2] = static_cast<float>(scaleB) / 255.0f;
    state->markAttribute(DrawAttribute::Key);
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                     const AlignmentRecord& alignment) {
    const int32_t width = colorImage.width;
    // Sprite scissors drawn for the card box are placed on the whole native screen.
    if (s2dexMicrocode && alignment.originLeft == noOrigin && alignment.originRight == noOrigin &&
        port().get_card_box_flag()) {
        const PortValues& values = port();
        // The mapped box is cut to the image: its width in quarter pixels, and 960, which is 240
        // lines.
        ulx = std::max(values.map_x_to_viewport(ulx), 0);
        uly = std::max(values.map_y_to_viewport(uly), 0);
        lrx = std::min(values.map_x_to_viewport(lrx), width * 4);
        lry = std::min(values.map_y_to_viewport(lry), 960);
    }
    // The usual full-screen scissor stops a pixel short of the edges; it means the whole image.
    if (ulx == 0 && uly == 0 && width != 0 && lrx == 4 * width - 4 && lry == 956) {
        // For a width of 320, the corner 1276, 956 becomes 1280, 960. This has to come before the
        // offsets and origins, which would hide the pattern.
        lrx = 4 * width;
        lry = 960;
    }
    FixedRect rect(applyOrigin(ulx + alignment.offsetLeft, alignment.originLeft), uly + alignment.offsetTop,
                   applyOrigin(lrx + alignment.offsetRight, alignment.originRight), lry + alignment.offsetBottom);
    // Clamping comes last, so the limits apply to the rectangle after offsets and origins have
    // moved it.
    clampInto(rect.ulx, alignment.minX, alignment.maxX);
    clampInto(rect.lrx, alignment.minX, alignment.maxX);
    clampInto(rect.uly, alignment.minY, alignment.maxY);
    clampInto(rect.lry, alignment.minY, alignment.maxY);
    scissorStack.top() = {rect, mode, alignment.originLeft, alignment.originRight};
    state->markAttribute(DrawAttribute::Scissor);
}

void RDP::popCombine() {
    if (combineStack.pop()) state->markAttribute(DrawAttribute::Combine);
}

void RDP::popEnvColor() {
    if (envColorStack.pop()) state->markAttribute(DrawAttribute::EnvColor);
}

void RDP::popPrimColor() {
    if (primitiveStack.pop()) state->markAttribute(DrawAttribute::PrimColor);
}

void RDP::popBlendColor() {
    if (blendColorStack.pop()) state->markAttribute(DrawAttribute::BlendColor);
}

void RDP::popFogColor() {
    if (fogColorStack.pop()) state->markAttribute(DrawAttribute::FogColor);
}

void RDP::popFillColor() {
    if (fillColorStack.pop()) state->markAttribute(DrawAttribute::FillColor);
}

void RDP::popScissor() {
    if (scissorStack.pop()) state->markAttribute(DrawAttribute::Scissor);
}

void RDP::setForceUpscale2D(bool on) {
    extendedFlags = (extendedFlags & ~forceUpscale2DBit) | (on ? forceUpscale2DBit : 0);
    state->markAttribute(DrawAttribute::ExtendedFlags);
}

void RDP::setForceTrueBilerp(uint8_t mode) {
    // The mode is masked after the shift, so a value too large for its field cannot spill into the
    // other flags.
    extendedFlags = (extendedFlags & ~trueBilerpMask) | ((uint32_t{mode} << trueBilerpShift) & trueBilerpMask);
    state->markAttribute(DrawAttribute::ExtendedFlags);
}

void RDP::setForceScaleLOD(bool on) {
    extendedFlags = (extendedFlags & ~forceScaleLODBit) | (on ? forceScaleLODBit : 0);
    state->markAttribute(DrawAttribute::ExtendedFlags);
}

// The origin is a fraction of the image width in 1024ths, and the result is in quarter pixels: for
// a width of 320, an origin of 512 adds 640, the centre, and 1024 adds 1280, the right edge.
// Values from noOrigin up leave x alone.
int32_t RDP::applyOrigin(int32_t x, uint16_t origin) const {
    if (origin >= noOrigin) return x;
    return x + ((int32_t{colorImage.width} * origin) >> 8);
}

void RDP::applyImageChanges() {
    if (!colorImage.changed && !depthImage.changed) return;
    // The pending draw call goes out first so that it still belongs to the old pair. Only then is
    // that pair flushed and one added with the new images; if both images changed, the colour
    // image is given as the reason.
    state->submitDrawCall();
    state->flushFramebufferPair(colorImage.changed ? flushReasonColorImageChanged : flushReasonDepthImageChanged);
    state->currentWorkload().addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width,
                                                depthImage.address);
    colorImage.changed = 0;
    depthImage.changed = 0;
    state->markAttribute(DrawAttribute::Rectangle);
}

void RDP::extendTextureBounds(float s, float t) {
    const DrawCall& call = state->drawCall;
    if (call.tileCount == 0) return;
    std::vector<DrawCallTile>& tiles = state->currentWorkload().drawData.callTiles;
    // The low side drops the fraction and the high side rounds up, so an s of 2.3 widens the
    // bounds to take in 2 and 3.
    const int32_t lowS = saturatedTexel(std::trunc(s));
    const int32_t lowT = saturatedTexel(std::trunc(t));
    const int32_t highS = saturatedTexel(std::ceil(s));
    const int32_t highT = saturatedTexel(std::ceil(t));
    // Summed as size_t so the end cannot wrap in 32 bits, and cut to the list so the loop stays
    // inside it. Each tile of the call is widened by the same coordinate.
    const size_t end = std::min<size_t>(size_t{call.tileIndex} + call.tileCount, tiles.size());
    for (size_t i = call.tileIndex; i < end; i++) {
        DrawCallTile& tile = tiles[i];
        tile.minS = std::min(tile.minS, lowS);
        tile.minT = std::min(tile.minT, lowT);
        tile.maxS = std::max(tile.maxS, highS);
        tile.maxT = std::max(tile.maxT, highT);
    }
}

// Cycle 0 reads the first cycle's fields and any other value the second's. An input above 3 gives
// the code for zero.
uint8_t RDP::colorCombinerInput(const Combine& words, uint32_t input, uint32_t cycle) {
    const bool first = cycle == 0;
    switch (input) {
        case 0:
            return colorA[first ? field(words.w0, 23, 20) : field(words.w0, 8, 5)];
        case 1:
            return colorB[first ? field(words.w1, 31, 28) : field(words.w1, 27, 24)];
        case 2: {
            const uint32_t c = first ? field(words.w0, 19, 15) : field(words.w0, 4, 0);
            // The selector has five bits but the table only 16 entries; raw values 16 to 31 count
            // as zero.
            return c < colorC.size() ? colorC[c] : colorZero;
        }
        case 3:
            return colorD[first ? field(words.w1, 17, 15) : field(words.w1, 8, 6)];
        default:
            return colorZero;
    }
}

// In the first cycle a and c come from w0 and b and d from w1; in the second all four lie in w1.
uint8_t RDP::alphaCombinerInput(const Combine& words, uint32_t input, uint32_t cycle) {
    const bool first = cycle == 0;
    switch (input) {
        case 0:
            return alphaABD[first ? field(words.w0, 14, 12) : field(words.w1, 23, 21)];
        case 1:
            return alphaABD[first ? field(words.w1, 14, 12) : field(words.w1, 5, 3)];
        case 2:
            return alphaC[first ? field(words.w0, 11, 9) : field(words.w1, 20, 18)];
        case 3:
            return alphaABD[first ? field(words.w1, 11, 9) : field(words.w1, 2, 0)];
        default:
            return alphaZero;
    }
}

}  // namespace Zorv
