// The RDP's own commands, passed through the display list unchanged by every family. They decode
// their fields and call the RDP; only the texture rectangles move the cursor.

#include "zorv/gbi_handlers.h"
#include "zorv/rdp.h"
#include "zorv/state.h"

namespace Zorv {
namespace {

// A texture rectangle takes its texture coordinates and steps from the w1 of the two commands
// after it, whatever they are.
void textureRectangle(State& state, DisplayListCommand*& cursor, bool flip) {
    // Bound before the cursor moves, so the corners still come from the first command after both
    // increments below.
    const DisplayListCommand& corners = *cursor;
    // Two statements fix the order in which the commands are read; inside the call's argument list
    // it would be unspecified. The cursor ends on the last command consumed, not past it.
    const uint32_t coordinates = (++cursor)->w1;
    const uint32_t steps = (++cursor)->w1;
    // The upper-left corner sits in w1 and the lower-right in w0, the reverse of the tile
    // commands. The 16-bit halves are signed: coordinates of 0xFFE00040 give s = -32 and t = 64.
    state.rdp->texRect(static_cast<int32_t>(corners.bits1(12, 12)), static_cast<int32_t>(corners.bits1(0, 12)),
                       static_cast<int32_t>(corners.bits0(12, 12)), static_cast<int32_t>(corners.bits0(0, 12)),
                       static_cast<uint8_t>(corners.bits1(24, 3)), static_cast<int16_t>(coordinates >> 16),
                       static_cast<int16_t>(coordinates & 0xFFFF), static_cast<int16_t>(steps >> 16),
                       static_cast<int16_t>(steps & 0xFFFF), flip);
}

// The sprite microcodes' 0xE4 is a texture rectangle only when a G_RDPHALF_1 follows it.
void halfZero(State& state, DisplayListCommand*& cursor, uint8_t halfOneOpcode) {
    // Peeks without moving the cursor, so a command that doesn't match is still there to be
    // handled in its own right.
    if (cursor[1].opcode() != halfOneOpcode) return;
    textureRectangle(state, cursor, false);
}

// Tile loads and sizes share one layout: upper-left in w0, lower-right and the tile in w1.
struct TileCorners {
    uint8_t tile;
    uint16_t uls;
    uint16_t ult;
    uint16_t lrs;
    // G_LOADBLOCK carries its dxt here instead of a coordinate.
    uint16_t lrt;
};

TileCorners tileCorners(const DisplayListCommand& c) {
    // The initializers must follow the field order of the struct. A w1 of 0x0703C07C gives tile 7,
    // lrs 60 and lrt 124, which in 10.2 are texels 15 and 31.
    return {static_cast<uint8_t>(c.bits1(24, 3)), static_cast<uint16_t>(c.bits0(12, 12)),
            static_cast<uint16_t>(c.bits0(0, 12)), static_cast<uint16_t>(c.bits1(12, 12)),
            static_cast<uint16_t>(c.bits1(0, 12))};
}

}  // namespace

void RDPCommands::G_TEXRECT(State& state, DisplayListCommand*& cursor) { textureRectangle(state, cursor, false); }

void RDPCommands::G_TEXRECTFLIP(State& state, DisplayListCommand*& cursor) { textureRectangle(state, cursor, true); }

// The two microcodes number G_RDPHALF_1 differently, hence the opcode argument.
void S2DEX::G_RDPHALF_0(State& state, DisplayListCommand*& cursor) { halfZero(state, cursor, 0xB4); }

void S2DEX2::G_RDPHALF_0(State& state, DisplayListCommand*& cursor) { halfZero(state, cursor, 0xE1); }

void RDPCommands::G_SETKEYGB(State& state, DisplayListCommand*& cursor) {
    // From the top byte down: green center and scale, then blue center and scale. Red has a
    // command of its own.
    state.rdp->setKeyGB(cursor->bits1(24, 8), cursor->bits1(16, 8), cursor->bits1(8, 8), cursor->bits1(0, 8));
}

void RDPCommands::G_SETKEYR(State& state, DisplayListCommand*& cursor) {
    state.rdp->setKeyR(cursor->bits1(8, 8), cursor->bits1(0, 8));
}

void RDPCommands::G_SETCONVERT(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand& c = *cursor;
    // Six 9-bit fields, the third straddling the words: its top 4 bits end w0 and its low 5 begin
    // w1, so 14 and 21 make (14 << 5) | 21 = 469.
    state.rdp->setConvert({static_cast<int32_t>(c.bits0(13, 9)), static_cast<int32_t>(c.bits0(4, 9)),
                           static_cast<int32_t>((c.bits0(0, 4) << 5) | c.bits1(27, 5)),
                           static_cast<int32_t>(c.bits1(18, 9)), static_cast<int32_t>(c.bits1(9, 9)),
                           static_cast<int32_t>(c.bits1(0, 9))});
}

void RDPCommands::G_SETSCISSOR(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand& c = *cursor;
    RDP& rdp = *state.rdp;
    // The command has no alignment field, so the one already in force is handed back.
    rdp.setScissor(static_cast<uint8_t>(c.bits1(24, 2)), static_cast<int32_t>(c.bits0(12, 12)),
                   static_cast<int32_t>(c.bits0(0, 12)), static_cast<int32_t>(c.bits1(12, 12)),
                   static_cast<int32_t>(c.bits1(0, 12)), rdp.scissorAlignment);
}

void RDPCommands::G_SETPRIMDEPTH(State& state, DisplayListCommand*& cursor) {
    state.rdp->setPrimDepth(static_cast<uint16_t>(cursor->w1 >> 16), static_cast<uint16_t>(cursor->w1 & 0xFFFF));
}

void RDPCommands::G_RDPSETOTHERMODE(State& state, DisplayListCommand*& cursor) {
    // The 24 bits leave out the opcode byte; both mode words are replaced together.
    state.rdp->setOtherMode(cursor->bits0(0, 24), cursor->w1);
}

void RDPCommands::G_LOADTLUT(State& state, DisplayListCommand*& cursor) {
    const TileCorners t = tileCorners(*cursor);
    // The s corners count palette entries in 10.2: uls 0 and lrs 1020 load 256.
    state.rdp->loadTLUT(t.tile, t.uls, t.ult, t.lrs, t.lrt);
}

void RDPCommands::G_SETTILESIZE(State& state, DisplayListCommand*& cursor) {
    const TileCorners t = tileCorners(*cursor);
    // Loads store their own corners as the tile's size, so a size meant for drawing has to come
    // after the load on that tile.
    state.rdp->setTileSize(t.tile, t.uls, t.ult, t.lrs, t.lrt);
}

void RDPCommands::G_LOADBLOCK(State& state, DisplayListCommand*& cursor) {
    const TileCorners t = tileCorners(*cursor);
    // Here uls, ult and lrs are whole texels, not 10.2, and the last argument is dxt. A load of
    // 32x32 16-bit texels has lrs 1023, or 256 words; dxt 256 then advances a line every 2048 /
    // 256 = 8 words.
    state.rdp->loadBlock(t.tile, t.uls, t.ult, t.lrs, t.lrt);
}

void RDPCommands::G_LOADTILE(State& state, DisplayListCommand*& cursor) {
    const TileCorners t = tileCorners(*cursor);
    state.rdp->loadTile(t.tile, t.uls, t.ult, t.lrs, t.lrt);
}

void RDPCommands::G_SETTILE(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand& c = *cursor;
    const auto byte = [](uint32_t value) { return static_cast<uint8_t>(value); };
    // The arguments don't follow the bit order: clamp, mask and shift each go t first, then s.
    // Line and TMEM address count 64-bit words, so a TMEM address of 256 is byte 2048.
    state.rdp->setTile(byte(c.bits1(24, 3)), byte(c.bits0(21, 3)), byte(c.bits0(19, 2)),
                       static_cast<uint16_t>(c.bits0(9, 9)), static_cast<uint16_t>(c.bits0(0, 9)),
                       byte(c.bits1(20, 4)), byte(c.bits1(18, 2)), byte(c.bits1(8, 2)), byte(c.bits1(14, 4)),
                       byte(c.bits1(4, 4)), byte(c.bits1(10, 4)), byte(c.bits1(0, 4)));
}

void RDPCommands::G_FILLRECT(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand& c = *cursor;
    // As in texture rectangles, w1 holds the upper-left corner and is passed first.
    state.rdp->fillRect(static_cast<int32_t>(c.bits1(12, 12)), static_cast<int32_t>(c.bits1(0, 12)),
                        static_cast<int32_t>(c.bits0(12, 12)), static_cast<int32_t>(c.bits0(0, 12)));
}

void RDPCommands::G_SETFILLCOLOR(State& state, DisplayListCommand*& cursor) { state.rdp->setFillColor(cursor->w1); }

void RDPCommands::G_SETFOGCOLOR(State& state, DisplayListCommand*& cursor) { state.rdp->setFogColor(cursor->w1); }

void RDPCommands::G_SETBLENDCOLOR(State& state, DisplayListCommand*& cursor) { state.rdp->setBlendColor(cursor->w1); }

void RDPCommands::G_SETPRIMCOLOR(State& state, DisplayListCommand*& cursor) {
    // The low byte is the LOD fraction, the five bits above it the minimum level.
    state.rdp->setPrimColor(static_cast<uint8_t>(cursor->bits0(0, 8)), static_cast<uint8_t>(cursor->bits0(8, 5)),
                            cursor->w1);
}

void RDPCommands::G_SETENVCOLOR(State& state, DisplayListCommand*& cursor) { state.rdp->setEnvColor(cursor->w1); }

void RDPCommands::G_SETCOMBINE(State& state, DisplayListCommand*& cursor) {
    // Unlike the other modes, w0 goes whole, with the opcode still in its top byte.
    state.rdp->setCombine(cursor->w0, cursor->w1);
}

// The image commands of the RDP block carry physical addresses; every family installs the
// segmented forms over them.
void RDPCommands::G_SETTIMG(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand& c = *cursor;
    // The width is stored less one: 319 means 320. Adding before the narrowing keeps the largest,
    // 4096, intact.
    state.rdp->setTextureImage(static_cast<uint8_t>(c.bits0(21, 3)), static_cast<uint8_t>(c.bits0(19, 2)),
                               static_cast<uint16_t>(c.bits0(0, 12) + 1), c.w1);
}

// No width comes with the address; the overlap check for loads takes depth rows as 2 bytes times
// the color image's width.
void RDPCommands::G_SETZIMG(State& state, DisplayListCommand*& cursor) { state.rdp->setDepthImage(cursor->w1); }

void RDPCommands::G_SETCIMG(State& state, DisplayListCommand*& cursor) {
    const DisplayListCommand& c = *cursor;
    state.rdp->setColorImage(static_cast<uint8_t>(c.bits0(21, 3)), static_cast<uint8_t>(c.bits0(19, 2)),
                             static_cast<uint16_t>(c.bits0(0, 12) + 1), c.w1);
}

}  // namespace Zorv
