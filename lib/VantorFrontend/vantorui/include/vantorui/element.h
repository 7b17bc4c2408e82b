#pragma once

// The retained handle of one engine element, the base of every widget. An element is a resource
// of one UI context: it is made while that context is open (`ContextId::create_element`), owns
// (until attached) or wraps one engine element, keeps its own properties (it is a Style), its
// child elements and named state styles, and turns the engine's events into `vantorui::Event`s
// that it hands to the mods' callbacks and to its own `process_event`.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "vantorui/menu_action.h"
#include "vantorui/style.h"
#include "vantorui/ui_context.h"

namespace vantordoc {
class Element;
struct Event;
}  // namespace vantordoc

namespace vantorui {

class Document;

enum class EventType : std::uint32_t {
    None = 0,
    Click = 1,
    Focus = 2,
    Hover = 3,
    Enable = 4,
    Drag = 5,
    Text = 6,
    Update = 7,
    Navigate = 8,
    MouseButton = 9,
    MenuAction = 10,
};

// Bit n of an element's event mask wants events of type n.
constexpr std::uint32_t event_mask(EventType type) { return 1u << static_cast<std::uint32_t>(type); }

enum class DragPhase : std::uint32_t { None = 0, Start = 1, Move = 2, End = 3 };

// Coordinates are the pointer's, in the engine context's pixels.
struct EventClick {
    float x;
    float y;
};
struct EventFocus {
    bool active;
};
struct EventHover {
    bool active;
};
struct EventEnable {
    bool active;
};
struct EventDrag {
    float x;
    float y;
    DragPhase phase;
};
struct EventText {
    std::string text;
};
struct EventNavigate {
    NavDirection direction;
};
struct EventMouseButton {
    float x;
    float y;
    int button;  // 0 left, 1 right, 2 middle
    bool pressed;
};
struct EventMenuAction {
    MenuAction action;
};

// The payload's index is part of the record: receivers read it (monostate for Update).
using EventPayload = std::variant<EventClick, EventFocus, EventHover, EventEnable, EventDrag, EventText, EventNavigate,
                                  EventMouseButton, EventMenuAction, std::monostate>;

struct Event {
    EventType type = EventType::None;
    EventPayload variant;

    static Event click(float x, float y) { return {EventType::Click, EventClick{x, y}}; }
    static Event focus(bool active) { return {EventType::Focus, EventFocus{active}}; }
    static Event hover(bool active) { return {EventType::Hover, EventHover{active}}; }
    static Event enable(bool active) { return {EventType::Enable, EventEnable{active}}; }
    static Event drag(float x, float y, DragPhase phase) { return {EventType::Drag, EventDrag{x, y, phase}}; }
    static Event text(std::string text) { return {EventType::Text, EventText{std::move(text)}}; }
    static Event update() { return {EventType::Update, std::monostate{}}; }
    static Event navigate(NavDirection direction) { return {EventType::Navigate, EventNavigate{direction}}; }
    static Event mouse_button(float x, float y, int button, bool pressed) {
        return {EventType::MouseButton, EventMouseButton{x, y, button, pressed}};
    }
    static Event menu_action(MenuAction action) { return {EventType::MenuAction, EventMenuAction{action}}; }
};

// A mod's registration on an element: the context open when it registered, the address of the
// mod function and the word passed back to it.
struct UICallback {
    ContextId context;
    std::uint32_t callback = 0;
    std::uint32_t userdata = 0;
};

using InputValue = std::variant<std::uint32_t, float, double, std::monostate>;

// A number truncated toward zero into 64 bits, keeping the low 32 (beyond 64 bits it saturates;
// NaN and the empty alternative give 0).
std::uint32_t input_value_as_u32(const InputValue& value);

// Navigation container types, as the document's directional navigation reads them.
enum class NavContainerType : std::uint32_t {
    Free = 1,            // no axis: moves by geometry
    Vertical = 2,        // wraps when its wrap flag is set
    Horizontal = 3,      // wraps when its wrap flag is set
    VerticalGrid = 4,    // one column of a grid
    HorizontalGrid = 5,  // one row of a grid
};

// Focusability (`Element::get_focusability`).
inline constexpr std::uint32_t focusable_not_tab_stop = 0;
inline constexpr std::uint32_t focusable_tab_stop = 1;
inline constexpr std::uint32_t not_focusable = 2;  // hidden, disabled, or focus none

class Element : public Style {
public:
    // A new engine element with the tag, under `parent` (null: a root-level element the element
    // owns). Needs the element's context open (error 5); a parent whose text can be set takes no
    // child elements, since setting its text would free them.
    Element(ResourceId resource_id, Element* parent, std::uint32_t events_enabled = 0, std::string tag = "div",
            bool can_set_text = false);
    // Wraps an existing engine element without owning it: no listener, no property.
    Element(ResourceId resource_id, vantordoc::Element* existing);
    ~Element() override;

    void set_property(vantordoc::PropertyId id, const vantordoc::Property& property) override;
    void clear_property(vantordoc::PropertyId id) override;
    bool is_element() const override { return true; }

