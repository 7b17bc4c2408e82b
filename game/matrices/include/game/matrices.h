#pragma once

// The game's matrix library: 4x4 float matrices (row-major, points as row vectors on the left, so
// the translation lies in row 3) and the console's 16.16 fixed-point form that display lists hand
// to the geometry microcode (integer halves in the first 32 bytes, fractions in the last 32).
// Float arguments travel as their bit patterns in a1-a3 and the stack words; nothing returns a value.

#include "game/function.h"
#include "game/globals.h"

namespace game {

// Degrees-to-radians factors of the game's data, and the words the rotation builders copy them to.
inline constexpr GlobalF32 axis_rotation_factor_data_f32_800AD640{0x800AD640};
inline constexpr GlobalF32 rpy_rotation_factor_data_f32_800AD650{0x800AD650};
inline constexpr GlobalF64 perspective_factor_data_f64_800AD660{0x800AD660};
inline constexpr GlobalF32 axis_rotation_factor_f32_801A1140{0x801A1140};
inline constexpr GlobalF32 rpy_rotation_factor_f32_801A1150{0x801A1150};

inline constexpr std::uint32_t matrix_size = 64;

}  // namespace game

GAME_FUNCTION(make_scale_matrix_float);
GAME_FUNCTION(make_scale_matrix);
GAME_FUNCTION(make_translate_matrix_float);
GAME_FUNCTION(make_translate_matrix);
GAME_FUNCTION(make_rotate_matrix_float);
GAME_FUNCTION(make_rotate_matrix);
GAME_FUNCTION(transform_point_fixed);
GAME_FUNCTION(concat_matrices_fixed);
GAME_FUNCTION(make_rpy_rotate_matrix_float);
GAME_FUNCTION(make_rpy_rotate_matrix);
GAME_FUNCTION(make_perspective_matrix_float);
GAME_FUNCTION(make_perspective_matrix);
GAME_FUNCTION(make_lookat_matrix_float);
GAME_FUNCTION(make_lookat_matrix);
GAME_FUNCTION(float_to_fixed_matrix);
GAME_FUNCTION(make_identity_matrix_float);
GAME_FUNCTION(make_identity_matrix);
GAME_FUNCTION(fixed_to_float_matrix);
GAME_FUNCTION(normalize_vector);
GAME_FUNCTION(transform_point_float);
GAME_FUNCTION(concat_matrices_float);
