/*
 * Pairs addresses with the functions to bind there, so that a caller can loop over the table and
 * hand both halves to vantor::set_function_at before its first game::call, as the text list
 * benchmark does.
 */
#pragma once

// The game functions that the 2D pass calls, by game address, for tests and benchmarks that bind
// the real ones.

#include <cstdint>
#include <utility>

#include "game/addresses.h"
#include "game/graphics.h"
#include "game/sprites.h"
#include "game/system_library.h"

namespace graphics_test {

// Covers the drawing side only: queue_text is not in the table, and the benchmark binds it
// separately. Callers take the entries as (address, function).
inline constexpr std::pair<std::uint32_t, vantor::GameFunction*> text_pass_functions[] = {
    {game::address::submit_graphics_task, submit_graphics_task},
    {game::address::reset_2d_list, reset_2d_list},
    {game::address::build_text_sprite, build_text_sprite},
    {game::address::draw_fade, draw_fade},
    {game::address::draw_picture, draw_picture},
    {game::address::game_sprintf, game_sprintf},
    {game::address::game_strlen, game_strlen},
    {game::address::begin_sprite_drawing, begin_sprite_drawing},
    {game::address::end_sprite_drawing, end_sprite_drawing},
    {game::address::draw_sprite, draw_sprite},
    {game::address::set_sprite_scissor, set_sprite_scissor},
    {game::address::move_sprite, move_sprite},
    {game::address::clear_sprite_attributes, clear_sprite_attributes},
    {game::address::set_sprite_color, set_sprite_color},
    {game::address::scale_sprite, scale_sprite},
};

}  // namespace graphics_test
