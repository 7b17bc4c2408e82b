// Layout of a 2,000-element document (text set in Debian's variable Inter): a full pass, the pass
// after one text changed and a focus pulse; and of wrapped paragraphs with inline spans.

#include <benchmark/benchmark.h>

#include <cstdint>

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
        fonts.load_face(VX_TEST_FONT_DIR "/Inter.var.ttf", {}, false, error);
        fonts.load_face(VX_TEST_FONT_DIR "/DejaVuSans.ttf", {}, true, error);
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

// A focus pulse: the focused row's colours and opacity change every frame, as the UI animates
// them; the style update and layout that follow, which have no box to move.
void focus_pulse(benchmark::State& state) {
    BigDocument doc;
    Element* focused = doc.document->child(125);
    std::size_t laid_out = 0;
    int frame = 0;
    for (auto _ : state) {
        const auto level = static_cast<std::uint8_t>(++frame % 32 * 8);
        focused->set_property(PropertyId::BackgroundColor, Property::colour({level, 64, 255, 255}));
        focused->set_property(PropertyId::Color, Property::colour({255, level, 255, 255}));
        focused->set_property(PropertyId::Opacity, Property::number(0.5f + static_cast<float>(level) / 512.0f));
        doc.document->update_style();
        laid_out = layout_document(*doc.document, 1920, 1080, &doc.fonts).elements_laid_out;
    }
    state.counters["elements_laid_out"] = static_cast<double>(laid_out);
}
BENCHMARK(focus_pulse)->Unit(benchmark::kMicrosecond);

// 400 paragraphs of wrapped text, each with a bold span: 1,200 elements, 4,800 words.
struct TextDocument : testing::StyledDocument {
    TextDocument()
        : StyledDocument(R"(
            body { display: block; font-family: Inter; font-size: 20px; line-height: 26px; }
            p { display: block; width: 420px; margin: 8px 0; }
            strong { display: inline; font-weight: 700; }
        )") {
        for (int i = 0; i < 400; ++i) {
            Element* p = add(document, "p");
            p->set_inner_markup(
                "Hold the trigger to <strong>boost</strong> through the bend, release it before the wall and "
                "steer into the drift to keep your speed");
        }
        std::string error;
        fonts.load_face(VX_TEST_FONT_DIR "/Inter.var.ttf", {}, false, error);
        document->update_style();
    }
    FontEngine fonts;
};

void full_layout_of_wrapped_paragraphs(benchmark::State& state) {
    TextDocument doc;
    float width = 1920;
    for (auto _ : state) {
        width = width == 1920 ? 1919 : 1920;
        benchmark::DoNotOptimize(layout_document(*doc.document, width, 1080, &doc.fonts));
    }
}
BENCHMARK(full_layout_of_wrapped_paragraphs)->Unit(benchmark::kMicrosecond);

// The same with fonts that have measured nothing yet: every word is shaped.
void first_layout_of_wrapped_paragraphs(benchmark::State& state) {
    TextDocument doc;
    float width = 1500;
    for (auto _ : state) {
        state.PauseTiming();
        FontEngine fonts;
        std::string error;
        fonts.load_face(VX_TEST_FONT_DIR "/Inter.var.ttf", {}, false, error);
        width = width == 1500 ? 1501 : 1500;  // nothing from the layout cache
        doc.document->set_property(PropertyId::Width, Property::px(width));
        doc.document->update_style();
        state.ResumeTiming();
        benchmark::DoNotOptimize(layout_document(*doc.document, 1920, 1080, &fonts));
    }
}
BENCHMARK(first_layout_of_wrapped_paragraphs)->Unit(benchmark::kMicrosecond);

}  // namespace
