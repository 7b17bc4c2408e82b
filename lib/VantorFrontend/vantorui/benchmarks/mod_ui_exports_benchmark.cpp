// Mod UI calls as mod code makes them: a style export on an element of the open context (the
// handle lookup and the argument reads around one setter), and a 256 x 256 RGBA texture, whose
// bytes are read from console memory byte by byte into the thread's staging buffer.

#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

#include "api/image_exports.h"
#include "vantor/exports.h"
#include "vantor/rdram.h"
#include "vantor/register_context.h"
#include "vantordoc/document.h"
#include "vantordoc/input.h"
#include "vantorui/engine.h"
#include "vantorui/mod_ui_exports.h"
#include "vantorui/ui_context.h"

namespace {

// Console memory only as large as the calls read: the bounds checked are the committed ones.
constexpr std::uint32_t pixels_address = 0x80100000u;

struct ModCaller {
    ModCaller() {
        vantorui::register_ui_exports();
        vantor::reset_register_context(regs);
        regs.r29 = static_cast<std::int32_t>(0x80080000u);
    }
    std::int64_t call(const char* name, std::uint32_t a0, std::uint32_t a1 = 0, std::uint32_t a2 = 0,
                      std::uint32_t a3 = 0) {
        regs.r4 = static_cast<std::int32_t>(a0);
        regs.r5 = static_cast<std::int32_t>(a1);
        regs.r6 = static_cast<std::int32_t>(a2);
        regs.r7 = static_cast<std::int32_t>(a3);
        vantor::find_base_export(name)(memory.data(), &regs);
        return regs.r2;
    }
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(4u << 20);
    vantor::RegisterContext regs{};
};

void BM_StyleExport(benchmark::State& state) {
    vantordoc::Context engine{"main", 1920, 1080};
    vantordoc::InputController input{engine};
    vantorui::attach_engine(engine, input);
    ModCaller mod;
    const auto context = static_cast<std::uint32_t>(mod.call("vantorui_create_context", 0));
    mod.call("vantorui_open_context", context);
    const auto element = static_cast<std::uint32_t>(mod.call("vantorui_create_element", context, 0xFFFFFFFEu));
    vantor::GameFunction* set_width = vantor::find_base_export("vantorui_set_width");
    mod.regs.r4 = static_cast<std::int32_t>(element);
    mod.regs.r6 = 1;
    float width = 0.0f;
    for (auto _ : state) {
        mod.regs.r5 = std::bit_cast<std::int32_t>(width += 1.0f);
        set_width(mod.memory.data(), &mod.regs);
    }
    mod.call("vantorui_close_context", context);
    vantorui::destroy_all_contexts();
    vantorui::detach_engine();
}
BENCHMARK(BM_StyleExport);

void BM_CreateTextureRgba32(benchmark::State& state) {
    vantorui::api::ImageQueue discard = vantorui::api::ui_image_queue();
    discard.queue_rgba32 = [](std::string_view, std::span<const std::uint8_t> rgba, std::uint32_t, std::uint32_t) {
        benchmark::DoNotOptimize(rgba.data());
    };
    const vantorui::api::ImageQueue previous = vantorui::api::set_image_queue(discard);
    ModCaller mod;
    constexpr std::uint32_t side = 256;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mod.call("vantorui_create_texture_rgba32", pixels_address, side, side));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * side * side * 4);
    vantorui::api::set_image_queue(previous);
}
BENCHMARK(BM_CreateTextureRgba32);

}  // namespace
