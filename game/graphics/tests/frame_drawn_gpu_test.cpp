// The game's own frame drawn by the real renderer, on lavapipe under the validation layer: the
// game's sprite code sets a sprite object up from its descriptor and animation, the graphics
// thread builds the frame's tasks in console memory (the set-up list that clears the screen, the
// sprite microcode's task of the object draw list), the renderer context runs each task, draws
// the closed workloads on its workload thread and presents the screen update. The picture read
// back holds the sprite's texels, each its palette colour, where the game placed the sprite.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "game/loader.h"
#include "game/objects.h"
#include "game/sprite_objects.h"
#include "graphics_fixture.h"
#include "testsupport/display_list_harness.h"
#include "testsupport/temp_dir.h"
#include "testsupport/zorv_gpu.h"
#include "validation.h"
#include "vantor/rsp.h"
#include "vulkan_interface.h"
#include "zorv/application.h"
#include "zorv/render_target.h"
#include "zorv/render_worker.h"
#include "zorv/renderer_platform.h"
#include "zorv/shared_resources.h"
#include "zorv/state.h"
#include "zorv/workload_queue.h"
#include "zorv/zorv_context.h"

namespace {

namespace address = game::address;

constexpr std::uint32_t sprite = 0x80300000;
constexpr std::uint32_t descriptor = 0x80301000;
constexpr std::uint32_t variants = 0x80302000;
constexpr std::uint32_t frames = 0x80303000;
constexpr std::uint32_t definition = 0x80304000;
constexpr std::uint32_t tiles = 0x80304100;
constexpr std::uint32_t palette = 0x80305000;
constexpr std::uint32_t pixels = 0x80306000;
constexpr std::int16_t animation = 2;
constexpr std::uint32_t tile_width = 32, tile_height = 16;
constexpr std::int16_t origin_x = 10, origin_y = 6;

// The sprite's 4-bit texel (s, t), two a byte, the first in the high nibble.
std::uint8_t index_at(std::uint32_t s, std::uint32_t t) { return static_cast<std::uint8_t>((s / 2 + t * 3) & 15); }
// Its 16 RGBA16 colours, none of them black.
std::uint16_t colour_of(std::uint32_t index) {
    return static_cast<std::uint16_t>((31 - index) << 11 | (2 * index + 1) << 6 | ((7 * index + 3) & 31) << 1 | 1);
}
// RGBA16 widened to the render target's RGBA8, red in the low byte.
std::uint32_t rgba8(std::uint16_t p) {
    const auto widen = [](std::uint32_t v) { return (v << 3) | (v >> 2); };
    return widen((p >> 11) & 31) | widen((p >> 6) & 31) << 8 | widen((p >> 1) & 31) << 16 | ((p & 1) != 0 ? 0xFFu << 24 : 0);
}

std::unique_ptr<brell::RenderInterface> validatedVulkan() {
    return brell::createVulkanInterface(brell::validation::validatedLoader());
}

void write_list(testsupport::Rdram& rdram, std::uint32_t physical, const std::vector<graphics_test::Command>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        rdram.write_u32(testsupport::kseg0_base + physical + 8 * static_cast<std::uint32_t>(i), list[i].w0);
        rdram.write_u32(testsupport::kseg0_base + physical + 8 * static_cast<std::uint32_t>(i) + 4, list[i].w1);
    }
}

