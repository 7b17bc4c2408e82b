// Layout of a 2,000-element document (text set in Debian's Inter): a full pass, and the pass
// after one text changed.

#include <benchmark/benchmark.h>

#include "test_helpers.h"
#include "vantordoc/font_engine.h"
#include "vantordoc/layout.h"

namespace {

using namespace vantordoc;

constexpr std::string_view kSheet = R"(
    body { display: block; padding: 16px; font-family: Inter; font-size: 20px; }
    .row { display: flex; height: 48px; column-gap: 8px; align-items: center; padding: 4px; margin-bottom: 2px; }
    .label { display: block; flex: 2 1 300%; height: 20px; }
    .binding { display: flex; flex: 2 1 400%; justify-content: space-between; }
    .slot { display: block; flex: 1 1 0; height: 32px; border: 1px; }
    .badge { display: block; position: absolute; right: 4px; top: 4px; width: 10px; height: 10px; }
    .cell { position: relative; }
)";

// 250 rows of 8 elements: row, label with its text, binding, four slots.
struct BigDocument : testing::StyledDocument {
    BigDocument() : StyledDocument(kSheet) {
        for (int r = 0; r < 250; ++r) {
            Element* row = add(document, "div", "row cell");
            Element* label = add(row, "div", "label");
            texts.push_back(static_cast<TextElement*>(label->append_child(document->create_text("Accelerate"))));
            Element* binding = add(row, "div", "binding");
            for (int s = 0; s < 4; ++s) add(binding, "div", "slot");
            add(row, "div", "badge");
        }
        std::string error;
        fonts.load_face("/usr/share/fonts/opentype/inter/Inter-Regular.otf", {}, false, error);
        fonts.load_face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", {}, true, error);
        document->update_style();
        layout_document(*document, 1920, 1080, &fonts);
    }
    FontEngine fonts;
    std::vector<TextElement*> texts;
};

void full_layout(benchmark::State& state) {
    BigDocument doc;
    float width = 1920;
    for (auto _ : state) {
        // A new viewport width changes every box's constraints, so nothing comes from the cache.
        width = width == 1920 ? 1919 : 1920;
        const LayoutStats stats = layout_document(*doc.document, width, 1080, &doc.fonts);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(full_layout)->Unit(benchmark::kMicrosecond);

void layout_after_one_text_change(benchmark::State& state) {
    BigDocument doc;
    std::size_t laid_out = 0;
    int flip = 0;
    for (auto _ : state) {
        doc.texts[125]->set_text(++flip % 2 ? "Brake" : "Accelerate");
        laid_out = layout_document(*doc.document, 1920, 1080, &doc.fonts).elements_laid_out;
    }
    state.counters["elements_laid_out"] = static_cast<double>(laid_out);
}
BENCHMARK(layout_after_one_text_change)->Unit(benchmark::kMicrosecond);

}  // namespace
