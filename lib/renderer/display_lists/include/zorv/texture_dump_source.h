#pragma once

// What a texture dump reads of the renderer state: its TMEM, its RDRAM, the RDP's load records
// and the dump directory the inspector chose.

#include <optional>

#include "zorv/texture_dump.h"

namespace Zorv {

class State;

// None while the state's dump directory is empty, that is while textures are not dumped. The
// source reads the state as it is at each dump.
std::optional<TextureDumpSource> textureDumpSource(const State& state);

}  // namespace Zorv