class FrameDrawn : public graphics_test::GraphicsTest {
protected:
    FrameDrawn() {
        bind({
            {address::init_sprite_object, init_sprite_object},
            {address::update_sprite_animation, update_sprite_animation},
            {address::apply_sprite_frame, apply_sprite_frame},
            {address::update_sprite_matrix, update_sprite_matrix},
            {address::queue_object_draw, queue_object_draw},
            {address::build_draw_list_task, build_draw_list_task},
        });
        // The microcodes the renderer knows the game's set-up and sprite tasks by.
        const std::pair<std::uint32_t, const char*> microcodes[] = {{game::setup_microcode, "F3DEX 1.21"},
                                                                    {game::sprite_microcode, "S2DEX 1.07"}};
        for (const auto& [index, name] : microcodes) {
            const std::uint32_t text = 0x400000 + 0x10000 * index, data = text + 0x8000;
            testsupport::teachMicrocode(rdram, name, text, data);
            game::microcode_texts_u32_80066924[index].set(base(), testsupport::kseg0_base | text);
            game::microcode_data_u32_80066928[index].set(base(), testsupport::kseg0_base | data);
        }
        // The game's static display lists, which come from its ROM: the screen as the scissor and
        // nothing else.
        const graphics_test::Command scissor{0xED000000, 320 * 4 << 12 | 240 * 4};
        const graphics_test::Command end{0xB8000000, 0};
        write_list(rdram, game::frame_state_list_00067938, {scissor, end});
        write_list(rdram, game::render_state_list_00067910, {end});
        write_list(rdram, game::sprite_state_list_000679A0, {scissor, end});
        write_list(rdram, game::sprite_render_list_00067958, {end});
    }

    ~FrameDrawn() override {
        Zorv::gbiTextDatabase = text_database;
        Zorv::gbiDataDatabase = data_database;
    }

    // A sprite of one 32 x 16 CI4 tile with its 16 colours, set up from its descriptor at
    // (120.0, 80.0) and shown by its animation's first frame.
    void set_up_sprite() {
        rdram.write_u8(definition + 0x00, 1);
        rdram.write_u8(definition + 0x01, 1);
        rdram.write_u32(definition + 0x04, tiles);
        rdram.write_u32(definition + 0x08, palette);
        rdram.write_u16(definition + 0x0C, static_cast<std::uint16_t>(origin_x));
        rdram.write_u16(definition + 0x0E, static_cast<std::uint16_t>(origin_y));
        rdram.write_u16(definition + 0x10, 16);
        rdram.write_u16(definition + 0x12, 0);
        rdram.write_u8(definition + 0x14, 0);  // 4-bit
        rdram.write_u16(tiles + 0x00, tile_width);
        rdram.write_u16(tiles + 0x02, tile_height);
        rdram.write_u32(tiles + 0x04, pixels);
        for (std::uint32_t t = 0; t < tile_height; ++t) {
            for (std::uint32_t s = 0; s < tile_width; s += 2) {
                rdram.write_u8(pixels + t * tile_width / 2 + s / 2,
                               static_cast<std::uint8_t>(index_at(s, t) << 4 | index_at(s + 1, t)));
            }
        }
        for (std::uint32_t i = 0; i < 16; ++i) rdram.write_u16(palette + 2 * i, colour_of(i));
        rdram.write_u32(game::animation_table_8008E650 + 4 * animation, variants);
        rdram.write_u32(variants, frames);
        rdram.write_u16(frames, 0x8000 | 1);  // the last frame, shown for one update
        rdram.write_u32(frames + 4, definition);

        rdram.write_u8(descriptor + 0x00, static_cast<std::uint8_t>(animation));
        rdram.write_f32(descriptor + 0x04, 120.0f);
        rdram.write_f32(descriptor + 0x08, 80.0f);
        rdram.write_u16(descriptor + 0x0C, 1);
        rdram.write_u8(descriptor + 0x0E, 0);
        rdram.write_u32(descriptor + 0x10, 0);
        for (std::uint32_t offset = 0x40; offset < 0x120; offset += 4) rdram.write_u32(sprite + offset, 0);
        game::language_u16_80093790.set(base(), 0);
        game::current_object_u32_800DB5D0.set(base(), sprite);
        call(init_sprite_object, {descriptor});
        const game::SpriteObject object{base(), sprite};
        object.variant().set(0);
        object.animation_control().set(game::SpriteObject::restart_requested);
        call(update_sprite_animation, {1});
    }

