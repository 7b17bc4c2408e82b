#include "vantorui/document.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "vantordoc/document.h"
#include "vantordoc/events.h"
#include "vantordoc/form_controls.h"
#include "vantordoc/input.h"
#include "vantordoc/layout.h"
#include "vantorui/engine.h"
#include "vantorui/ui_input.h"

namespace vantorui {

namespace {

using P = vantordoc::PropertyId;

// Names documents apart in logs and the inspector.
std::atomic<std::uint32_t> next_document_number{0};

enum class Axis { None = 0, Vertical = 2, Horizontal = 3 };

// One arrow key's move.
struct Move {
    int step;
    Axis axis;
    NavDirection direction;
};

std::optional<Move> move_for(vantordoc::KeyIdentifier key) {
    using vantordoc::KeyIdentifier;
    switch (key) {
        case KeyIdentifier::Left:
            return Move{-1, Axis::Horizontal, NavDirection::Left};
        case KeyIdentifier::Up:
            return Move{-1, Axis::Vertical, NavDirection::Up};
        case KeyIdentifier::Right:
            return Move{+1, Axis::Horizontal, NavDirection::Right};
        case KeyIdentifier::Down:
            return Move{+1, Axis::Vertical, NavDirection::Down};
        default:
            return std::nullopt;
    }
}

Axis axis_of(NavContainerType type) {
    switch (type) {
        case NavContainerType::Vertical:
        case NavContainerType::VerticalGrid:
            return Axis::Vertical;
        case NavContainerType::Horizontal:
        case NavContainerType::HorizontalGrid:
            return Axis::Horizontal;
        case NavContainerType::Free:
            break;
    }
    return Axis::None;
}

bool is_grid(NavContainerType type) {
    return type == NavContainerType::VerticalGrid || type == NavContainerType::HorizontalGrid;
}

struct Box {
    float x1, y1, x2, y2;
};

// A length of the computed style in px; percentages of padding refer to the containing width.
float inset_px(const vantordoc::Element& element, P id, float containing_width) {
    const vantordoc::Property& value = element.computed(id);
    return value.unit() == vantordoc::Unit::Percent ? value.number_value() / 100.0f * containing_width
                                                    : value.number_value();
}

// The content box in document coordinates, from the last layout.
Box content_box(const Element& element) {
    const vantordoc::Element& engine = *element.get_base();
    const vantordoc::Rect border = vantordoc::document_border_box(engine);
    const float containing = engine.parent() != nullptr ? engine.parent()->layout_box().content_width : 0.0f;
    const float left = inset_px(engine, P::BorderLeftWidth, containing) + inset_px(engine, P::PaddingLeft, containing);
    const float top = inset_px(engine, P::BorderTopWidth, containing) + inset_px(engine, P::PaddingTop, containing);
    const float x = border.x + left;
    const float y = border.y + top;
    return {x, y, x + engine.layout_box().content_width, y + engine.layout_box().content_height};
}

bool lies_on_side(const Box& origin, const Box& candidate, NavDirection direction) {
    switch (direction) {
        case NavDirection::Up:
            return candidate.y2 <= origin.y1;
        case NavDirection::Right:
            return candidate.x1 >= origin.x2;
        case NavDirection::Down:
            return candidate.y1 >= origin.y2;
        case NavDirection::Left:
            return candidate.x2 <= origin.x1;
    }
    return false;
}

// The smaller of the two opposite-edge distances along one axis.
float edge_distance(float origin_low, float origin_high, float low, float high) {
    return std::min(std::abs(origin_low - high), std::abs(origin_high - low));
}

// Inside a Free container: the nearest target lying wholly on the side of the move, by the
// distance along the move, then across it; the earlier one on a full tie.
Element* nearest_in_direction(const Element& container, const Element& origin, const Move& move) {
    const Box from = content_box(origin);
    Element* best = nullptr;
    float best_main = std::numeric_limits<float>::infinity();
    float best_cross = std::numeric_limits<float>::infinity();
    for (Element* candidate : container.get_nav_children()) {
        if (candidate == &origin) {
            continue;
        }
        const Box box = content_box(*candidate);
        if (!lies_on_side(from, box, move.direction)) {
            continue;
        }
        const float horizontal = edge_distance(from.x1, from.x2, box.x1, box.x2);
        const float vertical = edge_distance(from.y1, from.y2, box.y1, box.y2);
        const float main = move.axis == Axis::Horizontal ? horizontal : vertical;
        const float cross = move.axis == Axis::Horizontal ? vertical : horizontal;
        if (main < best_main || (main == best_main && cross < best_cross)) {
            best = candidate;
            best_main = main;
            best_cross = cross;
        }
    }
    return best;
}

// Where a target sits in its container's navigation list; none when it is not listed.
std::optional<std::size_t> position_in(const Element& container, const Element& child) {
    const std::vector<Element*>& list = container.get_nav_children();
    const auto found = std::find(list.begin(), list.end(), &child);
    if (found == list.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - list.begin());
}

// Whether navigation can start from the element: the document, or an element its container lists
// (the lists leave out whatever is disabled or hidden, or sits under what is).
bool is_listed(const Element& element) {
    const Element* container = element.get_nav_container();
    return container == nullptr || position_in(*container, element).has_value();
}

bool inside(const std::vector<Element*>& list, std::ptrdiff_t index) {
    return index >= 0 && index < static_cast<std::ptrdiff_t>(list.size());
}

}  // namespace

Document::Document(ResourceId resource_id, vantordoc::Document* document) : Element(resource_id, document) {
    set_width(100, Unit::Percent);
    set_height(100, Unit::Percent);
    set_as_nav_container(NavContainerType::Vertical);
    set_id("Document #" + std::to_string(next_document_number++));
    register_listeners(event_mask(EventType::Focus) | event_mask(EventType::Update) | event_mask(EventType::Navigate));
}

Document::~Document() = default;

std::uint32_t Document::track_focus(Element* element) {
    const std::uint32_t focusability = element->get_focusability();
    if (focusability == focusable_tab_stop) {
        last_hovered = element;
        // While the mouse drives, the focus a click left on another control shows no look beside
        // the hovered one's: one element looks focused. A field being typed in keeps its focus.
        vantordoc::InputController* input = get_engine_input();
        const vantordoc::Element* focused = input != nullptr ? input->focused_element() : nullptr;
        if (is_mouse_active() && focused != nullptr && focused != element->get_base() &&
            dynamic_cast<const vantordoc::TextInput*>(focused) == nullptr &&
            dynamic_cast<const vantordoc::Select*>(focused) == nullptr) {
            input->blur();
        }
    }
    return focusability;
}

void Document::forget_element(Element* element) {
    if (last_focused == element) {
        last_focused = nullptr;
    }
    if (last_hovered == element) {
        last_hovered = nullptr;
    }
}

void Document::queue_update_once() {
    if (focus_update_pending == 0) {
        focus_update_pending = 1;
        queue_update();
    }
}

void Document::process_event(const Event& event) {
    if (event.type != EventType::Update || focus_update_pending == 0) {
        return;
    }
    if (Element* focused = get_current_context().get_focused_element()) {
        last_focused = focused;
    }
    focus_update_pending = 0;
}

namespace {

// The element a move from `origin` goes to: a sibling in the container whose axis is the move's,
// a neighbouring grid part at the same position, or the nearest target of a Free container,
// looking outwards one container at a time. The outermost container itself when nothing is there.
Element* search(Element* origin, std::ptrdiff_t carried, const Move& move) {
    Element* p = origin;
    Element* q = p->get_nav_container();
    if (q == nullptr) {
        return p;
    }
    while (true) {
        const std::vector<Element*>& list = q->get_nav_children();
        const std::optional<std::size_t> position = position_in(*q, *p);
        if (!position) {
            return nullptr;
        }
        const auto c = static_cast<std::ptrdiff_t>(*position);
        const NavContainerType q_type = q->get_nav_container_type();
        const NavContainerType p_type = p->get_nav_container_type();
        if (carried >= 0 && is_grid(q_type) && is_grid(p_type) && p_type != q_type && inside(list, c + move.step)) {
            const std::vector<Element*>& part = list[static_cast<std::size_t>(c + move.step)]->get_nav_children();
            // A grid part without targets is no place to go; the move goes on as if there were none.
            if (!part.empty()) {
                return part[std::min(static_cast<std::size_t>(carried), part.size() - 1)];
            }
        }
        if (axis_of(q_type) == move.axis) {
            if (inside(list, c + move.step)) {
                return list[static_cast<std::size_t>(c + move.step)];
            }
            if (static_cast<Axis>(q_type) == move.axis && q->is_nav_wrapping()) {
                return move.step > 0 ? list.front() : list.back();
            }
            carried = -1;
        } else if (is_grid(q_type)) {
            carried = c;
        } else if (q_type == NavContainerType::Free) {
            if (Element* nearest = nearest_in_direction(*q, *p, move)) {
                return nearest;
            }
            carried = -1;
        } else {
            carried = -1;
        }
        p = q;
        q = p->get_nav_container();
        if (q == nullptr) {
            return p;
        }
    }
}

// Into a target container: along its axis the first (forwards) or last (backwards) target,
// across it the primary-focus target, else the one nearest the origin by edge distance.
Element* descend(Element* target, const Element* origin, const Move& move) {
    const Box from = content_box(*origin);
    while (!target->get_nav_children().empty()) {
        const std::vector<Element*>& list = target->get_nav_children();
        if (axis_of(target->get_nav_container_type()) == move.axis) {
            target = move.step > 0 ? list.front() : list.back();
            continue;
        }
        const auto primary =
            std::find_if(list.begin(), list.end(), [](const Element* e) { return e->is_primary_focus_target(); });
        if (primary != list.end()) {
            target = *primary;
            continue;
        }
        Element* nearest = nullptr;
        float best = std::numeric_limits<float>::infinity();
        for (Element* child : list) {
            if (child == origin) {
                continue;
            }
            const Box box = content_box(*child);
            const float distance = std::min({std::abs(from.x1 - box.x2), std::abs(from.x2 - box.x1),
                                             std::abs(from.y1 - box.y2), std::abs(from.y2 - box.y1)});
            if (distance < best) {
                best = distance;
                nearest = child;
            }
        }
        if (nearest == nullptr) {
            return nullptr;
        }
        target = nearest;
    }
    return target;
}

// The first target inside a container: its primary-focus target at each level, else its first.
Element* first_target(Element* container) {
    Element* target = container;
    while (!target->get_nav_children().empty()) {
        const std::vector<Element*>& list = target->get_nav_children();
        const auto primary =
            std::find_if(list.begin(), list.end(), [](const Element* e) { return e->is_primary_focus_target(); });
        target = primary != list.end() ? *primary : list.front();
    }
    return target;
}

// Where the focus goes when the focused element has left the navigation lists (it, or an element
// above it, was disabled or hidden): the nearest listed element above it, entered at its first
// target, else the document's first target. Null when the document has none.
Element* recovery_target(Document& document, const Element& lost) {
    for (Element* above = lost.get_parent(); above != nullptr && above != &document; above = above->get_parent()) {
        // A listed container has targets; any other listed element is a target itself.
        if (is_listed(*above) &&
            (!above->get_nav_children().empty() || above->get_focusability() == focusable_tab_stop)) {
            return first_target(above);
        }
    }
    Element* first = first_target(&document);
    return first != &document ? first : nullptr;
}

}  // namespace

bool Document::handle_raw_event(vantordoc::Event& event) {
    if (event.type != vantordoc::event_type::kKeyDown || event.phase != vantordoc::EventPhase::Bubble ||
        event.propagation_stopped) {
        return false;
    }
    const std::optional<Move> move = move_for(event.key);
    if (!move) {
        return false;
    }
    Element* focused = get_current_context().get_focused_element();
    // Visibility and focus rules read computed values, which must be current for this move.
    static_cast<vantordoc::Document*>(base)->update_style();
    nav_children.clear();
    collect_nav_children(this, focused);
    if (focused == nullptr) {
        return false;
    }
    Element* next = nullptr;
    if (!is_listed(*focused)) {
        // The move lands there: where the focus was is no longer a place to move from.
        next = recovery_target(*this, *focused);
    } else {
        Element* target = search(focused, -1, *move);
        if (target == this) {
            event.stop_propagation();
            return true;
        }
        next = target != nullptr ? descend(target, focused, *move) : nullptr;
    }
    if (next == nullptr) {
        return false;
    }
    event.stop_propagation();
    next->focus();
    queue_update_once();
    return true;
}

}  // namespace vantorui
