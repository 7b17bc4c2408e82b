#pragma once

// Events on elements: the event record, the key identifiers keyboard events carry, and dispatch
// with a target phase and a bubble phase.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantordoc {

class Clipboard;
class Element;

// Key identifiers. The numbers are fixed: the UI layer's menu-action table and its arrow-key
// navigation name keys by them (Return 72, F 17, Escape 81, arrows 90 to 93, F15 to F17 121 to 123).
enum class KeyIdentifier : std::uint8_t {
    Unknown = 0,
    Space = 1,
    Num0 = 2,  // digits 0..9 are 2..11
    A = 12,    // letters A..Z are 12..37
    F = 17,
    C = 14,
    V = 33,
    X = 35,
    Backspace = 69,
    Tab = 70,
    Return = 72,
    Escape = 81,
    PageUp = 86,
    PageDown = 87,
    End = 88,
    Home = 89,
    Left = 90,
    Up = 91,
    Right = 92,
    Down = 93,
    Insert = 98,
    Delete = 99,
    F1 = 107,  // F1..F24 are 107..130
    F8 = 114,
    F15 = 121,
    F16 = 122,
    F17 = 123,
    F24 = 130,
};

constexpr KeyIdentifier letter_key(char upper_case_letter) {
    return static_cast<KeyIdentifier>(static_cast<int>(KeyIdentifier::A) + (upper_case_letter - 'A'));
}
constexpr KeyIdentifier digit_key(int digit) {
    return static_cast<KeyIdentifier>(static_cast<int>(KeyIdentifier::Num0) + digit);
}
constexpr KeyIdentifier function_key(int n) {  // F1..F24
    return static_cast<KeyIdentifier>(static_cast<int>(KeyIdentifier::F1) + n - 1);
}

enum KeyModifier : std::uint32_t {
    kModifierCtrl = 1u << 0,
    kModifierShift = 1u << 1,
    kModifierAlt = 1u << 2,
    kModifierMeta = 1u << 3,
};

enum class EventPhase : std::uint8_t { Target, Bubble };

// The event names the engine sends.
namespace event_type {
inline constexpr std::string_view kMouseOver = "mouseover";
inline constexpr std::string_view kMouseOut = "mouseout";
inline constexpr std::string_view kMouseMove = "mousemove";
inline constexpr std::string_view kMouseDown = "mousedown";
inline constexpr std::string_view kMouseUp = "mouseup";
inline constexpr std::string_view kClick = "click";
inline constexpr std::string_view kMouseScroll = "mousescroll";
inline constexpr std::string_view kDragStart = "dragstart";
inline constexpr std::string_view kDrag = "drag";
inline constexpr std::string_view kDragEnd = "dragend";
inline constexpr std::string_view kFocus = "focus";
inline constexpr std::string_view kBlur = "blur";
inline constexpr std::string_view kKeyDown = "keydown";
inline constexpr std::string_view kKeyUp = "keyup";
inline constexpr std::string_view kTextInput = "textinput";
inline constexpr std::string_view kChange = "change";
inline constexpr std::string_view kScroll = "scroll";
}  // namespace event_type

struct Event {
    std::string type;
    Element* target = nullptr;
    Element* current = nullptr;  // whose listeners run now
    EventPhase phase = EventPhase::Target;
    bool bubbles = true;

    // Pointer events: window position and button (0 left, 1 right, 2 middle).
    float mouse_x = 0.0f;
    float mouse_y = 0.0f;
    int button = -1;
    float wheel_delta_x = 0.0f;  // in lines, positive down and right
    float wheel_delta_y = 0.0f;

    KeyIdentifier key = KeyIdentifier::Unknown;
    std::uint32_t modifiers = 0;

    std::string text;                // textinput: the typed UTF-8 text
    std::string value;               // change: the control's new value
    Clipboard* clipboard = nullptr;  // keyboard events: the clipboard text controls use, if any

    void stop_propagation() { propagation_stopped = true; }
    bool propagation_stopped = false;
};

// Runs the target's listeners for the event's type, then (when it bubbles and nothing stopped it)
// each ancestor's, and finally the target's default action. Listeners may remove elements,
// including the target: an element that leaves the tree during dispatch gets nothing further.
// A target without a document gets only its own listeners and default action.
void dispatch_event(Element& target, Event& event);

// Convenience for an event with only a type.
void dispatch_event(Element& target, std::string_view type, bool bubbles = true);

}  // namespace vantordoc
