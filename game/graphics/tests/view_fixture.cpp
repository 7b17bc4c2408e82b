/*
 * Prepares emulated game memory in which the view, model and track code can run, and turns what
 * that code writes back into values a test can compare. The constructor binds functions and hooks,
 * writes the game data and puts the list and matrix cursors at the start of their buffers. A test
 * then calls look to build a view and make it the drawn one, calls a task function, and reads the
 * result through commands, chain or matrix_at. The hooks reach the running test's track view
 * through one static pointer, so one fixture can be live at a time.
 */
#include "view_fixture.h"

#include <bit>
#include <cmath>

#include "view_functions.h"

namespace view_test {

namespace {

// The track view of the running test, which the hooks below call.
vantor::TrackView* test_track_view = nullptr;

// The lambdas capture nothing and go through test_track_view, so they may be called only between
// the fixture's constructor and destructor. A test can assign its own hook afterwards to replace
// one of them.
void bind_track_view_hooks(game::HostCalls& calls) {
    calls.choose_view_section = [](std::uint8_t* rdram, std::uint32_t view) {
        test_track_view->choose_view_section(rdram, view);
    };
    calls.begin_track_view = [](std::uint8_t* rdram, std::int32_t behind) {
        return test_track_view->begin_track_view(rdram, behind, false);
    };
    calls.update_view_effects = [](std::uint8_t* rdram, std::int32_t ahead) {
        return test_track_view->update_view_effects(rdram, ahead, 0);
    };
    calls.cull_far_sections = [](std::uint8_t* rdram, std::uint32_t section) {
        test_track_view->cull_far_sections(rdram, section);
    };
    calls.view_cone_half_angle = [] { return test_track_view->view_cone_half_angle(); };
}

}  // namespace

std::uint32_t ViewOptions::value(vantor::GameOption option) const {
    return option == vantor::GameOption::draw_distance ? draw_distance
                                                       : vantor::game_option_definition(option).default_value;
}

// The functions must be bound before the first call below, which finds its target by game address.
ViewTest::ViewTest() {
    test_track_view = &track_view;
    bind_track_view_hooks(game::host_calls());
    for (const auto& [at, function] : view_functions) {
        bind(at, function);
    }
    write_view_game_data(rdram);
    std::uint8_t* memory = base();
    game::host_calls().reset_relocated_list_counts(memory);
    for (std::uint32_t buffer = 0; buffer < 2; ++buffer) {
        // An end equal to the start of the ring means that no view is queued in that buffer yet.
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

// The track view is a member and goes away with the fixture, so the pointer must not outlive it.
ViewTest::~ViewTest() { test_track_view = nullptr; }

// The camera record must be complete before build_object_view_matrix reads it. The same record is
// filled again on a later call, while the view's own address is what the function returns and what
// the task functions draw from.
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

Commands ViewTest::view_setup(const game::ViewRecord& view) const {
    // The scissor command holds quarter pixels: 16 * 4 = 0x40, 304 * 4 = 0x4C0 and 224 * 4 =
    // 0x380.
    return {
        {0xBC00000E, view.normalization()}, {0x01030040, phys(view.perspective())},
        {0x01010040, phys(view.roll())},    {0x01010040, phys(view.look_at())},
        {0x03800010, phys(viewport)},       {0xED040040, 0x004C0380},
        {0xBC000002, 0x80000040},           {0x03860010, 0x8011A5A8},
        {0x03880010, 0x8011A5A0},           {0xE7000000, 0},
    };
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

// The 16 signed integer halves come first and the 16 unsigned fractions 32 bytes later, two to a
// word with the earlier element on top. An integer half of -1 with the fraction 0xC000 is (-65536
// + 49152) / 65536 = -0.25.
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

// Game functions take their arguments as 32-bit register words, so a float is passed by its bit
// pattern and not by its value.
std::uint32_t ViewTest::bits(float value) const { return std::bit_cast<std::uint32_t>(value); }

// With row vectors the product applies a first and then b. Scaling by 2 and then moving by 10
// takes 1 to 12; the other order takes it to 22.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix out(16, 0.0f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) {
                out[4 * r + c] += a[4 * r + k] * b[4 * k + c];
            }
        }
    }
    return out;
}

Matrix translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

::testing::AssertionResult near_matrix(const Matrix& actual, const Matrix& expected) {
    for (std::size_t e = 0; e < 16; ++e) {
        // The tolerance is about 65 steps of 1/65536, room for the rounding of several fixed-point
        // products in a row.
        if (std::fabs(actual[e] - expected[e]) > 1e-3f) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            failure << "element " << e << " is " << actual[e] << ", expected " << expected[e];
            return failure;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace view_test
