// The geometry side of the F3D, F3DEX and F3DEX2 families: matrices, memory and word moves,
// vertices, triangles, modes and texture, and the segmented image commands every family shares.
// Each decodes its words and calls the RSP; the families differ in where the fields lie and in
// how vertex slots are scaled.

#include <algorithm>

#include "zorv/display_list_processor.h"
#include "zorv/gbi.h"
#include "zorv/gbi_handlers.h"
#include "zorv/rsp.h"
#include "zorv/state.h"

namespace Zorv {
namespace {

// w1's bytes 2, 1, 0 (or 3 to 0 for a quad) divided by the family's slot scale.
uint32_t scaledSlot(uint32_t word, uint32_t byte, uint32_t scale) { return ((word >> (8 * byte)) & 0xFF) / scale; }

// With a scale of 10, the word 0x00000A14 holds the bytes 0, 10 and 20 and draws slots 0, 1 and 2.
// The division drops remainders, and no slot is checked here: a byte can reach slot 25 at scale 10
// and slot 51 at scale 5.
void scaledTriangle(State& state, uint32_t word, uint32_t scale) {
    state.rsp->drawTriangle(scaledSlot(word, 2, scale), scaledSlot(word, 1, scale), scaledSlot(word, 0, scale));
}

// Fans the four slots out from a, so both triangles share the edge from a to c and keep the same
// winding.
void scaledQuad(State& state, uint32_t word, uint32_t scale) {
    const uint32_t a = scaledSlot(word, 3, scale);
    const uint32_t b = scaledSlot(word, 2, scale);
    const uint32_t c = scaledSlot(word, 1, scale);
    const uint32_t d = scaledSlot(word, 0, scale);
    state.rsp->drawTriangle(a, b, c);
    state.rsp->drawTriangle(a, c, d);
}

// Slots of F3DEX and F3DEX2: seven bits each above bits 17, 9 and 1.
void packedTriangle(State& state, uint32_t word) {
    // The low bit of each byte is dropped because slots are stored doubled: 0x00020406 holds the
    // bytes 2, 4 and 6 and draws slots 1, 2 and 3.
    state.rsp->drawTriangle((word >> 17) & 0x7F, (word >> 9) & 0x7F, (word >> 1) & 0x7F);
}

// Moves the caller's own cursor, through the reference, by whole commands. A count of 3 leaves it
// on the third command after the current one.
void skipCommands(DisplayListCommand*& cursor, uint32_t count) {
    // In addresses: the display-list loop checks where the cursor lands.
    cursor =
        reinterpret_cast<DisplayListCommand*>(reinterpret_cast<uintptr_t>(cursor) + count * sizeof(DisplayListCommand));
}

// Shared decoding for the texture and colour image; the member pointer picks which one is set. The
// width is stored less one, so a field of 319 means 320 and the range is 1 to 4096.
void setImage(State& state, const DisplayListCommand& command,
              void (RSP::*setter)(uint8_t, uint8_t, uint16_t, uint32_t)) {
    (state.rsp.get()->*setter)(static_cast<uint8_t>(command.bits0(21, 3)), static_cast<uint8_t>(command.bits0(19, 2)),
                               static_cast<uint16_t>(command.bits0(0, 12) + 1), command.w1);
}

// The on value is a parameter because the families keep it in different bits: the low eight in
// F3D, seven from bit 1 in F3DEX2. The other fields lie in the same place in both.
void setTexture(State& state, const DisplayListCommand& command, uint32_t on) {
    state.rsp->setTexture(static_cast<uint8_t>(command.bits0(8, 3)), static_cast<uint8_t>(command.bits0(11, 3)),
                          static_cast<uint8_t>(on), static_cast<uint16_t>(command.w1 >> 16),
                          static_cast<uint16_t>(command.w1));
}

// Both halves are signed, the high one first: 0xFF00 arrives as -256. Without the casts a negative
// value would turn into a large positive one.
void setFog(State& state, uint32_t value) {
    state.rsp->setFog(static_cast<int16_t>(value >> 16), static_cast<int16_t>(value));
}

// Offsets 4, 12, 20 and 28 select ratios 0 to 3. The subtraction is unsigned, so an offset of 0
// wraps and comes out as index 255.
void setClipRatio(State& state, uint32_t offset, uint32_t value) {
    state.rsp->setClipRatio(((offset - 4) >> 3) & 0xFF, static_cast<int16_t>(value));
}

// G_MOVEWORD of the F3D family, F3DEX and S2DEX; the sprite microcode has no fog.
void moveWordF3D(State& state, const DisplayListCommand& command, bool fog) {
    RSP& rsp = *state.rsp;
    // Here the offset lies above the index byte in w0; F3DEX2 has the two the other way round.
    const uint32_t offset = command.bits0(8, 16);
    const uint32_t value = command.w1;
    switch (command.bits0(0, 8)) {
        case 2:
            // The word holds the count plus one, times 32, and may have its top bit set, which the
            // mask drops: 0x80000060 shifts to 0x4000003, less one is 0x4000002, and 2 lights
            // remain.
            rsp.setLightCount(((value >> 5) - 1) & 0xFF);
            break;
        case 4:
            setClipRatio(state, offset, value);
            break;
        case 6:
            // These are bits 2 to 5 of the offset, since segments lie four bytes apart: offset
            // 0x18 is segment 6.
            rsp.setSegment(command.bits0(10, 4), value);
            break;
        case 8:
            if (fog) setFog(state, value);
            break;
        case 10:
            // Each light takes 32 bytes, so writes at offsets 0x20 and 0x24 both reach light 1.
            rsp.setLightColor(offset >> 5, value);
            break;
        case 12:
            // The offset runs over vertices of 40 bytes: 100 is vertex 2, byte 20. The remainder
            // names the field to change, as the middle byte of G_MODIFYVTX does in the later
            // families.
            rsp.modifyVertex(offset / 40, offset % 40, value);
            break;
        default:
            break;
    }
}

void moveWordF3DEX2(State& state, const DisplayListCommand& command, bool fog) {
    RSP& rsp = *state.rsp;
    const uint32_t offset = command.bits0(0, 16);
    const uint32_t value = command.w1;
    switch (command.bits0(16, 8)) {
        case 0:
            // Index 0 patches part of a matrix in place, at the byte offset given. The F3D version
            // has no such case.
            rsp.insertMatrix(static_cast<uint16_t>(offset), value);
            break;
        case 2:
            // The count is stored as a size at 24 bytes a light, without the extra one of F3D: 72
            // means 3 lights.
            rsp.setLightCount((value / 24) & 0xFF);
            break;
        case 4:
            setClipRatio(state, offset, value);
            break;
        case 6:
            rsp.setSegment(command.bits0(2, 4), value);
            break;
        case 8:
            if (fog) setFog(state, value);
            break;
        case 10:
            // Lights are 24 bytes apart here, not 32: offsets 24 and 28 both belong to light 1.
            rsp.setLightColor(offset / 24, value);
            break;
        case 12:
            // A value of 0 marks the combined matrix for rebuilding. Any other value clears the
            // mark, so the matrix in place stays in use.
            rsp.setModelViewProjectionDirty(value == 0);
            break;
        default:
            break;
    }
}

// Other-mode commands of F3DEX2: the length less one, and 32 minus shift and length.
void otherModeF3DEX2(State& state, const DisplayListCommand& command,
                     void (RSP::*setter)(uint32_t, uint32_t, uint32_t)) {
    const auto encodedLength = static_cast<int32_t>(command.bits0(0, 8));
    const auto encodedShift = static_cast<int32_t>(command.bits0(8, 8));
    // A field of 2 bits at shift 12 is encoded as length 1 and shift 18, and 31 - 1 - 18 gives 12
    // again. The sum is signed so that encodings adding up to more than 31 stop at shift 0 instead
    // of wrapping.
    const int32_t shift = std::max(31 - encodedLength - encodedShift, 0);
    (state.rsp.get()->*setter)(static_cast<uint32_t>(encodedLength + 1), static_cast<uint32_t>(shift), command.w1);
}

}  // namespace

void GBICommon::G_SETTIMG(State& state, DisplayListCommand*& cursor) {
    setImage(state, *cursor, &RSP::setTextureImage);
}

// Only the address counts; the format, size and width bits of w0 are not read.
void GBICommon::G_SETZIMG(State& state, DisplayListCommand*& cursor) { state.rsp->setDepthImage(cursor->w1); }

void GBICommon::G_SETCIMG(State& state, DisplayListCommand*& cursor) { setImage(state, *cursor, &RSP::setColorImage); }

// The F3D family.

void F3D::G_MTX(State& state, DisplayListCommand*& cursor) { state.rsp->matrixFixed(cursor->w1, cursor->bits0(16, 8)); }

void F3D::G_MOVEMEM(State& state, DisplayListCommand*& cursor) {
    RSP& rsp = *state.rsp;
    // An index that matches none of the cases below leaves the RSP and the cursor untouched.
    const uint32_t index = cursor->bits0(16, 8);
    const uint32_t address = cursor->w1;
    if (index == 0x80) {
        rsp.setViewport(address);
    } else if (index == 0x82) {
        // The order is reversed: the lower index, 0x82, is look-at vector 1, and 0x84 is vector 0.
        rsp.setLookAt(1, address);
    } else if (index == 0x84) {
        rsp.setLookAt(0, address);
    } else if (index >= 0x86 && index <= 0x94 && (index & 1) == 0) {
        // Even indices from 0x86 to 0x94 map to lights 0 to 7; odd ones in between are ignored.
        rsp.setLight((index - 0x86) / 2, address);
    } else if (index == 0x9E) {
        rsp.forceMatrix(address);
        // The three G_MOVEMEM commands after it carry the rest of the same matrix.
        skipCommands(cursor, 3);
    }
}

// The count is stored less one, so it runs from 1 to 16, and the first slot from 0 to 15. A
// parameter byte of 0xF0 loads 16 vertices from slot 0.
void F3D::G_VTX(State& state, DisplayListCommand*& cursor) {
    state.rsp->setVertex(cursor->w1, cursor->bits0(20, 4) + 1, static_cast<int32_t>(cursor->bits0(16, 4)));
}

// Reads four slots and draws them as two triangles, not as a line.
void F3D::G_LINE3D(State& state, DisplayListCommand*& cursor) { scaledQuad(state, cursor->w1, 10); }

void F3D::G_CLEARGEOMETRYMODE(State& state, DisplayListCommand*& cursor) { state.rsp->clearGeometryMode(cursor->w1); }

void F3D::G_SETGEOMETRYMODE(State& state, DisplayListCommand*& cursor) { state.rsp->setGeometryMode(cursor->w1); }

// Length and shift are stored plainly here, so they pass straight on, without the conversion
// otherModeF3DEX2 makes.
void F3D::G_SETOTHERMODE_L(State& state, DisplayListCommand*& cursor) {
    state.rsp->setOtherModeL(cursor->bits0(0, 8), cursor->bits0(8, 8), cursor->w1);
}

void F3D::G_SETOTHERMODE_H(State& state, DisplayListCommand*& cursor) {
    state.rsp->setOtherModeH(cursor->bits0(0, 8), cursor->bits0(8, 8), cursor->w1);
}

void F3D::G_TEXTURE(State& state, DisplayListCommand*& cursor) { setTexture(state, *cursor, cursor->bits0(0, 8)); }

void F3D::G_MOVEWORD(State& state, DisplayListCommand*& cursor) { moveWordF3D(state, *cursor, true); }

void F3D::G_POPMTX(State& state, DisplayListCommand*& cursor) {
    // Only the modelview stack pops; the projection has one level.
    if (cursor->w1 == 0) state.rsp->popMatrix(1);
}

void F3D::G_TRI1(State& state, DisplayListCommand*& cursor) { scaledTriangle(state, cursor->w1, 10); }

// Each triangle takes two slots from a byte of w1 and the third from a nibble of w0, so only slots
// 0 to 15 can be named. With w1 at 0x10 and a low nibble of 2 in w0, it draws slots 0, 1 and 2 and
// stops.
void F3D::G_TRI4(State& state, DisplayListCommand*& cursor) {
    const uint32_t w0 = cursor->w0;
    const uint32_t w1 = cursor->w1;
    // The loop draws before it tests what is left, so without this return an empty w1 would still
    // draw one triangle.
    if (w1 == 0) return;
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t pair = (w1 >> (8 * k)) & 0xFF;
        // A zero byte below a filled one is still drawn; only the zeros above the last filled byte
        // end the loop. Testing k for 3 first also avoids a shift by 32, which is undefined.
        state.rsp->drawTriangle(pair & 0xF, pair >> 4, (w0 >> (4 * k)) & 0xF);
        // The triangles end with the last byte of w1 that holds anything.
        if (k == 3 || (w1 >> (8 * (k + 1))) == 0) break;
    }
}

