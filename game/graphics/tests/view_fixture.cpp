#include "view_fixture.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "game/matrices.h"

namespace view_test {

ViewTest::ViewTest() {
    namespace address = game::address;
    bind({
        {address::build_model_task, build_model_task},
        {address::cull_and_sort_models, cull_and_sort_models},
        {address::draw_model_node, draw_model_node},
        {address::build_track_task, build_track_task},
        {address::add_section_node, add_section_node},
        {address::collect_track_sections, collect_track_sections},
        {address::draw_section_nodes, draw_section_nodes},
        {address::emit_view_setup, emit_view_setup},
        {address::build_object_view_matrix, build_object_view_matrix},
        {address::add_model_to_render_list, add_model_to_render_list},
        {address::set_current_track, set_current_track},
        {address::copy_light_set, copy_light_set},
        {address::atan2_degrees, atan2_degrees},
        {address::abs_double, abs_double},
        {address::make_scale_matrix, make_scale_matrix},
        {address::make_scale_matrix_float, make_scale_matrix_float},
        {address::make_translate_matrix, make_translate_matrix},
        {address::make_translate_matrix_float, make_translate_matrix_float},
        {address::make_rotate_matrix, make_rotate_matrix},
        {address::make_rotate_matrix_float, make_rotate_matrix_float},
        {address::transform_point_fixed, transform_point_fixed},
        {address::concat_matrices_fixed, concat_matrices_fixed},
        {address::make_rpy_rotate_matrix, make_rpy_rotate_matrix},
        {address::make_rpy_rotate_matrix_float, make_rpy_rotate_matrix_float},
        {address::make_perspective_matrix, make_perspective_matrix},
        {address::make_perspective_matrix_float, make_perspective_matrix_float},
        {address::make_lookat_matrix, make_lookat_matrix},
        {address::make_lookat_matrix_float, make_lookat_matrix_float},
        {address::float_to_fixed_matrix, float_to_fixed_matrix},
        {address::make_identity_matrix_float, make_identity_matrix_float},
        {address::fixed_to_float_matrix, fixed_to_float_matrix},
        {address::normalize_vector, normalize_vector},
        {address::transform_point_float, transform_point_float},
        {address::concat_matrices_float, concat_matrices_float},
        {address::game_sinf, game_sinf},
        {address::game_cosf, game_cosf},
        {address::game_sqrtf, game_sqrtf},
    });
    std::uint8_t* memory = base();
    rdram.write_f32(game::axis_rotation_factor_data_f32_800AD640.address, std::numbers::pi_v<float> / 180.0f);
    rdram.write_f32(game::rpy_rotation_factor_data_f32_800AD650.address, std::numbers::pi_v<float> / 180.0f);
    rdram.write_f64(game::perspective_factor_data_f64_800AD660.address, std::numbers::pi / 180.0);

    for (std::uint32_t degrees = 0; degrees <= 90; ++degrees) {
        const std::uint32_t entry = game::tangent_table_80066980 + 8 * degrees;
        rdram.write_f32(entry, static_cast<float>(degrees));
        rdram.write_f32(entry + 4, static_cast<float>(std::tan(degrees * std::numbers::pi / 180.0)));
    }
    game::tangent_search_limit_f64_800AA658.set(memory, 90.0);
    game::second_quadrant_f64_800AA660.set(memory, 180.0);
    game::third_quadrant_f64_800AA668.set(memory, 180.0);
    game::fourth_quadrant_f64_800AA670.set(memory, 360.0);
    game::heading_origin_f64_800AA648.set(memory, 90.0);
    game::pitch_origin_f64_800AA650.set(memory, 90.0);
    game::yaw_turn_f64_800AA5F8.set(memory, 360.0);
    game::pitch_turn_f64_800AA600.set(memory, 360.0);
    game::reach_ahead_squared_f64_800AA608.set(memory, 1000.0 * 1000.0);
    game::reach_in_window_squared_f64_800AA610.set(memory, 7000.0 * 7000.0);
    game::reach_behind_squared_f64_800AA618.set(memory, 200.0 * 200.0);
    game::roll_axis_z_f32_800AA620.set(memory, 1.0f);
    rdram.write_string(game::model_name_format_800AA4F0, "%s");

    game::host_calls().reset_relocated_list_counts(memory);
    for (std::uint32_t buffer = 0; buffer < 2; ++buffer) {
        game::queued_views_end_u32_80110920[buffer].set(memory, game::view_ring_801100D0);
    }
    call(reset_segment_table);
    call(make_scale_matrix, {game::global_scale_matrix_80114540, bits(1.0f), bits(1.0f), bits(1.0f)});
    game::display_list_pointer_u32_8010FFC8.set(memory, list_start);
    game::model_matrix_cursor_u32_8011EA40.set(memory, game::model_matrices_8011BA40);
    game::track_matrix_cursor_u32_8012AF48.set(memory, game::track_matrices_8011EA48);

    const std::uint32_t scissor_words[] = {0, 16, 16, 304, 224};
    for (std::uint32_t i = 0; i < 5; ++i) {
        rdram.write_u32(scissor + 4 * i, scissor_words[i]);
    }
}

game::ViewRecord ViewTest::look(const game::Vector3d& eye, const game::Vector3d& target, std::uint16_t mask,
                                const game::TrackSpan& sections) {
    const game::ViewCamera camera{base(), camera_record};
    camera.set_mask(mask);
    camera.set_eye(eye);
    camera.set_target(target);
    camera.set_roll(0.0f);
    camera.set_projection(60.0f, 4.0f / 3.0f, 10.0f, 10000.0f);
    camera.set_screen(viewport, scissor);
    camera.set_sections(sections);
    const std::uint32_t view = call(build_object_view_matrix, {camera_record});
    game::drawn_view_u32_8010FFCC.set(base(), view);
    return {base(), view};
}

std::vector<std::uint32_t> ViewTest::called_lists() const {
    std::vector<std::uint32_t> out;
    for (const Command& c : commands()) {
        if (c.w0 == 0x06000000) {
            out.push_back(c.w1);
        }
    }
    return out;
}

Matrix ViewTest::matrix_at(std::uint32_t address) {
    Matrix out(16);
    for (std::uint32_t e = 0; e < 16; ++e) {
        const std::uint32_t word = 4 * (e / 2);
        const unsigned shift = e % 2 == 0 ? 16 : 0;
        const auto integer = static_cast<std::int16_t>(rdram.read_u32(address + word) >> shift);
        const auto fraction = static_cast<std::uint16_t>(rdram.read_u32(address + 32 + word) >> shift);
        out[e] = static_cast<float>((std::int32_t{integer} * 65536) + fraction) / 65536.0f;
    }
    return out;
}

std::vector<std::uint32_t> ViewTest::chain() const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t node = rdram.read_u32(game::draw_node_head_8011A638 + 0x10); node != 0;
         node = rdram.read_u32(node + 0x10)) {
        out.push_back(node);
    }
    return out;
}

std::uint32_t ViewTest::bits(float value) const { return std::bit_cast<std::uint32_t>(value); }

::testing::AssertionResult near_matrix(const Matrix& actual, const Matrix& expected) {
    for (std::size_t e = 0; e < 16; ++e) {
        if (std::fabs(actual[e] - expected[e]) > 1e-3f) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            failure << "element " << e << " is " << actual[e] << ", expected " << expected[e];
            return failure;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace view_test