    // True consumes a key-down before it is translated.
    virtual bool handle_raw_event(vantordoc::Event& event);
    virtual void process_event(const Event& event);
    virtual InputValue get_input_value() const;
    virtual void set_input_value(const InputValue& value);
    virtual std::string_view get_type_name() const;
    // Markup-escaped; queued on the open context and shown at its next update pass.
    virtual void set_text(std::string_view text);

    // Children, destroyed through the open context.
    void clear_children();
    bool remove_child(ResourceId child, bool destroy);
    void reparent(Element* new_parent);

    void set_id(std::string id);
    const std::string& get_id() const { return id; }
    void set_text_unsafe(std::string_view text);  // markup in the text takes effect
    void set_attribute(std::string_view name, std::string value);
    void set_src(std::string_view source);
    std::string get_input_text() const;  // the "value" attribute
    void set_input_text(std::string_view text);
    void set_select_value(std::string_view value);  // for a "select" only
    // A short-lived wrapper (id 0) of the first child with the tag; throws when there is none.
    Element get_element_by_tag(std::string_view tag) const;
    bool is_pseudo_class_set(std::string_view name) const;

    // The last layout's geometry, in the engine context's pixels.
    float get_absolute_left() const;
    float get_absolute_top() const;
    float get_offset_top() const;
    float get_scroll_top() const;
    float get_client_width() const;
    float get_client_height() const;

    // State styles apply while every one of their states is on. The names are views: callers pass
    // literals.
    void add_style(Style* style, std::string_view state);
    void add_style(Style* style, std::initializer_list<std::string_view> states);
    void set_style_enabled(std::string_view state, bool on);
    bool is_style_enabled(std::string_view state) const;
    void apply_styles();

    void set_enabled(bool enabled);
    bool is_enabled() const { return enabled && !disabled_from_parent; }

    // Delivery of every event: a copy for each mod callback, then `process_event`.
    void handle_event(const Event& event);
    void queue_update();  // one Update at the open context's next pass
    void register_callback(ContextId context, std::uint32_t callback, std::uint32_t userdata);
    std::uint32_t get_input_value_as_u32() const;
    float get_input_value_as_float() const;

    // Navigation.
    void set_as_nav_container(NavContainerType type);
    Element* get_nav_container() const;  // nearest ancestor container
    void set_nav_wrapping(bool wrap) { nav_wrap = wrap; }
    bool is_nav_wrapping() const { return nav_wrap; }
    void set_as_primary_focus(bool primary) { is_primary_focus = primary; }
    std::uint32_t get_focusability() const;
    void enable_focus();
    bool focus();
    void scroll_into_view(bool smooth);
    void collect_nav_children(Element* container, Element* focused);
    void collect_focusable_descendants(Element* container);
    const std::vector<Element*>& get_nav_children() const { return nav_children; }
    NavContainerType get_nav_container_type() const { return nav_container_type; }
    bool is_primary_focus_target() const { return is_primary_focus; }

    vantordoc::Element* get_base() const { return base; }
    Element* get_parent() const { return parent; }
    const std::vector<Element*>& get_children() const { return children; }
    bool is_wrapper_element() const { return is_wrapper; }

    // The engine's listener: translation of one engine event (target and bubble phase).
    void process_engine_event(vantordoc::Event& event);

protected:
    void register_listeners(std::uint32_t mask);

    vantordoc::Element* base = nullptr;
    std::unique_ptr<vantordoc::Element> base_owning;
    std::uint32_t events_enabled = 0;
    std::vector<Style*> styles;
    std::vector<std::uint32_t> styles_counter;  // per style: how many of its states are off
    std::unordered_set<std::string_view> style_active_set;
    std::unordered_multimap<std::string_view, std::uint32_t> style_name_index_map;
    std::vector<UICallback> callbacks;
    Element* parent = nullptr;
    std::vector<Element*> children;
    std::string id;
    bool is_wrapper = false;
    bool enabled = true;
    bool disabled_attribute = false;
    bool disabled_from_parent = false;
    bool can_set_text = false;

    bool is_nav_container = false;
    bool nav_wrap = false;
    NavContainerType nav_container_type = NavContainerType::Free;
    bool is_primary_focus = false;
    std::vector<Element*> nav_children;  // valid until the next rebuild

private:
    friend class ContextId;  // destroying a resource takes it out of its parent's children

    void update_disabled(bool from_parent);
    void apply_properties(const vantordoc::PropertyDictionary& properties);
    void append_to(Element* new_parent, ContextId context);
    void forget_child(Element* child);
    static void destroy_children(ContextId context, std::vector<Element*> list);

    std::vector<std::uint32_t> listener_ids;  // a wrapper's, removed when it goes
};

// The text as markup showing it literally: line feeds become "<br/>", and " & < > entities.
std::string escape_text(std::string_view text);

// Tab-order searches over engine elements (DOM children only): the first tab stop in a subtree,
// and the next tab stop after an element, wrapping at its document.
vantordoc::Element* find_focusable_in_subtree(vantordoc::Element* element, bool forward);
vantordoc::Element* find_next_focusable(vantordoc::Element* from, bool forward);

}  // namespace vantorui
