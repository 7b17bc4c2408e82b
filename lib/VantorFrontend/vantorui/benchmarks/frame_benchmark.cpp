// The UI's frame hook for a shown document of 2,000 elements at 1080p: the CPU time it takes per
// frame, headless (over a render interface that keeps nothing) and on the device (lavapipe, the
// hook recording into a command list that the benchmark then runs), with the median and the 99th
// percentile of the frames as counters, and on the device the upload buffers made after the
// first frames.
//
// On lavapipe: tests/support/run-with-display.sh build/lib/VantorFrontend/vantorui/benchmarks/vantorui_frame_benchmark

#include <string>

#include "brell/vulkan.h"
#include "headless_frame.h"
#include "presented_frame.h"
#include "vantorui/basic_elements.h"
#include "vantorui/document.h"
#include "vulkan_device.h"
#include "zorv/render_hooks.h"

namespace {

using namespace vantorui::benchmarks;

// 200 rows of a label and 8 boxes with rounded borders in a column: 2,001 elements with the
// column, all but the column under the context's root.
vantorui::ContextId make_document() {
    using namespace vantorui;
    const ContextId context = create_context();
    context.open();
    auto* column = context.create_element<Container>(context.get_root_element(), 2u, 0u);
    for (int row = 0; row < 200; ++row) {
        auto* line = context.create_element<Container>(column, 0u, 0u);
        context.create_element<Label>(line, "Row " + std::to_string(row), LabelStyle::Small);
        for (int box = 0; box < 8; ++box) {
            auto* cell = context.create_element<Element>(line, 0u, "div", false);
            cell->set_width(40.0f, Unit::Dp);
            cell->set_height(4.0f, Unit::Dp);
            cell->set_border_radius(2.0f, Unit::Dp);
            cell->set_border_width(1.0f, Unit::Dp);
            cell->set_background_color(theme::Color::Primary);
            cell->set_border_color(theme::Color::BorderSoft);
        }
    }
    context.close();
    return context;
}

void BM_FrameHookHeadless(benchmark::State& state) {
    NullRender render;  // outlives the UI's teardown, which releases textures through it
    Ui ui;
    vantorui::ui_init_headless(render);
    vantorui::show_context(make_document());
    for (int i = 0; i < warm_up_frames; ++i) {
        vantorui::ui_frame_headless(width, height);
    }
    run_frames(state, [] { return timed_ms([] { vantorui::ui_frame_headless(width, height); }); });
    state.counters["draws"] = static_cast<double>(vantorui::get_ui_frame_stats().draws);
}
BENCHMARK(BM_FrameHookHeadless)->Unit(benchmark::kMillisecond)->Iterations(300)->UseManualTime();

// Upload buffers the render interface makes (seen through the device's function table).
int buffers_made = 0;
PFN_vkCreateBuffer real_create_buffer = nullptr;
VkResult VKAPI_CALL counting_create_buffer(VkDevice device, const VkBufferCreateInfo* info,
                                           const VkAllocationCallbacks* allocator, VkBuffer* buffer) {
    if ((info->usage & (VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT)) != 0) {
        ++buffers_made;
    }
    return real_create_buffer(device, info, allocator, buffer);
}

void BM_FrameHookOnDevice(benchmark::State& state) {
    std::unique_ptr<brell::RenderInterface> interface = brell::createVulkanInterface();
    std::unique_ptr<brell::RenderDevice> device = interface ? interface->createDevice() : nullptr;
    if (!device) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    auto& functions = static_cast<brell::VulkanDevice&>(*device).fn;
    real_create_buffer = functions.vkCreateBuffer;
    functions.vkCreateBuffer = counting_create_buffer;
    vantorui::testing::PresentedFrame presented;
    if (!presented.create(*device, width, height, brell::RenderFormat::B8G8R8A8_UNORM)) {
        state.SkipWithError("no target");
        return;
    }
    {
        Ui ui;
        vantorui::ui_init_hook(interface.get(), device.get());
        vantorui::show_context(make_document());
        // The renderer's present step: the frame's image drawn, the framebuffer bound, the hook,
        // then the list run and waited for before the next frame.
        const auto present = [&](auto&& hook) {
            presented.begin({0.0f, 0.0f, 0.0f, 1.0f});
            hook();
            presented.submit();
        };
        const auto hook = [&] { vantorui::ui_frame_hook(presented.list.get(), presented.framebuffer.get()); };
        for (int i = 0; i < warm_up_frames; ++i) {
            present(hook);
        }
        buffers_made = 0;
        run_frames(state, [&] {
            double elapsed = 0.0;
            present([&] { elapsed = timed_ms(hook); });
            return elapsed;
        });
        state.counters["buffer_growths"] = buffers_made;
    }
    presented.reset();
    device.reset();
}
BENCHMARK(BM_FrameHookOnDevice)->Unit(benchmark::kMillisecond)->Iterations(200)->UseManualTime();

}  // namespace