    // The graphics thread from its start: once it waits for its first message, the game's main
    // thread queues the sprite on buffer 0's object draw list and hands the buffer over, and a
    // retrace has the thread build the frame. Gives the sprite's entry on the list.
    std::uint32_t build_frame() {
        call(start_graphics_thread);
        std::uint32_t entry = 0;
        bool handed = false;
        os.on_block = [&](std::uint32_t queue) {
            if (queue != game::graphics_queue_800F57D8 || handed) return;
            handed = true;
            game::frame_buffer_index_u8_8011A594.set(base(), 0);
            game::current_object_u32_800DB5D0.set(base(), sprite);
            call(queue_object_draw);
            entry = game::GraphicsTaskRecord{base(), game::object_draw_lists_800F5DD8}.first_entry();
            game::frame_handover_u8_8011A595.set(base(), 0x80);
            game::rom_read_hold_s8_8011A598.set(base(), 0);
            rdram.write_u16(0x80200000, 99);  // a retrace
            os.post(queue, 0x80200000);
        };
        os.run_thread(*os.thread_with_id(4));
        return entry;
    }

    testsupport::TempDir data_home;
    std::vector<Zorv::GBIDatabaseEntry> text_database = Zorv::gbiTextDatabase;
    std::vector<Zorv::GBIDatabaseEntry> data_database = Zorv::gbiDataDatabase;
};

