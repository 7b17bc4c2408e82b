// The cost of one view's track and model tasks: 100 track sections of three display lists each,
// and 160 models that the view sees, with every call going through the function lookup and the
// real matrix library, as in the program.

#include <benchmark/benchmark.h>

#include "game/call.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "game/objects.h"
#include "game/resources.h"
#include "game/scheduler.h"
#include "testsupport/game_harness.h"
#include "vantor/overlays.h"
#include "view_functions.h"

namespace {

constexpr std::uint32_t track = 0x80300000;
// Three entries of 28 bytes and the zero word that ends them take 88 of the 100 bytes.
constexpr std::uint32_t tables = 0x80320000;  // 100 bytes per section
constexpr std::uint32_t objects = 0x80340000;
constexpr std::uint32_t camera = 0x80250000;
constexpr std::uint32_t viewport = 0x80250100;
constexpr std::uint32_t scissor = 0x80250120;
constexpr std::uint32_t sections = 100;
constexpr std::uint32_t models = 160;

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Holds the whole emulated machine for one benchmark run. The constructor does the work that
// should not be timed, and draw_view does one pass over the same track and models. rdram is
// declared before os because os is built from it.
struct World {
    testsupport::Rdram rdram;
    vantor::RegisterContext ctx{};
    testsupport::FakeConsoleOs os{rdram};

    // Functions are registered first, then the registers and the game data are set, because the
    // calls further down need all three.
    World() {
        for (const auto& [at, function] : view_test::view_functions) {
            vantor::set_function_at(at, function);
        }
        vantor::reset_register_context(ctx);
        // The stack pointer is set after the reset and before the first game call, which may need
        // stack space. The cast to a signed type makes any widening to the register extend the
        // sign of the address.
        ctx.r29 = static_cast<std::int32_t>(testsupport::harness_stack_top);
        std::uint8_t* base = rdram.base();
        game::host_calls() = game::default_host_calls();
        view_test::write_view_game_data(rdram);
        for (std::uint32_t i = 0; i < 8; ++i) {
            game::microcode_texts_u32_80066924[i].set(base, 0);
            game::microcode_data_u32_80066928[i].set(base, 0);
        }
        game::frame_buffer_index_u8_8011A594.set(base, 0);
        game::frame_handover_u8_8011A595.set(base, 0);
        game::color_image_index_u8_8011A596.set(base, 0);
        game::task_rotation_u16_800F5D58.set(base, 0);
        game::model_task_microcode_u16_80114538.set(base, 0);
        game::track_fog_mode_u16_8011A620.set(base, 0x84);
        game::fog_far_s32_8011A628.set(base, 996);
        game::item_matrices_built_u16_8011A630.set(base, 0);
        // The frame buffer index is 0, so only the first buffer's queue of views is set to empty.
        game::queued_views_end_u32_80110920[0].set(base, game::view_ring_801100D0);
        game::call(base, &ctx, game::address::reset_segment_table);
        game::call(base, &ctx, game::address::find_free_segment, 3u, 0x80200000u);
        game::call(base, &ctx, game::address::make_scale_matrix, game::global_scale_matrix_80114540, bits(1.0f),
                   bits(1.0f), bits(1.0f));
        const std::uint32_t scissor_words[] = {0, 16, 16, 304, 224};
        for (std::uint32_t i = 0; i < 5; ++i) {
            rdram.write_u32(scissor + 4 * i, scissor_words[i]);
        }

        // A straight track along +z, the eye at its section 40, looking ahead.
        for (std::uint32_t s = 0; s < sections; ++s) {
            const std::uint32_t record = track + 40 * s;
            rdram.write_u32(record, tables + 100 * s);
            rdram.write_f64(record + 0x08, 0.0);
            rdram.write_f64(record + 0x10, 0.0);
            // Sections are 50 apart, which puts section 40 at 2000, the z of the eye.
            rdram.write_f64(record + 0x18, 50.0 * s);
            // Ten neighbouring sections share a resource, so the geometry segment is bound again
            // at each change of resource and not for each section.
            rdram.write_u16(record + 0x24, static_cast<std::uint16_t>(s / 10));
            rdram.write_u16(record + 0x26, 0);
            for (std::uint32_t d = 0; d < 3; ++d) {
                const std::uint32_t entry = tables + 100 * s + 28 * d;
                rdram.write_u32(entry, 0x0B000000 + 0x100 * d);
                const float placement[] = {1.0f * d, 0, 2.0f * d, 0, 0, 15.0f * d};
                for (std::uint32_t f = 0; f < 6; ++f) {
                    rdram.write_f32(entry + 4 + 4 * f, placement[f]);
                }
            }
            rdram.write_u32(tables + 100 * s + 84, 0);
        }
        game::last_section_s16_80114588.set(base, sections - 1);
        // The span below looks its direction up at index 40. Against the view's heading of -90
        // this gives 180, between the limits 90 and 270, so the facing-back count of 10 does not
        // come into use.
        game::section_directions_f32_80162268[40].set(base, 90.0f);  // along the view
        game::call(base, &ctx, game::address::set_current_track, track);

        const game::ViewCamera view{base, camera};
        view.set_mask(1);
        view.set_eye({0, 5, 2000});
        view.set_target({0, 5, 2100});
        view.set_roll(0.0f);
        view.set_projection(60.0f, 4.0f / 3.0f, 10.0f, 10000.0f);
        view.set_screen(viewport, scissor);
        // The start, 59 ahead (41 to 99) and 40 behind (39 to 0) make 100, so the span covers each
        // section once without going round the ring twice.
        view.set_sections({.start = 40, .direction = 40, .ahead = 59, .behind = 40, .facing_back = 10});
        // The task functions take the view to draw from this variable, so it has to hold the new
        // view's address before draw_view runs.
        game::drawn_view_u32_8010FFCC.set(base,
                                          game::call(base, &ctx, game::address::build_object_view_matrix, camera));

        // Models ahead of the eye, in the view's window, lit, each of its own bank.
        game::host_calls().reset_relocated_list_counts(base);
        rdram.write_u32(0x80270000, 2);
        rdram.write_u32(0x80270004, 0x80270100);
        for (std::uint32_t m = 0; m < models; ++m) {
            const std::uint32_t object = objects + 0x200 * m;
            rdram.write_u32(object + 0x0C, 0);
            rdram.write_string(object + 0x26, "MODEL");
            // Twenty columns from -300 to 270 repeat while z grows by 25 a model. The last model
            // is at x 270 and z 6075, about 4084 from the eye, which is inside the 7000 reach of
            // the yaw window but beyond the plain reach of 1000.
            rdram.write_f64(object + 0x40, static_cast<double>(m % 20) * 30.0 - 300.0);
            rdram.write_f64(object + 0x48, 0.0);
            rdram.write_f64(object + 0x50, 2100.0 + 25.0 * m);
            rdram.write_f32(object + 0x5C, 1.0f * m);
            rdram.write_f32(object + 0x60, 2.0f);
            rdram.write_f32(object + 0x64, 3.0f * m);
            // The number runs from 1 to 14 and starts over, so models added one after the other
            // differ in it.
            rdram.write_u16(object + 0x74, static_cast<std::uint16_t>(1 + m % 14));
            rdram.write_u8(object + 0x80, 0);
            rdram.write_u32(object + 0x84, 0x0C000000 + m);
            rdram.write_u32(object + 0x108, 0x80270000);
            // The call below is not given the object's address; it finds the object through this
            // variable, which must therefore be set anew for each model.
            game::current_object_u32_800DB5D0.set(base, object);
            game::call(base, &ctx, game::address::add_model_to_render_list, 1u);
        }
    }