void F3DPD::G_VTX(State& state, DisplayListCommand*& cursor) {
    state.rsp->setVertexColorIndexed(cursor->w1, cursor->bits0(20, 4) + 1, static_cast<int32_t>(cursor->bits0(16, 4)));
}

void F3DPD::G_SETVTXCOLORBASE(State& state, DisplayListCommand*& cursor) { state.rsp->setVertexColorBase(cursor->w1); }

void F3DWaveRace::G_VTX(State& state, DisplayListCommand*& cursor) {
    // The count is stored as it is, not less one, and the first slot is multiplied by 5: a byte of
    // 20 means slot 4.
    state.rsp->setVertex(cursor->w1, cursor->bits0(9, 7), static_cast<int32_t>(cursor->bits0(16, 8) / 5));
}

void F3DWaveRace::G_TRI1(State& state, DisplayListCommand*& cursor) { scaledTriangle(state, cursor->w1, 5); }

void F3DWaveRace::G_TRI2(State& state, DisplayListCommand*& cursor) {
    // The first triangle fits in w0 because its three slots lie below the opcode byte.
    scaledTriangle(state, cursor->w0, 5);
    scaledTriangle(state, cursor->w1, 5);
}

void F3DWaveRace::G_LINE3D(State& state, DisplayListCommand*& cursor) { scaledQuad(state, cursor->w1, 5); }

