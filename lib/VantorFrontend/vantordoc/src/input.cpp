/*
 * Turns mouse, wheel, keyboard and text input into element events, pseudo-class changes, focus
 * moves and scrolling. The press, release, move and wheel entry points first refresh the hover
 * chain from the stored mouse position and then act on the hovered element, while keys go to the
 * focused element or, without one, to a shown document. A key or wheel event reaches handlers
 * first, and its default action runs only if they did not stop propagation. Handlers may remove
 * elements at any dispatch, so a detach observer clears the controller's stored pointers, and
 * WatchedElements does the same for targets held by a single call. Smooth scrolls are queued by
 * scroll_into_view and advance only when update is called.
 */
#include "vantordoc/input.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry.h"
#include "vantordoc/document.h"
#include "vantordoc/form_controls.h"

namespace vantordoc {

using geometry::is_within;

using P = PropertyId;

namespace {

// Element pointers that become null when their element leaves the tree, for loops whose events
// may remove elements.
class WatchedElements {
public:
    WatchedElements(Context& context, std::vector<Element*> elements)
        : context_(context), elements_(std::move(elements)) {
        // Entries are nulled and not erased, so indices and size() hold still while a caller loops
        // and dispatches.
        context_.add_detach_observer(this, [this](Element& root) {
            for (Element*& e : elements_) {
                if (e && is_within(e, &root)) e = nullptr;
            }
        });
    }
    ~WatchedElements() { context_.remove_detach_observer(this); }
    // The observer captures this object's address and is registered under it, so a copy would hold
    // pointers that nothing clears.
    WatchedElements(const WatchedElements&) = delete;
    WatchedElements& operator=(const WatchedElements&) = delete;

