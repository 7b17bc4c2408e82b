#pragma once

// The root element of every UI context, over the context's engine document. It moves the focus
// with the arrow keys through the navigation containers of the document (its own directional
// navigation, in place of the engine's), remembers the context's last focused element (so that
// hiding another context can give the focus back) and the last focusable element under the
// pointer.

#include <cstdint>

#include "vantorui/element.h"

namespace vantordoc {
class Document;
}

namespace vantorui {

class Document final : public Element {
public:
    Document(ResourceId resource_id, vantordoc::Document* document);
    ~Document() override;

    bool handle_raw_event(vantordoc::Event& event) override;  // arrow-key navigation
    void process_event(const Event& event) override;          // records the focused element
    std::string_view get_type_name() const override { return "Document"; }

    // The pointer entered the element: a tab stop becomes the last hovered element. Gives the
    // element's focusability.
    std::uint32_t track_focus(Element* element);
    // Clears the records that point at an element that is going away.
    void forget_element(Element* element);
    // Once per focus change: the next update records the open context's focused element.
    void queue_update_once();

    Element* get_last_focused() const { return last_focused; }
    Element* get_last_hovered() const { return last_hovered; }

private:
    Element* last_focused = nullptr;
    Element* last_hovered = nullptr;
    std::uint8_t focus_update_pending = 0;
};

}  // namespace vantorui
