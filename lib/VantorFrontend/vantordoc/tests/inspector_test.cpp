/*
 * Checks the document inspector by drawing it into an ImGui context that has no window and no
 * renderer, and by reading the strings it builds for elements. The frame helper returns a vertex
 * count, so zero means that nothing was drawn. Documents are styled before they are inspected,
 * because the computed values come from the style update.
 */
#include "vantordoc/inspector.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "test_helpers.h"
#include "vantordoc/layout.h"

namespace vantordoc {
namespace {

struct ImGuiFrame {
    ImGuiFrame() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // ImGui's default display size is negative, which NewFrame asserts against, so a size must
        // be set first.
        io.DisplaySize = ImVec2(1280, 720);
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Fetching the pixels builds the font atlas, which NewFrame needs when no render backend
        // does it. The pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~ImGuiFrame() { ImGui::DestroyContext(); }
    int draw(Inspector& inspector) {
        ImGui::NewFrame();
        inspector.draw();
        ImGui::Render();
        return ImGui::GetDrawData()->TotalVtxCount;
    }
};

TEST(Inspector, draws_only_while_visible_and_forgets_a_removed_selection) {
    testing::StyledDocument doc("div { display: block; width: 50px; height: 20px; }");
    doc.document->set_inner_markup(R"(<div id="a" class="x y">text</div>)");
    doc.document->update_style();
    layout_document(*doc.document, 800, 600);
    Inspector inspector(doc.context);
    ImGuiFrame frame;
    EXPECT_EQ(frame.draw(inspector), 0);
    inspector.toggle();
    inspector.select(doc.document->child(0));
    EXPECT_GT(frame.draw(inspector), 0);
    EXPECT_EQ(Inspector::describe(*doc.document->child(0)), "div#a.x.y");
    EXPECT_EQ(Inspector::describe(*doc.document->child(0)->child(0)), "\"text\"");

    // The inspector still has this child selected. After the removal it must report no selection,
    // and the next draw must work without one.
    doc.document->remove_child(doc.document->child(0));
    EXPECT_EQ(inspector.selected(), nullptr);
    EXPECT_GT(frame.draw(inspector), 0);
}

TEST(Inspector, computed_properties_name_keywords_and_show_lengths) {
    testing::StyledDocument doc("div { display: flex; width: 50px; }");
    Element* div = doc.add(doc.document, "div");
    doc.document->update_style();
    const auto properties = Inspector::computed_properties(*div);
    const auto value_of = [&](std::string_view name) {
        const auto found =
            std::find_if(properties.begin(), properties.end(), [&](const auto& p) { return p.first == name; });
        return found == properties.end() ? std::string("(missing)") : found->second;
    };
    EXPECT_EQ(value_of("display"), "flex");
    EXPECT_EQ(value_of("width"), "50px");
}

}  // namespace
}  // namespace vantordoc
