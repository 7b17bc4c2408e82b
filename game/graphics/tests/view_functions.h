/*
 * Gives the tests and the benchmark one common set of functions and constants, so that both run
 * the game code under the same conditions. The table pairs game addresses with host functions, and
 * its users loop over it to register them before they make a call by address. write_view_game_data
 * then fills in the numbers that those functions read from game memory. It calls no game function
 * itself, but has to run before the first view or rotation is computed.
 */
#pragma once

// The game functions that the view, model and track code calls, by game address, and the game
// data they read, for the tests and the benchmark that run them with the real matrix library: a
// 1-degree tangent table (0 to 90, search limit 90, quadrant offsets 180, 180 and 360), heading
// and pitch measured from 90 degrees, full turns of 360, model reaches of 1000 ahead, 7000 in the
// yaw window and 200 behind, and the track's facing-back limits 90 and 270.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "game/addresses.h"
#include "game/graphics.h"
#include "game/matrices.h"
#include "game/system_library.h"
#include "testsupport/rdram.h"

namespace view_test {

// ViewTest and the benchmark's World both register exactly what this table lists from the view
// code, so an entry added here reaches both.
inline constexpr std::pair<std::uint32_t, vantor::GameFunction*> view_functions[] = {
    {game::address::build_model_task, build_model_task},
    {game::address::cull_and_sort_models, cull_and_sort_models},
    {game::address::draw_model_node, draw_model_node},
    {game::address::build_track_task, build_track_task},
    {game::address::add_section_node, add_section_node},
    {game::address::collect_track_sections, collect_track_sections},
    {game::address::draw_section_nodes, draw_section_nodes},
    {game::address::emit_view_setup, emit_view_setup},
    {game::address::build_object_view_matrix, build_object_view_matrix},
    {game::address::add_model_to_render_list, add_model_to_render_list},
    {game::address::set_current_track, set_current_track},
    {game::address::copy_light_set, copy_light_set},
    {game::address::atan2_degrees, atan2_degrees},
    {game::address::abs_double, abs_double},
    {game::address::emit_3d_setup_lists, emit_3d_setup_lists},
    {game::address::submit_graphics_task, submit_graphics_task},
    {game::address::reset_segment_table, reset_segment_table},
    {game::address::find_free_segment, find_free_segment},
    {game::address::game_sprintf, game_sprintf},
    {game::address::make_scale_matrix, make_scale_matrix},
    {game::address::make_scale_matrix_float, make_scale_matrix_float},
    {game::address::make_translate_matrix, make_translate_matrix},
    {game::address::make_translate_matrix_float, make_translate_matrix_float},
    {game::address::make_rotate_matrix, make_rotate_matrix},
    {game::address::make_rotate_matrix_float, make_rotate_matrix_float},
    {game::address::transform_point_fixed, transform_point_fixed},
    {game::address::concat_matrices_fixed, concat_matrices_fixed},
    {game::address::make_rpy_rotate_matrix, make_rpy_rotate_matrix},
    {game::address::make_rpy_rotate_matrix_float, make_rpy_rotate_matrix_float},
    {game::address::make_perspective_matrix, make_perspective_matrix},
    {game::address::make_perspective_matrix_float, make_perspective_matrix_float},
    {game::address::make_lookat_matrix, make_lookat_matrix},
    {game::address::make_lookat_matrix_float, make_lookat_matrix_float},
    {game::address::float_to_fixed_matrix, float_to_fixed_matrix},
    {game::address::make_identity_matrix_float, make_identity_matrix_float},
    {game::address::fixed_to_float_matrix, fixed_to_float_matrix},
    {game::address::normalize_vector, normalize_vector},
    {game::address::transform_point_float, transform_point_float},
    {game::address::concat_matrices_float, concat_matrices_float},
    {game::address::game_sinf, game_sinf},
    {game::address::game_cosf, game_cosf},
    {game::address::game_sqrtf, game_sqrtf},
};

inline void write_view_game_data(testsupport::Rdram& rdram) {
    std::uint8_t* memory = rdram.base();
    // The game multiplies degrees by these factors to get radians. The first two are read as
    // floats and the perspective factor as a double, so the widths must stay as they are.
    rdram.write_f32(game::axis_rotation_factor_data_f32_800AD640.address, std::numbers::pi_v<float> / 180.0f);
    rdram.write_f32(game::rpy_rotation_factor_data_f32_800AD650.address, std::numbers::pi_v<float> / 180.0f);
    rdram.write_f64(game::perspective_factor_data_f64_800AD660.address, std::numbers::pi / 180.0);
    // Entries are 8 bytes, the angle and then its tangent, and 90 is included, which makes 91. The
    // tangent computed for 90 is finite but about 1.6e16, as pi / 2 has no exact double, so the
    // last entry lies above any ordinary ratio.
    for (std::uint32_t degrees = 0; degrees <= 90; ++degrees) {
        const std::uint32_t entry = game::tangent_table_80066980 + 8 * degrees;
        rdram.write_f32(entry, static_cast<float>(degrees));
        rdram.write_f32(entry + 4, static_cast<float>(std::tan(degrees * std::numbers::pi / 180.0)));
    }
    // This must match the angle of the last table entry, or a search could stop early or run on
    // past the table.
    game::tangent_search_limit_f64_800AA658.set(memory, 90.0);
    game::second_quadrant_f64_800AA660.set(memory, 180.0);
    game::third_quadrant_f64_800AA668.set(memory, 180.0);
    game::fourth_quadrant_f64_800AA670.set(memory, 360.0);
    game::heading_origin_f64_800AA648.set(memory, 90.0);
    game::pitch_origin_f64_800AA650.set(memory, 90.0);
    game::yaw_turn_f64_800AA5F8.set(memory, 360.0);
    game::pitch_turn_f64_800AA600.set(memory, 360.0);
    // The reaches are stored squared, for comparison with a squared distance without taking a
    // root: 1000 becomes 1,000,000, 7000 becomes 49,000,000 and 200 becomes 40,000.
    game::reach_ahead_squared_f64_800AA608.set(memory, 1000.0 * 1000.0);
    game::reach_in_window_squared_f64_800AA610.set(memory, 7000.0 * 7000.0);
    game::reach_behind_squared_f64_800AA618.set(memory, 200.0 * 200.0);
    game::roll_axis_z_f32_800AA620.set(memory, 1.0f);
    // A direction relative to the view is brought into one turn with these: 390 becomes 30 and -30
    // becomes 330.
    game::direction_turn_f64_800AA628.set(memory, 360.0);
    game::direction_wrap_f64_800AA630.set(memory, 360.0);
    // The relative direction is compared with these two. At 45 the view faces back and the count
    // behind is replaced, at 290 the count ahead, and at 180 neither.
    game::facing_back_behind_f64_800AA638.set(memory, 90.0);
    game::facing_back_ahead_f64_800AA640.set(memory, 270.0);
    // With this format a model's name is copied as it stands, so names written into objects come
    // out unchanged.
    rdram.write_string(game::model_name_format_800AA4F0, "%s");
}

}  // namespace view_test
