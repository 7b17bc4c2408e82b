#pragma once

// The key of every texture the RDP loads: an XXH3-64 hash, streamed over the TMEM bytes a tile
// reads and then the parameters that decide how they are read. Texture packs list textures by
// it, so each hash version stays byte for byte what it was when packs were made with it.

#include <cstdint>
#include <span>

#include "zorv/load_tile.h"

namespace Zorv {

inline constexpr uint32_t TMEMSize = 4096;
inline constexpr uint32_t CurrentHashVersion = 5;

// Version 0 hashes as 1; 2 hashes padded rows row by row; 3 keeps colour-indexed texels in
// the low half; 4 reads odd rows with their 32-bit halves swapped, as TMEM stores them; 5 hashes
// only the palette entries the texels use. Width and height are taken as 16-bit.
uint64_t hashTMEM(std::span<const uint8_t, TMEMSize> tmem, const LoadTile& tile, uint32_t width, uint32_t height,
                  int32_t tlut, uint32_t version);

}  // namespace Zorv
