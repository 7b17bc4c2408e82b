// The extended GBI: the control command that switches it on by choosing an opcode, and the
// commands that opcode then reaches by the index in w0's low 24 bits. A command with operands in
// the commands after it (w2 to w5) moves the cursor over them.

#include "zorv/display_list_processor.h"
#include "zorv/gbi_handlers.h"
#include "zorv/rdp.h"
#include "zorv/rsp.h"
#include "zorv/state.h"

namespace Zorv {
namespace {

// A control command must carry this value in the low 24 bits of w0, or extControl ignores it.
constexpr uint32_t controlMarker = 0x5A6F72;

// The cast to int16_t extends the sign: 0xFFFC0008 gives -4 here and 8 from low16.
int32_t high16(uint32_t word) { return static_cast<int16_t>(word >> 16); }
int32_t low16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
// Takes width bits from shift upwards, without a sign. For 0x00ABC123, a shift of 12 and a width
// of 12 give 0xABC. The result has 16 bits, so a wider field would lose its top.
uint16_t field(uint32_t word, uint32_t shift, uint32_t width) {
    return static_cast<uint16_t>((word >> shift) & ((1u << width) - 1));
}

// Origins at w1[11:0] and w1[23:12], offsets signed from the next command.
AlignmentRecord originsAndOffsets(const DisplayListCommand* c) {
    // Reads the command after c as well, so the caller has to move the cursor over one more
    // command.
    AlignmentRecord record;
    record.originLeft = field(c[0].w1, 0, 12);
    record.originRight = field(c[0].w1, 12, 12);
    record.offsetLeft = high16(c[1].w0);
    record.offsetTop = low16(c[1].w0);
    record.offsetRight = high16(c[1].w1);
    record.offsetBottom = low16(c[1].w1);
    return record;
}

// Unpacks the group's settings from bits 2 to 25 of w. Bits 0 and 1 are not part of them;
// extMatrixGroup reads those itself. A w of 0x2C sets mode, pos and rot to 1 each and leaves the
// rest 0.
TransformGroup transformGroup(uint32_t id, uint32_t w) {
    TransformGroup group;
    group.id = id;
    group.mode = static_cast<uint8_t>(field(w, 2, 1));
    group.pos = static_cast<uint8_t>(field(w, 3, 2));
    group.rot = static_cast<uint8_t>(field(w, 5, 2));
    group.sca = static_cast<uint8_t>(field(w, 7, 2));
    group.skew = static_cast<uint8_t>(field(w, 9, 2));
    group.persp = static_cast<uint8_t>(field(w, 11, 2));
    group.vert = static_cast<uint8_t>(field(w, 13, 2));
    group.tile = static_cast<uint8_t>(field(w, 15, 2));
    group.order = static_cast<uint8_t>(field(w, 17, 2));
    group.edit = static_cast<uint8_t>(field(w, 19, 1));
    group.aspect = static_cast<uint8_t>(field(w, 20, 2));
    group.tc = static_cast<uint8_t>(field(w, 22, 2));
    group.lookAt = static_cast<uint8_t>(field(w, 24, 2));
    return group;
}

}  // namespace

void extControl(State& state, DisplayListCommand*& cursor) {
    if (cursor->bits0(0, 24) != controlMarker) return;
    // The top four bits of w1 pick the action and the low 28 are its parameter, so 0x10000064
    // chooses opcode 0x64. Actions above 4 do nothing.
    const uint32_t parameter = cursor->w1 & 0xFFFFFFF;
    switch (cursor->w1 >> 28) {
        case 0:
            // A game learns this way that the extended GBI is there.
            state.rdram.writeWord(state.rsp->fromSegmented(parameter), 1);
            break;
        case 1:
            state.setExtendedOpcode(static_cast<uint8_t>(parameter & 0xFF));
            break;
        case 2:
            state.clearExtendedOpcode();
            break;
        case 3:
            // Action 3 is a call: the place to return to is pushed before jumpTo changes the
            // cursor. If the push fails the jump is dropped and the list goes on with the next
            // command. Action 4 jumps without pushing, so there is no return from it.
            if (!state.pushDisplayList(cursor)) return;
            state.jumpTo(cursor, state.rsp->fromSegmentedMasked(parameter));
            break;
        case 4:
            state.jumpTo(cursor, state.rsp->fromSegmentedMasked(parameter));
            break;
        default:
            break;
    }
}

// Uses three commands. The first packs the tile in bits 0 to 2, the left origin from bit 3, the
// flip flag in bit 7 and the right origin from bit 15. The second holds the four edges and the
// third four signed 16-bit values.
void extTexRect(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand* c = cursor;
    // The cursor stops on the last operand, not after it; c keeps the start for the reads below.
    // The other handlers with operands do the same.
    cursor += 2;
    // The flip bit lies inside the left origin's field; the origin is read without it.
    AlignmentRecord alignment;
    // Bit 7 of w1 is bit 4 of a field that starts at bit 3, hence the mask. A w1 of 0x80 gives
    // origin 0 with the flip set.
    alignment.originLeft = field(c[0].w1, 3, 12) & ~uint16_t{1u << 4};
    alignment.originRight = field(c[0].w1, 15, 12);
    state.rdp->texRectWithOrigin(high16(c[1].w0), low16(c[1].w0), high16(c[1].w1), low16(c[1].w1),
                                 static_cast<uint8_t>(field(c[0].w1, 0, 3)), static_cast<int16_t>(high16(c[2].w0)),
                                 static_cast<int16_t>(low16(c[2].w0)), static_cast<int16_t>(high16(c[2].w1)),
                                 static_cast<int16_t>(low16(c[2].w1)), field(c[0].w1, 7, 1) != 0, alignment);
}

void extFillRect(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand* c = cursor++;
    AlignmentRecord alignment;
    // The origins start at bit 0 here, since this command has no tile or mode to pack beneath
    // them.
    alignment.originLeft = field(c[0].w1, 0, 12);
    alignment.originRight = field(c[0].w1, 12, 12);
    state.rdp->fillRectWithOrigin(high16(c[1].w0), low16(c[1].w0), high16(c[1].w1), low16(c[1].w1), alignment);
}

void extSetViewport(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand* c = cursor++;
    // Sets a viewport with a left origin and zero offsets. extSetViewportAlign is the counterpart
    // that passes an origin and offsets but no viewport.
    state.rsp->setViewportWithOrigin(c[1].w1, field(c[0].w1, 0, 12), 0, 0);
}

void extSetScissor(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand* c = cursor++;
    AlignmentRecord alignment;
    // The scissor mode takes bits 0 and 1, which moves both origins up by two bits compared with
    // extFillRect.
    alignment.originLeft = field(c[0].w1, 2, 12);
    alignment.originRight = field(c[0].w1, 14, 12);
    state.rdp->setScissor(static_cast<uint8_t>(field(c[0].w1, 0, 2)), high16(c[1].w0), low16(c[1].w0),
                          high16(c[1].w1), low16(c[1].w1), alignment);
}

void extSetRectAlign(State& state, DisplayListCommand*& cursor) {
    // The record is built before the cursor moves, because originsAndOffsets also reads the
    // command after it.
    state.rdp->setRectAlign(originsAndOffsets(cursor));
    cursor++;
}

void extSetViewportAlign(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand* c = cursor++;
    state.rsp->setViewportOrigin(field(c[0].w1, 0, 12), static_cast<int16_t>(high16(c[1].w0)),
                                 static_cast<int16_t>(low16(c[1].w0)));
}

void extSetScissorAlign(State& state, DisplayListCommand*& cursor) {
    AlignmentRecord record = originsAndOffsets(cursor);
    // The bounds are in the third command. This is a reference into the list, not to the cursor,
    // and the index counts from the first command, so the cursor may move only after it is taken.
    const DisplayListCommand& bounds = cursor[2];
    record.minX = field(bounds.w0, 16, 16);
    record.minY = field(bounds.w0, 0, 16);
    record.maxX = field(bounds.w1, 16, 16);
    record.maxY = field(bounds.w1, 0, 16);
    state.rdp->setScissorAlign(record);
    cursor += 2;
}

void extSetRefreshRate(State& state, DisplayListCommand*& cursor) { state.setRefreshRate(field(cursor->w1, 0, 16)); }

void extVertexZTest(State& state, DisplayListCommand*& cursor) { state.rsp->vertexTestZ(cursor->w1 & 0xFF); }

void extEndVertexZTest(State& state, DisplayListCommand*&) { state.rsp->endVertexTestZ(); }

void extMatrixGroup(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand* c = cursor++;
    const uint32_t w2 = c[1].w0;
    // The id comes from the first command's w1, and the two low bits of the second's w0 are passed
    // as separate flags.
    state.rsp->matrixGroup(transformGroup(c[0].w1, w2), (w2 & 1) != 0, (w2 & 2) != 0, false, false);
}

void extPopMatrixGroup(State& state, DisplayListCommand*& cursor) {
    state.rsp->popMatrixGroup(static_cast<uint8_t>(cursor->w1 & 0xFF), false);
}

void extForceUpscale2D(State& state, DisplayListCommand*& cursor) { state.rdp->setForceUpscale2D(cursor->w1 & 1); }

void extForceTrueBilerp(State& state, DisplayListCommand*& cursor) {
    // Two bits are kept, so values from 0 to 3 get through; what is above them in w1 is dropped.
    state.rdp->setForceTrueBilerp(static_cast<uint8_t>(cursor->w1 & 3));
}

void extForceScaleLOD(State& state, DisplayListCommand*& cursor) { state.rdp->setForceScaleLOD(cursor->w1 & 1); }

void extForceBranch(State& state, DisplayListCommand*& cursor) {
    state.rsp->setForceBranch(static_cast<uint8_t>(cursor->w1 & 1));
}

void extSetRenderToRAM(State& state, DisplayListCommand*& cursor) {
    state.setRenderToRAM(static_cast<uint8_t>(cursor->w1 & 1));
}

void extEditGroupByAddress(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand* c = cursor++;
    // Shares its layout with extMatrixGroup, but w1 names the group by address and bits 0 and 1 of
    // the second word are ignored. The two final flags, false there, are true here.
    state.rsp->matrixGroup(transformGroup(c[0].w1, c[1].w0), false, false, true, true);
}

void extVertex(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand* c = cursor++;
    // Two byte values share the first w1: 0x2005 passes 0x20 and then 0x05. The second command's
    // w1 is passed whole.
    state.rsp->setVertexWithPrevious(c[1].w1, field(c[0].w1, 8, 8), field(c[0].w1, 0, 8));
}

// The push and pop commands from here on have no operands, so they leave the cursor alone. Each
// acts on one kind of state, and a push needs its own pop: nothing here ties the stacks together.
void extPushViewport(State& state, DisplayListCommand*&) { state.rsp->pushViewport(); }
void extPopViewport(State& state, DisplayListCommand*&) { state.rsp->popViewport(); }
void extPushScissor(State& state, DisplayListCommand*&) { state.rdp->pushScissor(); }
void extPopScissor(State& state, DisplayListCommand*&) { state.rdp->popScissor(); }
// Other mode is pushed and popped through the RSP, although updateDrawCall reads the two mode
// words from the RDP.
void extPushOtherMode(State& state, DisplayListCommand*&) { state.rsp->pushOtherMode(); }
void extPopOtherMode(State& state, DisplayListCommand*&) { state.rsp->popOtherMode(); }
void extPushCombine(State& state, DisplayListCommand*&) { state.rdp->pushCombine(); }
void extPopCombine(State& state, DisplayListCommand*&) { state.rdp->popCombine(); }
void extPushProjection(State& state, DisplayListCommand*&) { state.rsp->pushProjectionMatrix(); }
void extPopProjection(State& state, DisplayListCommand*&) { state.rsp->popProjectionMatrix(); }
// updateDrawCall reads the colours from the top of these stacks, so a pop brings back the earlier
// colour once its attribute is marked.
void extPushEnvColor(State& state, DisplayListCommand*&) { state.rdp->pushEnvColor(); }
void extPopEnvColor(State& state, DisplayListCommand*&) { state.rdp->popEnvColor(); }
void extPushPrimColor(State& state, DisplayListCommand*&) { state.rdp->pushPrimColor(); }
void extPopPrimColor(State& state, DisplayListCommand*&) { state.rdp->popPrimColor(); }
void extPushBlendColor(State& state, DisplayListCommand*&) { state.rdp->pushBlendColor(); }
void extPopBlendColor(State& state, DisplayListCommand*&) { state.rdp->popBlendColor(); }
void extPushFogColor(State& state, DisplayListCommand*&) { state.rdp->pushFogColor(); }
void extPopFogColor(State& state, DisplayListCommand*&) { state.rdp->popFogColor(); }
void extPushFillColor(State& state, DisplayListCommand*&) { state.rdp->pushFillColor(); }
void extPopFillColor(State& state, DisplayListCommand*&) { state.rdp->popFillColor(); }
void extPushGeometryMode(State& state, DisplayListCommand*&) { state.rsp->pushGeometryMode(); }
void extPopGeometryMode(State& state, DisplayListCommand*&) { state.rsp->popGeometryMode(); }

void extSetDitherNoiseStrength(State& state, DisplayListCommand*& cursor) {
    // The strength is a fixed-point number with ten fraction bits: 1024 means 1.0, 512 means 0.5
    // and the largest value is just under 64.
    state.setDitherNoiseStrength(static_cast<float>(field(cursor->w1, 0, 16)) / 1024.0f);
}

void extSetRDRAMExtended(State& state, DisplayListCommand*& cursor) { state.setExtendedRDRAM(cursor->w1 & 1); }

void extSetExtensionMatrixB(State& state, DisplayListCommand*& cursor) { state.rsp->setExtensionMatrixB(cursor->w1); }

void extSetExtensionMatrixA(State& state, DisplayListCommand*& cursor) { state.rsp->setExtensionMatrixA(cursor->w1); }

// The flag is the no-near-clipping one, so 1 turns clipping on.
void extSetNearClipping(State& state, DisplayListCommand*& cursor) {
    state.rsp->setNoNearClipping((cursor->w1 & 1) == 0);
}

void extMatrixFloat(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand* c = cursor++;
    // The exclusive or flips the parameter bits in pushMask. With a mask of 1, a parameter byte of
    // 0 becomes 1 and 1 becomes 0; with a mask of 0 the byte passes unchanged.
    state.rsp->matrixFloat(c[1].w1, (c[0].w1 & 0xFF) ^ state.rsp->pushMask);
}

void extSetVertexOverride(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand* c = cursor++;
    // Bit 0 is a flag and bits 1 to 4 a small number, so 0x0B means true and 5. Both words of the
    // second command are passed whole.
    state.rsp->setVertexOverride((c[0].w1 & 1) != 0, field(c[0].w1, 1, 4), c[1].w0, c[1].w1);
}

void extSetInterpolationWrap(State& state, DisplayListCommand*& cursor) {
    // The upper half of w1 is the first argument and the lower half the second, both without a
    // sign.
    state.setInterpolationWrap(field(cursor->w1, 16, 16), field(cursor->w1, 0, 16));
}

void extSetRectangleKind(State& state, DisplayListCommand*& cursor) {
    state.rdp->setRectangleKind(static_cast<uint8_t>(cursor->w1 & 3));
}

}  // namespace Zorv
