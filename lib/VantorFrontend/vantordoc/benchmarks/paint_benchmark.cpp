// Painting a 2,000-element menu (backgrounds, rounded borders, text) into a render interface that
// only counts, and moving the pointer over it (hit testing and the hover chain), also after a
// restyle that hit testing must follow.

#include <benchmark/benchmark.h>

#include "test_helpers.h"
#include "vantordoc/font_engine.h"
#include "vantordoc/input.h"
#include "vantordoc/layout.h"
#include "vantordoc/paint.h"

namespace {

using namespace vantordoc;

// Each row carries both the row and cell classes. The cell's relative position makes the row the
// containing block of its absolutely positioned badge, which therefore sits in the row's top right
// corner and takes no part in the flex layout.
constexpr std::string_view kSheet = R"(
    body { display: block; padding: 16px; font-family: Inter; font-size: 20px; color: #f2f2f2; }
    .row { display: flex; height: 48px; column-gap: 8px; align-items: center; padding: 4px; margin-bottom: 2px;
           background-color: #20202a; border-radius: 8px; }
    .label { display: block; flex: 2 1 300%; height: 20px; }
    .binding { display: flex; flex: 2 1 400%; justify-content: space-between; }
    .slot { display: block; flex: 1 1 0; height: 32px; border: 1.1px #5a5a6a; border-radius: 12px;
            background-color: #30303c; }
    .badge { display: block; position: absolute; right: 4px; top: 4px; width: 10px; height: 10px;
             background-color: #a7bff1; opacity: 0.5; }
    .cell { position: relative; }
)";

// Stands in for a renderer so that the benchmark times the painter and not a graphics backend.
// Geometry is reduced to a running vertex total, and scissor and transform calls do nothing.
class CountingRenderInterface final : public RenderInterface {
public:
    void render_geometry(std::span<const Vertex> vertices, std::span<const int>, TextureHandle, Vector2f) override {
        vertex_count += vertices.size();
    }
    void enable_scissor_region(bool) override {}
    void set_scissor_region(int, int, int, int) override {}
    // Reads no file: it reports success with a 1 by 1 size and a new handle. Handles count up from
    // 1, so each texture gets its own and 0 is not handed out at the start.
    bool load_texture(TextureHandle& handle, Vector2i& size, const std::string&) override {
        handle = next++;
        size = {1, 1};
        return true;
    }
    bool generate_texture(TextureHandle& handle, std::span<const std::uint8_t>, Vector2i) override {
        handle = next++;
        return true;
    }
    void release_texture(TextureHandle) override {}
    void set_transform(const Matrix4*) override {}

    std::size_t vertex_count = 0;
    TextureHandle next = 1;
};

// Builds, styles and lays out the menu once in the constructor, so the benchmarks start from
// finished boxes. The row number in each label makes the texts differ from row to row.
struct Menu : testing::StyledDocument {
    Menu() : StyledDocument(kSheet) {
        for (int r = 0; r < 250; ++r) {
            Element* row = add(document, "div", "row cell");
            Element* label = add(row, "div", "label");
            label->append_child(document->create_text("Accelerate " + std::to_string(r)));
            Element* binding = add(row, "div", "binding");
            for (int s = 0; s < 4; ++s) add(binding, "div", "slot");
            add(row, "div", "badge");
        }
        std::string error;
        fonts.load_face(VX_TEST_FONT_DIR "/Inter.var.ttf", {}, false, error);
        fonts.load_face(VX_TEST_FONT_DIR "/DejaVuSans.ttf", {}, true, error);
        context.show(document);
        // Fonts are loaded before this point because layout measures text with them, and styles
        // are brought up to date before the layout that reads them.
        document->update_style();
        layout_document(*document, 1920, 1080, &fonts);
    }
    FontEngine fonts;
};

void BM_PaintMenu(benchmark::State& state) {
    Menu menu;
    CountingRenderInterface render;
    Painter painter(render, &menu.fonts);
    painter.render(menu.context);  // glyphs rasterised once, as after the first frame
    for (auto _ : state) {
        // Reset for each frame, so the counter reported after the loop is the vertex count of the
        // last frame and not a sum that grows with the iterations.
        render.vertex_count = 0;
        const PaintStats stats = painter.render(menu.context);
        benchmark::DoNotOptimize(stats);
    }
    state.counters["vertices"] = static_cast<double>(render.vertex_count);
    state.counters["elements"] = 2000;
}
BENCHMARK(BM_PaintMenu)->Unit(benchmark::kMicrosecond);

void BM_PointerMovesOverMenu(benchmark::State& state) {
    Menu menu;
    InputController input(menu.context);
    float y = 0.0f;
    for (auto _ : state) {
        // The pointer goes 7, 14 and so on up to 1001, then returns to 0. The x position drifts
        // with it from 400 to 650.25, so the path is a slight diagonal.
        y = y >= 1000.0f ? 0.0f : y + 7.0f;  // crosses rows and slots, changing the hover chain
        input.mouse_move(400.0f + y / 4.0f, y);
        benchmark::DoNotOptimize(input.hovered_element());
    }
}
BENCHMARK(BM_PointerMovesOverMenu)->Unit(benchmark::kMicrosecond);

// The same with a row's overflow switched and restyled before every move, so each hit test first
// makes the summaries again.
void BM_PointerMovesOverRestyledMenu(benchmark::State& state) {
    Menu menu;
    InputController input(menu.context);
    Element* row = menu.document->child(0);
    float y = 0.0f;
    bool clip = false;
    for (auto _ : state) {
        y = y >= 1000.0f ? 0.0f : y + 7.0f;
        clip = !clip;
        // The flag flips before each use, so the value differs from the previous pass every time,
        // beginning with Hidden. Were it the same twice running, the restyle would have nothing to
        // change.
        row->set_property(PropertyId::OverflowY, Property::keyword(clip ? Overflow::Hidden : Overflow::Visible));
        // Must come before the move, so that the hit test meets the new overflow value. The timed
        // loop thus covers the property change, the style update and the pointer move together.
        menu.document->update_style();
        input.mouse_move(400.0f + y / 4.0f, y);
        benchmark::DoNotOptimize(input.hovered_element());
    }
}
BENCHMARK(BM_PointerMovesOverRestyledMenu)->Unit(benchmark::kMicrosecond);

}  // namespace
