/*
 * Shows live documents in two ImGui windows, one with the element trees and one with the box,
 * scroll values and computed properties of the selected element. Everything is read afresh on each
 * draw, and the only state kept is the visible flag and the selection. A click in the tree sets
 * the selection, which the second window reads later in the same draw. A detach observer drops it
 * when its element leaves the tree, so no draw follows a stale pointer.
 */
#include "vantordoc/inspector.h"

#include <imgui.h>

#include "vantordoc/document.h"
#include "vantordoc/layout.h"
#include "geometry.h"

namespace vantordoc {

using geometry::is_within;

Inspector::Inspector(Context& context) : context_(context) {
    context_.add_detach_observer(this, [this](Element& root) {
        if (is_within(selected_, &root)) selected_ = nullptr;
    });
}

Inspector::~Inspector() { context_.remove_detach_observer(this); }

// Gives a selector-like label such as div#menu.wide for elements, and the quoted text for text.
std::string Inspector::describe(const Element& element) {
    if (element.is_text()) {
        std::string text = static_cast<const TextElement&>(element).text();
        // A text of 41 becomes 37 plus three dots, so the cut result is 40 long before the quotes.
        if (text.size() > 40) text = text.substr(0, 37) + "...";
        return '"' + text + '"';
    }
    std::string line = element.tag();
    if (!element.id().empty()) line += '#' + element.id();
    for (const std::string& name : element.classes()) line += '.' + name;
    return line;
}

std::vector<std::pair<std::string, std::string>> Inspector::computed_properties(const Element& element) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const PropertyDefinition& definition : all_properties()) {
        const Property& value = element.computed(definition.id);
        // Keywords read better by name than by index.
        std::string text = value.to_string();
        // A keyword with no match in the definition's list keeps its to_string() form.
        if (value.unit() == Unit::Keyword) {
            for (const KeywordName& keyword : definition.keywords) {
                if (keyword.value == value.keyword_value()) {
                    text = std::string(keyword.name);
                    break;
                }
            }
        }
        out.emplace_back(std::string(definition.name), std::move(text));
    }
    return out;
}

void Inspector::draw_tree(Element& element) {
    const std::string label = describe(element);
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (element.child_count_with_non_dom() == 0) flags |= ImGuiTreeNodeFlags_Leaf;
    if (&element == selected_) flags |= ImGuiTreeNodeFlags_Selected;
    // Each node uses the same "node" label, so the element's address is what gives it its own ID
    // and open state.
    ImGui::PushID(&element);
    const bool open = ImGui::TreeNodeEx("node", flags, "%s", label.c_str());
    // Asks about the last item submitted, so it must come before the children are drawn. Text
    // nodes are listed but cannot be selected.
    if (ImGui::IsItemClicked() && !element.is_text()) selected_ = &element;
    if (open) {
        for (std::size_t i = 0; i < element.child_count_with_non_dom(); ++i) draw_tree(*element.child(i));
        // Needed only for an open node, whereas PopID pairs with PushID every time.
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void Inspector::draw_selection() {
    if (!selected_) {
        ImGui::TextUnformatted("Select an element in the tree.");
        return;
    }
    const Element& element = *selected_;
    ImGui::Text("%s", describe(element).c_str());
    const Rect box = document_border_box(element);
    const LayoutBox& layout = element.layout_box();
    ImGui::Text("border box  %.2f, %.2f  %.2f x %.2f", box.x, box.y, box.width, box.height);
    ImGui::Text("content     %.2f x %.2f", layout.content_width, layout.content_height);
    ImGui::Text("scroll      %.2f, %.2f of %.2f x %.2f", element.scroll_left(), element.scroll_top(),
                layout.scroll_width, layout.scroll_height);
    ImGui::Separator();
    if (ImGui::BeginTable("properties", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY)) {
        for (const auto& [name, value] : computed_properties(element)) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted(name.c_str());
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(value.c_str());
        }
        // ImGui wants EndTable only when BeginTable returned true.
        ImGui::EndTable();
    }
}

void Inspector::draw() {
    if (!visible_) return;
    ImGui::SetNextWindowSize(ImVec2(420, 520), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Elements", &visible_)) {
        for (std::size_t i = 0; i < context_.document_count(); ++i) {
            Document& document = *context_.document(i);
            ImGui::PushID(&document);
            ImGui::TextDisabled("%s%s", document.source_url().empty() ? "(document)" : document.source_url().c_str(),
                                document.is_shown() ? "" : " (hidden)");
            draw_tree(document);
            ImGui::PopID();
        }
    }
    // End must follow Begin whatever Begin returned, so it stands outside the condition.
    ImGui::End();
    // The first window's close button may just have cleared the flag, and the second window then
    // goes in the same frame.
    if (!visible_) return;
    ImGui::SetNextWindowSize(ImVec2(420, 520), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Selected element", &visible_)) draw_selection();
    ImGui::End();
}

}  // namespace vantordoc
