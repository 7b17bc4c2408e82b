#pragma once

// The game's copy of the console system library and of its standard-library routines: table sine
// and cosine, the shared random generator, formatted print, text length, block copy,
// single-precision sine, cosine and square root, debug-print entries and three routines without a
// caller.

#include "game/function.h"
#include "game/globals.h"

namespace game {

// Quarter-wave sine table: 1024 signed halfwords (entry i for i/4096 of a turn); game data.
inline constexpr GlobalArray<std::int16_t> sine_table_s16_800A93B0{0x800A93B0, 1024};
// The seed of the generator shared by every game system; its first value is game data.
inline constexpr GlobalU32 random_seed_u32_800A81E0{0x800A81E0};
// The static task record that `convert_task_addresses` fills.
inline constexpr std::uint32_t converted_task_801A1070 = 0x801A1070;

}  // namespace game

GAME_FUNCTION(debug_message_stub);
GAME_FUNCTION(debug_printf_stub);
GAME_FUNCTION(game_sprintf);
GAME_FUNCTION(next_random);
GAME_FUNCTION(convert_task_addresses);
GAME_FUNCTION(game_strlen);
GAME_FUNCTION(cos_fixed);
GAME_FUNCTION(sin_fixed);
GAME_FUNCTION(game_sinf);
GAME_FUNCTION(game_cosf);
GAME_FUNCTION(game_sqrtf);
GAME_FUNCTION(pak_byte_sum);
GAME_FUNCTION(pak_id_checksum);
GAME_FUNCTION(block_copy);
