// Layout with fonts: lines, inline boxes and baselines as paint reads them, the UI's own text
// settings, replaced elements, scrolling and incremental layout of text.

#include <gtest/gtest.h>

#include <cmath>

#include "test_helpers.h"
#include "testsupport/temp_dir.h"
#include "vantordoc/font_files.h"
#include "vantordoc/layout.h"

namespace vantordoc {
namespace {

using testing::StyledDocument;

// The program's fonts as the UI loads them: Debian's variable Inter as InterVariable.ttf, under the
// family "Inter Variable", and DejaVu Sans plays the emoji face's part as the fallback.
const FontEngine& ui_fonts() {
    static const std::unique_ptr<FontEngine> fonts = [] {
        auto engine = std::make_unique<FontEngine>();
        testsupport::TempDir assets;
        std::filesystem::copy_file(VX_TEST_FONT_DIR "/Inter.var.ttf", assets / "InterVariable.ttf");
        std::filesystem::copy_file(VX_TEST_FONT_DIR "/DejaVuSans.ttf", assets / "NotoEmoji-Regular.ttf");
        load_ui_fonts(*engine, assets.path(), "InterVariable.ttf", "Inter Variable", [](const std::string&) {});
        return engine;
    }();
    return *fonts;
}

struct TextDocument : StyledDocument {
    explicit TextDocument(std::string_view sheet) : StyledDocument(sheet) {}
    LayoutStats layout(float width = 1920, float height = 1080) {
        document->update_style();
        return layout_document(*document, width, height, &ui_fonts());
    }
    Element* with_markup(std::string_view classes, std::string_view markup) {
        Element* e = add(document, "div", classes);
        e->set_inner_markup(markup);
        return e;
    }
};

constexpr std::string_view kSheet = R"(
    body { display: block; font-family: "Inter Variable"; font-size: 20dp; line-height: 20dp; }
    div { display: block; }
    span { display: inline; }
    .narrow { width: 180px; }
    .keep { white-space: nowrap; }
    .title { position: absolute; font-size: 36dp; font-weight: 700; letter-spacing: 3.96dp; }
    .row { display: flex; width: 400px; align-items: baseline; }
    .big { font-size: 40dp; line-height: 48dp; }
    .view { width: 100px; height: 50px; overflow: auto; }
    .item { height: 40px; }
)";

TEST(TextLayout, start_game_is_as_wide_as_its_shaped_advances_and_spacing) {
    TextDocument doc(kSheet);
    Element* title = doc.with_markup("title", "Start Game");
    doc.layout();
    TextStyle style;
    style.family = "Inter Variable";
    style.size = 36.0f;
    style.weight = 700;
    float advances = 0.0f;
    for (const ShapedGlyph& g : ui_fonts().shape("Start Game", style).glyphs) advances += g.advance;
    EXPECT_GT(advances, 150.0f);
    EXPECT_NEAR(title->layout_box().width, advances + 10 * 3.96f, 1.0f);
    // Drawn in the variable face at its bold instance.
    EXPECT_EQ(ui_fonts().shape("S", text_style(*title->child(0))).glyphs[0].weight, 700);
}

TEST(TextLayout, nowrap_keeps_one_line_where_normal_text_wraps) {
    TextDocument doc(kSheet);
    Element* normal = doc.with_markup("narrow", "Accelerate brake steer and drift");
    Element* kept = doc.with_markup("narrow keep", "Accelerate brake steer and drift");
    doc.layout();
    const auto& wrapped = static_cast<TextElement*>(normal->child(0))->lines();
    const auto& single = static_cast<TextElement*>(kept->child(0))->lines();
    EXPECT_GE(wrapped.size(), 2u);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_GT(single[0].text.width, 180.0f);
    EXPECT_EQ(single[0].text.text, "Accelerate brake steer and drift");
    EXPECT_FLOAT_EQ(kept->layout_box().height, 20.0f);
    EXPECT_GT(kept->layout_box().scroll_width, 180.0f);  // it overflows its box
}

TEST(TextLayout, a_span_gets_one_fragment_per_line_and_its_text_sits_on_the_line_baseline) {
    TextDocument doc(kSheet);
    Element* p = doc.with_markup("narrow", "Steer with <span>the left stick and the right</span> end");
    doc.layout();
    Element* span = p->child(1);
    auto* inner = static_cast<TextElement*>(span->child(0));
    auto* before = static_cast<TextElement*>(p->child(0));
    ASSERT_GE(inner->lines().size(), 2u);
    // Every line of either text has its baseline at the same offset, the font's ascent plus half
    // the leading (negative here: Inter's 0.97 em ascent and 0.24 em descent exceed a 20 px line).
    const FontMetrics metrics = ui_fonts().metrics(text_style(*inner));
    const float ascent = std::round(metrics.ascent);
    const float descent = std::round(metrics.descent);
    const float baseline = ascent + std::floor((20.0f - ascent - descent) / 2.0f);
    for (const auto* text : {before, inner}) {
        for (const TextElement::Line& line : text->lines()) EXPECT_FLOAT_EQ(line.baseline, baseline);
    }
    // The span's box holds its fragments, each as tall as the font from its ascent to its descent.
    EXPECT_FLOAT_EQ(span->layout_box().y, baseline - ascent);
    EXPECT_FLOAT_EQ(span->layout_box().height,
                    20.0f * static_cast<float>(inner->lines().size() - 1) + ascent + descent);
    const Rect span_box = document_border_box(*span);
    const Rect inner_box = document_border_box(*inner);
    EXPECT_GE(inner_box.x, span_box.x);
    // The second line of the span starts at the block's left edge.
    EXPECT_FLOAT_EQ(inner_box.x + inner->lines()[1].x, document_border_box(*p).x);
}

TEST(TextLayout, text_in_a_flex_container_is_an_item_of_its_own_and_aligns_by_baseline) {
    TextDocument doc(kSheet);
    Element* row = doc.with_markup("row", "Lap <div class=\"big\">1:02</div>  ");
    doc.layout();
    Element* lap = row->child(0);
    Element* big = row->child(1);
    Element* spaces = row->child(2);
    EXPECT_GT(lap->layout_box().width, 20.0f);
    EXPECT_FLOAT_EQ(big->layout_box().x, lap->layout_box().width);
    EXPECT_FLOAT_EQ(spaces->layout_box().width, 0.0f);  // only spaces: no item
    // Baselines meet: the small text moves down to the big one's.
    const float lap_baseline = lap->layout_box().y + static_cast<TextElement*>(lap)->lines()[0].baseline;
    const float big_baseline = big->layout_box().y + static_cast<TextElement*>(big->child(0))->lines()[0].baseline;
    EXPECT_NEAR(lap_baseline, big_baseline, 0.01f);
    EXPECT_GT(lap->layout_box().y, 0.0f);
}

// A replaced element of a fixed natural size, as the UI's images are.
class Picture final : public Element {
public:
    Picture() : Element("img") {}
    std::optional<IntrinsicSize> intrinsic_size() const override { return IntrinsicSize{64.0f, 32.0f}; }
};

TEST(TextLayout, a_replaced_element_keeps_its_ratio_and_sits_on_the_baseline_in_a_line) {
    TextDocument doc(std::string(kSheet) + " img { display: inline; } .sized { width: 32px; display: block; }");
    Element* line = doc.with_markup("", "Press ");
    auto* icon = static_cast<Picture*>(line->append_child(std::make_unique<Picture>()));
    Element* sized = doc.document->append_child(std::make_unique<Picture>());
    sized->set_class("sized", true);
    doc.layout();
    EXPECT_FLOAT_EQ(icon->layout_box().width, 64.0f);
    EXPECT_FLOAT_EQ(icon->layout_box().height, 32.0f);
    // Its bottom edge is on the line's baseline, so the line is taller than the text alone.
    const float baseline = static_cast<TextElement*>(line->child(0))->lines()[0].baseline;
    EXPECT_FLOAT_EQ(icon->layout_box().y + 32.0f, baseline);
    EXPECT_GT(line->layout_box().height, 32.0f);
    EXPECT_FLOAT_EQ(sized->layout_box().width, 32.0f);
    EXPECT_FLOAT_EQ(sized->layout_box().height, 16.0f);
}

TEST(TextLayout, a_scroll_offset_moves_the_content_and_stays_inside_what_overflows) {
    TextDocument doc(kSheet);
    Element* view = doc.with_markup("view", "<div class=\"item\"></div><div class=\"item\"></div>");
    doc.layout();
    EXPECT_FLOAT_EQ(view->layout_box().scroll_height, 80.0f);
    view->set_scroll_offset(0.0f, 500.0f);
    EXPECT_FLOAT_EQ(view->scroll_top(), 30.0f);
    EXPECT_FLOAT_EQ(document_border_box(*view->child(1)).y, 40.0f - 30.0f);
    EXPECT_EQ(hit_test(*doc.document, 10.0f, 15.0f), view->child(1));
    // Content that shrinks pulls the offset back at the next layout.
    view->remove_child(view->child(1));
    doc.layout();
    EXPECT_FLOAT_EQ(view->scroll_top(), 0.0f);
}

TEST(TextLayout, a_text_change_in_a_span_lays_out_only_its_paragraph) {
    TextDocument doc(kSheet);
    for (int i = 0; i < 20; ++i) doc.with_markup("narrow", "Lap <span>one</span> of three");
    doc.layout();
    Element* p = doc.document->child(7);
    static_cast<TextElement*>(p->child(1)->child(0))->set_text("two and a much longer text that wraps");
    const float width_before = p->child(1)->layout_box().width;
    const LayoutStats stats = doc.layout();
    // The document, the paragraph, and the text runs and span in it.
    EXPECT_LE(stats.elements_laid_out, 6u);
    EXPECT_GT(p->layout_box().height, 20.0f);
    EXPECT_NE(p->child(1)->layout_box().width, width_before);
    EXPECT_FLOAT_EQ(document_border_box(*doc.document->child(8)).y, document_border_box(*p).y + p->layout_box().height);
}

}  // namespace
}  // namespace vantordoc
