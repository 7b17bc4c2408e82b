// Layout behaviour that the Chromium fixtures cannot show: what a second layout visits, and
// how results follow changes to the tree and the style.

#include "vantordoc/layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/utf.h"
#include "test_helpers.h"
#include "testsupport/temp_dir.h"

namespace vantordoc {
namespace {

using testing::StyledDocument;

// The cells have a flex basis of 0, so a row's 1000 px are split by the grow factors alone: four
// equal cells get 250 px apiece.
constexpr std::string_view kSheet = R"(
    body { display: block; }
    .row { display: flex; width: 1000px; height: 40px; }
    .cell { display: block; flex: 1 1 0; }
    .fixed { display: block; width: 100px; height: 10px; }
)";

// Ten flex rows of four cells under one document, 51 elements in all. The constructor updates the
// style but does not lay out, so a test's first layout() visits the whole tree.
struct RowsDocument : StyledDocument {
    RowsDocument() : StyledDocument(kSheet) {
        for (int r = 0; r < 10; ++r) {
            Element* row = add(document, "div", "row");
            for (int c = 0; c < 4; ++c) add(row, "div", "cell");
        }
        document->update_style();
    }
    // The style update comes first because changed properties reach the layout through it. The
    // returned stats cover this one layout, which lets a test count what a single change cost.
    LayoutStats layout() {
        document->update_style();
        return layout_document(*document, 1920, 1080);
    }
};

TEST(Layout, a_second_layout_without_changes_visits_nothing) {
    RowsDocument doc;
    // 51 is the document, its 10 rows and their 40 cells. The second call finds nothing marked and
    // visits none of them.
    EXPECT_EQ(doc.layout().elements_laid_out, 51u);
    EXPECT_EQ(doc.layout().elements_laid_out, 0u);
    EXPECT_FALSE(doc.document->needs_layout());
}

TEST(Layout, a_style_change_lays_out_only_the_changed_element_and_its_ancestors) {
    RowsDocument doc;
    doc.layout();
    Element* row = doc.document->child(3);
    Element* cell = row->child(2);
    // The grow factors of the row become 1, 1, 3 and 1, which add up to 6. The changed cell gets
    // 1000 * 3 / 6 = 500 px, and the last cell starts after 5/6 of the row, at 833.33 px.
    cell->set_property(PropertyId::FlexGrow, Property::number(3));
    const LayoutStats stats = doc.layout();
    // The cell's siblings change size too, so the row lays all four out again.
    EXPECT_EQ(stats.elements_laid_out, 1u + 1u + 4u);
    EXPECT_FLOAT_EQ(cell->layout_box().width, 500.0f);
    EXPECT_FLOAT_EQ(row->child(3)->layout_box().x, 833.3333f);
    // The border box is in document coordinates: three rows of 40 px lie above row 3, so the cell
    // starts at 120 px.
    EXPECT_FLOAT_EQ(document_border_box(*cell).y, 3 * 40.0f);
}

TEST(Layout, a_text_change_marks_only_its_path_dirty) {
    RowsDocument doc;
    Element* cell = doc.document->child(5)->child(0);
    auto* text = static_cast<TextElement*>(cell->append_child(doc.document->create_text("a")));
    // This layout clears the marks left by building the tree and adding the text. Without it the
    // checks below would see those marks and not the ones from set_text.
    doc.layout();
    text->set_text("b");
    // Read before any style update, so set_text itself has to mark the path up to the document.
    // The neighbouring row must stay unmarked.
    EXPECT_TRUE(doc.document->needs_layout());
    EXPECT_FALSE(doc.document->child(4)->needs_layout());
    // Three elements are the document, the row and the cell. The other cells of the row keep their
    // size and are not visited.
    EXPECT_EQ(doc.layout().elements_laid_out, 3u);
}

TEST(Layout, paint_only_changes_lay_nothing_out_and_box_changes_do) {
    RowsDocument doc;
    doc.layout();
    Element* cell = doc.document->child(2)->child(1);
    // One property change and whether it must cause a layout. The cases run in order on the same
    // cell and their changes add up, so a value must differ from what the cell already has.
    struct Case {
        PropertyId id;
        Property value;
        bool lays_out;
    };
    const Colour red{255, 0, 0, 255};
    const Case cases[] = {
        {PropertyId::BackgroundColor, Property::colour(red), false},
        {PropertyId::Color, Property::colour(red), false},  // inherited: the subtree restyles, no box moves
        {PropertyId::BorderTopColor, Property::colour(red), false},
        {PropertyId::Opacity, Property::number(0.5f), false},
        {PropertyId::ImageColor, Property::colour(red), false},
        {PropertyId::Visibility, Property::keyword(Visibility::Hidden), false},
        {PropertyId::Cursor, Property::string("pointer"), false},
        {PropertyId::Transform, Property::transform(std::make_shared<Transform>(Transform{{Scale2D{2.0f, 2.0f}}})),
         false},
        {PropertyId::PaddingLeft, Property::px(4), true},
        {PropertyId::BorderTopWidth, Property::px(1), true},
        {PropertyId::FontSize, Property::px(30), true},
        {PropertyId::Position, Property::keyword(Position::Relative), true},
    };
    for (const Case& c : cases) {
        cell->set_property(c.id, c.value);
        // The style update decides whether the change needs a layout, so needs_layout() is read
        // between it and the layout. The layout() call two lines down then leaves the tree clean
        // for the next case.
        doc.document->update_style();
        EXPECT_EQ(doc.document->needs_layout(), c.lays_out) << find_property(c.id)->name;
        EXPECT_EQ(doc.layout().elements_laid_out > 0, c.lays_out) << find_property(c.id)->name;
        // Shows that the value did arrive in the computed style. Without this, a paint-only case
        // would also pass if the change were simply dropped.
        EXPECT_EQ(cell->computed(c.id), c.value) << find_property(c.id)->name;
    }
}

TEST(Layout, tree_changes_are_laid_out_and_removed_boxes_no_longer_count) {
    RowsDocument doc;
    doc.layout();
    Element* row = doc.document->child(0);
    Element* added = doc.add(row, "div", "fixed");
    doc.layout();
    // The added box does not grow and keeps its 100 px, which leaves 900 px for the four cells,
    // 225 px apiece.
    EXPECT_FLOAT_EQ(added->layout_box().width, 100.0f);
    EXPECT_FLOAT_EQ(row->child(0)->layout_box().width, 225.0f);
    row->remove_child(added);
    doc.layout();
    // With the added box gone the cells share the full 1000 px again, 250 px apiece. The pointer
    // to the removed element is not used after the removal.
    EXPECT_FLOAT_EQ(row->child(0)->layout_box().width, 250.0f);
    // A display change goes through the style update.
    row->child(1)->set_property(PropertyId::Display, Property::keyword(Display::None));
    doc.layout();
    // The hidden cell must lose the 250 px it had in the previous layout, since a stale box would
    // still be read here. The three remaining cells share 1000 px.
    EXPECT_FLOAT_EQ(row->child(1)->layout_box().width, 0.0f);
    EXPECT_FLOAT_EQ(row->child(0)->layout_box().width, 1000.0f / 3.0f);
}

// The sizes Chromium gives: shrinking by the content box, margins kept inside a flex item, and
// a column's own max-height and min-height resolving its items' flexible lengths.
TEST(Layout, flex_sizes_follow_the_browser) {
    StyledDocument doc(R"(
        div { display: block; }
        .row { display: flex; width: 400px; }
        .shrink { flex: 0 1 300px; height: 10px; }
        .pad { padding: 0 50px; }
        .bb { box-sizing: border-box; }
        .item { width: 100px; }
        .inner { height: 10px; margin: 20px 0; }
        .col { display: flex; flex-direction: column; width: 100px; }
        .max { max-height: 150px; }
        .min { min-height: 200px; }
        .forty { height: 40px; }
        .grow { flex-grow: 1; }
    )");
    // Adds a container with the given number of children. The first child gets its own classes so
    // that it can differ from the rest, and the container is returned for reading the boxes after
    // the one shared layout.
    const auto row = [&](std::string_view classes, int count, std::string_view first, std::string_view others) {
        Element* container = doc.add(doc.document, "div", classes);
        for (int i = 0; i < count; ++i) doc.add(container, "div", i == 0 ? first : others);
        return container;
    };
    Element* padded = row("row", 2, "shrink pad", "shrink");
    Element* border_box = row("row", 2, "shrink pad bb", "shrink");
    Element* holder = row("row", 1, "item", "");
    doc.add(holder->child(0), "div", "inner");
    Element* capped = row("col max", 6, "forty", "forty");
    Element* floored = row("col min", 3, "forty grow", "forty grow");
    doc.document->update_style();
    layout_document(*doc.document, 1000, 1000);
    const auto width = [](const Element* e, std::size_t i) { return e->child(i)->layout_box().width; };
    const auto height = [](const Element* e, std::size_t i) { return e->child(i)->layout_box().height; };
    // The padded item is 300 + 100 px wide and its neighbour 300, which is 300 px too much for
    // 400. Shrinking is weighted by the content widths, 300 and 300, so both lose 150: 400 - 150 =
    // 250 and 300 - 150 = 150.
    EXPECT_NEAR(width(padded, 0), 250.0f, 0.01f);
    EXPECT_NEAR(width(padded, 1), 150.0f, 0.01f);
    // With border-box sizing the 300 px include the padding, so the content is 200 px wide. The
    // excess of 200 px is split 200 to 300, giving 300 - 80 = 220 and 300 - 120 = 180.
    EXPECT_NEAR(width(border_box, 0), 220.0f, 0.01f);
    EXPECT_NEAR(width(border_box, 1), 180.0f, 0.01f);
    // The item's height holds the inner box and both its margins, 20 + 10 + 20. If the margins
    // collapsed through the item it would be 10 px high and the inner box would start at 0.
    EXPECT_NEAR(height(holder, 0), 50.0f, 0.01f);
    EXPECT_NEAR(holder->child(0)->child(0)->layout_box().y, 20.0f, 0.01f);
    // Six items of 40 px need 240 px, but the column stops at 150, so they shrink to 25 px apiece.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(height(capped, i), 25.0f, 0.01f) << i;
    EXPECT_NEAR(capped->layout_box().height, 150.0f, 0.01f);
    // Three items of 40 px fill 120 of the minimum 200 px. The missing 80 px are shared equally,
    // giving 66.67 px apiece.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(height(floored, i), 200.0f / 3.0f, 0.01f) << i;
}

TEST(Layout, a_dp_length_follows_the_window_size) {
    StyledDocument doc(".box { display: block; width: 100dp; height: 50%; }");
    Element* box = doc.add(doc.document, "div", "box");
    doc.document->set_property(PropertyId::Height, Property::px(400));
    doc.document->update_style();
    layout_document(*doc.document, 1920, 1080);
    EXPECT_FLOAT_EQ(box->layout_box().width, 100.0f);
    doc.context.set_dimensions(1280, 720);
    // The style must be updated again after the window size changes, because the dp width has to
    // be resolved anew. Its factor follows the window height, so 100dp becomes 100 * 720 / 1080 =
    // 66.67 px.
    doc.document->update_style();
    layout_document(*doc.document, 1280, 720);
    EXPECT_FLOAT_EQ(box->layout_box().width, 100.0f * 720.0f / 1080.0f);
    // The percentage refers to the document's fixed height of 400 px, not to the window, so it
    // stays at 200 px.
    EXPECT_FLOAT_EQ(box->layout_box().height, 200.0f);
}

TEST(Layout, an_svg_icon_takes_its_files_size_and_ratio) {
    // In a folder named outside ASCII, which a narrow open on Windows cannot reach.
    testsupport::TempDir temp;
    const std::filesystem::path folder = temp.path() / std::filesystem::path{u8"Spiele-Ñandú-試験"};
    std::filesystem::create_directory(folder);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before a layout reads it.
    const auto write = [&](const char* name, std::string_view root) {
        std::ofstream(folder / name) << "<svg xmlns=\"http://www.w3.org/2000/svg\" " << root << "/>";
    };
    write("sized.svg", R"(width="40" height="20")");
    write("boxed.svg", R"(viewBox="0 0 10 30")");
    write("unsized.svg", "");
    StyledDocument doc("body { display: block; } svg { display: block; } .w { width: 24px; } .h { height: 24px; }");
    // A src is resolved against the folder of the document's URL. The menu file itself is never
    // created, since its path is all that is needed.
    doc.document->set_source_url(platform::path_to_utf8(folder / "menu.rml"));
    const auto icon = [&](const char* src, std::string_view classes) {
        Element* element = doc.add(doc.document, "svg", classes);
        element->set_attribute("src", src);
        return element;
    };
    Element* natural = icon("sized.svg", "");
    Element* by_width = icon("sized.svg", "w");
    Element* by_height = icon("boxed.svg", "h");
    Element* unsized = icon("unsized.svg", "w");
    Element* missing = icon("missing.svg", "w");
    doc.document->update_style();
    layout_document(*doc.document, 1920, 1080);
    const auto size = [](const Element* element) {
        return std::pair{element->layout_box().width, element->layout_box().height};
    };
    // With neither width nor height styled, the icon takes the 40 by 20 px of its file. With one
    // of them given, the other follows from the ratio: 24 * 20 / 40 = 12, and for the 10 to 30
    // view box 24 * 10 / 30 = 8.
    EXPECT_EQ(size(natural), std::pair(40.0f, 20.0f));
    EXPECT_EQ(size(by_width), std::pair(24.0f, 12.0f));
    EXPECT_EQ(size(by_height), std::pair(8.0f, 24.0f));
    // A file without a size or view box gives no ratio, and neither does a file that cannot be
    // opened. The styled width still holds and the height is 0.
    EXPECT_EQ(size(unsized), std::pair(24.0f, 0.0f));
    EXPECT_EQ(size(missing), std::pair(24.0f, 0.0f));

    // Another source is read again and laid out.
    natural->set_attribute("src", "boxed.svg");
    // There is no style update in between, so the attribute change itself must mark the icon for
    // layout. The view box alone now gives the natural size of 10 by 30 px.
    layout_document(*doc.document, 1920, 1080);
    EXPECT_EQ(size(natural), std::pair(10.0f, 30.0f));
}

TEST(Layout, a_scroller_that_a_flex_column_measures_first_keeps_its_offset_through_the_next_layout) {
    // The options page's shape: the list's height comes from flex items that are measured
    // without their final height before they are laid out with it.
    StyledDocument doc(R"(
        body { display: block; }
        .page { display: flex; flex-direction: column; width: 400px; height: 200px; }
        .body { display: flex; flex: 1 1 auto; }
        .column { display: block; flex: 1 1 100%; height: 100%; }
        .list { display: block; max-height: 100%; overflow-y: auto; }
        .tall { display: block; height: 1000px; }
    )");
    Element* column = doc.add(doc.add(doc.add(doc.document, "div", "page"), "div", "body"), "div", "column");
    Element* list = doc.add(column, "div", "list");
    Element* tall = doc.add(list, "div", "tall");
    doc.document->update_style();
    layout_document(*doc.document, 1000, 1000);
    // The list is held to the page's 200 px and its content is 1000 px high, which leaves 800 px
    // to scroll. The check is fatal because the offset of 300 below depends on that range.
    ASSERT_FLOAT_EQ(list->max_scroll_top(), 800.0f);
    list->set_scroll_offset(0.0f, 300.0f);
    tall->set_property(PropertyId::Height, Property::px(900));  // a change that lays the path out again
    doc.document->update_style();
    layout_document(*doc.document, 1000, 1000);
    // The range is now 900 - 200 = 700 px, so 300 is still valid. While the column is measured
    // without a final height, max-height: 100% has nothing to limit it and the list has nothing to
    // scroll. Clamping the offset at that point would reset it to 0.
    EXPECT_FLOAT_EQ(list->scroll_top(), 300.0f);
    tall->set_property(PropertyId::Height, Property::px(350));  // content that shrank still pulls it back
    doc.document->update_style();
    layout_document(*doc.document, 1000, 1000);
    // The content now exceeds the list by 350 - 200 = 150 px, so the offset of 300 is pulled back
    // to 150.
    EXPECT_FLOAT_EQ(list->scroll_top(), 150.0f);
}

TEST(HitTest, finds_the_front_most_box_through_transforms) {
    StyledDocument doc(R"(
        body { display: block; }
        .box { display: block; position: absolute; left: 0; top: 0; width: 200px; height: 100px; }
        .turned { transform: rotate(90deg); }
        .moved { transform: translate(50%, 0) rotate(90deg); }
        .small { transform: scale(0.5); }
        .flat { transform: scale(0); }
        .ghost { pointer-events: none; }
    )");
    // Builds a fresh document with one box for each probe, so that no earlier box can be hit. A
    // hit on the document itself counts as "none", because it lies behind the box and catches the
    // points that miss it.
    const auto hit = [&](std::string_view classes, float x, float y) {
        doc.document->clear_children();
        doc.add(doc.document, "div", classes);
        doc.document->update_style();
        layout_document(*doc.document, 1000, 1000);
        Element* found = hit_test(*doc.document, x, y);
        return found && found != doc.document ? found->class_names() : std::string("none");
    };
    struct Case {
        const char* classes;
        float x, y;
        const char* expected;
    };
    // The plain box spans 200 by 100 px and turns about its centre (100, 50). Turned by 90 degrees
    // it covers x 50 to 150 and y -50 to 150, and moved by half its width x 150 to 250. At half
    // scale it covers x 50 to 150 and y 25 to 75. A scale of 0 leaves no area to hit.
    for (const Case& c : {Case{"box", 10, 50, "box"},
                          {"box turned", 100, 140, "box turned"},  // below the unturned box
                          {"box turned", 10, 50, "none"},
                          {"box moved", 200, 140, "box moved"},  // turned first, then moved by half its width
                          {"box moved", 100, 140, "none"},
                          {"box small", 55, 30, "box small"},
                          {"box small", 45, 30, "none"},
                          {"box flat", 100, 50, "none"},
                          {"box ghost", 10, 50, "none"}}) {
        EXPECT_EQ(hit(c.classes, c.x, c.y), c.expected) << c.classes << " at " << c.x << "," << c.y;
    }
}

TEST(HitTest, later_children_lie_in_front_and_clipping_hides_overflow) {
    StyledDocument doc(R"(
        body { display: block; }
        .frame { display: block; width: 100px; height: 100px; }
        .clip { overflow-x: hidden; overflow-y: hidden; }
        .wide { display: block; width: 300px; height: 50px; }
        .over { display: block; position: relative; top: -50px; width: 80px; height: 50px; }
    )");
    Element* frame = doc.add(doc.document, "div", "frame");
    Element* wide = doc.add(frame, "div", "wide");
    Element* over = doc.add(frame, "div", "over");
    doc.document->update_style();
    layout_document(*doc.document, 1000, 1000);
    // The second box would start at y 50, but its top offset lifts it to y 0 to 50, over the first
    // 80 px of the wide one. At x 40 both boxes contain the point and the later one wins, while at
    // x 90 the wide one is alone.
    EXPECT_EQ(hit_test(*doc.document, 40, 20), over);
    EXPECT_EQ(hit_test(*doc.document, 90, 20), wide);
    // The point lies outside the 100 px frame, but the wide child overflows it visibly and can
    // still be hit there. Once the frame clips, the same point falls through to the document.
    EXPECT_EQ(hit_test(*doc.document, 250, 20), wide);
    frame->set_class("clip", true);
    doc.document->update_style();
    layout_document(*doc.document, 1000, 1000);
    EXPECT_EQ(hit_test(*doc.document, 250, 20), doc.document);
}

}  // namespace
}  // namespace vantordoc