    std::size_t size() const { return elements_.size(); }
    // Null once the element has been detached, or when the entry was null from the start, so
    // callers test it again after every dispatch.
    Element* operator[](std::size_t i) const { return elements_[i]; }

private:
    Context& context_;
    std::vector<Element*> elements_;
};

bool is_visible(const Element& element) {
    return geometry::is_displayed(element) &&
           element.computed(P::Visibility).keyword_as(Visibility::Visible) == Visibility::Visible;
}

// Display is tested on each ancestor, because a child of an undisplayed element keeps its own
// computed display. Visibility is read from the element alone. focus() needs this full walk since
// it may be handed an element from anywhere, while the tab walks come down from above and stop at
// the first element that fails.
bool is_shown_in_tree(const Element& element) {
    for (const Element* e = &element; e; e = e->parent()) {
        if (!geometry::is_displayed(*e)) return false;
    }
    const Document* document = element.owner_document();
    return document && document->is_shown() &&
           element.computed(P::Visibility).keyword_as(Visibility::Visible) == Visibility::Visible;
}

bool focus_allowed(const Element& element) { return element.computed(P::Focus).keyword_as(Focus::Auto) != Focus::None; }

bool is_tab_stop(const Element& element) {
    return element.computed(P::TabIndex).keyword_as(TabIndex::None) == TabIndex::Auto;
}

// Depth-first search for a tab stop. The direction only flips the order of the children: with
// three of them, backward tries index 2, then 1, then 0. The element itself is tested before its
// children either way.
Element* find_in_subtree(Element& element, bool forward) {
    // A failing element takes its whole subtree out of the search.
    if (!is_visible(element) || !focus_allowed(element)) return nullptr;
    if (is_tab_stop(element)) return &element;
    const std::size_t count = element.child_count();
    for (std::size_t n = 0; n < count; ++n) {
        Element& child = *element.child(forward ? n : count - 1 - n);
        if (child.is_text()) continue;
        if (Element* found = find_in_subtree(child, forward)) return found;
    }
    return nullptr;
}

// A press focuses the control it lands in, the nearest tab stop at or above the target (focus
// is inherited, so a label inside a button may take focus too, but the button is what the user
// pressed); where no tab stop is above it, the nearest element that may take focus.
Element* press_focus_target(Element* target) {
    Element* nearest_allowed = nullptr;
    for (Element* e = target; e; e = e->parent()) {
        if (!focus_allowed(*e)) continue;
        if (is_tab_stop(*e)) return e;
        // Keeps the innermost candidate. It is used only if the climb reaches the root without
        // meeting a tab stop.
        if (!nearest_allowed) nearest_allowed = e;
    }
    return nearest_allowed;
}

// Runs from the element outward to the root. Null gives an empty chain, which is how update_hover
// ends all hovering.
std::vector<Element*> chain_of(Element* element) {
    std::vector<Element*> chain;
    for (; element; element = element->parent()) chain.push_back(element);
    return chain;
}

bool contains(const std::vector<Element*>& chain, const Element* element) {
    return std::find(chain.begin(), chain.end(), element) != chain.end();
}

// Pre-order search, so the first element in document order wins when an id occurs twice.
Element* find_by_id(Element& element, std::string_view id) {
    if (element.id() == id) return &element;
    for (std::size_t i = 0; i < element.child_count(); ++i) {
        if (Element* found = find_by_id(*element.child(i), id)) return found;
    }
    return nullptr;
}

// Unlike find_in_subtree, this goes on below a tab stop, so nested ones are collected too. The
// list is in document order, which settles ties in find_nav_target.
void collect_tab_stops(Element& element, std::vector<Element*>& out) {
    if (!is_visible(element) || !focus_allowed(element)) return;
    if (is_tab_stop(element)) out.push_back(&element);
    for (std::size_t i = 0; i < element.child_count(); ++i) {
        if (!element.child(i)->is_text()) collect_tab_stops(*element.child(i), out);
    }
}

float scroll_range(const Element& element, bool vertical) {
    const Overflow overflow = element.computed(vertical ? P::OverflowY : P::OverflowX).keyword_as(Overflow::Visible);
    // Other overflow values report no range, so the wheel passes over such boxes even when their
    // content overflows.
    if (overflow != Overflow::Auto && overflow != Overflow::Scroll) return 0.0f;
    return vertical ? element.max_scroll_top() : element.max_scroll_left();
}

// How far a view's scroll offset moves so [start, end) shows inside [view_start, view_end).
float nearest_delta(float start, float end, float view_start, float view_end) {
    if (start < view_start) return start - view_start;
    // The smaller move keeps the start in view when the span is longer than the view. For a view
    // of [0, 100), the span [120, 150) moves by min(50, 120) = 50, and the span [50, 250) moves by
    // min(150, 50) = 50, which puts its start at the view's start.
    if (end > view_end) return std::min(end - view_end, start - view_start);
    return 0.0f;
}

}  // namespace

InputController::InputController(Context& context) : context_(context) {
    context_.add_detach_observer(this, [this](Element& root) { forget(root); });
}

InputController::~InputController() { context_.remove_detach_observer(this); }

// Drops each stored pointer into the detached subtree without sending events, so a focused element
// that leaves the tree gets no blur from here. With pressed_ cleared, the coming release makes no
// click.
void InputController::forget(Element& root) {
    const auto gone = [&](Element* e) { return e && is_within(e, &root); };
    std::erase_if(hover_chain_, gone);
    std::erase_if(active_chain_, gone);
    std::erase_if(animations_, [&](const Animation& a) { return gone(a.element); });
    if (gone(focused_)) focused_ = nullptr;
    if (gone(pressed_)) pressed_ = nullptr;
    // The source and the flag go together: mouse_move and mouse_up send drag events only while
    // both are set.
    if (gone(drag_source_)) {
        drag_source_ = nullptr;
        dragging_ = false;
    }
}

// Uses the stored mouse position, so callers must update it first. Moves, hover changes and the
// wheel pass -1 as the button.
Event InputController::pointer_event(std::string_view type, int button, std::uint32_t modifiers) const {
    Event event;
    event.type = std::string(type);
    event.mouse_x = mouse_x_;
    event.mouse_y = mouse_y_;
    event.button = button;
    event.modifiers = modifiers;
    return event;
}

void InputController::update_hover(std::uint32_t modifiers) {
    Element* hovered = mouse_inside_ ? geometry::element_at_point(context_, mouse_x_, mouse_y_) : nullptr;
    std::vector<Element*> new_chain = chain_of(hovered);
    // Chains are compared element by element, so moving about within one element sends no hover
    // events.
    if (new_chain == hover_chain_) return;
    // Only the difference between the chains is notified. Going from one button to its neighbour
    // in the same panel, the first button leaves and the second enters, while the panel and
    // everything above it stay hovered and hear nothing.
    std::vector<Element*> leaving, entering;
    for (Element* e : hover_chain_) {
        if (!contains(new_chain, e)) leaving.push_back(e);
    }
    for (Element* e : new_chain) {
        if (!contains(hover_chain_, e)) entering.push_back(e);
    }
    // The new chain and the pseudo-classes are in place before the first event, so handlers see
    // the final hover state and a nested update compares against the new chain.
    hover_chain_ = std::move(new_chain);
    for (Element* e : leaving) e->set_pseudo_class(PseudoClass::Hover, false);
    for (Element* e : entering) e->set_pseudo_class(PseudoClass::Hover, true);
    WatchedElements out(context_, std::move(leaving));
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!out[i]) continue;
        Event event = pointer_event(event_type::kMouseOut, -1, modifiers);
        dispatch_event(*out[i], event);
    }
    WatchedElements over(context_, std::move(entering));
    for (std::size_t i = 0; i < over.size(); ++i) {
        if (!over[i]) continue;
        Event event = pointer_event(event_type::kMouseOver, -1, modifiers);
        dispatch_event(*over[i], event);
    }
}

