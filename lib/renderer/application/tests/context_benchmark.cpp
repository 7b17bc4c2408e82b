// The renderer context's and the Application's own cost per graphics task and per screen update,
// over the stages as they stand, and the set-up of a whole renderer on lavapipe. Needs a display:
//   tests/support/run-with-display.sh build/lib/renderer/application/tests/zorv_context_benchmark

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "halvane/renderer_context.h"
#include "testsupport/temp_dir.h"
#include "vantor/rsp.h"
#include "zorv/application.h"
#include "zorv/zorv_context.h"

namespace {

using vantorui::renderer::ZorvContext;

struct Renderer {
    Renderer() {
        setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
        // The context's own cost: the UI's render hooks, which need the program's fonts, stay out.
        vantorui::renderer::set_ui_hook_registration(nullptr);
        SDL_Init(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("benchmark", 0, 0, 640, 480, SDL_WINDOW_VULKAN);
        halvane::renderer::apply_graphics_config({});
    }
    ~Renderer() {
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    std::unique_ptr<ZorvContext> create() {
        return vantorui::renderer::create_zorv_context(rdram.data(), {window, 0}, 0, false);
    }

    testsupport::TempDir dataHome;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(8 * 1024 * 1024);
    SDL_Window* window = nullptr;
};

void BM_SetupAndShutdown(benchmark::State& state) {
    Renderer renderer;
    for (auto _ : state) {
        std::unique_ptr<ZorvContext> context = renderer.create();
        if (!context->valid()) state.SkipWithError("no renderer");
        context->shutdown();
    }
}
BENCHMARK(BM_SetupAndShutdown)->Unit(benchmark::kMillisecond)->Iterations(10);

// One graphics task; the display-list processor's two lines for the unknown microcode go to
// /dev/null (standard error stays there) and are part of the figure.
void BM_SendDl(benchmark::State& state) {
    Renderer renderer;
    std::unique_ptr<ZorvContext> context = renderer.create();
    if (std::freopen("/dev/null", "w", stderr) == nullptr) state.SkipWithError("standard error stays open");
    vantor::OSTask task{};
    task.type = 1;
    task.ucode = 0x80001000;
    task.ucode_data = 0x80002000;
    task.data_ptr = 0x80100000;
    for (auto _ : state) context->send_dl(&task);
    context->shutdown();
}
BENCHMARK(BM_SendDl);

// A VI that shows what the last one showed: no present is queued.
void BM_UpdateScreenUnchanged(benchmark::State& state) {
    Renderer renderer;
    std::unique_ptr<ZorvContext> context = renderer.create();
    for (auto _ : state) context->update_screen();
    context->shutdown();
}
BENCHMARK(BM_UpdateScreenUnchanged);

}  // namespace