// F3DEX.

void F3DEX::G_VTX(State& state, DisplayListCommand*& cursor) {
    // The count is plain and the slot doubled: low bits of 0x040C00 in w0 load three vertices into
    // slots 2 to 4.
    state.rsp->setVertex(cursor->w1, cursor->bits0(10, 6), static_cast<int32_t>(cursor->bits0(17, 7)));
}

void F3DEX::G_TRI1(State& state, DisplayListCommand*& cursor) { packedTriangle(state, cursor->w1); }

void F3DEX::G_TRI2(State& state, DisplayListCommand*& cursor) {
    packedTriangle(state, cursor->w0);
    packedTriangle(state, cursor->w1);
}

// All four slots come from w1, which has no opcode byte in the way, and are fanned out from a as
// in scaledQuad.
void F3DEX::G_QUAD(State& state, DisplayListCommand*& cursor) {
    const uint32_t w1 = cursor->w1;
    const uint32_t a = (w1 >> 25) & 0x7F;
    const uint32_t b = (w1 >> 17) & 0x7F;
    const uint32_t c = (w1 >> 9) & 0x7F;
    const uint32_t d = (w1 >> 1) & 0x7F;
    state.rsp->drawTriangle(a, b, c);
    state.rsp->drawTriangle(a, c, d);
}

