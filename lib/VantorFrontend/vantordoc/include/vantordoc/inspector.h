#pragma once

// The element inspector: Dear ImGui windows over a context, with the tree of its documents, and
// for the selected element its box and its computed properties. The UI shows and hides it (F8);
// drawing happens inside the caller's ImGui frame, which the caller renders.

#include <string>
#include <utility>
#include <vector>

namespace vantordoc {

class Context;
class Element;

class Inspector {
public:
    explicit Inspector(Context& context);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    bool is_visible() const { return visible_; }
    void set_visible(bool visible) { visible_ = visible; }
    void toggle() { visible_ = !visible_; }

    // Builds this frame's windows, between ImGui::NewFrame and ImGui::Render; nothing while hidden.
    void draw();

    // Forgotten when the element leaves the tree.
    Element* selected() const { return selected_; }
    void select(Element* element) { selected_ = element; }

    // One line per tree node: "tag#id.class" (text runs show their text in quotes).
    static std::string describe(const Element& element);
    // Every computed property of an element, by name, as text.
    static std::vector<std::pair<std::string, std::string>> computed_properties(const Element& element);

private:
    void draw_tree(Element& element);
    void draw_selection();

    Context& context_;
    bool visible_ = false;
    Element* selected_ = nullptr;
};

}  // namespace vantordoc
