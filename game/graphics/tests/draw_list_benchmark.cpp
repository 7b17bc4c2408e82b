// The cost of a frame's sprite task: 64 queued objects of 12 tiles each (3 rows of 4), scaled,
// half of them translucent, every call through the function lookup as in the program. The 8 KiB
// list holds the whole of 53 such objects; with 8 tiles each all 64 fit.

#include <benchmark/benchmark.h>

#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"
#include "game/scheduler.h"
#include "game/sprite_objects.h"
#include "sprite_scene.h"
#include "testsupport/game_harness.h"
#include "vantor/overlays.h"

namespace {

// Times the building of one frame's sprite task from a queue filled beforehand. A Frame installs
// the routines, sets up one list record and queues the objects once, in its constructor; each
// timed iteration then calls only draw, which builds the same list again from the same entries.
// After the loop the list pointer and the objects' drawn bits give the counters, so these describe
// the last frame.
constexpr std::uint32_t object_list = 0x800F5DD8;

// Members are initialised in the order written, and os takes rdram, so rdram must stay ahead of
// it.
struct Frame {
    testsupport::Rdram rdram;
    vantor::RegisterContext ctx{};
    testsupport::FakeConsoleOs os{rdram};

    explicit Frame(std::uint8_t rows) {
        namespace address = game::address;
        for (const auto& [at, function] :
             {std::pair{address::build_draw_list_task, &build_draw_list_task},
              std::pair{address::queue_object_draw, &queue_object_draw},
              std::pair{address::emit_2d_setup_lists, &emit_2d_setup_lists},
              std::pair{address::submit_graphics_task, &submit_graphics_task}}) {
            vantor::set_function_at(at, function);
        }
        vantor::reset_register_context(ctx);
        ctx.r29 = static_cast<std::int32_t>(testsupport::harness_stack_top);
        std::uint8_t* base = rdram.base();
        game::frame_buffer_index_u8_8011A594.set(base, 0);
        game::color_image_index_u8_8011A596.set(base, 0);
        const game::GraphicsTaskRecord task{base, object_list};
        task.set_list(game::object_display_lists_800F5FC8, game::object_display_list_size);
        task.clear_entries();
        sprite_scene::write_definition(rdram, {.per_row = 4, .rows = rows, .origin_x = 64, .origin_y = 24});
        for (std::uint32_t i = 0; i < game::object_draw_entry_count; ++i) {
            const std::uint32_t object = sprite_scene::object(i);
            // Seven interleaved layers make queueing place objects between earlier ones: object 7
            // has layer 0 again and goes before object 1. Odd objects get 0x88, translucent with a
            // grey; the rest are opaque.
            sprite_scene::write_object(rdram, object,
                                       {.layer = static_cast<std::uint16_t>(i % 7),
                                        .attributes = static_cast<std::uint8_t>(i % 2 != 0 ? 0x88 : 0x00),
                                        .scale = 1.5f,
                                        .alpha = 0x80});
            game::current_object_u32_800DB5D0.set(base, object);
            game::call(base, &ctx, address::queue_object_draw);
        }
    }

    void draw() {
        std::uint8_t* base = rdram.base();
        // Creating the queue anew empties it, so tasks submitted by earlier iterations cannot fill
        // its 16 places.
        game::call(base, &ctx, game::address::os_create_message_queue, game::Scheduler::graphics_queue,
                   game::Scheduler::graphics_queue + 0x18, 16u);
        // Going back to the first record makes each iteration write the same texture records.
        game::sprite_record_cursor_u32_8011A590.set(base, game::sprite_records_80114590);
        game::call(base, &ctx, game::address::build_draw_list_task, object_list);
    }
};

void build_sprite_task(benchmark::State& state) {
    Frame frame{static_cast<std::uint8_t>(state.range(0))};
    for (auto _ : state) {
        frame.draw();
        benchmark::DoNotOptimize(frame.rdram.read_u32(game::display_list_pointer_u32_8010FFC8.address));
    }
    const std::uint8_t* base = frame.rdram.base();
    state.counters["commands"] =
        (game::display_list_pointer_u32_8010FFC8.get(base) - game::object_display_lists_800F5FC8) / 8;
    int drawn = 0;
    for (std::uint32_t i = 0; i < game::object_draw_entry_count; ++i) {
        // An object cut off by the end of the list does not get this bit, so the count falls below
        // 64 when the list runs out of room.
        drawn += (frame.rdram.read_u8(sprite_scene::object(i) + 0x82) & game::SpriteObject::drawn) != 0;
    }
    state.counters["objects_drawn"] = drawn;
}
BENCHMARK(build_sprite_task)->Arg(3)->Arg(2)->ArgName("rows_of_4_tiles")->Unit(benchmark::kMicrosecond);

}  // namespace