// The slot is stored doubled, so reading starts at bit 1. The byte above it names the field, and
// w1 is the new value.
void F3DEX::G_MODIFYVTX(State& state, DisplayListCommand*& cursor) {
    state.rsp->modifyVertex(cursor->bits0(1, 15), cursor->bits0(16, 8), cursor->w1);
}

// The branch target is not in this command: it is whatever an earlier G_RDPHALF_1 left in
// rdpHalf1, so that command has to come first. The cursor is handed on for a taken branch to
// redirect.
void F3DEX::G_BRANCH_Z(State& state, DisplayListCommand*& cursor) {
    state.rsp->branchZ(state.rdpHalf1, cursor->bits0(1, 11), cursor->w1, cursor);
}

// F3DEX2.

void F3DEX2::G_VTX(State& state, DisplayListCommand*& cursor) {
    // With a count of 3 and an end field of 5, slots 2 to 4 are filled.
    const uint32_t count = cursor->bits0(12, 8);
    // The command names the slot after the last; a count beyond it gives a negative first slot.
    const int32_t first = static_cast<int32_t>(cursor->bits0(1, 7)) - static_cast<int32_t>(count);
    // The negative first slot is passed on as it is, which is why the parameter is signed.
    state.rsp->setVertex(cursor->w1, count, first);
}

void F3DEX2::G_MODIFYVTX(State& state, DisplayListCommand*& cursor) {
    state.rsp->modifyVertex(cursor->bits0(1, 15), cursor->bits0(16, 8), cursor->w1);
}

void F3DEX2::G_BRANCH_Z(State& state, DisplayListCommand*& cursor) {
    state.rsp->branchZ(state.rdpHalf1, cursor->bits0(1, 11), cursor->w1, cursor);
}

// The slots lie in w0, where F3DEX has them in w1.
void F3DEX2::G_TRI1(State& state, DisplayListCommand*& cursor) { packedTriangle(state, cursor->w0); }

