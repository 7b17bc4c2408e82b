// The per-frame cost of the object runner over a full pool, and of one create/remove cycle,
// with every call going through the function lookup as in the program.

#include <benchmark/benchmark.h>

#include <cstring>

#include "game/addresses.h"
#include "game/call.h"
#include "game/objects.h"
#include "game/system_library.h"
#include "testsupport/game_harness.h"
#include "vantor/overlays.h"

namespace {

// Member order matters: `os` is built from `rdram`, so `rdram` must be declared before it.
struct World {
    testsupport::Rdram rdram;
    vantor::RegisterContext ctx{};
    testsupport::FakeConsoleOs os{rdram};

    World() {
        // Registration comes before init_object_pool because calls between game functions are
        // resolved by address.
        for (const auto& [address, function] : std::initializer_list<std::pair<std::uint32_t, vantor::GameFunction*>>{
                 {game::address::empty_step, empty_step},
                 {game::address::create_game_object, create_game_object},
                 {game::address::kill_current_object, kill_current_object},
                 {game::address::game_sprintf, game_sprintf},
             }) {
            vantor::set_function_at(address, function);
        }
        vantor::reset_register_context(ctx);
        // Set after the context reset, so that the reset cannot overwrite the stack pointer.
        ctx.r29 = static_cast<std::int32_t>(testsupport::harness_stack_top);
        rdram.write_string(game::head_name_text_800AA350, "head");
        rdram.write_string(game::tail_name_text_800AA35C, "tail");
        rdram.write_string(game::object_name_format_800AA38C, "%X");
        init_object_pool(rdram.base(), &ctx);
    }
    std::uint32_t create(std::uint32_t id) {
        return game::call(rdram.base(), &ctx, create_game_object, game::address::empty_step, id, 0);
    }
};

void full_pool_frame(benchmark::State& state) {
    World world;
    // Together with the head and the tail, 126 objects fill the 128 records. The ids rise from 0
    // to 0x7D00.
    for (std::uint32_t i = 0; i < 126; ++i) {
        world.create(0x100 * (i % 0xF0));
    }
    for (auto _ : state) {
        run_objects(world.rdram.base(), &world.ctx);
    }
    // Counts the head and tail records too, so the reported rate is per list record.
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(full_pool_frame);

void create_and_remove(benchmark::State& state) {
    World world;
    // Ids run from 0 to 0x7E00 in steps of 0x200, so the 0x4000 created below lands mid-list,
    // behind an equal id.
    for (std::uint32_t i = 0; i < 64; ++i) {
        world.create(0x200 * i);
    }
    for (auto _ : state) {
        const std::uint32_t object = world.create(0x4000);
        // The kill routine takes its target from this variable. Removing the object in each
        // iteration keeps the pool from filling up.
        game::current_object_u32_800DB5D0.set(world.rdram.base(), object);
        kill_current_object(world.rdram.base(), &world.ctx);
    }
}
BENCHMARK(create_and_remove);

}  // namespace
