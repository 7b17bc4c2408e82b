#pragma once

// A GBI: the display-list dialect of one family of RSP microcodes. Its record maps each opcode to
// a handler, carries the family's callbacks for a task start and for a mid-list microcode switch,
// the values its microcode gives the GBI constants, and the flags of the microcode identified
// last. The GBI manager builds one record per family, on first use.

#include <array>
#include <cstdint>
#include <unordered_map>

#include "zorv/display_list_command.h"

namespace Zorv {

enum class GBIFamily : uint32_t {
    None = 0,  // known to the database, without a family of its own: RDP commands only
    RDP = 1,   // reserved
    F3D = 2,
    F3DGE007 = 3,
    F3DPD = 4,
    F3DWaveRace = 5,
    F3DEX = 6,   // also F3DLX and F3DLP
    F3DEX2 = 7,  // also F3DLX2
    F3DZEX2 = 8,
    S2DEX = 9,
    S2DEX2 = 10,
    L3DEX2 = 11,
};

inline constexpr uint32_t gbiFamilyCount = 12;

// Keys of a record's constants: the bits its microcode uses for these.
namespace GBIConstant {
inline constexpr uint32_t MatrixModelView = 0;
inline constexpr uint32_t MatrixProjection = 1;
inline constexpr uint32_t MatrixMultiply = 2;
inline constexpr uint32_t MatrixLoad = 3;
inline constexpr uint32_t MatrixNoPush = 4;
inline constexpr uint32_t MatrixPush = 5;
inline constexpr uint32_t TextureEnable = 6;
inline constexpr uint32_t ShadingSmooth = 7;
inline constexpr uint32_t CullFront = 8;
inline constexpr uint32_t CullBack = 9;
inline constexpr uint32_t CullBoth = 10;
}  // namespace GBIConstant

// Bytes of `databaseFlags`.
inline constexpr uint32_t gbiFlagLX = 0;   // F3DLX, F3DLP and F3DFLX microcodes
inline constexpr uint32_t gbiFlagNoN = 1;  // no near clipping
inline constexpr uint32_t gbiFlagRej = 2;
inline constexpr uint32_t gbiFlagH = 3;  // F3DEX2 2.04H and 2.08H: G_SPECIAL_1 rebuilds the matrix

using GBICallback = void (*)(State& state);

struct GBI {
    GBIFamily family = GBIFamily::None;  // None while not built
    GBICallback taskStartCallback = nullptr;
    GBICallback microcodeReloadCallback = nullptr;
    // Null: the command is skipped, as a command that does nothing is.
    std::array<DisplayListHandler, 256> handlers = {};
    std::unordered_map<uint32_t, uint32_t> constants;
    std::array<uint8_t, 4> databaseFlags = {};
    uint8_t databaseExtra = 0;  // the microcode lights points

    // The value of a constant; 0 when the family has none.
    uint32_t constant(uint32_t key) const;

    // The RDP command block every family starts from.
    void installRDPCommands();
    // A family's table and constants over the RDP block; the variants run their base first.
    void setupF3D();
    void setupF3DGE007();
    void setupF3DPD();
    void setupF3DWaveRace();
    void setupF3DEX();
    void setupF3DEX2();
    void setupF3DZEX2();
    void setupS2DEX();
    void setupS2DEX2();
    void setupL3DEX2();
};

}  // namespace Zorv
