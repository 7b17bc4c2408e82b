/*
 * Packs arguments into the two 32-bit words of N64 display-list commands, or into arrays of two or
 * three commands where one is not enough. Values pass through field or signedField, which
 * range-check and shift them, and command then puts the opcode in the top byte of the first word,
 * w0. The namespaces hold one numbering each, because microcodes reuse the same opcode for
 * different commands and lay out the same command differently. Nothing is kept between calls, and
 * a value too large for its field raises std::invalid_argument instead of spilling into a
 * neighbouring field.
 */
#include "testsupport/gbi_encoders.h"

#include <stdexcept>
#include <string>

namespace testsupport::gbi {
namespace {

// Throws std::invalid_argument, so a bad argument stops at the encoder call and no command is
// returned.
void check(bool fits, const char* what) {
    if (!fits) throw std::invalid_argument(std::string("GBI encoder: ") + what);
}

// Two signed 16-bit values as the high and low half of a word.
std::uint32_t halves(std::int32_t high, std::int32_t low) {
    // Accepts -32768 to 65535 per half, the range signedField allows for 16 bits. halves(-1, 2)
    // gives 0xFFFF0002.
    return signedField(high, 31, 16) | signedField(low, 15, 0);
}

}  // namespace

// Places value in bits high down to low, both inclusive, and needs high >= low. field(5, 23, 21)
// has width 3, so it accepts 0 to 7 and returns 5 << 21.
std::uint32_t field(std::uint32_t value, unsigned high, unsigned low) {
    const unsigned width = high - low + 1;
    // The width test comes first because shifting a 32-bit one by 32 is undefined; a full-word
    // field therefore takes any value.
    check(width >= 32 || value < (1u << width), "a value does not fit its field");
    return value << low;
}

// Takes both the signed and the unsigned reading of a field: at 16 bits, -1 and 65535 pass and
// give the same bits. The limits are computed as int shifts, so the width has to stay at 30 or
// below; halves uses 16.
std::uint32_t signedField(std::int32_t value, unsigned high, unsigned low) {
    const unsigned width = high - low + 1;
    check(value >= -(1 << (width - 1)) && value < (1 << width), "a value does not fit its signed field");
    // The mask drops the sign-extension bits, which would otherwise overwrite the fields above
    // this one.
    return (static_cast<std::uint32_t>(value) & ((1u << width) - 1)) << low;
}

// w0Low may use bits 23-0 only, so it can never alter the opcode, while w1 goes in unchecked. The
// opcode is widened to unsigned before the shift, since an opcode of 0x80 or more shifted by 24 as
// an int would reach the sign bit.
GBICommand command(std::uint8_t opcode, std::uint32_t w0Low, std::uint32_t w1) {
    return {(std::uint32_t{opcode} << 24) | field(w0Low, 23, 0), w1};
}

// RDP ------------------------------------------------------------------------------------------

namespace {

// Shared by the colour and texture image commands, which differ only in opcode. The width is
// stored minus one: 320 becomes 319, and the 12-bit field allows widths up to 4096.
GBICommand image(std::uint8_t opcode, std::uint32_t fmt, std::uint32_t siz, std::uint32_t width,
                 std::uint32_t address) {
    // Catches zero before width - 1 wraps to 0xFFFFFFFF, so the message names the real problem.
    check(width >= 1, "an image is at least one pixel wide");
    return command(opcode, field(fmt, 23, 21) | field(siz, 20, 19) | field(width - 1, 11, 0), address);
}

// Puts the first coordinate pair in w0 and the tile with the second pair in w1. Each coordinate
// has 12 bits, so 4095 is the largest raw value.
GBICommand corners(std::uint8_t opcode, std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs,
                   std::uint32_t lrt) {
    return command(opcode, field(uls, 23, 12) | field(ult, 11, 0),
                   field(tile, 26, 24) | field(lrs, 23, 12) | field(lrt, 11, 0));
}

// Builds the three commands of a texture rectangle: corners, then s and t, then the two steps. The
// caller passes the opcodes of the two half commands because they depend on the microcode in use.
std::array<GBICommand, 3> rectangle(std::uint8_t opcode, std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx,
                                    std::uint32_t lry, std::uint32_t tile, std::int32_t s, std::int32_t t,
                                    std::int32_t dsdx, std::int32_t dtdy, std::uint8_t half1, std::uint8_t half2) {
    // The lower-right corner goes in w0 and the upper-left in w1, the reverse of the order in
    // corners.
    return {command(opcode, field(lrx, 23, 12) | field(lry, 11, 0),
                    field(tile, 26, 24) | field(ulx, 23, 12) | field(uly, 11, 0)),
            command(half1, 0, halves(s, t)), command(half2, 0, halves(dsdx, dtdy))};
}

}  // namespace

namespace rdp {
GBICommand setColorImage(std::uint32_t fmt, std::uint32_t siz, std::uint32_t width, std::uint32_t address) {
    return image(0xFF, fmt, siz, width, address);
}
// Carries an address and nothing else; format, size and width have no place in this command.
GBICommand setDepthImage(std::uint32_t address) { return command(0xFE, 0, address); }
GBICommand setTextureImage(std::uint32_t fmt, std::uint32_t siz, std::uint32_t width, std::uint32_t address) {
    return image(0xFD, fmt, siz, width, address);
}
GBICommand setCombine(std::uint32_t mux0, std::uint32_t mux1) { return command(0xFC, mux0, mux1); }
GBICommand setEnvColor(std::uint32_t rgba) { return command(0xFB, 0, rgba); }
// minLevel has five bits, 0 to 31, and lodFraction eight, 0 to 255. The colour is passed through
// as one ready-packed word.
GBICommand setPrimColor(std::uint32_t minLevel, std::uint32_t lodFraction, std::uint32_t rgba) {
    return command(0xFA, field(minLevel, 12, 8) | field(lodFraction, 7, 0), rgba);
}
GBICommand setBlendColor(std::uint32_t rgba) { return command(0xF9, 0, rgba); }
GBICommand setFogColor(std::uint32_t rgba) { return command(0xF8, 0, rgba); }
GBICommand setFillColor(std::uint32_t value) { return command(0xF7, 0, value); }
// Same corner order as a texture rectangle: lower-right in w0, upper-left in w1. Swapping the two
// words would still pass the range checks.
GBICommand fillRect(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry) {
    return command(0xF6, field(lrx, 23, 12) | field(lry, 11, 0), field(ulx, 23, 12) | field(uly, 11, 0));
}
// In w1 the t settings (cmt, maskt, shiftt) lie above the s settings (cms, masks, shifts), and the
// parameters follow that order. Clamp modes have two bits, masks and shifts four each, line and
// tmem nine each.
GBICommand setTile(std::uint32_t fmt, std::uint32_t siz, std::uint32_t line, std::uint32_t tmem, std::uint32_t tile,
                   std::uint32_t palette, std::uint32_t cmt, std::uint32_t maskt, std::uint32_t shiftt,
                   std::uint32_t cms, std::uint32_t masks, std::uint32_t shifts) {
    return command(0xF5, field(fmt, 23, 21) | field(siz, 20, 19) | field(line, 17, 9) | field(tmem, 8, 0),
                   field(tile, 26, 24) | field(palette, 23, 20) | field(cmt, 19, 18) | field(maskt, 17, 14) |
                       field(shiftt, 13, 10) | field(cms, 9, 8) | field(masks, 7, 4) | field(shifts, 3, 0));
}
GBICommand loadTile(std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t lrt) {
    return corners(0xF4, tile, uls, ult, lrs, lrt);
}
// Shares the layout of loadTile, but the last 12 bits hold dxt where the other commands hold the
// lower t coordinate.
GBICommand loadBlock(std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t dxt) {
    return corners(0xF3, tile, uls, ult, lrs, dxt);
}
GBICommand setTileSize(std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t lrt) {
    return corners(0xF2, tile, uls, ult, lrs, lrt);
}
GBICommand loadTLUT(std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t lrt) {
    return corners(0xF0, tile, uls, ult, lrs, lrt);
}
// Replaces both mode words at once. Only 24 bits of high fit, because the opcode takes the rest of
// w0.
GBICommand setOtherMode(std::uint32_t high, std::uint32_t low) { return command(0xEF, high, low); }
GBICommand setPrimDepth(std::uint32_t z, std::uint32_t deltaZ) {
    return command(0xEE, 0, field(z, 31, 16) | field(deltaZ, 15, 0));
}
// Unlike the rectangles, the scissor has its upper-left corner in w0 and its lower-right in w1,
// next to the two mode bits.
GBICommand setScissor(std::uint32_t mode, std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry) {
    return command(0xED, field(ulx, 23, 12) | field(uly, 11, 0),
                   field(mode, 25, 24) | field(lrx, 23, 12) | field(lry, 11, 0));
}
// Packs six nine-bit coefficients over both words. The parameters are unsigned, so a negative
// coefficient has to arrive as its nine-bit pattern: -1 as 511, since a converted -1 would be
// rejected.
GBICommand setConvert(std::uint32_t k0, std::uint32_t k1, std::uint32_t k2, std::uint32_t k3, std::uint32_t k4,
                      std::uint32_t k5) {
    // k2 is cut in two below, so its range is checked whole here and the error can name it.
    check(k2 < 512, "k2 does not fit its nine bits");
    // k2 straddles the words: its top four bits end w0 and its low five begin w1. For k2 = 300
    // that is 300 >> 5 = 9 and 300 & 31 = 12, and 9 * 32 + 12 gives 300 again.
    return command(0xEC, field(k0, 21, 13) | field(k1, 12, 4) | field(k2 >> 5, 3, 0),
                   field(k2 & 31, 31, 27) | field(k3, 26, 18) | field(k4, 17, 9) | field(k5, 8, 0));
}
GBICommand setKeyR(std::uint32_t width, std::uint32_t center, std::uint32_t scale) {
    return command(0xEB, 0, field(width, 27, 16) | field(center, 15, 8) | field(scale, 7, 0));
}
// The two 12-bit widths fill w0, so w1 has room for a centre and scale byte per channel, green
// above blue. setKeyR instead keeps its width in w1.
GBICommand setKeyGB(std::uint32_t widthG, std::uint32_t widthB, std::uint32_t centerG, std::uint32_t scaleG,
                    std::uint32_t centerB, std::uint32_t scaleB) {
    return command(0xEA, field(widthG, 23, 12) | field(widthB, 11, 0),
                   field(centerG, 31, 24) | field(scaleG, 23, 16) | field(centerB, 15, 8) | field(scaleB, 7, 0));
}
GBICommand fullSync() { return command(0xE9); }
GBICommand tileSync() { return command(0xE8); }
GBICommand pipeSync() { return command(0xE7); }
GBICommand loadSync() { return command(0xE6); }
// The result is three consecutive commands that have to be written to the list in array order.
// Pass the half opcodes of the microcode under test.
std::array<GBICommand, 3> texRect(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry,
                                  std::uint32_t tile, std::int32_t s, std::int32_t t, std::int32_t dsdx,
                                  std::int32_t dtdy, std::uint8_t half1Opcode, std::uint8_t half2Opcode) {
    return rectangle(0xE4, ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, half1Opcode, half2Opcode);
}
// Differs from texRect in the opcode alone; s, t and the steps are not swapped here.
std::array<GBICommand, 3> texRectFlip(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry,
                                      std::uint32_t tile, std::int32_t s, std::int32_t t, std::int32_t dsdx,
                                      std::int32_t dtdy, std::uint8_t half1Opcode, std::uint8_t half2Opcode) {
    return rectangle(0xE5, ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, half1Opcode, half2Opcode);
}
}  // namespace rdp

namespace images {
// Gives the same words as rdp::setColorImage for equal arguments. The segmented address is stored
// as it is, with no segment lookup.
GBICommand setColorImage(std::uint32_t fmt, std::uint32_t siz, std::uint32_t width, std::uint32_t segmented) {
    return image(0xFF, fmt, siz, width, segmented);
}
GBICommand setDepthImage(std::uint32_t segmented) { return command(0xFE, 0, segmented); }
GBICommand setTextureImage(std::uint32_t fmt, std::uint32_t siz, std::uint32_t width, std::uint32_t segmented) {
    return image(0xFD, fmt, siz, width, segmented);
}
}  // namespace images

// F3D numbering ---------------------------------------------------------------------------------

namespace {

// A vertex slot stored times `scale` in one byte.
std::uint32_t scaledSlot(std::uint32_t slot, std::uint32_t scale, unsigned high, unsigned low) {
    // The range check applies to the product. In an eight-bit field, scale 10 allows slots up to
    // 25 (250) and scale 5 up to 51 (255).
    return field(slot * scale, high, low);
}

// Stores shift and length as plain numbers, unlike otherModeF3DEX2. The data word is neither
// shifted nor masked, so its bits must already be in position.
GBICommand otherModeF3D(std::uint8_t opcode, std::uint32_t shift, std::uint32_t length, std::uint32_t data) {
    return command(opcode, field(shift, 15, 8) | field(length, 7, 0), data);
}

// The three 7-bit slot fields at bits 23-17, 15-9 and 7-1.
std::uint32_t slots7(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    // Bit 0 of each byte stays clear, so a byte reads as twice the slot: slot 5 appears as 0x0A.
    // Slots run from 0 to 127.
    return field(a, 23, 17) | field(b, 15, 9) | field(c, 7, 1);
}

// The stored bit has the opposite sense of the argument: 0 for a call that pushes a return
// address, 1 for a branch that does not.
GBICommand displayListCall(std::uint8_t opcode, std::uint32_t segmented, bool push) {
    return command(opcode, field(push ? 0 : 1, 16, 16), segmented);
}

}  // namespace

namespace f3d {
GBICommand displayList(std::uint32_t segmented, bool push) { return displayListCall(0x06, segmented, push); }
GBICommand endDisplayList() { return command(0xB8); }
GBICommand rdpHalf1(std::uint32_t w1) { return command(rdpHalf1Opcode, 0, w1); }
GBICommand rdpHalf2(std::uint32_t w1) { return command(rdpHalf2Opcode, 0, w1); }
GBICommand matrix(std::uint32_t segmented, std::uint32_t flags) {
    return command(0x01, field(flags, 23, 16), segmented);
}
GBICommand popMatrix(std::uint32_t which) { return command(0xBD, 0, which); }
GBICommand moveMem(std::uint32_t index, std::uint32_t segmented) {
    return command(0x03, field(index, 23, 16), segmented);
}
// The offset sits above the index here, while f3dex2::moveWord has the index on top. The two
// layouts cannot be swapped.
GBICommand moveWord(std::uint32_t index, std::uint32_t offset, std::uint32_t value) {
    return command(0xBC, field(offset, 23, 8) | field(index, 7, 0), value);
}
// Stores count - 1 in four bits, so a load covers 1 to 16 vertices and first is 0 to 15. Sixteen
// vertices from slot 0 give 0xF00000 in the low part of w0.
GBICommand vertex(std::uint32_t count, std::uint32_t first, std::uint32_t segmented) {
    // Without this, a count of zero would wrap and be reported as a field overflow.
    check(count >= 1, "a vertex load loads at least one vertex");
    return command(0x04, field(count - 1, 23, 20) | field(first, 19, 16), segmented);
}
// Each slot is stored times ten, one per byte, which limits slots to 25. The top byte of w1 stays
// zero.
GBICommand triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return command(0xBF, 0, scaledSlot(a, 10, 23, 16) | scaledSlot(b, 10, 15, 8) | scaledSlot(c, 10, 7, 0));
}
GBICommand line3d(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return command(
        0xB5, 0,
        scaledSlot(a, 10, 31, 24) | scaledSlot(b, 10, 23, 16) | scaledSlot(c, 10, 15, 8) | scaledSlot(d, 10, 7, 0));
}
// Setting and clearing are separate commands in this numbering; f3dex2::geometryMode does both in
// one.
GBICommand setGeometryMode(std::uint32_t bits) { return command(0xB7, 0, bits); }
GBICommand clearGeometryMode(std::uint32_t bits) { return command(0xB6, 0, bits); }
GBICommand setOtherModeL(std::uint32_t shift, std::uint32_t length, std::uint32_t data) {
    return otherModeF3D(0xB9, shift, length, data);
}
GBICommand setOtherModeH(std::uint32_t shift, std::uint32_t length, std::uint32_t data) {
    return otherModeF3D(0xBA, shift, length, data);
}
// The on value fills bits 7-0 here, so 1 is stored as 0x01. In f3dex2::texture it starts at bit 1
// and 1 is stored as 0x02.
GBICommand texture(std::uint32_t scaleS, std::uint32_t scaleT, std::uint32_t levels, std::uint32_t tile,
                   std::uint32_t on) {
    return command(0xBB, field(levels, 13, 11) | field(tile, 10, 8) | field(on, 7, 0),
                   field(scaleS, 31, 16) | field(scaleT, 15, 0));
}
GBICommand cullDisplayList() { return command(0xBE); }
GBICommand noop() { return command(0xC0); }
// Packs up to four triangles with four-bit slots, 0 to 15. Unused places stay zero and so read as
// slots 0, 0, 0; an empty vector is accepted and gives a command with only its opcode set.
GBICommand triangle4(const std::vector<std::array<std::uint32_t, 3>>& triangles) {
    // Must come before the loop, as a fifth triangle would use bit positions 32 and above.
    check(triangles.size() <= 4, "G_TRI4 draws at most four triangles");
    std::uint32_t w0 = 0;
    std::uint32_t w1 = 0;
    for (unsigned k = 0; k < triangles.size(); k++) {
        const auto& [a, b, c] = triangles[k];
        // Triangle k owns byte k of w1, with a in the low nibble and b in the high one. For k = 1
        // and slots 4, 5, 6 this adds 0x5400.
        w1 |= field(a, 8 * k + 3, 8 * k) | field(b, 8 * k + 7, 8 * k + 4);
        // The third slots lie apart from the others, one nibble per triangle in w0. The same
        // example adds 6 << 4 = 0x60.
        w0 |= field(c, 4 * k + 3, 4 * k);
    }
    return command(0xB1, w0, w1);
}
GBICommand vertexColorBase(std::uint32_t segmented) { return command(0x07, 0, segmented); }
}  // namespace f3d