void InputController::mouse_move(float x, float y, std::uint32_t modifiers) {
    // The position has to be stored before update_hover, whose hit test and events read it.
    mouse_x_ = x;
    mouse_y_ = y;
    mouse_inside_ = true;
    update_hover(modifiers);
    if (Element* hovered = hovered_element()) {
        Event event = pointer_event(event_type::kMouseMove, -1, modifiers);
        dispatch_event(*hovered, event);
    }
    // The distance is a straight line from the press point: 3 across and 4 down count as 5.
    if (drag_source_ && !dragging_ && std::hypot(x - press_x_, y - press_y_) >= kDragThreshold) {
        dragging_ = true;
        Event event = pointer_event(event_type::kDragStart, 0, modifiers);
        dispatch_event(*drag_source_, event);
    }
    // Tested afresh, because a drag-start handler may have removed the source, and forget() then
    // clears it. Otherwise the move that starts a drag also sends the first drag event.
    if (drag_source_ && dragging_) {
        Event event = pointer_event(event_type::kDrag, 0, modifiers);
        dispatch_event(*drag_source_, event);
    }
}

// Ends hovering only. The press, the active chain and any drag last until mouse_up, so a release
// outside still ends the drag, but with no hovered element it cannot click.
void InputController::mouse_leave() {
    mouse_inside_ = false;
    update_hover(0);
}

void InputController::mouse_down(int button, std::uint32_t modifiers) {
    update_hover(modifiers);
    Element* target = hovered_element();
    if (!target) return;
    if (button == 0) {
        // Clears what an earlier press left behind if its release never arrived.
        for (Element* e : active_chain_) e->set_pseudo_class(PseudoClass::Active, false);
        active_chain_ = hover_chain_;
        for (Element* e : active_chain_) e->set_pseudo_class(PseudoClass::Active, true);
        pressed_ = target;
        press_x_ = mouse_x_;
        press_y_ = mouse_y_;
        dragging_ = false;
        drag_source_ = nullptr;
        // The nearest draggable element at or above the target is only remembered here. The drag
        // starts in mouse_move once the pointer has gone far enough.
        for (Element* e = target; e; e = e->parent()) {
            if (e->computed(P::Drag).keyword_as(Drag::None) != Drag::None) {
                drag_source_ = e;
                break;
            }
        }
        // focus() sends blur and focus events, and a handler of either may remove the target
        // before the mouse-down event goes out. Where nothing at or above the target may take
        // focus, the current focus stays.
        WatchedElements watched(context_, {target});
        if (Element* e = press_focus_target(target); e && e != focused_) focus(e);
        target = watched[0];
        if (!target) return;
    }
    Event event = pointer_event(event_type::kMouseDown, button, modifiers);
    dispatch_event(*target, event);
}

