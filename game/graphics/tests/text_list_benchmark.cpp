// The cost of one 2D pass over a full text list (256 texts of 20 characters, every glyph with its
// own texels), with every call going through the function lookup as in the program.

#include <benchmark/benchmark.h>

#include <string>

#include "game/call.h"
#include "game/graphics.h"
#include "game/scheduler.h"
#include "game/sprites.h"
#include "game/system_library.h"
#include "testsupport/game_harness.h"
#include "text_pass_functions.h"
#include "vantor/overlays.h"

namespace {

// The 0x60 glyph records of 16 bytes end at 0x80210600, below the palette address 0x80211000.
constexpr std::uint32_t glyphs = 0x80210000;
constexpr std::uint32_t bitmap_array = 0x80230000;
constexpr std::uint32_t sprite_list = 0x80400000;  // room for the glyphs of every text
// Texts lie 32 bytes apart, which holds 20 characters and the terminating zero.
constexpr std::uint32_t texts = 0x80250000;
constexpr std::uint32_t text_record = 0x800F5C68;

// Holds the emulated memory with the 2D pass's data and a queue of 256 texts, filled before the
// timed loop starts. `rdram` has to stay declared ahead of `os`, which is constructed from it.
struct World {
    testsupport::Rdram rdram;
    vantor::RegisterContext ctx{};
    testsupport::FakeConsoleOs os{rdram};

    World() {
        // The bindings have to stand before the first game::call below, since the called functions
        // find each other by address.
        for (const auto& [at, function] : graphics_test::text_pass_functions) {
            vantor::set_function_at(at, function);
        }
        vantor::set_function_at(game::address::queue_text, queue_text);
        vantor::reset_register_context(ctx);
        // r29 is the MIPS stack pointer; setting it after the reset keeps the reset from replacing
        // it.
        ctx.r29 = static_cast<std::int32_t>(testsupport::harness_stack_top);
        std::uint8_t* base = rdram.base();

        // Font 0: a 16 x 16 4-bit glyph per character, each with its own texels.
        rdram.write_u32(game::font_table_8008DFF0 + 0x00, glyphs);
        rdram.write_u32(game::font_table_8008DFF0 + 0x04, 0x80211000);
        rdram.write_u32(game::font_table_8008DFF0 + 0x08, 16);
        rdram.write_u16(game::font_table_8008DFF0 + 0x0C, 0x20);
        rdram.write_u16(game::font_table_8008DFF0 + 0x0E, 16);
        rdram.write_u16(game::font_table_8008DFF0 + 0x10, 16);
        for (std::uint32_t i = 0; i < 0x60; ++i) {
            const std::uint32_t glyph = glyphs + 16 * i;
            rdram.write_u32(glyph + 0x0, 0x000C0010);  // 12 drawn of 16
            rdram.write_u32(glyph + 0x4, 0);
            // 16 x 16 texels at 4 bits take 0x80 bytes, so neighbouring glyphs share no texels.
            rdram.write_u32(glyph + 0x8, 0x80220000 + 0x80 * i);
            rdram.write_u32(glyph + 0xC, 0);
        }
        const game::Sprite sprite{base, game::text_sprites_8008E180};
        for (std::uint32_t offset = 0; offset < 68; offset += 4) {
            rdram.write_u32(sprite.address() + offset, 0);
        }
        rdram.write_u16(sprite.address() + 0x06, 16);
        rdram.write_u16(sprite.address() + 0x1E, 16);
        rdram.write_u8(sprite.address() + 0x30, game::sprite_format::color_indexed);
        rdram.write_u32(sprite.address() + 0x34, bitmap_array);
        rdram.write_u32(sprite.address() + 0x38, sprite_list);
        for (const std::uint32_t addend : {0x800AD670u, 0x800AD674u, 0x800AD678u}) {
            rdram.write_f32(addend, 0.5f);
        }
        for (std::uint32_t i = 0; i < 8; ++i) {
            game::microcode_texts_u32_80066924[i].set(base, 0);
            game::microcode_data_u32_80066928[i].set(base, 0);
        }
        game::color_image_index_u8_8011A596.set(base, 0);
        // An idle fade and picture leave the texts as the pass's content.
        game::fade_state_s16_8015FC0C.set(base, game::layer_idle);
        game::picture_state_s16_8015FC24.set(base, game::layer_idle);
        game::frame_handover_u8_8011A595.set(base, 0);
        game::frame_buffer_index_u8_8011A594.set(base, 0);
        game::pause_state_u8_800DB24D.set(base, 0);
        // The record's list address has to be in place before reset_2d_list runs.
        rdram.write_u32(text_record + 0x68, game::text_display_lists_800FAFC8);
        rdram.write_string(game::text_copy_format_800AA680, "%s");
        game::call(base, &ctx, reset_2d_list);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::string text = "LAP 3/5 TIME 1'23\"45";
            // The first letter changes with the text: text 27 starts with 'B', as 27 % 26 is 1.
            // The length stays 20.
            text[0] = static_cast<char>('A' + i % 26);
            rdram.write_string(texts + 32 * i, text);
            game::call(base, &ctx, queue_text, texts + 32 * i, 16 + i % 200, 16 + i % 180, 0u, 0u);
        }
    }
};

void draw_full_text_list(benchmark::State& state) {
    World world;
    std::uint8_t* base = world.rdram.base();
    for (auto _ : state) {
        // The scheduler takes each frame's task.
        game::call(base, &world.ctx, game::address::os_create_message_queue, game::Scheduler::graphics_queue,
                   game::Scheduler::graphics_queue + 0x18, 16u);
        // Creating the queue anew empties its 16 slots, so the tasks submitted by earlier
        // iterations don't pile up in it. That call is part of the measured time.
        game::call(base, &world.ctx, draw_2d_list, text_record);
        benchmark::DoNotOptimize(world.rdram.read_u32(text_record + 0x5C));
    }
    // An item is one text, so the reported rate is texts per second, not glyphs.
    state.SetItemsProcessed(state.iterations() * 256);
    // +0x5C holds the size in bytes of the last pass's list, and a display list command takes 8
    // bytes.
    state.counters["pass_commands"] = world.rdram.read_u32(text_record + 0x5C) / 8;
    // The sprite lists lie outside the pass's own list, so their commands are counted from the
    // sprite's list position at +0x3C.
    state.counters["glyph_commands"] =
        (world.rdram.read_u32(game::text_sprites_8008E180 + 0x3C) - sprite_list) / 8;
}
BENCHMARK(draw_full_text_list)->Unit(benchmark::kMicrosecond);

}  // namespace