namespace waverace {
// Here first is stored times five and count as it is, not minus one, so a count of zero passes.
// The count has seven bits, up to 127.
GBICommand vertex(std::uint32_t count, std::uint32_t first, std::uint32_t segmented) {
    return command(0x04, scaledSlot(first, 5, 23, 16) | field(count, 15, 9), segmented);
}
GBICommand triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return command(0xBF, 0, scaledSlot(a, 5, 23, 16) | scaledSlot(b, 5, 15, 8) | scaledSlot(c, 5, 7, 0));
}
// Uses the opcode that f3d::triangle4 also uses, with another layout, so the bytes can only be
// read by knowing the microcode. The first triangle is in w0, the second in w1.
GBICommand triangle2(std::uint32_t a0, std::uint32_t b0, std::uint32_t c0, std::uint32_t a1, std::uint32_t b1,
                     std::uint32_t c1) {
    return command(0xB1, scaledSlot(a0, 5, 23, 16) | scaledSlot(b0, 5, 15, 8) | scaledSlot(c0, 5, 7, 0),
                   scaledSlot(a1, 5, 23, 16) | scaledSlot(b1, 5, 15, 8) | scaledSlot(c1, 5, 7, 0));
}
GBICommand quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return command(
        0xB5, 0,
        scaledSlot(a, 5, 31, 24) | scaledSlot(b, 5, 23, 16) | scaledSlot(c, 5, 15, 8) | scaledSlot(d, 5, 7, 0));
}
}  // namespace waverace