void InputController::mouse_up(int button, std::uint32_t modifiers) {
    update_hover(modifiers);
    Element* target = hovered_element();
    WatchedElements watched(context_, {target});
    if (target) {
        Event event = pointer_event(event_type::kMouseUp, button, modifiers);
        dispatch_event(*target, event);
    }
    // The other buttons send only the mouse-up event. Press, drag and click state belong to button
    // 0.
    if (button != 0) return;
    // Saved before the drag state is reset, because the click decision below still needs it.
    const bool was_dragging = dragging_;
    if (drag_source_ && dragging_) {
        Event event = pointer_event(event_type::kDragEnd, 0, modifiers);
        // The drag is over before its last event goes out, so a handler that feeds in more input
        // finds no drag running.
        Element* source = drag_source_;
        drag_source_ = nullptr;
        dragging_ = false;
        dispatch_event(*source, event);
    }
    drag_source_ = nullptr;
    dragging_ = false;
    for (Element* e : active_chain_) e->set_pseudo_class(PseudoClass::Active, false);
    active_chain_.clear();
    Element* pressed = pressed_;
    pressed_ = nullptr;
    // Read back through the watcher, since the mouse-up and drag-end handlers may have removed the
    // target.
    target = watched[0];
    // A click needs press and release on the same element with no drag between. Pressing one child
    // of a button and releasing over another gives none, even though both lie in the button.
    if (!was_dragging && target && pressed == target) {
        Event event = pointer_event(event_type::kClick, 0, modifiers);
        dispatch_event(*target, event);
    }
}

void InputController::scroll_by(Element& container, float dx, float dy) {
    // A smooth scroll still running here would pull the offset back to its old goal on the next
    // update.
    std::erase_if(animations_, [&](const Animation& a) { return a.element == &container; });
    container.set_scroll_offset(container.scroll_left() + dx, container.scroll_top() + dy);
}

void InputController::mouse_wheel(float delta_x, float delta_y, std::uint32_t modifiers) {
    update_hover(modifiers);
    Element* target = hovered_element();
    if (!target) return;
    WatchedElements watched(context_, {target});
    Event event = pointer_event(event_type::kMouseScroll, -1, modifiers);
    event.wheel_delta_x = delta_x;
    event.wheel_delta_y = delta_y;
    dispatch_event(*target, event);
    // Stopping propagation is how a handler keeps the wheel from scrolling.
    if (event.propagation_stopped || !watched[0]) return;
    const float step = kWheelStepDp * context_.dp_ratio();
    // The nearest container that can still move that way takes the scroll.
    for (Element* e = watched[0]; e; e = e->parent()) {
        const bool vertical = delta_y != 0.0f && scroll_range(*e, true) > 0.0f;
        const bool horizontal = delta_x != 0.0f && scroll_range(*e, false) > 0.0f;
        if (!vertical && !horizontal) continue;
        // One container takes the whole event. If it scrolls only vertically, the horizontal part
        // of a diagonal wheel is dropped and does not pass to an ancestor.
        scroll_by(*e, horizontal ? delta_x * step : 0.0f, vertical ? delta_y * step : 0.0f);
        break;
    }
}