void F3DEX2::G_TRI2(State& state, DisplayListCommand*& cursor) {
    packedTriangle(state, cursor->w0);
    packedTriangle(state, cursor->w1);
}

// The command already holds two complete triangles, one in each word, so nothing has to be fanned
// out.
void F3DEX2::G_QUAD(State& state, DisplayListCommand*& cursor) { G_TRI2(state, cursor); }

void F3DEX2::G_SPECIAL_1(State& state, DisplayListCommand*& cursor) {
    // Without a processor or a current GBI this is null, and the command does nothing.
    const GBI* gbi =
        state.shared.displayListProcessor != nullptr ? state.shared.displayListProcessor->currentGBI : nullptr;
    if (cursor->bits0(0, 8) == 1 && gbi != nullptr && gbi->databaseFlags[gbiFlagH] != 0) {
        state.rsp->computeModelViewProjection();
    }
}

void F3DEX2::G_TEXTURE(State& state, DisplayListCommand*& cursor) { setTexture(state, *cursor, cursor->bits0(1, 7)); }

// The amount is in bytes and a matrix takes 64, so 128 pops two levels; anything under 64 asks for
// none.
void F3DEX2::G_POPMTX(State& state, DisplayListCommand*& cursor) { state.rsp->popMatrix(cursor->w1 >> 6); }

// One command carries both masks, where F3D needs separate clear and set commands.
void F3DEX2::G_GEOMETRYMODE(State& state, DisplayListCommand*& cursor) {
    state.rsp->modifyGeometryMode(cursor->bits0(0, 24), cursor->w1);
}

void F3DEX2::G_MTX(State& state, DisplayListCommand*& cursor) {
    // The microcode's push bit is inverted in the command.
    state.rsp->matrixFixed(cursor->w1, cursor->bits0(0, 8) ^ state.rsp->pushMask);
}

void F3DEX2::G_MOVEWORD(State& state, DisplayListCommand*& cursor) { moveWordF3DEX2(state, *cursor, true); }

void F3DEX2::G_MOVEMEM(State& state, DisplayListCommand*& cursor) {
    RSP& rsp = *state.rsp;
    const uint32_t address = cursor->w1;
    switch (cursor->bits0(0, 8)) {
        case 8:
            rsp.setViewport(address);
            break;
        case 14:
            rsp.forceMatrix(address);
            break;
        case 10: {
            // Two look-at directions, then the lights, 24 bytes each.
            const uint32_t offset = (cursor->bits0(8, 8) * 8) % 256;
            // Offsets 0 and 24 are the look-at vectors, 48 is light 0 and 72 is light 1. The
            // remainder by 256 keeps n at 10 or less.
            const uint32_t n = offset / 24;
            if (offset < 48) {
                rsp.setLookAt(n, address);
            } else {
                // The offset is at least 48 here, so n is at least 2 and the unsigned subtraction
                // cannot wrap.
                rsp.setLight(n - 2, address);
            }
            break;
        }
        default:
            break;
    }
}

void F3DEX2::G_SETOTHERMODE_L(State& state, DisplayListCommand*& cursor) {
    otherModeF3DEX2(state, *cursor, &RSP::setOtherModeL);
}

void F3DEX2::G_SETOTHERMODE_H(State& state, DisplayListCommand*& cursor) {
    otherModeF3DEX2(state, *cursor, &RSP::setOtherModeH);
}

void F3DEX2::G_RDPSETOTHERMODE(State& state, DisplayListCommand*& cursor) {
    state.rsp->setOtherMode(cursor->bits0(0, 24), cursor->w1);
}

// Takes its target from rdpHalf1 like G_BRANCH_Z, but reads the slot from seven bits instead of
// eleven.
void F3DZEX2::G_BRANCH_W(State& state, DisplayListCommand*& cursor) {
    state.rsp->branchW(state.rdpHalf1, cursor->bits0(1, 7), cursor->w1, cursor);
}

// With fog off, a write to index 8 is dropped; the other indices act as in F3D.
void S2DEX::G_MOVEWORD(State& state, DisplayListCommand*& cursor) { moveWordF3D(state, *cursor, false); }

// The F3DEX2 field layout, again with index 8 ignored.
void S2DEX2::G_MOVEWORD(State& state, DisplayListCommand*& cursor) { moveWordF3DEX2(state, *cursor, false); }

}  // namespace Zorv