namespace f3dex {
// The first slot takes seven bits from bit 17, which stores it doubled, and the count takes six
// bits from bit 10, so up to 63. The count is not reduced by one as in f3d::vertex.
GBICommand vertex(std::uint32_t count, std::uint32_t first, std::uint32_t segmented) {
    return command(0x04, field(first, 23, 17) | field(count, 15, 10), segmented);
}
GBICommand triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { return command(0xBF, 0, slots7(a, b, c)); }
GBICommand triangle2(std::uint32_t a0, std::uint32_t b0, std::uint32_t c0, std::uint32_t a1, std::uint32_t b1,
                     std::uint32_t c1) {
    return command(0xB1, slots7(a0, b0, c0), slots7(a1, b1, c1));
}
// The fourth slot needs the top byte of w1, which slots7 does not cover, so the fields are written
// out. As there, each byte holds twice its slot.
GBICommand quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return command(0xB5, 0, field(a, 31, 25) | field(b, 23, 17) | field(c, 15, 9) | field(d, 7, 1));
}
// The slot starts at bit 1 and is therefore stored doubled: vertex 3 gives 6 in the low half of
// w0. The new value is a full word that is not checked.
GBICommand modifyVertex(std::uint32_t vertex, std::uint32_t attribute, std::uint32_t value) {
    return command(0xB2, field(attribute, 23, 16) | field(vertex, 15, 1), value);
}
// The depth takes the whole of w1, leaving the slot, stored doubled, to w0. The branch target is
// no part of this command.
GBICommand branchZ(std::uint32_t vertex, std::uint32_t depth) { return command(0xB0, field(vertex, 11, 1), depth); }
GBICommand loadUcode(std::uint32_t textAddress) { return command(0xAF, 0, textAddress); }
}  // namespace f3dex