Element* InputController::keyboard_target() const {
    if (focused_) return focused_;
    // Searches from the highest index down. The test comes before the decrement, so index 0 is
    // still visited and a count of zero ends the loop without wrapping the unsigned index.
    for (std::size_t i = context_.document_count(); i-- > 0;) {
        if (context_.document(i)->is_shown()) return context_.document(i);
    }
    return nullptr;
}

void InputController::key_down(KeyIdentifier key, std::uint32_t modifiers) {
    Element* target = keyboard_target();
    if (!target) return;
    WatchedElements watched(context_, {target});
    Event event;
    event.type = std::string(event_type::kKeyDown);
    event.key = key;
    event.modifiers = modifiers;
    event.clipboard = clipboard_;
    dispatch_event(*target, event);
    if (event.propagation_stopped || !watched[0]) return;
    // Tab and arrow moves start from the element that received the key, even if a handler has
    // moved the focus since. Return instead clicks whatever is focused by now.
    target = watched[0];

    Element* next = nullptr;
    switch (key) {
        case KeyIdentifier::Tab:
            next = find_next_tab_stop(*target, (modifiers & kModifierShift) == 0);
            break;
        case KeyIdentifier::Up:
            next = find_nav_target(*target, NavDirection::Up);
            break;
        case KeyIdentifier::Right:
            next = find_nav_target(*target, NavDirection::Right);
            break;
        case KeyIdentifier::Down:
            next = find_nav_target(*target, NavDirection::Down);
            break;
        case KeyIdentifier::Left:
            next = find_nav_target(*target, NavDirection::Left);
            break;
        case KeyIdentifier::Return:
            if (focused_) {
                // This click carries the last mouse position, not a point in the focused element.
                Event click = pointer_event(event_type::kClick, 0, modifiers);
                dispatch_event(*focused_, click);
            }
            return;
        default:
            return;
    }
    if (next && focus(next)) scroll_into_view(*next, ScrollBehavior::Instant);
}

void InputController::key_up(KeyIdentifier key, std::uint32_t modifiers) {
    Element* target = keyboard_target();
    if (!target) return;
    Event event;
    event.type = std::string(event_type::kKeyUp);
    event.key = key;
    event.modifiers = modifiers;
    dispatch_event(*target, event);
}

void InputController::text_input(std::string_view utf8) {
    // Unlike keys, text has no document to fall back on and is dropped when nothing is focused.
    if (!focused_ || utf8.empty()) return;
    Event event;
    event.type = std::string(event_type::kTextInput);
    event.text = std::string(utf8);
    dispatch_event(*focused_, event);
}

// Returns false for null, for an element outside this context's documents, and for one that is
// hidden or refuses focus. These checks come before blur(), so a refused request leaves the
// current focus alone.
bool InputController::focus(Element* element) {
    if (!element || !element->owner_document() || &element->owner_document()->context() != &context_) return false;
    // Counts as success but sends no events.
    if (element == focused_) return true;
    if (!is_shown_in_tree(*element) || !focus_allowed(*element)) return false;
    // The blur handlers run before the new element takes focus and may remove it. The call then
    // fails, though the old element has already lost its focus.
    WatchedElements watched(context_, {element});
    blur();
    element = watched[0];
    if (!element) return false;
    focused_ = element;
    element->set_pseudo_class(PseudoClass::Focus, true);
    dispatch_event(*element, event_type::kFocus, false);
    return true;
}

void InputController::blur() {
    Element* old = focused_;
    if (!old) return;
    // Cleared before the event, so a handler that calls blur() again returns at once.
    focused_ = nullptr;
    old->set_pseudo_class(PseudoClass::Focus, false);
    dispatch_event(*old, event_type::kBlur, false);
}

std::string InputController::cursor() const {
    const Element* hovered = hovered_element();
    return hovered ? hovered->computed(P::Cursor).string_value() : std::string();
}

