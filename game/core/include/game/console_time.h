#pragma once

// Console time as the game measures it: counter ticks (46.875 per microsecond) turned into
// microseconds with the game's own 64-bit routines, so a bound patch or fake of them applies.

#include <cstdint>

#include "game/addresses.h"
#include "game/call.h"

namespace game {

inline std::uint64_t ticks_to_microseconds(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint64_t ticks) {
    call(rdram, ctx, address::multiply_64, ticks >> 32, ticks & 0xFFFFFFFFu, 0u, 64u);
    const std::uint64_t scaled = result_u64(ctx);
    call(rdram, ctx, address::divide_u64, scaled >> 32, scaled & 0xFFFFFFFFu, 0u, 3000u);
    return result_u64(ctx);
}

}  // namespace game