// F3DEX2 numbering -----------------------------------------------------------------------------

namespace {

// Bits shift to shift + length - 1, as F3DEX2 encodes them: length - 1 and 32 - shift - length.
GBICommand otherModeF3DEX2(std::uint8_t opcode, std::uint32_t shift, std::uint32_t length, std::uint32_t data) {
    // Keeps both stored values from wrapping: a zero length would break length - 1, and a field
    // past bit 31 would break 32 - shift - length.
    check(length >= 1 && shift + length <= 32, "an other-mode field lies within the word");
    // A two-bit field at shift 20 is stored as 32 - 20 - 2 = 10 and 2 - 1 = 1, where otherModeF3D
    // would store 20 and 2. The data word has to be in position already.
    return command(opcode, field(32 - shift - length, 15, 8) | field(length - 1, 7, 0), data);
}

}  // namespace

namespace f3dex2 {
GBICommand displayList(std::uint32_t segmented, bool push) { return displayListCall(0xDE, segmented, push); }
GBICommand endDisplayList() { return command(0xDF); }
GBICommand rdpHalf1(std::uint32_t w1) { return command(rdpHalf1Opcode, 0, w1); }
GBICommand rdpHalf2(std::uint32_t w1) { return command(rdpHalf2Opcode, 0, w1); }
GBICommand noop() { return command(0x00); }
GBICommand spNoop(std::uint32_t w0Low, std::uint32_t w1) { return command(0xE0, w0Low, w1); }
// The parameter byte is stored as given, with no bit inverted, so the caller passes it in its
// encoded form.
GBICommand matrix(std::uint32_t segmented, std::uint32_t parameters) {
    return command(0xDA, field(parameters, 7, 0), segmented);
}
// w1 counts bytes, not matrices: popping two 64-byte matrices takes 128.
GBICommand popMatrix(std::uint32_t bytes) { return command(0xD8, 0, bytes); }
GBICommand moveWord(std::uint32_t index, std::uint32_t offset, std::uint32_t value) {
    return command(0xDB, field(index, 23, 16) | field(offset, 15, 0), value);
}
// The offset is stored in units of eight bytes, so 24 becomes 3 and the largest is 2040.
GBICommand moveMem(std::uint32_t index, std::uint32_t offset, std::uint32_t segmented) {
    // The division below would silently drop a remainder and address the wrong place.
    check(offset % 8 == 0, "a G_MOVEMEM offset is a multiple of 8");
    return command(0xDC, field(offset / 8, 15, 8) | field(index, 7, 0), segmented);
}
// Stores the end of the range, not its start: a reader gets first by subtracting count. Count 4
// from slot 8 gives 4 << 12 | 12 << 1 = 0x4018. The end, first + count, must not pass 127.
GBICommand vertex(std::uint32_t count, std::uint32_t first, std::uint32_t segmented) {
    return command(0x01, field(count, 19, 12) | field(first + count, 7, 1), segmented);
}
GBICommand modifyVertex(std::uint32_t vertex, std::uint32_t attribute, std::uint32_t value) {
    return command(0x02, field(attribute, 23, 16) | field(vertex, 15, 1), value);
}
// Shares opcode 0x04 with branchW, so which one is meant depends on the microcode.
GBICommand branchZ(std::uint32_t vertex, std::uint32_t depth) { return command(0x04, field(vertex, 11, 1), depth); }
GBICommand cullDisplayList() { return command(0x03); }
// A single triangle has its slots in w0, whereas f3dex::triangle has them in w1.
GBICommand triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { return command(0x05, slots7(a, b, c)); }
GBICommand triangle2(std::uint32_t a0, std::uint32_t b0, std::uint32_t c0, std::uint32_t a1, std::uint32_t b1,
                     std::uint32_t c1) {
    return command(0x06, slots7(a0, b0, c0), slots7(a1, b1, c1));
}
// Takes two full triangles, six slots, unlike f3dex::quad with its four corners. Only the opcode
// sets the result apart from triangle2.
GBICommand quad(std::uint32_t a0, std::uint32_t b0, std::uint32_t c0, std::uint32_t a1, std::uint32_t b1,
                std::uint32_t c1) {
    return command(0x07, slots7(a0, b0, c0), slots7(a1, b1, c1));
}
GBICommand line3d() { return command(0x08); }
GBICommand special1(std::uint32_t parameter) { return command(0xD5, field(parameter, 7, 0)); }
GBICommand dmaIO() { return command(0xD6); }
GBICommand texture(std::uint32_t scaleS, std::uint32_t scaleT, std::uint32_t levels, std::uint32_t tile,
                   std::uint32_t on) {
    return command(0xD7, field(levels, 13, 11) | field(tile, 10, 8) | field(on, 7, 1),
                   field(scaleS, 31, 16) | field(scaleT, 15, 0));
}
// One command clears and sets: bits absent from keep are cleared, then set is added. keep has only
// 24 bits, so to clear 0x200 pass 0xFFFDFF; the 32-bit complement 0xFFFFFDFF is rejected.
GBICommand geometryMode(std::uint32_t keep, std::uint32_t set) { return command(0xD9, keep, set); }
GBICommand setOtherModeL(std::uint32_t shift, std::uint32_t length, std::uint32_t data) {
    return otherModeF3DEX2(0xE2, shift, length, data);
}
GBICommand setOtherModeH(std::uint32_t shift, std::uint32_t length, std::uint32_t data) {
    return otherModeF3DEX2(0xE3, shift, length, data);
}
GBICommand setOtherMode(std::uint32_t high, std::uint32_t low) { return command(0xEF, high, low); }
GBICommand loadUcode(std::uint32_t textAddress) { return command(0xDD, 0, textAddress); }
// The slot field is bits 7-1, so slots stop at 127, while branchZ has bits 11-1 for it.
GBICommand branchW(std::uint32_t vertex, std::uint32_t value) { return command(0x04, field(vertex, 7, 1), value); }
}  // namespace f3dex2