// Walks outward through the clipping ancestors, moving each no further than needed. The box is
// carried along as it will sit after the inner scrolls, so smooth scrolls that have not moved yet
// still give the outer levels the right position.
void InputController::scroll_into_view(Element& element, ScrollBehavior behavior) {
    Rect box = geometry::placement_of(element).border_box;
    for (Element* a = element.parent(); a; a = a->parent()) {
        if (!geometry::clips_overflow(*a)) continue;
        // Smooth scrolls aim from where a running animation is heading.
        float left = a->scroll_left(), top = a->scroll_top();
        for (const Animation& animation : animations_) {
            if (animation.element == a) {
                left = animation.left;
                top = animation.top;
            }
        }
        const Rect view = geometry::padding_box(*a, geometry::placement_of(*a).border_box);
        // The box as it will sit once the scroll offsets below this level have moved.
        const float pending_x = a->scroll_left() - left;
        // Corrects for a scroll under way. With the offset at 0 and an animation heading for 100,
        // a box now at y 150 is treated as being at 50.
        const float pending_y = a->scroll_top() - top;
        const float bx = box.x + pending_x, by = box.y + pending_y;
        const float dx = nearest_delta(bx, bx + box.width, view.x, view.x + view.width);
        const float dy = nearest_delta(by, by + box.height, view.y, view.y + view.height);
        // std::clamp needs its bounds in order, so the maximum offsets must not be negative.
        const float new_left = std::clamp(left + dx, 0.0f, a->max_scroll_left());
        const float new_top = std::clamp(top + dy, 0.0f, a->max_scroll_top());
        // Uses the move left after clamping, not the wanted one. In a view from 0 to 200, a box at
        // y 250 and 30 high needs 80; if the range allows it, the next ancestor sees the box at
        // 170.
        box.x = bx - (new_left - left);
        box.y = by - (new_top - top);
        // Replaces any earlier animation, so an element has at most one. If it already sits at the
        // new goal, none is added.
        std::erase_if(animations_, [&](const Animation& anim) { return anim.element == a; });
        if (behavior == ScrollBehavior::Instant) {
            a->set_scroll_offset(new_left, new_top);
        } else if (new_left != a->scroll_left() || new_top != a->scroll_top()) {
            animations_.push_back({a, new_left, new_top});
        }
    }
}

void InputController::update(double seconds) {
    if (auto* field = dynamic_cast<TextInput*>(focused_)) field->advance_caret_blink(seconds);
    // Eases toward the target, covering most of the way within a quarter of a second.
    const float t = static_cast<float>(1.0 - std::exp(-seconds * 12.0));
    for (Animation& a : animations_) {
        float left = a.element->scroll_left() + (a.left - a.element->scroll_left()) * t;
        float top = a.element->scroll_top() + (a.top - a.element->scroll_top()) * t;
        // Easing alone only approaches the goal. Snapping within half a pixel on both axes lets
        // the equality test below end the animation.
        if (std::abs(a.left - left) < 0.5f && std::abs(a.top - top) < 0.5f) {
            left = a.left;
            top = a.top;
        }
        a.element->set_scroll_offset(left, top);
    }
    std::erase_if(animations_, [](const Animation& a) {
        return a.element->scroll_left() == a.left && a.element->scroll_top() == a.top;
    });
}

