// Building and styling documents of the size the menus reach, with the UI's base style sheet.

#include <benchmark/benchmark.h>

#include "base_style_sheet.h"
#include "vantordoc/document.h"

namespace {

using namespace vantordoc;

// Three timings of the styling engine over one synthetic tree: building and styling it from
// scratch, restyling it after a single hover change, and parsing the style sheet alone. The first
// two share the row builder and differ in what stays outside the timed loop.
constexpr int kRows = 200;  // ten elements a row: 2,000 elements under the body

std::shared_ptr<StyleSheet> base_sheet() {
    return StyleSheet::parse(testing::kBaseStyleSheet, "vantorui base styles", testing::theme_parsers());
}

Element* add(Document& document, Element* parent, std::string_view tag, std::string_view classes = {},
             ChildKind kind = ChildKind::Dom) {
    ElementPtr element = document.create_element(tag);
    if (!classes.empty()) element->set_class_names(classes);
    // The parent takes ownership, so the returned pointer is only borrowed and lasts as long as
    // the element does.
    return parent->append_child(std::move(element), kind);
}

// One option row: a label with text, a description, two inputs and a vertical scroll bar.
Element* build_row(Document& document, int index) {
    Element* row = add(document, &document, "div", "row");
    row->set_id("row-" + std::to_string(index));
    // Set as a local property, which wins over every rule in the sheet.
    row->set_property(PropertyId::Display, Property::keyword(Display::Flex));
    Element* label = add(document, row, "p");
    label->append_child(document.create_text("Option"));
    Element* note = add(document, row, "div", "note");
    note->set_inner_markup("<vantor-color primary>On</vantor-color>");
    add(document, row, "input", "checkbox");
    add(document, row, "input", "radio");
    Element* scrollbar = add(document, row, "scrollbarvertical", {}, ChildKind::NonDom);
    add(document, scrollbar, "slidertrack", {}, ChildKind::NonDom);
    // The slider bar is returned because the hover benchmark toggles its state.
    return add(document, scrollbar, "sliderbar", {}, ChildKind::NonDom);
}

void build_and_style_2000_elements(benchmark::State& state) {
    // Parsed once before the loop, so parsing is not part of the measured time.
    const auto sheet = base_sheet();
    for (auto _ : state) {
        // A fresh context each pass makes every element start dirty; its construction and
        // destruction are timed too.
        Context context("main", 1920, 1080);
        Document* document = context.create_document();
        document->set_style_sheet(sheet);
        for (int i = 0; i < kRows; ++i) build_row(*document, i);
        document->update_style();
        benchmark::DoNotOptimize(document->child(0)->computed(PropertyId::Width));
    }
    state.SetItemsProcessed(state.iterations() * kRows * 10);
}
BENCHMARK(build_and_style_2000_elements)->Unit(benchmark::kMillisecond);

// Hovering one scroll bar of a styled 2,000-element document and restyling it.
void restyle_after_one_hover_change(benchmark::State& state) {
    const auto sheet = base_sheet();
    Context context("main", 1920, 1080);
    Document* document = context.create_document();
    document->set_style_sheet(sheet);
    std::vector<Element*> bars;
    for (int i = 0; i < kRows; ++i) bars.push_back(build_row(*document, i));
    // New elements start dirty, so this first full pass runs untimed and leaves the loop only the
    // hover change to restyle.
    document->update_style();
    bool on = false;
    for (auto _ : state) {
        // Alternating the state makes every pass a real change: on, off, on.
        on = !on;
        // With 200 rows this is index 100, the bar in "row-100".
        bars[kRows / 2]->set_pseudo_class(PseudoClass::Hover, on);
        document->update_style();
    }
}
BENCHMARK(restyle_after_one_hover_change)->Unit(benchmark::kMicrosecond);

void parse_base_style_sheet(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(base_sheet());
}
BENCHMARK(parse_base_style_sheet)->Unit(benchmark::kMicrosecond);

}  // namespace
