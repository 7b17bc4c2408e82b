#include "vantordoc/scrollbars.h"

#include <gtest/gtest.h>

#include "base_style_sheet.h"
#include "test_helpers.h"
#include "vantordoc/input.h"

namespace vantordoc {
namespace {

// A 300 x 100 px scroll container over 1000 px of content: 900 px to scroll.
struct Scroller : testing::StyledDocument {
    explicit Scroller(std::string_view markup)
        : StyledDocument(std::string(testing::kBaseStyleSheet) + std::string(kSheet), testing::theme_parsers()) {
        document->set_inner_markup(markup);
        context.show(document);
        relayout();
    }
    void relayout() { layout_with_scrollbars(*document, 1920, 1080); }
    void click(float x, float y) {
        input.mouse_move(x, y);
        input.mouse_down(0);
        input.mouse_up(0);
        relayout();
    }

    static constexpr std::string_view kSheet = R"(
.scroller { display: block; width: 300px; height: 100px; overflow: auto; }
.tall { display: block; height: 1000px; }
.arrows scrollbarvertical sliderarrowdec, .arrows scrollbarvertical sliderarrowinc { width: 12px; height: 10px; }
)";
    InputController input{context};
};

TEST(Scrollbars, a_tall_child_gets_styled_scroll_bar_parts_that_follow_the_scroll) {
    Scroller form(R"(<div class="scroller"><div class="tall"/></div>)");
    Element* scroller = form.document->child(0);
    Element* bar = scroller->first_child_with_tag("scrollbarvertical");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(scroller->first_child_with_tag("scrollbarhorizontal"), nullptr);
    Element* slider = bar->first_child_with_tag("sliderbar");
    ASSERT_NE(slider, nullptr);
    for (const char* part : {"slidertrack", "sliderarrowdec", "sliderarrowinc"}) {
        EXPECT_NE(bar->first_child_with_tag(part), nullptr) << part;
    }
    // Styled by the base sheet: 12 dp wide, rounded, faint.
    EXPECT_FLOAT_EQ(testing::px_of(*bar, PropertyId::Width), 12.0f);
    EXPECT_FLOAT_EQ(testing::px_of(*slider, PropertyId::BorderTopLeftRadius), 5.0f);
    EXPECT_FLOAT_EQ(slider->computed(PropertyId::Opacity).number_value(), 0.1f);
    EXPECT_FLOAT_EQ(scroller->max_scroll_top(), 900.0f);  // the bar takes no room from the content

    EXPECT_FLOAT_EQ(bar->layout_box().x, 288.0f);
    EXPECT_FLOAT_EQ(bar->layout_box().height, 100.0f);
    EXPECT_FLOAT_EQ(slider->layout_box().height, 12.0f);  // 10 % of the track, at least its thickness
    EXPECT_FLOAT_EQ(slider->layout_box().y, 0.0f);

    form.input.mouse_move(10, 10);
    form.input.mouse_wheel(0, 100);
    ScrollbarArranger::place(*form.document);
    EXPECT_FLOAT_EQ(scroller->scroll_top(), 900.0f);
    EXPECT_FLOAT_EQ(slider->layout_box().y, 88.0f);

    form.input.mouse_move(295, 95);  // over the bar, which stays put while the content scrolls
    EXPECT_EQ(form.input.hovered_element(), slider);
    EXPECT_TRUE(slider->has_pseudo_class(PseudoClass::Hover));
    form.input.mouse_down(0);  // dragging the bar up by half its free track scrolls half way back
    form.input.mouse_move(295, 95 - 44);
    form.input.mouse_up(0);
    EXPECT_FLOAT_EQ(scroller->scroll_top(), 450.0f);

    scroller->child(0)->set_property(PropertyId::Height, Property::px(50));
    form.relayout();  // nothing overflows now: the bar goes
    EXPECT_EQ(scroller->first_child_with_tag("scrollbarvertical"), nullptr);
}

TEST(Scrollbars, clicking_the_track_pages_towards_the_click_and_the_arrows_step_a_wheel_notch) {
    Scroller form(R"(<div class="scroller arrows"><div class="tall"/></div>)");
    Element* scroller = form.document->child(0);
    Element* bar = scroller->first_child_with_tag("scrollbarvertical");
    ASSERT_NE(bar, nullptr);
    // Arrows 10 px at each end of the 100 px bar; the track between them is 80 px.
    EXPECT_FLOAT_EQ(bar->first_child_with_tag("slidertrack")->layout_box().height, 80.0f);
    struct Case {
        float y;
        float scroll_top;
        const char* what;
    };
    const Case clicks[] = {
        {95.0f, 60.0f, "the increment arrow: one wheel notch"},
        {5.0f, 0.0f, "the decrement arrow"},
        {5.0f, 0.0f, "the start holds"},
        {80.0f, 100.0f, "the track below the bar: a page of the 100 px view"},
        {80.0f, 200.0f, "again"},
        {12.0f, 100.0f, "the track above the bar, which has moved down"},
    };
    for (const Case& c : clicks) {
        form.click(295.0f, c.y);
        EXPECT_FLOAT_EQ(scroller->scroll_top(), c.scroll_top) << c.what;
    }
    for (int i = 0; i < 15; ++i) form.click(295.0f, 95.0f);
    EXPECT_FLOAT_EQ(scroller->scroll_top(), 900.0f);  // the end holds
}

}  // namespace
}  // namespace vantordoc
