#pragma once

// Game addresses of the functions of the main code section and of the front-end overlay, by name,
// made from their lists: use them wherever code calls a function of another library or stores a
// function as a callback.

#include <cstdint>

namespace game::address {

#define GAME_FUNCTION_ENTRY(address, size, name) inline constexpr std::uint32_t name = address;
#define GAME_ROUTINE(address, name) inline constexpr std::uint32_t name = address;
#define CONSOLE_ROUTINE(address, name) inline constexpr std::uint32_t name = address;
#include "game/main_section.inc"
#define GAME_FUNCTION_ENTRY(address, size, name) inline constexpr std::uint32_t name = address;
#define GAME_ROUTINE(address, name) inline constexpr std::uint32_t name = address;
#include "game/overlay_section.inc"

}  // namespace game::address