// Forward, the element's own descendants come first. Both directions then try the siblings further
// along at each level up to the document, next the document itself, and at last wrap round to its
// far end.
Element* InputController::find_next_tab_stop(Element& from, bool forward) {
    if (forward) {
        for (std::size_t i = 0; i < from.child_count(); ++i) {
            if (from.child(i)->is_text()) continue;
            if (Element* found = find_in_subtree(*from.child(i), true)) return found;
        }
    }
    Element* document = from.owner_document();
    if (!document) return nullptr;
    for (Element* child = &from; child != document && child->parent(); child = child->parent()) {
        Element& parent = *child->parent();
        const std::size_t count = parent.child_count();
        // Skips siblings up to and including the child just climbed from. With four children and
        // the child at index 1, forward tries 2 and 3, and backward tries 0.
        bool passed = false;
        for (std::size_t n = 0; n < count; ++n) {
            Element* sibling = parent.child(forward ? n : count - 1 - n);
            if (sibling == child) {
                passed = true;
                continue;
            }
            if (!passed || sibling->is_text()) continue;
            if (Element* found = find_in_subtree(*sibling, forward)) return found;
        }
    }
    if (&from != document && is_visible(*document) && focus_allowed(*document) && is_tab_stop(*document))
        return document;
    // Wrap around at the document.
    const std::size_t count = document->child_count();
    for (std::size_t n = 0; n < count; ++n) {
        Element& child = *document->child(forward ? n : count - 1 - n);
        if (child.is_text()) continue;
        // The wrap may come back to the starting element when it is the only tab stop. focus()
        // then succeeds without events.
        if (Element* found = find_in_subtree(child, forward)) return found;
    }
    return nullptr;
}

Element* InputController::find_nav_target(Element& from, NavDirection direction) {
    // Indexed by the direction's enum value, so this order must match NavDirection.
    static constexpr P kNavProperty[] = {P::NavUp, P::NavRight, P::NavDown, P::NavLeft};
    const Property& nav = from.computed(kNavProperty[static_cast<int>(direction)]);
    Document* document = from.owner_document();
    if (!document) return nullptr;
    if (nav.unit() == Unit::String) {
        std::string_view name = nav.string_value();
        if (!name.starts_with('#')) return nullptr;
        // Visibility is not tested here. focus() refuses a target that cannot be shown or focused.
        Element* target = find_by_id(*document, name.substr(1));
        return target && target != &from ? target : nullptr;
    }
    if (nav.keyword_as(Nav::None) != Nav::Auto) return nullptr;

    // Auto: the tab stop past the origin's edge that way, nearest by the gap along the move plus
    // twice the miss across it.
    std::vector<Element*> candidates;
    collect_tab_stops(*document, candidates);
    const Rect origin = geometry::placement_of(from).border_box;
    Element* best = nullptr;
    float best_score = std::numeric_limits<float>::infinity();
    for (Element* candidate : candidates) {
        // collect_tab_stops does not ask whether the document itself is shown, so the full test is
        // made here.
        if (candidate == &from || !is_shown_in_tree(*candidate)) continue;
        const Rect box = geometry::placement_of(*candidate).border_box;
        float gap = 0.0f, miss = 0.0f;
        const bool vertical = direction == NavDirection::Up || direction == NavDirection::Down;
        switch (direction) {
            case NavDirection::Up:
                gap = origin.y - (box.y + box.height);
                break;
            case NavDirection::Down:
                gap = box.y - (origin.y + origin.height);
                break;
            case NavDirection::Left:
                gap = origin.x - (box.x + box.width);
                break;
            case NavDirection::Right:
                gap = box.x - (origin.x + origin.width);
                break;
        }
        // Allows half a pixel of overlap, so boxes that touch still count. Anything reaching
        // further back over the origin's edge is not in that direction.
        if (gap < -0.5f) continue;
        if (vertical) {
            // Zero when the two boxes overlap across the move, else the distance between their
            // nearest edges.
            miss = std::max({0.0f, box.x - (origin.x + origin.width), origin.x - (box.x + box.width)});
        } else {
            miss = std::max({0.0f, box.y - (origin.y + origin.height), origin.y - (box.y + box.height)});
        }
        // Moving right from a box 100 wide and 40 high at (0, 0), a box at x 120 in the same row
        // scores 20. One at (105, 60) scores 5 + 2 * 20 = 45 and loses, though its gap is smaller.
        const float score = std::max(0.0f, gap) + 2.0f * miss;
        // Strict, so the earlier element in document order wins a tie.
        if (score < best_score) {
            best_score = score;
            best = candidate;
        }
    }
    return best;
}

}  // namespace vantordoc
