#pragma once

// Input for one context: the pointer (hover chain, press, click, wheel, drag), the keyboard
// (focus, Tab order, spatial navigation through nav-*, Enter as a click, text input), scrolling
// into view, and the cursor the pointer should show. It turns raw input into element events;
// the SDL adapter (sdl_input.h) feeds it from SDL's events.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantordoc/events.h"

namespace vantordoc {

class Context;
class Document;
class Element;

// The system clipboard, as the text input uses it.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::string get_text() = 0;
    virtual void set_text(std::string_view text) = 0;
};

enum class ScrollBehavior : std::uint8_t { Instant, Smooth };
enum class NavDirection : std::uint8_t { Up, Right, Down, Left };

class InputController {
public:
    explicit InputController(Context& context);
    ~InputController();
    InputController(const InputController&) = delete;
    InputController& operator=(const InputController&) = delete;

    // Pointer, in window pixels.
    void mouse_move(float x, float y, std::uint32_t modifiers = 0);
    void mouse_down(int button, std::uint32_t modifiers = 0);
    void mouse_up(int button, std::uint32_t modifiers = 0);
    // In wheel notches, positive down and right.
    void mouse_wheel(float delta_x, float delta_y, std::uint32_t modifiers = 0);
    void mouse_leave();

    void key_down(KeyIdentifier key, std::uint32_t modifiers = 0);
    void key_up(KeyIdentifier key, std::uint32_t modifiers = 0);
    void text_input(std::string_view utf8);

    // Advances smooth scrolling and the focused text input's caret blink.
    void update(double seconds);

    // Gives the element the focus when it can take it (displayed, visible, focus not none, in a
    // document); the old focus gets "blur" first. False leaves the focus where it was.
    bool focus(Element* element);
    void blur();
    Element* focused_element() const { return focused_; }
    Element* hovered_element() const { return hover_chain_.empty() ? nullptr : hover_chain_.front(); }

    // Scrolls every scrolling ancestor so the element is inside its padding box, moving each by
    // as little as it takes (a box larger than the view aligns its start edge).
    void scroll_into_view(Element& element, ScrollBehavior behavior);
    bool is_scrolling() const { return !animations_.empty(); }

    // The computed cursor of the hovered element ("" for the default arrow).
    std::string cursor() const;

    Clipboard* clipboard() const { return clipboard_; }
    void set_clipboard(Clipboard* clipboard) { clipboard_ = clipboard; }

    // The next tab stop (tab-index auto) in document order, wrapping at the document; null when
    // the document has none.
    static Element* find_next_tab_stop(Element& from, bool forward);
    // The element the nav-* property of `from` names for a direction: none, "#id" or, for auto,
    // the nearest tab stop lying that way.
    static Element* find_nav_target(Element& from, NavDirection direction);

    static constexpr float kDragThreshold = 3.0f;  // pixels the pointer moves before a drag starts
    static constexpr float kWheelStepDp = 60.0f;   // scroll distance of one wheel notch

private:
    void forget(Element& subtree_root);
    void update_hover(std::uint32_t modifiers);
    Element* keyboard_target() const;
    Event pointer_event(std::string_view type, int button, std::uint32_t modifiers) const;
    void scroll_by(Element& container, float dx, float dy);

    struct Animation {
        Element* element;
        float left;
        float top;
    };

    Context& context_;
    Clipboard* clipboard_ = nullptr;
    float mouse_x_ = -1.0f;
    float mouse_y_ = -1.0f;
    bool mouse_inside_ = false;
    std::vector<Element*> hover_chain_;   // the hovered element first, then its ancestors
    std::vector<Element*> active_chain_;  // :active while the left button is down
    Element* focused_ = nullptr;
    Element* pressed_ = nullptr;      // target of the left button's press, for the click
    Element* drag_source_ = nullptr;  // element with a drag property under the press
    bool dragging_ = false;
    float press_x_ = 0.0f;
    float press_y_ = 0.0f;
    std::vector<Animation> animations_;
};

}  // namespace vantordoc
