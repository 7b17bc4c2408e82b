#pragma once

// Game functions that the car hooks run again (the wall collision, the section test, the gear
// shift), called by game address so that whatever is bound there runs.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "vantor/overlays.h"
#include "vantor/register_context.h"

namespace vantor::game_calls {

inline constexpr std::uint32_t resolve_wall_collision = 0x80038508;
inline constexpr std::uint32_t find_track_section = 0x8003E610;
inline constexpr std::uint32_t shift_gear = 0x80034048;

// Runs the function at `address` with word arguments in a0.. on a copy of the hook's caller's
// registers, so that the caller's saved registers and stack pointer stay as they were; returns
// the copy, whose v0 holds the result.
inline RegisterContext call_on_copy(std::uint8_t* rdram, const RegisterContext& caller, std::uint32_t address,
                                    std::initializer_list<std::uint32_t> arguments) {
    RegisterContext copy = caller;
    // The odd single-precision halves are addressed through a pointer into the context itself.
    const auto base = reinterpret_cast<std::uintptr_t>(&caller);
    const auto odd = reinterpret_cast<std::uintptr_t>(caller.f_odd);
    if (odd >= base && odd < base + sizeof caller) {
        copy.f_odd = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uintptr_t>(&copy) + (odd - base));
    }
    std::int64_t* argument = &copy.r4;
    for (const std::uint32_t word : arguments) {
        *argument++ = static_cast<std::int32_t>(word);
    }
    get_function(address)(rdram, &copy);
    return copy;
}

}  // namespace vantor::game_calls
