#pragma once

// Rules of the draw-call state that stand on their own: which texels a combiner samples, and how
// a tile descriptor becomes the records of a draw call's texture tile.

#include <cstdint>

#include "zorv/tile_records.h"

namespace Zorv {

// Whether the combine words (ccL, ccH) under that other-mode high word sample TEXEL0 (texel 0)
// or TEXEL1 (texel 1). Without the general rule a one-cycle combiner is judged by what the
// console's one-cycle mode reads: TEXEL0 for any texel input, TEXEL1 never.
bool combinerUsesTexel(uint32_t ccL, uint32_t ccH, uint32_t omH, uint32_t texel, bool general);

// The two sides of one texture tile built from a descriptor, and what the TMEM range it samples
// is, in words. `textureOn` false samples only the upper-left texel.
struct TileBuild {
    DrawCallTile callTile;
    RDPTile rdpTile;
    uint32_t tmemStart = 0;
    uint32_t tmemEnd = 0;
};
void buildTile(TileBuild& out, const TileDescriptor& descriptor, uint32_t tlut, bool textureOn);

}  // namespace Zorv