TEST_F(FrameDrawn, a_sprite_the_game_queues_is_drawn_in_its_palette_colours_where_its_matrix_places_it) {
    set_up_sprite();
    const std::uint32_t entry = build_frame();
    ASSERT_NE(entry, 0u) << "the sprite is on the object draw list";
    const std::vector<std::uint32_t> tasks = submitted();
    ASSERT_GE(tasks.size(), 2u) << "the set-up task and the object draw list's";

    // Where the game put the sprite: its matrix's translation (the entry's copy) and its
    // rectangle's offset, both in quarter pixels, unturned and unscaled. The rectangle is the
    // record of the object task's load-and-draw command (0xC4).
    const game::GraphicsTaskRecord objectTask{base(), game::object_draw_lists_800F5DD8};
    std::uint32_t rectangle = 0;
    for (std::uint32_t at = objectTask.data(); at < objectTask.data() + game::object_display_list_size; at += 8) {
        if ((rdram.read_u32(at) >> 24) == 0xC4) rectangle = rdram.read_u32(at + 4);
        if ((rdram.read_u32(at) >> 24) == 0xB8) break;
    }
    ASSERT_NE(rectangle, 0u) << "the object task draws the sprite";
    const std::uint32_t matrix = entry + 0x28;
    const int left = (rdram.read_s16(matrix + 0x10) + rdram.read_s16(rectangle + 0x18)) / 4;
    const int top = (rdram.read_s16(matrix + 0x12) + rdram.read_s16(rectangle + 0x20)) / 4;
    EXPECT_EQ(rdram.read_u16(rectangle + 0x1C), tile_width * 32);
    EXPECT_EQ(rdram.read_s32(matrix), 0x10000) << "unturned";
    EXPECT_EQ(rdram.read_u16(matrix + 0x14), 1024u) << "unscaled";

    // The renderer's user folder goes into the test's own folder; the UI draws nothing.
    setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
    vantorui::renderer::set_ui_hook_registration(nullptr);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("game", 0, 0, 640, 480, SDL_WINDOW_VULKAN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    Zorv::setRendererPlatform({{}, Zorv::defaultRendererPlatform().createD3D12Interface, &validatedVulkan});
    halvane::renderer::apply_graphics_config({});
    std::unique_ptr<vantorui::renderer::ZorvContext> context =
        vantorui::renderer::create_zorv_context(rdram.base(), {window, 0}, 0, false);
    ASSERT_TRUE(context->valid());
    Zorv::Application& app = *context->get_application();

    // The tasks the game's scheduler runs: those with a display list and those flagged to run.
    for (const std::uint32_t task : tasks) {
        if (rdram.read_u32(task + 0x5C) == 0 && (rdram.read_u32(task + 0x1C) & game::graphics_run_flag) == 0) continue;
        context->send_dl(reinterpret_cast<const vantor::OSTask*>(rdram.base() + (task + 0x28 - testsupport::kseg0_base)));
    }
    // The VI shows the frame's colour image.
    constexpr std::uint32_t image = game::color_images_803B5000 - testsupport::kseg0_base;
    const Zorv::Application::Core& core = app.core;
    *core.VI_STATUS_REG = 0x3202;
    *core.VI_ORIGIN_REG = image + 640;
    *core.VI_WIDTH_REG = 320;
    *core.VI_INTR_REG = 2;
    *core.VI_V_CURRENT_LINE_REG = 0;
    *core.VI_TIMING_REG = 0x03E52239;
    *core.VI_V_SYNC_REG = 0x20D;
    *core.VI_H_SYNC_REG = 0xC15;
    *core.VI_LEAP_REG = 0x0C150C15;
    *core.VI_H_START_REG = 0x006C02EC;
    *core.VI_V_START_REG = 0x002501FF;
    *core.VI_V_BURST_REG = 0x000E0204;
    *core.VI_X_SCALE_REG = 0x200;
    *core.VI_Y_SCALE_REG = 0x400;
    context->update_screen();
    app.workloadQueue->waitForWorkloadId(app.state->workloadCounter);
    ASSERT_GT(app.state->presentCounter, 0u);
    app.presentQueue->waitForPresentId(app.state->presentCounter);

    std::vector<std::uint32_t> picture;
    std::uint32_t width = 0, height = 0;
    {
        Zorv::RenderWorker worker(app.device.get(), "Test Read", brell::RenderCommandListType::DIRECT);
        testsupport::TexelReader reader(*app.device);
        std::lock_guard lock(app.sharedResources->renderTargetMutex);
        Zorv::RenderTarget& target =
            app.sharedResources->renderTargetManager.get({image, 320, 2, Zorv::renderTargetUsageColor});
        ASSERT_FALSE(target.isEmpty());
        width = target.width;
        height = target.height;
        picture = reader.read(worker, target.getResolvedTexture(), width, height);
    }
    const std::uint32_t scale = width / 320;
    ASSERT_GE(scale, 1u);
    ASSERT_GE(height, 240 * scale);
    std::uint32_t wrong = 0, blackInside = 0;
    std::string first;
    for (std::uint32_t y = 0; y < 240 * scale; ++y) {
        for (std::uint32_t x = 0; x < 320 * scale; ++x) {
            const int s = static_cast<int>(x / scale) - left, t = static_cast<int>(y / scale) - top;
            const bool inside = s >= 0 && t >= 0 && s < int{tile_width} && t < int{tile_height};
            const std::uint32_t expected =
                inside ? rgba8(colour_of(index_at(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(t))))
                       : rgba8(0x0001);  // the set-up's clear
            const std::uint32_t actual = picture[y * width + x];
            if (inside && (actual & 0xFFFFFF) == 0) blackInside++;
            if (actual != expected && wrong++ < 4) {
                first += " (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(actual) +
                         " for " + std::to_string(expected) + ";";
            }
        }
    }
    EXPECT_EQ(blackInside, 0u) << "black where the sprite's texture stands";
    EXPECT_EQ(wrong, 0u) << "pixels differ, first" << first;

    context->shutdown();
    context.reset();
    Zorv::setRendererPlatform(Zorv::defaultRendererPlatform());
    SDL_DestroyWindow(window);
    SDL_Quit();
    for (const std::string& message : brell::validation::takeValidationMessages()) {
        ADD_FAILURE() << "validation: " << message;
    }
}

}  // namespace
