#pragma once

// The command handlers that the GBI tables install, by the console SDK's command names, grouped
// by the family whose operand layout they decode. Handlers shared by every family (flow control,
// the segmented image commands) are in GBICommon; the RDP's own commands in RDPCommands. Every one
// has the DisplayListHandler form; see display_list_command.h for the cursor rules. Commands that
// do nothing have no handler: their table entries stay empty.

#include "zorv/display_list_command.h"

namespace Zorv {

namespace GBICommon {
void G_DL(State& state, DisplayListCommand*& cursor);
void G_ENDDL(State& state, DisplayListCommand*& cursor);
void G_RDPHALF_1(State& state, DisplayListCommand*& cursor);
void G_RDPHALF_2(State& state, DisplayListCommand*& cursor);
void G_LOAD_UCODE(State& state, DisplayListCommand*& cursor);
// The image commands with a segmented address, replacing the RDP block's physical ones.
void G_SETTIMG(State& state, DisplayListCommand*& cursor);
void G_SETZIMG(State& state, DisplayListCommand*& cursor);
void G_SETCIMG(State& state, DisplayListCommand*& cursor);
}  // namespace GBICommon

namespace RDPCommands {
void G_TEXRECT(State& state, DisplayListCommand*& cursor);
void G_TEXRECTFLIP(State& state, DisplayListCommand*& cursor);
void G_RDPFULLSYNC(State& state, DisplayListCommand*& cursor);
void G_SETKEYGB(State& state, DisplayListCommand*& cursor);
void G_SETKEYR(State& state, DisplayListCommand*& cursor);
void G_SETCONVERT(State& state, DisplayListCommand*& cursor);
void G_SETSCISSOR(State& state, DisplayListCommand*& cursor);
void G_SETPRIMDEPTH(State& state, DisplayListCommand*& cursor);
void G_RDPSETOTHERMODE(State& state, DisplayListCommand*& cursor);
void G_LOADTLUT(State& state, DisplayListCommand*& cursor);
void G_SETTILESIZE(State& state, DisplayListCommand*& cursor);
void G_LOADBLOCK(State& state, DisplayListCommand*& cursor);
void G_LOADTILE(State& state, DisplayListCommand*& cursor);
void G_SETTILE(State& state, DisplayListCommand*& cursor);
void G_FILLRECT(State& state, DisplayListCommand*& cursor);
void G_SETFILLCOLOR(State& state, DisplayListCommand*& cursor);
void G_SETFOGCOLOR(State& state, DisplayListCommand*& cursor);
void G_SETBLENDCOLOR(State& state, DisplayListCommand*& cursor);
void G_SETPRIMCOLOR(State& state, DisplayListCommand*& cursor);
void G_SETENVCOLOR(State& state, DisplayListCommand*& cursor);
void G_SETCOMBINE(State& state, DisplayListCommand*& cursor);
// With a physical address.
void G_SETTIMG(State& state, DisplayListCommand*& cursor);
void G_SETZIMG(State& state, DisplayListCommand*& cursor);
void G_SETCIMG(State& state, DisplayListCommand*& cursor);
}  // namespace RDPCommands

// The F3D family, and what its "GE007", "PD" and "Wave Race" variants change.
namespace F3D {
void G_MTX(State& state, DisplayListCommand*& cursor);
void G_MOVEMEM(State& state, DisplayListCommand*& cursor);
void G_VTX(State& state, DisplayListCommand*& cursor);
void G_LINE3D(State& state, DisplayListCommand*& cursor);
void G_CLEARGEOMETRYMODE(State& state, DisplayListCommand*& cursor);
void G_SETGEOMETRYMODE(State& state, DisplayListCommand*& cursor);
void G_SETOTHERMODE_L(State& state, DisplayListCommand*& cursor);
void G_SETOTHERMODE_H(State& state, DisplayListCommand*& cursor);
void G_TEXTURE(State& state, DisplayListCommand*& cursor);
void G_MOVEWORD(State& state, DisplayListCommand*& cursor);
void G_POPMTX(State& state, DisplayListCommand*& cursor);
void G_TRI1(State& state, DisplayListCommand*& cursor);
// "GE007" and "PD".
void G_TRI4(State& state, DisplayListCommand*& cursor);
void taskStart(State& state);
}  // namespace F3D

namespace F3DPD {
// Vertices whose colours come from the vertex-colour table.
void G_VTX(State& state, DisplayListCommand*& cursor);
void G_SETVTXCOLORBASE(State& state, DisplayListCommand*& cursor);
}  // namespace F3DPD

// Vertex indices stored multiplied by 5.
namespace F3DWaveRace {
void G_VTX(State& state, DisplayListCommand*& cursor);
void G_TRI1(State& state, DisplayListCommand*& cursor);
void G_TRI2(State& state, DisplayListCommand*& cursor);
void G_LINE3D(State& state, DisplayListCommand*& cursor);
}  // namespace F3DWaveRace

namespace F3DEX {
void G_VTX(State& state, DisplayListCommand*& cursor);
void G_TRI1(State& state, DisplayListCommand*& cursor);
void G_TRI2(State& state, DisplayListCommand*& cursor);
void G_QUAD(State& state, DisplayListCommand*& cursor);
void G_MODIFYVTX(State& state, DisplayListCommand*& cursor);
void G_BRANCH_Z(State& state, DisplayListCommand*& cursor);
}  // namespace F3DEX

namespace F3DEX2 {
void G_VTX(State& state, DisplayListCommand*& cursor);
void G_MODIFYVTX(State& state, DisplayListCommand*& cursor);
void G_BRANCH_Z(State& state, DisplayListCommand*& cursor);
void G_TRI1(State& state, DisplayListCommand*& cursor);
void G_TRI2(State& state, DisplayListCommand*& cursor);
void G_QUAD(State& state, DisplayListCommand*& cursor);
void G_SPECIAL_1(State& state, DisplayListCommand*& cursor);
void G_TEXTURE(State& state, DisplayListCommand*& cursor);
void G_POPMTX(State& state, DisplayListCommand*& cursor);
void G_GEOMETRYMODE(State& state, DisplayListCommand*& cursor);
void G_MTX(State& state, DisplayListCommand*& cursor);
void G_MOVEWORD(State& state, DisplayListCommand*& cursor);
void G_MOVEMEM(State& state, DisplayListCommand*& cursor);
void G_SETOTHERMODE_L(State& state, DisplayListCommand*& cursor);
void G_SETOTHERMODE_H(State& state, DisplayListCommand*& cursor);
// Both words through the RSP's other-mode stack.
void G_RDPSETOTHERMODE(State& state, DisplayListCommand*& cursor);
void taskStart(State& state);
}  // namespace F3DEX2

namespace F3DZEX2 {
void G_BRANCH_W(State& state, DisplayListCommand*& cursor);
}  // namespace F3DZEX2

// The object and background commands are S2DEX's; S2DEX2 installs the same handlers at its own
// opcodes.
namespace S2DEX {
void G_BG_1CYC(State& state, DisplayListCommand*& cursor);
void G_BG_COPY(State& state, DisplayListCommand*& cursor);
void G_OBJ_RECTANGLE(State& state, DisplayListCommand*& cursor);
void G_OBJ_SPRITE(State& state, DisplayListCommand*& cursor);
void G_OBJ_MOVEMEM(State& state, DisplayListCommand*& cursor);
void G_OBJ_RENDERMODE(State& state, DisplayListCommand*& cursor);
void G_OBJ_LOADTXTR(State& state, DisplayListCommand*& cursor);
void G_OBJ_LDTX_SPRITE(State& state, DisplayListCommand*& cursor);
void G_OBJ_LDTX_RECT(State& state, DisplayListCommand*& cursor);
void G_OBJ_LDTX_RECT_R(State& state, DisplayListCommand*& cursor);
// A texture rectangle only when the next command is a G_RDPHALF_1.
void G_RDPHALF_0(State& state, DisplayListCommand*& cursor);
// As F3D's, without fog.
void G_MOVEWORD(State& state, DisplayListCommand*& cursor);
void taskStart(State& state);
}  // namespace S2DEX

namespace S2DEX2 {
void G_RDPHALF_0(State& state, DisplayListCommand*& cursor);
// As F3DEX2's, without fog.
void G_MOVEWORD(State& state, DisplayListCommand*& cursor);
void taskStart(State& state);
}  // namespace S2DEX2

// The extended GBI: the control command that a family's no-op opcode carries, and the commands
// the extended opcode reaches through GBIManager::dispatchExtended, by index.
void extControl(State& state, DisplayListCommand*& cursor);
// Indices 0 and 1. (The family tables leave their commands that do nothing empty instead.)
void extNoop(State& state, DisplayListCommand*& cursor);
void extTexRect(State& state, DisplayListCommand*& cursor);
void extFillRect(State& state, DisplayListCommand*& cursor);
void extSetViewport(State& state, DisplayListCommand*& cursor);
void extSetScissor(State& state, DisplayListCommand*& cursor);
void extSetRectAlign(State& state, DisplayListCommand*& cursor);
void extSetViewportAlign(State& state, DisplayListCommand*& cursor);
void extSetScissorAlign(State& state, DisplayListCommand*& cursor);
void extSetRefreshRate(State& state, DisplayListCommand*& cursor);
void extVertexZTest(State& state, DisplayListCommand*& cursor);
void extEndVertexZTest(State& state, DisplayListCommand*& cursor);
void extMatrixGroup(State& state, DisplayListCommand*& cursor);
void extPopMatrixGroup(State& state, DisplayListCommand*& cursor);
void extForceUpscale2D(State& state, DisplayListCommand*& cursor);
void extForceTrueBilerp(State& state, DisplayListCommand*& cursor);
void extForceScaleLOD(State& state, DisplayListCommand*& cursor);
void extForceBranch(State& state, DisplayListCommand*& cursor);
void extSetRenderToRAM(State& state, DisplayListCommand*& cursor);
void extEditGroupByAddress(State& state, DisplayListCommand*& cursor);
void extVertex(State& state, DisplayListCommand*& cursor);
void extPushViewport(State& state, DisplayListCommand*& cursor);
void extPopViewport(State& state, DisplayListCommand*& cursor);
void extPushScissor(State& state, DisplayListCommand*& cursor);
void extPopScissor(State& state, DisplayListCommand*& cursor);
void extPushOtherMode(State& state, DisplayListCommand*& cursor);
void extPopOtherMode(State& state, DisplayListCommand*& cursor);
void extPushCombine(State& state, DisplayListCommand*& cursor);
void extPopCombine(State& state, DisplayListCommand*& cursor);
void extPushProjection(State& state, DisplayListCommand*& cursor);
void extPopProjection(State& state, DisplayListCommand*& cursor);
void extPushEnvColor(State& state, DisplayListCommand*& cursor);
void extPopEnvColor(State& state, DisplayListCommand*& cursor);
void extPushPrimColor(State& state, DisplayListCommand*& cursor);
void extPopPrimColor(State& state, DisplayListCommand*& cursor);
void extPushBlendColor(State& state, DisplayListCommand*& cursor);
void extPopBlendColor(State& state, DisplayListCommand*& cursor);
void extPushFogColor(State& state, DisplayListCommand*& cursor);
void extPopFogColor(State& state, DisplayListCommand*& cursor);
void extPushFillColor(State& state, DisplayListCommand*& cursor);
void extPopFillColor(State& state, DisplayListCommand*& cursor);
void extPushGeometryMode(State& state, DisplayListCommand*& cursor);
void extPopGeometryMode(State& state, DisplayListCommand*& cursor);
void extSetDitherNoiseStrength(State& state, DisplayListCommand*& cursor);
void extSetRDRAMExtended(State& state, DisplayListCommand*& cursor);
void extSetExtensionMatrixB(State& state, DisplayListCommand*& cursor);
void extSetExtensionMatrixA(State& state, DisplayListCommand*& cursor);
void extSetNearClipping(State& state, DisplayListCommand*& cursor);
void extMatrixFloat(State& state, DisplayListCommand*& cursor);
void extSetVertexOverride(State& state, DisplayListCommand*& cursor);
void extSetInterpolationWrap(State& state, DisplayListCommand*& cursor);
void extSetRectangleKind(State& state, DisplayListCommand*& cursor);

}  // namespace Zorv
