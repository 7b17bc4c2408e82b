/*
 * Fills a GBI with what one microcode family needs: a handler for each opcode it uses, constants
 * looked up by key, and the callbacks run at a task start or a microcode switch. Variants are
 * layers: they call setupF3D or setupF3DEX2 first and then overwrite entries, so the base call has
 * to stay first. No setup clears the table, so an opcode it does not assign keeps what it held
 * before. installRDPCommands fills slots that some setups also claim, such as 0xE4 and 0xEF, and
 * whichever runs later wins.
 */
#include "zorv/gbi.h"
#include "zorv/gbi_handlers.h"
#include "zorv/rsp.h"
#include "zorv/state.h"

namespace Zorv {
namespace {

// The bits the two generations of microcode give the constants, by key.
void storeF3DConstants(GBI& gbi) {
    // The assignment replaces the whole map, so no key of an earlier setup survives. CullBoth has
    // to stay the union of the two cull bits: 0x1000 and 0x2000 give 0x3000.
    gbi.constants = {
        {GBIConstant::MatrixModelView, 0}, {GBIConstant::MatrixProjection, 0x1}, {GBIConstant::MatrixMultiply, 0},
        {GBIConstant::MatrixLoad, 0x2},    {GBIConstant::MatrixNoPush, 0},       {GBIConstant::MatrixPush, 0x4},
        {GBIConstant::TextureEnable, 0x2}, {GBIConstant::ShadingSmooth, 0x200},  {GBIConstant::CullFront, 0x1000},
        {GBIConstant::CullBack, 0x2000},   {GBIConstant::CullBoth, 0x3000}};
}

void storeF3DEX2Constants(GBI& gbi) {
    // Projection and push trade places against the F3D set: 0x1 and 0x4 there, 0x4 and 0x1 here.
    // TextureEnable is 0, so masking a mode with it selects nothing.
    gbi.constants = {
        {GBIConstant::MatrixModelView, 0}, {GBIConstant::MatrixProjection, 0x4},   {GBIConstant::MatrixMultiply, 0},
        {GBIConstant::MatrixLoad, 0x2},    {GBIConstant::MatrixNoPush, 0},         {GBIConstant::MatrixPush, 0x1},
        {GBIConstant::TextureEnable, 0},   {GBIConstant::ShadingSmooth, 0x200000}, {GBIConstant::CullFront, 0x200},
        {GBIConstant::CullBack, 0x400},    {GBIConstant::CullBoth, 0x600}};
}

// Sends the three image commands through the RSP instead of the RDPCommands handlers that
// installRDPCommands puts in the same slots. For these entries to hold, installRDPCommands has to
// run before the setup.
void installSegmentedImages(GBI& gbi) {
    gbi.handlers[0xFD] = GBICommon::G_SETTIMG;
    gbi.handlers[0xFE] = GBICommon::G_SETZIMG;
    gbi.handlers[0xFF] = GBICommon::G_SETCIMG;
}

}  // namespace

// A key that is not stored gives 0, which the caller cannot tell from one stored as 0, such as
// MatrixModelView. The lookup uses find, so it adds no entry.
uint32_t GBI::constant(uint32_t key) const {
    const auto found = constants.find(key);
    return found != constants.end() ? found->second : 0;
}

// Commands that do nothing (G_NOOP, the syncs, G_CULLDL, G_SPRITE2D_BASE, G_DMA_IO, F3DEX2's
// G_LINE3D) keep an empty entry: the loop skips them without a call.

void GBI::installRDPCommands() {
    using namespace RDPCommands;
    handlers[0xE4] = G_TEXRECT;
    handlers[0xE5] = G_TEXRECTFLIP;
    // The one sync with an entry: unlike the others it is called, not skipped.
    handlers[0xE9] = G_RDPFULLSYNC;
    handlers[0xEA] = G_SETKEYGB;
    handlers[0xEB] = G_SETKEYR;
    handlers[0xEC] = G_SETCONVERT;
    handlers[0xED] = G_SETSCISSOR;
    handlers[0xEE] = G_SETPRIMDEPTH;
    handlers[0xEF] = G_RDPSETOTHERMODE;
    handlers[0xF0] = G_LOADTLUT;
    handlers[0xF2] = G_SETTILESIZE;
    handlers[0xF3] = G_LOADBLOCK;
    handlers[0xF4] = G_LOADTILE;
    handlers[0xF5] = G_SETTILE;
    handlers[0xF6] = G_FILLRECT;
    handlers[0xF7] = G_SETFILLCOLOR;
    handlers[0xF8] = G_SETFOGCOLOR;
    handlers[0xF9] = G_SETBLENDCOLOR;
    handlers[0xFA] = G_SETPRIMCOLOR;
    handlers[0xFB] = G_SETENVCOLOR;
    handlers[0xFC] = G_SETCOMBINE;
    handlers[0xFD] = G_SETTIMG;
    handlers[0xFE] = G_SETZIMG;
    handlers[0xFF] = G_SETCIMG;
}

// The base of the F3D line. It sets only the task-start callback and leaves
// microcodeReloadCallback as it was; setupF3DEX adds that one.
void GBI::setupF3D() {
    storeF3DConstants(*this);
    handlers[0x00] = extControl;  // G_SPNOOP
    handlers[0x01] = F3D::G_MTX;
    handlers[0x03] = F3D::G_MOVEMEM;
    handlers[0x04] = F3D::G_VTX;
    handlers[0x06] = GBICommon::G_DL;
    handlers[0xB3] = GBICommon::G_RDPHALF_2;
    handlers[0xB4] = GBICommon::G_RDPHALF_1;
    handlers[0xB5] = F3D::G_LINE3D;
    handlers[0xB6] = F3D::G_CLEARGEOMETRYMODE;
    handlers[0xB7] = F3D::G_SETGEOMETRYMODE;
    handlers[0xB8] = GBICommon::G_ENDDL;
    handlers[0xB9] = F3D::G_SETOTHERMODE_L;
    handlers[0xBA] = F3D::G_SETOTHERMODE_H;
    handlers[0xBB] = F3D::G_TEXTURE;
    handlers[0xBC] = F3D::G_MOVEWORD;
    handlers[0xBD] = F3D::G_POPMTX;
    handlers[0xBF] = F3D::G_TRI1;
    installSegmentedImages(*this);
    taskStartCallback = F3D::taskStart;
}

void GBI::setupF3DGE007() {
    setupF3D();
    handlers[0xB1] = F3D::G_TRI4;
    // No matrix pop: the opcode carries a second G_MOVEWORD.
    handlers[0xBD] = F3D::G_MOVEWORD;
}

// The two F3DPD entries belong together: vertices loaded by 0x04 take their colours by index from
// the base that 0x07 sets.
void GBI::setupF3DPD() {
    setupF3D();
    handlers[0x04] = F3DPD::G_VTX;
    handlers[0x07] = F3DPD::G_SETVTXCOLORBASE;
    handlers[0xB1] = F3D::G_TRI4;
}

void GBI::setupF3DWaveRace() {
    setupF3D();
    // The two halves sit one opcode lower than in F3D, at 0xB3 and 0xB2 instead of 0xB4 and 0xB3.
    // 0xB4 is emptied so that the handler setupF3D left there is not called.
    handlers[0xB4] = nullptr;
    handlers[0xB3] = GBICommon::G_RDPHALF_1;
    handlers[0xB2] = GBICommon::G_RDPHALF_2;
    // Vertices, triangles and lines change together, because this variant multiplies slot numbers
    // by 5 where F3D uses 10. One F3D handler left among them would address the wrong slots.
    handlers[0x04] = F3DWaveRace::G_VTX;
    handlers[0xBF] = F3DWaveRace::G_TRI1;
    handlers[0xB1] = F3DWaveRace::G_TRI2;
    handlers[0xB5] = F3DWaveRace::G_LINE3D;
}

void GBI::setupF3DEX() {
    setupF3D();
    // These handlers also change as a set: F3DEX stores a slot doubled, in seven bits above an
    // unused low bit, not multiplied by 10 as in F3D.
    handlers[0x04] = F3DEX::G_VTX;
    handlers[0xB1] = F3DEX::G_TRI2;
    handlers[0xB2] = F3DEX::G_MODIFYVTX;
    handlers[0xB5] = F3DEX::G_QUAD;
    handlers[0xBF] = F3DEX::G_TRI1;
    handlers[0xB0] = F3DEX::G_BRANCH_Z;
    handlers[0xAF] = GBICommon::G_LOAD_UCODE;
    // Switching to this family in the middle of a list resets the same state as starting a task
    // with it.
    microcodeReloadCallback = F3D::taskStart;
}

// A second base, not a layer over setupF3D, since the opcodes are laid out anew: 0x01 loads
// vertices here and a matrix there.
void GBI::setupF3DEX2() {
    storeF3DEX2Constants(*this);
    handlers[0x01] = F3DEX2::G_VTX;
    handlers[0x02] = F3DEX2::G_MODIFYVTX;
    handlers[0x04] = F3DEX2::G_BRANCH_Z;
    handlers[0x05] = F3DEX2::G_TRI1;
    handlers[0x06] = F3DEX2::G_TRI2;
    handlers[0x07] = F3DEX2::G_QUAD;
    handlers[0xD5] = F3DEX2::G_SPECIAL_1;
    handlers[0xD7] = F3DEX2::G_TEXTURE;
    handlers[0xD8] = F3DEX2::G_POPMTX;
    handlers[0xD9] = F3DEX2::G_GEOMETRYMODE;
    handlers[0xDA] = F3DEX2::G_MTX;
    handlers[0xDB] = F3DEX2::G_MOVEWORD;
    handlers[0xDC] = F3DEX2::G_MOVEMEM;
    handlers[0xDD] = GBICommon::G_LOAD_UCODE;
    handlers[0xDE] = GBICommon::G_DL;
    handlers[0xDF] = GBICommon::G_ENDDL;
    handlers[0xE0] = extControl;  // G_SPNOOP
    handlers[0xE1] = GBICommon::G_RDPHALF_1;
    handlers[0xE2] = F3DEX2::G_SETOTHERMODE_L;
    handlers[0xE3] = F3DEX2::G_SETOTHERMODE_H;
    // Replaces the RDPCommands entry, so that the full write goes to the RSP just as the partial
    // writes of 0xE2 and 0xE3 do.
    handlers[0xEF] = F3DEX2::G_RDPSETOTHERMODE;
    handlers[0xF1] = GBICommon::G_RDPHALF_2;
    installSegmentedImages(*this);
    taskStartCallback = F3DEX2::taskStart;
    microcodeReloadCallback = F3DEX2::taskStart;
}

void GBI::setupF3DZEX2() {
    setupF3DEX2();
    handlers[0x04] = F3DZEX2::G_BRANCH_W;
}

// 0x08 is ignored, as F3DEX2's G_LINE3D already is.
void GBI::setupL3DEX2() { setupF3DEX2(); }

void GBI::setupS2DEX() {
    storeF3DConstants(*this);
    handlers[0x00] = extControl;  // G_SPNOOP
    handlers[0x01] = S2DEX::G_BG_1CYC;
    handlers[0x02] = S2DEX::G_BG_COPY;
    handlers[0x03] = S2DEX::G_OBJ_RECTANGLE;
    handlers[0x04] = S2DEX::G_OBJ_SPRITE;
    handlers[0x05] = S2DEX::G_OBJ_MOVEMEM;
    handlers[0x06] = GBICommon::G_DL;
    handlers[0xAF] = GBICommon::G_LOAD_UCODE;
    handlers[0xB1] = S2DEX::G_OBJ_RENDERMODE;
    handlers[0xB3] = GBICommon::G_RDPHALF_2;
    handlers[0xB4] = GBICommon::G_RDPHALF_1;
    handlers[0xB8] = GBICommon::G_ENDDL;
    handlers[0xB9] = F3D::G_SETOTHERMODE_L;
    handlers[0xBA] = F3D::G_SETOTHERMODE_H;
    handlers[0xBC] = S2DEX::G_MOVEWORD;
    handlers[0xC1] = S2DEX::G_OBJ_LOADTXTR;
    handlers[0xC2] = S2DEX::G_OBJ_LDTX_SPRITE;
    handlers[0xC3] = S2DEX::G_OBJ_LDTX_RECT;
    handlers[0xC4] = S2DEX::G_OBJ_LDTX_RECT_R;
    // This slot holds G_TEXRECT after installRDPCommands, so that call has to come before this
    // setup for the entry to stand.
    handlers[0xE4] = S2DEX::G_RDPHALF_0;
    installSegmentedImages(*this);
    taskStartCallback = S2DEX::taskStart;
}

// Control commands keep their F3DEX2 opcodes, while 0x05 to 0x0B carry the object and background
// commands that S2DEX has elsewhere.
void GBI::setupS2DEX2() {
    storeF3DEX2Constants(*this);
    handlers[0xE0] = extControl;  // G_SPNOOP
    handlers[0x05] = S2DEX::G_OBJ_LOADTXTR;
    handlers[0x06] = S2DEX::G_OBJ_LDTX_SPRITE;
    handlers[0x07] = S2DEX::G_OBJ_LDTX_RECT;
    handlers[0x08] = S2DEX::G_OBJ_LDTX_RECT_R;
    handlers[0x09] = S2DEX::G_BG_1CYC;
    handlers[0x0A] = S2DEX::G_BG_COPY;
    handlers[0x0B] = S2DEX::G_OBJ_RENDERMODE;
    handlers[0xDB] = S2DEX2::G_MOVEWORD;
    handlers[0xDD] = GBICommon::G_LOAD_UCODE;
    handlers[0xDE] = GBICommon::G_DL;
    handlers[0xDF] = GBICommon::G_ENDDL;
    handlers[0xE1] = GBICommon::G_RDPHALF_1;
    handlers[0xE2] = F3DEX2::G_SETOTHERMODE_L;
    handlers[0xE3] = F3DEX2::G_SETOTHERMODE_H;
    handlers[0xE4] = S2DEX2::G_RDPHALF_0;
    handlers[0xEF] = F3DEX2::G_RDPSETOTHERMODE;
    handlers[0xF1] = GBICommon::G_RDPHALF_2;
    installSegmentedImages(*this);
    taskStartCallback = S2DEX2::taskStart;
    microcodeReloadCallback = S2DEX2::taskStart;
}

// The callbacks: what a task start (or a switch to the family mid-list) resets.

void F3D::taskStart(State& state) {
    // The look-at vectors start as the Y and X axes and hold until a list loads its own through
    // G_MOVEMEM.
    state.rsp->setLookAtVectors({0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    state.rsp->setFog(256, 0);
}

// Resets the clip ratios only; this callback leaves look-at vectors and fog as the previous task
// had them.
void F3DEX2::taskStart(State& state) { state.rsp->setClipRatios(2); }

void S2DEX::taskStart(State& state) {
    RSP& rsp = *state.rsp;
    rsp.objRenderMode = 0;
    rsp.objectTextureStatus.fill(0xFFFFFFFF);
}

// Differs from the S2DEX start in two ways: the object area is cleared too, and the texture status
// begins at 0 instead of all ones.
void S2DEX2::taskStart(State& state) {
    RSP& rsp = *state.rsp;
    rsp.objRenderMode = 0;
    rsp.objectArea.fill(0);
    rsp.objectTextureStatus.fill(0);
}

}  // namespace Zorv