    // One view's tasks into the frame's buffers.
    void draw_view() {
        std::uint8_t* base = rdram.base();
        // Nothing in the benchmark loop takes messages out, so the queue of 16 is made anew for
        // each pass instead of filling up.
        game::call(base, &ctx, game::address::os_create_message_queue, game::Scheduler::graphics_queue,
                   game::Scheduler::graphics_queue + 0x18, 16u);
        // The three cursors go back to the start of their buffers on each pass. Without this the
        // lists and matrices would grow from pass to pass until they ran over the memory behind
        // them.
        game::display_list_pointer_u32_8010FFC8.set(base, game::main_display_lists_800FBFC8);
        game::track_matrix_cursor_u32_8012AF48.set(base, game::track_matrices_8011EA48);
        game::model_matrix_cursor_u32_8011EA40.set(base, game::model_matrices_8011BA40);
        // Both tasks write through the same display-list cursor, so the model commands follow
        // those of the track.
        game::call(base, &ctx, game::address::build_track_task);
        game::call(base, &ctx, game::address::build_model_task);
    }
};

void draw_one_view(benchmark::State& state) {
    // Built before the loop, so that its set-up is not part of the measured time.
    World world;
    for (auto _ : state) {
        world.draw_view();
        benchmark::DoNotOptimize(world.rdram.read_u32(game::display_list_pointer_u32_8010FFC8.address));
    }
    const std::uint8_t* base = world.rdram.base();
    // The cursors start over on each pass, so the counters describe the last pass and not the sum.
    // Commands are 8 bytes and matrices 64; with 100 sections of three lists drawn, the track
    // matrices come to 300.
    state.counters["commands"] =
        (game::display_list_pointer_u32_8010FFC8.get(base) - game::main_display_lists_800FBFC8) / 8;
    state.counters["track_matrices"] =
        (game::track_matrix_cursor_u32_8012AF48.get(base) - game::track_matrices_8011EA48) / 64;
    state.counters["model_matrices"] =
        (game::model_matrix_cursor_u32_8011EA40.get(base) - game::model_matrices_8011BA40) / 64;
}
BENCHMARK(draw_one_view)->Unit(benchmark::kMicrosecond);

}  // namespace