// Sprite microcodes -----------------------------------------------------------------------------

namespace {

// Stores the size minus one in the low byte, so that 256 fits as 255. The check excludes zero,
// which would wrap.
GBICommand objectBytes(std::uint8_t opcode, std::uint32_t size, std::uint32_t segmented) {
    check(size >= 1 && size <= 256, "an object load copies 1 to 256 bytes");
    return command(opcode, field(size - 1, 7, 0), segmented);
}

}  // namespace

namespace s2dex {
GBICommand background1Cycle(std::uint32_t segmented) { return command(0x01, 0, segmented); }
GBICommand backgroundCopy(std::uint32_t segmented) { return command(0x02, 0, segmented); }
GBICommand objectRectangle(std::uint32_t segmented) { return command(0x03, 0, segmented); }
GBICommand objectSprite(std::uint32_t segmented) { return command(0x04, 0, segmented); }
// The size, again minus one, is in bits 23-16 because the index takes the low byte; objectBytes
// would put it in the wrong place.
GBICommand objectMoveMem(std::uint32_t index, std::uint32_t size, std::uint32_t segmented) {
    check(size >= 1 && size <= 256, "G_OBJ_MOVEMEM copies 1 to 256 bytes");
    return command(0x05, field(size - 1, 23, 16) | field(index, 7, 0), segmented);
}
GBICommand objectRenderMode(std::uint32_t mode) { return command(0xB1, 0, mode); }
// The four object loads share one layout and are told apart by opcode, 0xC1 to 0xC4 here and 0x05
// to 0x08 in s2dex2.
GBICommand objectLoadTexture(std::uint32_t size, std::uint32_t segmented) { return objectBytes(0xC1, size, segmented); }
GBICommand objectLoadTextureSprite(std::uint32_t size, std::uint32_t segmented) {
    return objectBytes(0xC2, size, segmented);
}
GBICommand objectLoadTextureRectangle(std::uint32_t size, std::uint32_t segmented) {
    return objectBytes(0xC3, size, segmented);
}
GBICommand objectLoadTextureRotatedRectangle(std::uint32_t size, std::uint32_t segmented) {
    return objectBytes(0xC4, size, segmented);
}
}  // namespace s2dex

