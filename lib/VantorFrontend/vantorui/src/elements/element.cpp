/*
 * Wraps nodes of the document engine as UI elements, keeping a tree of children beside the
 * engine's own and passing style properties, text and the disabled state on to it. An element made
 * here creates its engine node and gives it to the engine parent when attached; a wrapper borrows
 * a node that already exists. Engine events enter through one function, which switches to the
 * element's context and translates them for handle_event, where callbacks are queued and
 * process_event runs. Disabling and state styles are worked out from stored flags, and the engine
 * is touched only where something differs.
 */
#include "vantorui/element.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "../core/context_data.h"
#include "vantordoc/document.h"
#include "vantordoc/events.h"
#include "vantordoc/form_controls.h"
#include "vantordoc/input.h"
#include "vantordoc/layout.h"
#include "vantorui/document.h"
#include "vantorui/engine.h"
#include "vantorui/ui_callback.h"

namespace vantorui {

namespace {

using P = vantordoc::PropertyId;
namespace engine_event = vantordoc::event_type;

bool has(std::uint32_t mask, EventType type) { return (mask & event_mask(type)) != 0; }

// The engine's "disabled" attribute is a boolean one: present or absent.
constexpr const char* disabled_attribute_name = "disabled";

float computed_px(const vantordoc::Element& element, P id) { return element.computed(id).number_value(); }

// The engine events behind each event type. Key-downs serve two types and are listened for once.
struct ListenedEvents {
    EventType type;
    // Unused places stay empty and are skipped on registration: Click fills one of the three, Drag
    // all of them.
    std::array<std::string_view, 3> names;
};
// A type missing here gets no listener from this table. Enable, for one, is raised by
// update_disabled and has no engine event behind it.
constexpr std::array<ListenedEvents, 6> listened_events{{
    {EventType::Click, {engine_event::kClick}},
    {EventType::MouseButton, {engine_event::kMouseDown, engine_event::kMouseUp}},
    {EventType::Focus, {engine_event::kFocus, engine_event::kBlur}},
    {EventType::Hover, {engine_event::kMouseOver, engine_event::kMouseOut}},
    {EventType::Drag, {engine_event::kDrag, engine_event::kDragStart, engine_event::kDragEnd}},
    {EventType::Text, {engine_event::kChange}},
}};

}  // namespace

// Construction and destruction ------------------------------------------------------------------

Element::Element(ResourceId resource_id, Element* parent_element, std::uint32_t events, std::string tag,
                 bool text_settable)
    : Style(resource_id), can_set_text(text_settable) {
    const ContextId context = get_current_context();
    // The new node is owned by base_owning until append_to moves it to the engine parent; base
    // points to it before and after. Without a parent, the element goes on owning its node.
    base_owning = context.get_document()->create_element(tag);
    base = base_owning.get();
    if (parent_element != nullptr) {
        append_to(parent_element, context);
    }
    set_display(1);
    set_property(P::BoxSizing, vantordoc::Property::keyword(vantordoc::BoxSizing::BorderBox));
    register_listeners(events);
}

Element::Element(ResourceId resource_id, vantordoc::Element* existing) : Style(resource_id), base(existing) {
    is_wrapper = true;
}

Element::~Element() {
    // The engine node outlives its wrapper, and the listeners on it hold a pointer to this object,
    // so they have to be removed by hand. The node itself is left in place.
    if (is_wrapper) {
        for (const std::uint32_t listener : listener_ids) {
            base->remove_event_listener(listener);
        }
        return;
    }
    // Children go first, while the engine nodes they point to still exist; the removal below would
    // free those nodes under them.
    if (!children.empty()) {
        destroy_children(get_current_context(), std::exchange(children, {}));
    }
    if (!base_owning && base->parent() != nullptr) {
        base->parent()->remove_child(base);  // destroys the engine subtree
    }
}

// The parent's text can be replaced at any update pass, which frees every engine element under
// it: a live element there would be left pointing at freed memory.
void Element::append_to(Element* new_parent, ContextId context) {
    if (new_parent->can_set_text) {
        fatal_context_error("Attempted to create a UI element inside an element whose text can be set");
    }
    base = new_parent->base->append_child(std::move(base_owning));
    parent = new_parent;
    new_parent->children.push_back(this);
    if (new_parent->is_wrapper) {
        context.add_root_child(this);
    }
}

void Element::register_listeners(std::uint32_t mask) {
    // The mask is replaced, but listeners are added to the ones already there, so a second call
    // with the same type would deliver its events twice.
    events_enabled = mask;
    const auto listen = [this](std::string_view type) {
        const std::uint32_t listener = base->add_event_listener(
            std::string{type}, [this](vantordoc::Event& event) { process_engine_event(event); });
        // Only a wrapper needs the ids, for its destructor; for other elements the listeners go
        // away with the engine node.
        if (is_wrapper) {
            listener_ids.push_back(listener);
        }
    };
    for (const ListenedEvents& entry : listened_events) {
        if (has(mask, entry.type)) {
            for (const std::string_view name : entry.names) {
                if (!name.empty()) {
                    listen(name);
                }
            }
        }
    }
    if (has(mask, EventType::Navigate) || has(mask, EventType::MenuAction)) {
        listen(engine_event::kKeyDown);
    }
}

// Properties and state styles -------------------------------------------------------------------

void Element::set_property(vantordoc::PropertyId property_id, const vantordoc::Property& property) {
    // Written twice on purpose: the engine shows the value now, and the copy in Style is the
    // resting look that apply_styles puts back when a state ends.
    base->set_property(property_id, property);
    Style::set_property(property_id, property);
}

void Element::clear_property(vantordoc::PropertyId property_id) {
    // Both copies must go, or the next apply_styles would set the property again from the one in
    // Style.
    base->remove_property(property_id);
    Style::clear_property(property_id);
}

void Element::add_style(Style* style, std::string_view state) { add_style(style, {state}); }

void Element::add_style(Style* style, std::initializer_list<std::string_view> states) {
    // Each style has a counter of the states it still waits for, and it applies at 0. Added for
    // "hover" and "focus" while only "hover" is on, it starts at 1, and turning "focus" on brings
    // it to 0. The style is kept as a plain pointer, so it must outlive its use here.
    const auto index = static_cast<std::uint32_t>(styles.size());
    std::uint32_t off = 0;
    for (const std::string_view state : states) {
        style_name_index_map.emplace(state, index);
        if (!style_active_set.contains(state)) {
            ++off;
        }
    }
    styles.push_back(style);
    styles_counter.push_back(off);
}

void Element::set_style_enabled(std::string_view state, bool on) {
    // Setting a state to what it already is must not reach the counters: counting it down twice
    // would apply a style too early, or wrap an unsigned 0 around.
    if (on == style_active_set.contains(state)) {
        return;
    }
    if (on) {
        style_active_set.insert(state);
    } else {
        style_active_set.erase(state);
    }
    const auto [first, last] = style_name_index_map.equal_range(state);
    for (auto entry = first; entry != last; ++entry) {
        std::uint32_t& counter = styles_counter[entry->second];
        counter = on ? counter - 1 : counter + 1;
    }
    apply_styles();
}

bool Element::is_style_enabled(std::string_view state) const { return style_active_set.contains(state); }

// Sets only what differs from the engine element's local values, so unchanged properties are not
// resolved again. Nothing is removed: a state-styled property returns to its resting look only
// when the element's own properties hold a value for it.
void Element::apply_properties(const vantordoc::PropertyDictionary& properties) {
    for (const auto& [property_id, property] : properties) {
        const vantordoc::Property* local = base->local_property(property_id);
        if (local == nullptr || !(*local == property)) {
            base->set_property(property_id, property);
        }
    }
}

void Element::apply_styles() {
    // Own properties come first and active styles follow in the order they were added, so when two
    // active styles set the same property, the later one wins.
    apply_properties(property_map);
    for (std::size_t i = 0; i < styles.size(); ++i) {
        if (styles_counter[i] == 0) {
            apply_properties(styles[i]->get_properties());
        }
    }
}

// Virtual defaults ------------------------------------------------------------------------------

bool Element::handle_raw_event(vantordoc::Event&) { return false; }

void Element::process_event(const Event&) {}

InputValue Element::get_input_value() const { return std::monostate{}; }

void Element::set_input_value(const InputValue&) {}

std::string_view Element::get_type_name() const { return "Element"; }

void Element::set_text(std::string_view text) {
    if (can_set_text) {
        // The text is queued rather than set at once, and it is escaped first, so characters with
        // a meaning in markup show up as themselves.
        get_current_context().queue_set_text(this, escape_text(text));
    }
}

void Element::set_text_unsafe(std::string_view text) {
    if (can_set_text) {
        // Goes in as markup without escaping, so the caller must escape whatever is meant as plain
        // text.
        get_current_context().queue_set_text(this, std::string{text});
    }
}

// Children --------------------------------------------------------------------------------------

void Element::clear_children() {
    if (children.empty()) {
        return;
    }
    destroy_children(get_current_context(), std::exchange(children, {}));
}

bool Element::remove_child(ResourceId child, bool destroy) {
    const ContextId context = get_current_context();
    const auto found = std::find_if(children.begin(), children.end(),
                                    [child](const Element* element) { return element->get_resource_id() == child; });
    if (found == children.end()) {
        return false;
    }
    Element* removed = *found;
    children.erase(found);
    if (destroy) {
        destroy_children(context, {removed});
    }
    return true;
}

// From the back: the newest children are the likeliest to go.
void Element::forget_child(Element* child) {
    const auto found = std::find(children.rbegin(), children.rend(), child);
    if (found != children.rend()) {
        // A reverse iterator's base() lies one place after its element, hence the std::next. For b
        // in the list a, b, c, found.base() points to c and std::next(found).base() to b.
        children.erase(std::next(found).base());
    }
}

// Children that this element destroys itself are already out of its list; with the parent
// pointer cleared, the context does not look for them there.
void Element::destroy_children(ContextId context, std::vector<Element*> list) {
    for (Element* child : list) {
        child->parent = nullptr;
        context.destroy_element(child);
    }
}

void Element::reparent(Element* new_parent) {
    if (parent == nullptr) {
        return;
    }
    const ContextId context = get_current_context();
    const auto found = std::find_if(parent->children.begin(), parent->children.end(), [this](const Element* element) {
        return element->get_resource_id() == resource_id;
    });
    if (found != parent->children.end()) {
        parent->children.erase(found);
    }
    if (parent->is_wrapper) {
        // Leaving the document: teardown must not reach it through the root-child list.
        std::vector<Element*>& root_children = detail::current_record()->root_children;
        root_children.erase(std::remove(root_children.begin(), root_children.end(), this), root_children.end());
    }
    // The engine parent hands the node's ownership back, and append_to then passes it on.
    // Reversing the two steps would leave append_to with nothing to move.
    base_owning = parent->base->remove_child(base);
    parent = nullptr;
    append_to(new_parent, context);
}

// Text, attributes, values ----------------------------------------------------------------------

std::string escape_text(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Input is taken as plain text throughout: an ampersand that already starts an entity is
    // escaped again, so escaping the same text twice changes what is shown.
    for (const char c : text) {
        switch (c) {
            case '\n':
                escaped += "<br/>";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

void Element::set_id(std::string new_id) {
    id = std::move(new_id);
    base->set_id(id);
}

void Element::set_attribute(std::string_view name, std::string value) { base->set_attribute(name, std::move(value)); }

void Element::set_src(std::string_view source) { base->set_attribute("src", std::string{source}); }

std::string Element::get_input_text() const {
    const std::string* value = base->attribute("value");
    // A missing attribute and an empty one both read as empty text.
    return value != nullptr ? *value : std::string{};
}

void Element::set_input_text(std::string_view text) { base->set_attribute("value", std::string{text}); }

void Element::set_select_value(std::string_view value) {
    if (base->tag() == "select") {
        if (auto* select = dynamic_cast<vantordoc::Select*>(base)) {
            select->set_value(std::string{value});
        }
    }
}

Element Element::get_element_by_tag(std::string_view tag) const {
    // The result is a wrapper that does not own the child, so destroying it leaves the engine node
    // alone. It can be used only as long as that node lives.
    vantordoc::Element* child = base->first_child_with_tag(tag);
    if (child == nullptr) {
        throw std::runtime_error("Select element has no child with the specified tag name");
    }
    return Element{ResourceId{0}, child};
}

bool Element::is_pseudo_class_set(std::string_view name) const {
    const std::optional<vantordoc::PseudoClass> state = vantordoc::pseudo_class_from_name(name);
    return state && base->has_pseudo_class(*state);
}

float Element::get_absolute_left() const { return vantordoc::document_border_box(*base).x; }

float Element::get_absolute_top() const { return vantordoc::document_border_box(*base).y; }

float Element::get_offset_top() const { return base->layout_box().y; }

float Element::get_scroll_top() const { return base->scroll_top(); }

float Element::get_client_width() const {
    // Takes off the borders but keeps the padding: a box 200 px wide with 2 px borders on both
    // sides gives 196.
    return base->layout_box().width - computed_px(*base, P::BorderLeftWidth) - computed_px(*base, P::BorderRightWidth);
}

float Element::get_client_height() const {
    return base->layout_box().height - computed_px(*base, P::BorderTopWidth) - computed_px(*base, P::BorderBottomWidth);
}

std::uint32_t input_value_as_u32(const InputValue& value) {
    // Whole numbers pass unchanged, and values that are not numbers give 0. For real ones, 3.9
    // becomes 3, while -1.0 becomes 4294967295 and 4294967297.0 becomes 1, because just the low 32
    // bits are kept.
    if (const auto* whole = std::get_if<std::uint32_t>(&value)) {
        return *whole;
    }
    double real = 0.0;
    if (const auto* single = std::get_if<float>(&value)) {
        real = *single;
    } else if (const auto* twice = std::get_if<double>(&value)) {
        real = *twice;
    } else {
        return 0;
    }
    // Toward zero into 64 bits, keeping the low 32; values a 64-bit integer cannot hold saturate.
    if (std::isnan(real)) {
        // NaN fails both comparisons below and would reach the integer cast, which is undefined
        // for it.
        return 0;
    }
    // As a double this literal rounds up to 2^63, the first value too large for the cast, so the
    // test has to be >= and not >. Saturated values then lose their upper half as well: the
    // largest ends as 4294967295, the smallest as 0.
    constexpr double limit = 9223372036854775807.0;
    const auto whole = real >= limit    ? std::numeric_limits<std::int64_t>::max()
                       : real <= -limit ? std::numeric_limits<std::int64_t>::min()
                                        : static_cast<std::int64_t>(real);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole));
}

std::uint32_t Element::get_input_value_as_u32() const { return input_value_as_u32(get_input_value()); }

float Element::get_input_value_as_float() const {
    const InputValue value = get_input_value();
    if (const auto* whole = std::get_if<std::uint32_t>(&value)) {
        // A float holds whole numbers exactly up to 16777216; beyond that some are rounded, as
        // 16777217 is to 16777216.
        return static_cast<float>(*whole);
    }
    if (const auto* single = std::get_if<float>(&value)) {
        return *single;
    }
    if (const auto* twice = std::get_if<double>(&value)) {
        return static_cast<float>(*twice);
    }
    return 0.0f;
}

// Enabling --------------------------------------------------------------------------------------

void Element::set_enabled(bool enable) {
    // The element's own wish is stored apart from what its parents impose, so enabling it under a
    // disabled parent takes effect once the parent is enabled.
    enabled = enable;
    update_disabled(disabled_from_parent);
}

void Element::update_disabled(bool from_parent) {
    disabled_from_parent = from_parent;
    const bool disabled = from_parent || !enabled;
    // No change in the combined state means the children were already told, so the walk ends here.
    // A child disabled by itself stops it when its parent is enabled again, and its subtree stays
    // disabled.
    if (disabled == disabled_attribute) {
        return;
    }
    disabled_attribute = disabled;
    if (disabled) {
        base->set_attribute(disabled_attribute_name, "");
    } else {
        base->remove_attribute(disabled_attribute_name);
    }
    if (has(events_enabled, EventType::Enable)) {
        handle_event(Event::enable(!disabled));
    }
    for (Element* child : children) {
        // Children get the combined state, not just this element's own flag, so a disabled
        // ancestor reaches all levels below.
        child->update_disabled(disabled);
    }
}

// Events ----------------------------------------------------------------------------------------

void Element::handle_event(const Event& event) {
    // Callbacks are queued first, under the element's id, and process_event runs last and at once.
    // It may destroy this element, so nothing here touches a member after it.
    for (const UICallback& callback : callbacks) {
        queue_ui_callback(resource_id, event, callback);
    }
    process_event(event);
}

void Element::queue_update() { get_current_context().queue_update(resource_id); }

void Element::register_callback(ContextId context, std::uint32_t callback, std::uint32_t userdata) {
    callbacks.push_back({context, callback, userdata});
}

namespace {

// One engine event as the element sees it. A delivery may destroy the element (a handler that
// clears its parent), so every later step checks that it is still the resource under its id.
void translate(Element& element, std::uint32_t mask, vantordoc::Event& event, ContextId context) {
    // The id is copied into the lambda because the element may be gone when it is asked; after
    // that, just its address is compared.
    const auto alive = [&element, id = element.get_resource_id()] {
        return detail::is_live_in_open_context(id, &element);
    };
    const std::string& type = event.type;
    if (type == engine_event::kMouseDown || type == engine_event::kMouseUp) {
        // Buttons outside 0 to 2 raise no event.
        if (event.button >= 0 && event.button <= 2) {
            element.handle_event(
                Event::mouse_button(event.mouse_x, event.mouse_y, event.button, type == engine_event::kMouseDown));
        }
    } else if (type == engine_event::kClick) {
        // Clicks, mouse buttons, drag moves and keys are handled before the phase check further
        // down, so they also arrive when a child was the target.
        element.handle_event(Event::click(event.mouse_x, event.mouse_y));
    } else if (type == engine_event::kDrag) {
        element.handle_event(Event::drag(event.mouse_x, event.mouse_y, DragPhase::Move));
    } else if (type == engine_event::kKeyDown) {
        const int key = static_cast<int>(event.key) & 0xFF;
        if (has(mask, EventType::Navigate)) {
            // The element gets the raw key first. If it returns true, as Document does after
            // moving the focus, neither a Navigate nor a MenuAction event follows for that key.
            if (element.handle_raw_event(event) || !alive()) {
                return;
            }
            using vantordoc::KeyIdentifier;
            switch (static_cast<KeyIdentifier>(key)) {
                case KeyIdentifier::Left:
                    element.handle_event(Event::navigate(NavDirection::Left));
                    break;
                case KeyIdentifier::Up:
                    element.handle_event(Event::navigate(NavDirection::Up));
                    break;
                case KeyIdentifier::Right:
                    element.handle_event(Event::navigate(NavDirection::Right));
                    break;
                case KeyIdentifier::Down:
                    element.handle_event(Event::navigate(NavDirection::Down));
                    break;
                default:
                    break;
            }
        }
        // One key press can raise both events, and the handler of the first may have destroyed the
        // element.
        if (has(mask, EventType::MenuAction) && alive()) {
            if (const MenuAction action = get_menu_action(key); action != MenuAction::None) {
                element.handle_event(Event::menu_action(action));
            }
        }
    }

    // From here on only the target itself reacts, so moving over or focusing a child does not
    // count as hover or focus of its parents.
    if (event.phase != vantordoc::EventPhase::Target || !alive()) {
        return;
    }
    Document* root = context != no_context ? context.get_root_element() : nullptr;
    if (type == engine_event::kMouseOver) {
        element.handle_event(Event::hover(true));
        // The hover handler may have destroyed the element, and track_focus would store a pointer
        // to it.
        if (root != nullptr && alive()) {
            root->track_focus(&element);
        }
    } else if (type == engine_event::kMouseOut) {
        element.handle_event(Event::hover(false));
    } else if (type == engine_event::kFocus) {
        element.handle_event(Event::focus(true));
        // The document does not record the focus at once: it queues one update and reads the
        // focused element then, so several changes before that update leave just the last. Focus
        // on the document itself is not recorded.
        if (root != nullptr && root != &element) {
            root->queue_update_once();
        }
    } else if (type == engine_event::kBlur) {
        element.handle_event(Event::focus(false));
    } else if (type == engine_event::kDragStart) {
        element.handle_event(Event::drag(event.mouse_x, event.mouse_y, DragPhase::Start));
    } else if (type == engine_event::kDragEnd) {
        element.handle_event(Event::drag(event.mouse_x, event.mouse_y, DragPhase::End));
    } else if (type == engine_event::kChange && has(mask, EventType::Text)) {
        if (const std::string* value = element.get_base()->attribute("value")) {
            element.handle_event(Event::text(*value));
        }
    }
}

}  // namespace

// Steps out of the thread's open context into the element's own for the delivery, so handlers
// may build in their context, and back afterwards. The context is the listening element's: the
// target shares its document, unless a handler below has already taken the target out of it.
void Element::process_engine_event(vantordoc::Event& event) {
    const ContextId previous = close_current_context();
    const ContextId own = get_context_from_document(base->owner_document());
    const bool opened = own != no_context && own.open_if_not_current();
    // The element may be destroyed during this call, so the steps after it use local variables
    // only.
    translate(*this, events_enabled, event, own);
    // Closes the context only if it was opened here, then goes back to the one that was open
    // before, if there was one.
    if (opened) {
        own.close();
    }
    if (previous != no_context) {
        previous.open();
    }
}

}  // namespace vantorui
