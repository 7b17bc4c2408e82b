#pragma once

// Display-list commands as the console's microcodes lay them out, one encoder per command and
// family numbering: the RDP's own commands, the geometry, flow and mode commands of the F3D
// family (with its variants), F3DEX, F3DEX2 and the sprite microcodes, and the extended GBI.
// Encoders take the fields as the command carries them (indices, 10.2 coordinates, raw parameter
// bytes) and throw std::invalid_argument for a value that does not fit its field, so that a test
// cannot build a command it did not mean.

#include <array>
#include <cstdint>
#include <vector>

#include "testsupport/physical_rdram.h"

namespace testsupport {

// Appends commands to a list (found through GBICommand's namespace).
inline std::vector<GBICommand>& operator+=(std::vector<GBICommand>& list, const GBICommand& command) {
    list.push_back(command);
    return list;
}
template <std::size_t n>
std::vector<GBICommand>& operator+=(std::vector<GBICommand>& list, const std::array<GBICommand, n>& commands) {
    list.insert(list.end(), commands.begin(), commands.end());
    return list;
}

}  // namespace testsupport

namespace testsupport::gbi {

using Commands = std::vector<GBICommand>;

// `value` placed at bits high down to low.
std::uint32_t field(std::uint32_t value, unsigned high, unsigned low);
// A signed 16-bit value at bits high down to low (a 16-bit field).
std::uint32_t signedField(std::int32_t value, unsigned high, unsigned low);

// Opcode and the rest of w0, and w1.
GBICommand command(std::uint8_t opcode, std::uint32_t w0Low = 0, std::uint32_t w1 = 0);

// The RDP's commands, at the same opcodes in every family.
namespace rdp {
// format, pixel size, width in pixels (1 to 4096), address; the image commands carry physical
// addresses here and segmented ones in every family's table.
GBICommand setColorImage(std::uint32_t fmt, std::uint32_t siz, std::uint32_t width, std::uint32_t address);
GBICommand setDepthImage(std::uint32_t address);
GBICommand setTextureImage(std::uint32_t fmt, std::uint32_t siz, std::uint32_t width, std::uint32_t address);
// The combine command's 24 low bits of w0 and w1.
GBICommand setCombine(std::uint32_t mux0, std::uint32_t mux1);
GBICommand setEnvColor(std::uint32_t rgba);
GBICommand setPrimColor(std::uint32_t minLevel, std::uint32_t lodFraction, std::uint32_t rgba);
GBICommand setBlendColor(std::uint32_t rgba);
GBICommand setFogColor(std::uint32_t rgba);
GBICommand setFillColor(std::uint32_t value);
// Corners in 10.2 fixed point.
GBICommand fillRect(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry);
GBICommand setTile(std::uint32_t fmt, std::uint32_t siz, std::uint32_t line, std::uint32_t tmem, std::uint32_t tile,
                   std::uint32_t palette, std::uint32_t cmt, std::uint32_t maskt, std::uint32_t shiftt,
                   std::uint32_t cms, std::uint32_t masks, std::uint32_t shifts);
GBICommand loadTile(std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t lrt);
GBICommand loadBlock(std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t dxt);
GBICommand setTileSize(std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t lrt);
GBICommand loadTLUT(std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t lrt);
// The high word's 24 bits and the low word.
GBICommand setOtherMode(std::uint32_t high, std::uint32_t low);
GBICommand setPrimDepth(std::uint32_t z, std::uint32_t deltaZ);
GBICommand setScissor(std::uint32_t mode, std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry);
// Six 9-bit coefficients.
GBICommand setConvert(std::uint32_t k0, std::uint32_t k1, std::uint32_t k2, std::uint32_t k3, std::uint32_t k4,
                      std::uint32_t k5);
GBICommand setKeyR(std::uint32_t width, std::uint32_t center, std::uint32_t scale);
GBICommand setKeyGB(std::uint32_t widthG, std::uint32_t widthB, std::uint32_t centerG, std::uint32_t scaleG,
                    std::uint32_t centerB, std::uint32_t scaleB);
GBICommand fullSync();
GBICommand tileSync();
GBICommand pipeSync();
GBICommand loadSync();
// The rectangle and its two half commands, whose opcodes are the family's G_RDPHALF_1 and
// G_RDPHALF_2 (the handler reads only their w1). s, t in s10.5, dsdx, dtdy in s5.10.
std::array<GBICommand, 3> texRect(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry,
                                  std::uint32_t tile, std::int32_t s, std::int32_t t, std::int32_t dsdx,
                                  std::int32_t dtdy, std::uint8_t half1Opcode, std::uint8_t half2Opcode);
std::array<GBICommand, 3> texRectFlip(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry,
                                      std::uint32_t tile, std::int32_t s, std::int32_t t, std::int32_t dsdx,
                                      std::int32_t dtdy, std::uint8_t half1Opcode, std::uint8_t half2Opcode);
}  // namespace rdp

// The image commands with segmented addresses, at the RDP's opcodes, in every family.
namespace images {
GBICommand setColorImage(std::uint32_t fmt, std::uint32_t siz, std::uint32_t width, std::uint32_t segmented);
GBICommand setDepthImage(std::uint32_t segmented);
GBICommand setTextureImage(std::uint32_t fmt, std::uint32_t siz, std::uint32_t width, std::uint32_t segmented);
}  // namespace images

// F3D numbering: F3D and its variants, F3DEX and S2DEX share these.
namespace f3d {
inline constexpr std::uint8_t rdpHalf1Opcode = 0xB4;
inline constexpr std::uint8_t rdpHalf2Opcode = 0xB3;
// A call pushes the return; a branch (push false) does not.
GBICommand displayList(std::uint32_t segmented, bool push = true);
GBICommand endDisplayList();
GBICommand rdpHalf1(std::uint32_t w1);
GBICommand rdpHalf2(std::uint32_t w1);
// Flags: 1 projection, 2 load, 4 push.
GBICommand matrix(std::uint32_t segmented, std::uint32_t flags);
GBICommand popMatrix(std::uint32_t which);
GBICommand moveMem(std::uint32_t index, std::uint32_t segmented);
GBICommand moveWord(std::uint32_t index, std::uint32_t offset, std::uint32_t value);
// 1 to 16 vertices into slots first to first + count - 1 (first below 16).
GBICommand vertex(std::uint32_t count, std::uint32_t first, std::uint32_t segmented);
// Vertex slots, stored times ten.
GBICommand triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
GBICommand line3d(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
GBICommand setGeometryMode(std::uint32_t bits);
GBICommand clearGeometryMode(std::uint32_t bits);
// Bits shift to shift + length - 1 of the word become data.
GBICommand setOtherModeL(std::uint32_t shift, std::uint32_t length, std::uint32_t data);
GBICommand setOtherModeH(std::uint32_t shift, std::uint32_t length, std::uint32_t data);
GBICommand texture(std::uint32_t scaleS, std::uint32_t scaleT, std::uint32_t levels, std::uint32_t tile,
                   std::uint32_t on);
GBICommand cullDisplayList();
GBICommand noop();
// "GE007" and "PD": up to four triangles of vertex slots 0 to 15; empty w1 bytes end the list.
GBICommand triangle4(const std::vector<std::array<std::uint32_t, 3>>& triangles);
// "PD": the vertex-colour table's address.
GBICommand vertexColorBase(std::uint32_t segmented);
}  // namespace f3d

// "Wave Race": vertex slots stored times five, and its own half opcodes.
namespace waverace {
inline constexpr std::uint8_t rdpHalf1Opcode = 0xB3;
inline constexpr std::uint8_t rdpHalf2Opcode = 0xB2;
GBICommand vertex(std::uint32_t count, std::uint32_t first, std::uint32_t segmented);
GBICommand triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
GBICommand triangle2(std::uint32_t a0, std::uint32_t b0, std::uint32_t c0, std::uint32_t a1, std::uint32_t b1,
                     std::uint32_t c1);
GBICommand quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
}  // namespace waverace

// F3DEX 1.x: the F3D numbering with these.
namespace f3dex {
GBICommand vertex(std::uint32_t count, std::uint32_t first, std::uint32_t segmented);
GBICommand triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
GBICommand triangle2(std::uint32_t a0, std::uint32_t b0, std::uint32_t c0, std::uint32_t a1, std::uint32_t b1,
                     std::uint32_t c1);
GBICommand quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
GBICommand modifyVertex(std::uint32_t vertex, std::uint32_t attribute, std::uint32_t value);
// The target is the G_RDPHALF_1 before it.
GBICommand branchZ(std::uint32_t vertex, std::uint32_t depth);
// Text at w1; the data address is the G_RDPHALF_1 before it.
GBICommand loadUcode(std::uint32_t textAddress);
}  // namespace f3dex

// F3DEX2 numbering: F3DEX2, F3DZEX2, L3DEX2 and S2DEX2 share these.
namespace f3dex2 {
inline constexpr std::uint8_t rdpHalf1Opcode = 0xE1;
inline constexpr std::uint8_t rdpHalf2Opcode = 0xF1;
GBICommand displayList(std::uint32_t segmented, bool push = true);
GBICommand endDisplayList();
GBICommand rdpHalf1(std::uint32_t w1);
GBICommand rdpHalf2(std::uint32_t w1);
GBICommand noop();
GBICommand spNoop(std::uint32_t w0Low, std::uint32_t w1);
// The raw parameter byte: the push bit (1) inverted, load 2, projection 4.
GBICommand matrix(std::uint32_t segmented, std::uint32_t parameters);
GBICommand popMatrix(std::uint32_t bytes);  // 64 per matrix
GBICommand moveWord(std::uint32_t index, std::uint32_t offset, std::uint32_t value);
// offset in bytes, a multiple of 8.
GBICommand moveMem(std::uint32_t index, std::uint32_t offset, std::uint32_t segmented);
// count vertices into slots first to first + count - 1.
GBICommand vertex(std::uint32_t count, std::uint32_t first, std::uint32_t segmented);
GBICommand modifyVertex(std::uint32_t vertex, std::uint32_t attribute, std::uint32_t value);
GBICommand branchZ(std::uint32_t vertex, std::uint32_t depth);
GBICommand cullDisplayList();
GBICommand triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
GBICommand triangle2(std::uint32_t a0, std::uint32_t b0, std::uint32_t c0, std::uint32_t a1, std::uint32_t b1,
                     std::uint32_t c1);
GBICommand quad(std::uint32_t a0, std::uint32_t b0, std::uint32_t c0, std::uint32_t a1, std::uint32_t b1,
                std::uint32_t c1);
GBICommand line3d();
GBICommand special1(std::uint32_t parameter);
GBICommand dmaIO();
GBICommand texture(std::uint32_t scaleS, std::uint32_t scaleT, std::uint32_t levels, std::uint32_t tile,
                   std::uint32_t on);
// The geometry mode keeps the bits of `keep` (24 bits), then gains `set`.
GBICommand geometryMode(std::uint32_t keep, std::uint32_t set);
GBICommand setOtherModeL(std::uint32_t shift, std::uint32_t length, std::uint32_t data);
GBICommand setOtherModeH(std::uint32_t shift, std::uint32_t length, std::uint32_t data);
GBICommand setOtherMode(std::uint32_t high, std::uint32_t low);
GBICommand loadUcode(std::uint32_t textAddress);
// F3DZEX2.
GBICommand branchW(std::uint32_t vertex, std::uint32_t value);
}  // namespace f3dex2

// The sprite microcodes' object and background commands: S2DEX at F3D numbering, S2DEX2 at its own.
namespace s2dex {
GBICommand background1Cycle(std::uint32_t segmented);
GBICommand backgroundCopy(std::uint32_t segmented);
GBICommand objectRectangle(std::uint32_t segmented);
GBICommand objectSprite(std::uint32_t segmented);
// `size` bytes (1 to 256) from the address into the object matrix at part `index`.
GBICommand objectMoveMem(std::uint32_t index, std::uint32_t size, std::uint32_t segmented);
GBICommand objectRenderMode(std::uint32_t mode);
// `size` bytes (1 to 256) of object records from the address.
GBICommand objectLoadTexture(std::uint32_t size, std::uint32_t segmented);
GBICommand objectLoadTextureSprite(std::uint32_t size, std::uint32_t segmented);
GBICommand objectLoadTextureRectangle(std::uint32_t size, std::uint32_t segmented);
GBICommand objectLoadTextureRotatedRectangle(std::uint32_t size, std::uint32_t segmented);
}  // namespace s2dex

namespace s2dex2 {
GBICommand background1Cycle(std::uint32_t segmented);
GBICommand backgroundCopy(std::uint32_t segmented);
GBICommand objectRenderMode(std::uint32_t mode);
GBICommand objectLoadTexture(std::uint32_t size, std::uint32_t segmented);
GBICommand objectLoadTextureSprite(std::uint32_t size, std::uint32_t segmented);
GBICommand objectLoadTextureRectangle(std::uint32_t size, std::uint32_t segmented);
GBICommand objectLoadTextureRotatedRectangle(std::uint32_t size, std::uint32_t segmented);
}  // namespace s2dex2

// The extended GBI. The control command rides on the family's no-op opcode (0x00 in F3D
// numbering, 0xE0 in F3DEX2 numbering); the commands use the opcode it enabled.
namespace ext {
inline constexpr std::uint32_t marker = 0x5A6F72;
GBICommand control(std::uint8_t noopOpcode, std::uint32_t subCommand, std::uint32_t parameter);
GBICommand probe(std::uint8_t noopOpcode, std::uint32_t segmented);  // writes 1 at the address
GBICommand enable(std::uint8_t noopOpcode, std::uint8_t opcode);
GBICommand disable(std::uint8_t noopOpcode);
GBICommand call(std::uint8_t noopOpcode, std::uint32_t segmented);
GBICommand branch(std::uint8_t noopOpcode, std::uint32_t segmented);

// Extended command `index` with its first word w1.
GBICommand command(std::uint8_t opcode, std::uint32_t index, std::uint32_t w1 = 0);

// Origins are 12-bit (0x800 none); coordinates signed 10.2.
std::array<GBICommand, 3> texRect(std::uint8_t opcode, std::uint32_t tile, std::uint32_t originLeft,
                                  std::uint32_t originRight, bool flip, std::int32_t ulx, std::int32_t uly,
                                  std::int32_t lrx, std::int32_t lry, std::int32_t s, std::int32_t t, std::int32_t dsdx,
                                  std::int32_t dtdy);
std::array<GBICommand, 2> fillRect(std::uint8_t opcode, std::uint32_t originLeft, std::uint32_t originRight,
                                   std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry);
std::array<GBICommand, 2> setViewport(std::uint8_t opcode, std::uint32_t origin, std::uint32_t segmented);
std::array<GBICommand, 2> setScissor(std::uint8_t opcode, std::uint32_t mode, std::uint32_t originLeft,
                                     std::uint32_t originRight, std::int32_t ulx, std::int32_t uly, std::int32_t lrx,
                                     std::int32_t lry);
std::array<GBICommand, 2> setRectAlign(std::uint8_t opcode, std::uint32_t originLeft, std::uint32_t originRight,
                                       std::int32_t offsetLeft, std::int32_t offsetTop, std::int32_t offsetRight,
                                       std::int32_t offsetBottom);
std::array<GBICommand, 2> setViewportAlign(std::uint8_t opcode, std::uint32_t origin, std::int32_t offsetX,
                                           std::int32_t offsetY);
// Bounds are unsigned 16-bit.
std::array<GBICommand, 3> setScissorAlign(std::uint8_t opcode, std::uint32_t originLeft, std::uint32_t originRight,
                                          std::int32_t offsetLeft, std::int32_t offsetTop, std::int32_t offsetRight,
                                          std::int32_t offsetBottom, std::uint32_t minX, std::uint32_t minY,
                                          std::uint32_t maxX, std::uint32_t maxY);
GBICommand setRefreshRate(std::uint8_t opcode, std::uint32_t rate);
GBICommand vertexZTest(std::uint8_t opcode, std::uint32_t vertex);
GBICommand endVertexZTest(std::uint8_t opcode);

// The settings of a transform group, as the matrix-group commands carry them.
struct GroupSettings {
    std::uint32_t mode = 1, pos = 2, rot = 2, sca = 2, skew = 2, persp = 2, vert = 0, tc = 0, tile = 2, lookAt = 2,
                  order = 1, aspect = 0, edit = 0;
};
std::array<GBICommand, 2> matrixGroup(std::uint8_t opcode, std::uint32_t id, bool push, bool projection,
                                      const GroupSettings& settings);
GBICommand popMatrixGroup(std::uint8_t opcode, std::uint32_t count);
GBICommand forceUpscale2D(std::uint8_t opcode, bool on);
GBICommand forceTrueBilerp(std::uint8_t opcode, std::uint32_t mode);
GBICommand forceScaleLOD(std::uint8_t opcode, bool on);
GBICommand forceBranch(std::uint8_t opcode, bool on);
GBICommand setRenderToRAM(std::uint8_t opcode, std::uint32_t value);
std::array<GBICommand, 2> editGroupByAddress(std::uint8_t opcode, std::uint32_t segmented,
                                             const GroupSettings& settings);
std::array<GBICommand, 2> vertex(std::uint8_t opcode, std::uint32_t count, std::uint32_t first,
                                 std::uint32_t segmented);
// The stack commands, 21 (push viewport) to 42 (pop geometry mode).
GBICommand stack(std::uint8_t opcode, std::uint32_t index);
GBICommand setDitherNoiseStrength(std::uint8_t opcode, std::uint32_t value);  // 1024 is 1.0
GBICommand setRDRAMExtended(std::uint8_t opcode, bool on);
GBICommand setExtensionMatrixB(std::uint8_t opcode, std::uint32_t segmented);
GBICommand setExtensionMatrixA(std::uint8_t opcode, std::uint32_t segmented);
GBICommand setNearClipping(std::uint8_t opcode, bool on);
// The raw parameter byte, as G_MTX of the family carries it.
std::array<GBICommand, 2> matrixFloat(std::uint8_t opcode, std::uint32_t parameters, std::uint32_t segmented);
std::array<GBICommand, 2> setVertexOverride(std::uint8_t opcode, bool enable, std::uint32_t slot,
                                            std::uint32_t tableAddress, std::uint32_t baseAddress);
GBICommand setInterpolationWrap(std::uint8_t opcode, std::int32_t s, std::int32_t t);
GBICommand setRectangleKind(std::uint8_t opcode, std::uint32_t kind);
}  // namespace ext

}  // namespace testsupport::gbi