namespace s2dex2 {
// The layouts match those in s2dex and only the opcodes change. Several of them, such as 0x05 to
// 0x07, mean triangles in f3dex2.
GBICommand background1Cycle(std::uint32_t segmented) { return command(0x09, 0, segmented); }
GBICommand backgroundCopy(std::uint32_t segmented) { return command(0x0A, 0, segmented); }
GBICommand objectRenderMode(std::uint32_t mode) { return command(0x0B, 0, mode); }
GBICommand objectLoadTexture(std::uint32_t size, std::uint32_t segmented) { return objectBytes(0x05, size, segmented); }
GBICommand objectLoadTextureSprite(std::uint32_t size, std::uint32_t segmented) {
    return objectBytes(0x06, size, segmented);
}
GBICommand objectLoadTextureRectangle(std::uint32_t size, std::uint32_t segmented) {
    return objectBytes(0x07, size, segmented);
}
GBICommand objectLoadTextureRotatedRectangle(std::uint32_t size, std::uint32_t segmented) {
    return objectBytes(0x08, size, segmented);
}
}  // namespace s2dex2

// Extended GBI ----------------------------------------------------------------------------------

namespace ext {
namespace {

// Left origin in the low 12 bits, right origin in the 12 above. Commands that need other bits
// below the origins write their fields out instead.
std::uint32_t origins(std::uint32_t left, std::uint32_t right) { return field(left, 11, 0) | field(right, 23, 12); }

// The thirteen settings at their w2 positions.
std::uint32_t groupBits(const GroupSettings& g) {
    // Fills bits 2 to 25 without gaps. Bits 0 and 1 stay free for the push and projection flags
    // that matrixGroup adds.
    return field(g.mode, 2, 2) | field(g.pos, 4, 3) | field(g.rot, 6, 5) | field(g.sca, 8, 7) | field(g.skew, 10, 9) |
           field(g.persp, 12, 11) | field(g.vert, 14, 13) | field(g.tile, 16, 15) | field(g.order, 18, 17) |
           field(g.edit, 19, 19) | field(g.aspect, 21, 20) | field(g.tc, 23, 22) | field(g.lookAt, 25, 24);
}

}  // namespace

// Hides a control command in a no-op: the marker in the low part of w0 identifies it. The no-op
// opcode is a parameter because it varies, 0xC0 in f3d and 0x00 in f3dex2. The parameter has 28
// bits, so 0x06001234 fits but an address of 0x10000000 or more throws.
GBICommand control(std::uint8_t noopOpcode, std::uint32_t subCommand, std::uint32_t parameter) {
    return command(noopOpcode, marker, field(subCommand, 31, 28) | field(parameter, 27, 0));
}
GBICommand probe(std::uint8_t noopOpcode, std::uint32_t segmented) { return control(noopOpcode, 0, segmented); }
// The control parameter is itself an opcode here, not an address.
GBICommand enable(std::uint8_t noopOpcode, std::uint8_t opcode) { return control(noopOpcode, 1, opcode); }
GBICommand disable(std::uint8_t noopOpcode) { return control(noopOpcode, 2, 0); }
GBICommand call(std::uint8_t noopOpcode, std::uint32_t segmented) { return control(noopOpcode, 3, segmented); }
GBICommand branch(std::uint8_t noopOpcode, std::uint32_t segmented) { return control(noopOpcode, 4, segmented); }

// Puts the extended command's index where ordinary commands keep their low w0 fields, so it may
// use 24 bits.
GBICommand command(std::uint8_t opcode, std::uint32_t index, std::uint32_t w1) {
    // The gbi:: qualifier is essential: inside ext the plain name finds this function, which would
    // then call itself without end.
    return gbi::command(opcode, index, w1);
}

// Returns one command plus two entries that are pure data. Those have no opcode byte, so a reader
// must consume all three together. Coordinates are 16-bit and may be negative, unlike the 12-bit
// unsigned ones of rdp::texRect.
std::array<GBICommand, 3> texRect(std::uint8_t opcode, std::uint32_t tile, std::uint32_t originLeft,
                                  std::uint32_t originRight, bool flip, std::int32_t ulx, std::int32_t uly,
                                  std::int32_t lrx, std::int32_t lry, std::int32_t s, std::int32_t t, std::int32_t dsdx,
                                  std::int32_t dtdy) {
    // Bit 7 is the flip flag inside the left origin's field.
    check((originLeft & 0x10) == 0, "the left origin's bit 4 is the flip flag");
    // The left origin starts at bit 3, so its bit 4 lands on word bit 7, where flip is stored. An
    // origin of 0x10 would otherwise look like a flipped rectangle.
    return {
        command(opcode, 2,
                field(tile, 2, 0) | field(originLeft, 14, 3) | field(originRight, 26, 15) | field(flip ? 1 : 0, 7, 7)),
        GBICommand{halves(ulx, uly), halves(lrx, lry)}, GBICommand{halves(s, t), halves(dsdx, dtdy)}};
}
std::array<GBICommand, 2> fillRect(std::uint8_t opcode, std::uint32_t originLeft, std::uint32_t originRight,
                                   std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry) {
    return {command(opcode, 3, origins(originLeft, originRight)), GBICommand{halves(ulx, uly), halves(lrx, lry)}};
}
// The origin occupies w1 of the first command, so the address moves to w1 of a second entry whose
// w0 is zero.
std::array<GBICommand, 2> setViewport(std::uint8_t opcode, std::uint32_t origin, std::uint32_t segmented) {
    return {command(opcode, 4, field(origin, 11, 0)), GBICommand{0, segmented}};
}
std::array<GBICommand, 2> setScissor(std::uint8_t opcode, std::uint32_t mode, std::uint32_t originLeft,
                                     std::uint32_t originRight, std::int32_t ulx, std::int32_t uly, std::int32_t lrx,
                                     std::int32_t lry) {
    // The two mode bits push the origins up to bits 2 and 14, which is why origins() does not
    // serve here.
    return {command(opcode, 5, field(mode, 1, 0) | field(originLeft, 13, 2) | field(originRight, 25, 14)),
            GBICommand{halves(ulx, uly), halves(lrx, lry)}};
}
std::array<GBICommand, 2> setRectAlign(std::uint8_t opcode, std::uint32_t originLeft, std::uint32_t originRight,
                                       std::int32_t offsetLeft, std::int32_t offsetTop, std::int32_t offsetRight,
                                       std::int32_t offsetBottom) {
    return {command(opcode, 6, origins(originLeft, originRight)),
            GBICommand{halves(offsetLeft, offsetTop), halves(offsetRight, offsetBottom)}};
}
std::array<GBICommand, 2> setViewportAlign(std::uint8_t opcode, std::uint32_t origin, std::int32_t offsetX,
                                           std::int32_t offsetY) {
    return {command(opcode, 7, field(origin, 11, 0)), GBICommand{halves(offsetX, offsetY), 0}};
}
// The offsets are signed and packed with halves, but the bounds go through field and must be 0 to
// 65535; a negative bound is converted to a huge unsigned value and throws.
std::array<GBICommand, 3> setScissorAlign(std::uint8_t opcode, std::uint32_t originLeft, std::uint32_t originRight,
                                          std::int32_t offsetLeft, std::int32_t offsetTop, std::int32_t offsetRight,
                                          std::int32_t offsetBottom, std::uint32_t minX, std::uint32_t minY,
                                          std::uint32_t maxX, std::uint32_t maxY) {
    return {command(opcode, 8, origins(originLeft, originRight)),
            GBICommand{halves(offsetLeft, offsetTop), halves(offsetRight, offsetBottom)},
            GBICommand{field(minX, 31, 16) | field(minY, 15, 0), field(maxX, 31, 16) | field(maxY, 15, 0)}};
}
GBICommand setRefreshRate(std::uint8_t opcode, std::uint32_t rate) { return command(opcode, 9, field(rate, 15, 0)); }
// The slot is stored plainly in eight bits, not doubled as in the F3DEX2 vertex commands.
GBICommand vertexZTest(std::uint8_t opcode, std::uint32_t vertex) { return command(opcode, 10, field(vertex, 7, 0)); }
GBICommand endVertexZTest(std::uint8_t opcode) { return command(opcode, 11); }
// The id takes a whole word, so flags and settings go in the second entry. With push set,
// projection clear, mode 1 and the other settings zero, its w0 is 1 | 4 = 5.
std::array<GBICommand, 2> matrixGroup(std::uint8_t opcode, std::uint32_t id, bool push, bool projection,
                                      const GroupSettings& settings) {
    return {command(opcode, 12, id),
            GBICommand{field(push ? 1 : 0, 0, 0) | field(projection ? 1 : 0, 1, 1) | groupBits(settings), 0}};
}
GBICommand popMatrixGroup(std::uint8_t opcode, std::uint32_t count) { return command(opcode, 13, field(count, 7, 0)); }
GBICommand forceUpscale2D(std::uint8_t opcode, bool on) { return command(opcode, 14, on ? 1 : 0); }
GBICommand forceTrueBilerp(std::uint8_t opcode, std::uint32_t mode) { return command(opcode, 15, field(mode, 1, 0)); }
GBICommand forceScaleLOD(std::uint8_t opcode, bool on) { return command(opcode, 16, on ? 1 : 0); }
GBICommand forceBranch(std::uint8_t opcode, bool on) { return command(opcode, 17, on ? 1 : 0); }
// Takes a number, not a bool, but one bit is stored: 2 or more throws.
GBICommand setRenderToRAM(std::uint8_t opcode, std::uint32_t value) { return command(opcode, 18, field(value, 0, 0)); }
// The address stands where matrixGroup has the id. Bits 0 and 1 of the settings word stay zero, as
// there is no push or projection flag to give.
std::array<GBICommand, 2> editGroupByAddress(std::uint8_t opcode, std::uint32_t segmented,
                                             const GroupSettings& settings) {
    return {command(opcode, 19, segmented), GBICommand{groupBits(settings), 0}};
}
// Count and first slot have eight bits each, up to 255, and first is stored directly instead of as
// an end slot.
std::array<GBICommand, 2> vertex(std::uint8_t opcode, std::uint32_t count, std::uint32_t first,
                                 std::uint32_t segmented) {
    return {command(opcode, 20, field(count, 15, 8) | field(first, 7, 0)), GBICommand{0, segmented}};
}
// One function covers 22 consecutive indices. The check keeps it from producing an index that
// belongs to one of the other commands, which may need more data.
GBICommand stack(std::uint8_t opcode, std::uint32_t index) {
    check(index >= 21 && index <= 42, "the stack commands are 21 to 42");
    return command(opcode, index);
}
GBICommand setDitherNoiseStrength(std::uint8_t opcode, std::uint32_t value) {
    return command(opcode, 43, field(value, 15, 0));
}
GBICommand setRDRAMExtended(std::uint8_t opcode, bool on) { return command(opcode, 44, on ? 1 : 0); }
GBICommand setExtensionMatrixB(std::uint8_t opcode, std::uint32_t segmented) { return command(opcode, 45, segmented); }
GBICommand setExtensionMatrixA(std::uint8_t opcode, std::uint32_t segmented) { return command(opcode, 46, segmented); }
GBICommand setNearClipping(std::uint8_t opcode, bool on) { return command(opcode, 47, on ? 1 : 0); }
std::array<GBICommand, 2> matrixFloat(std::uint8_t opcode, std::uint32_t parameters, std::uint32_t segmented) {
    return {command(opcode, 48, field(parameters, 7, 0)), GBICommand{0, segmented}};
}
// The slot has four bits, 0 to 15, above the enable flag. Both words of the second entry are
// addresses, so its top byte is not an opcode.
std::array<GBICommand, 2> setVertexOverride(std::uint8_t opcode, bool enable, std::uint32_t slot,
                                            std::uint32_t tableAddress, std::uint32_t baseAddress) {
    return {command(opcode, 49, field(enable ? 1 : 0, 0, 0) | field(slot, 4, 1)),
            GBICommand{tableAddress, baseAddress}};
}
// Both values share w1, s in the high half and t in the low half, each with the range of halves.
GBICommand setInterpolationWrap(std::uint8_t opcode, std::int32_t s, std::int32_t t) {
    return command(opcode, 50, halves(s, t));
}
GBICommand setRectangleKind(std::uint8_t opcode, std::uint32_t kind) { return command(opcode, 51, field(kind, 1, 0)); }
}  // namespace ext

}  // namespace testsupport::gbi
