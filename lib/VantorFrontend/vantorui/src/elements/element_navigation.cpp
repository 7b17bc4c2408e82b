// Navigation data of elements: containers and their targets, focusability, and the tab-order
// searches over engine elements.

#include <algorithm>

#include "vantordoc/document.h"
#include "vantordoc/input.h"
#include "vantorui/element.h"
#include "vantorui/engine.h"

namespace vantorui {

namespace {

using P = vantordoc::PropertyId;

// Visible as the engine shows it: displayed and not hidden (the element itself, not its ancestors).
bool is_visible(const vantordoc::Element& element) {
    return element.computed(P::Display).keyword_as(vantordoc::Display::Block) != vantordoc::Display::None &&
           element.computed(P::Visibility).keyword_as(vantordoc::Visibility::Visible) == vantordoc::Visibility::Visible;
}

bool focus_allowed(const vantordoc::Element& element) {
    return element.computed(P::Focus).keyword_as(vantordoc::Focus::Auto) != vantordoc::Focus::None;
}

bool is_tab_stop(const vantordoc::Element& element) {
    return element.computed(P::TabIndex).keyword_as(vantordoc::TabIndex::None) == vantordoc::TabIndex::Auto;
}

// The first focusable result over children in search order, skipping text runs.
template <typename Search>
vantordoc::Element* first_in_children(vantordoc::Element& parent, bool forward, Search&& search) {
    // With three children a forward search visits 0, 1, 2 and a backward one 2, 1, 0. With no
    // children the loop body never runs, so the unsigned count - 1 cannot wrap.
    const std::size_t count = parent.child_count();
    for (std::size_t n = 0; n < count; ++n) {
        vantordoc::Element* child = parent.child(forward ? n : count - 1 - n);
        if (child->is_text()) {
            continue;
        }
        if (vantordoc::Element* found = search(child)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

// Marks this element as a container and enters it in the list of the nearest container above it.
// The find keeps a second call from adding it twice; with no container above, only the element's
// own fields change.
void Element::set_as_nav_container(NavContainerType type) {
    is_nav_container = true;
    nav_container_type = type;
    if (Element* container = get_nav_container()) {
        if (std::find(container->nav_children.begin(), container->nav_children.end(), this) ==
            container->nav_children.end()) {
            container->nav_children.push_back(this);
        }
    }
}

// The walk starts at the parent, so a container gets the one enclosing it and never itself; null
// means there is none.
Element* Element::get_nav_container() const {
    for (Element* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent) {
        if (ancestor->is_nav_container) {
            return ancestor;
        }
    }
    return nullptr;
}

// Hidden, disabled or focus-barred elements are not focusable at all. Only this element's own
// state is read, so a hidden ancestor has to be ruled out by the caller, as collect_nav_children
// does by not descending into one.
std::uint32_t Element::get_focusability() const {
    if (!is_visible(*base) || !enabled || !focus_allowed(*base)) {
        return not_focusable;
    }
    return is_tab_stop(*base) ? focusable_tab_stop : focusable_not_tab_stop;
}

// The automatic tab index is what is_tab_stop looks for, so afterwards get_focusability depends on
// visibility, the enabled flag and the focus property.
void Element::enable_focus() {
    set_tab_index_auto();
    set_focusable(true);
    for (NavDirection direction : {NavDirection::Up, NavDirection::Down, NavDirection::Left, NavDirection::Right}) {
        set_nav_auto(direction);
    }
}

bool Element::focus() {
    vantordoc::InputController* input = get_engine_input();
    return input != nullptr && input->focus(base);
}

void Element::scroll_into_view(bool smooth) {
    vantordoc::InputController* input = get_engine_input();
    if (input != nullptr && base != nullptr) {
        input->scroll_into_view(*base, smooth ? vantordoc::ScrollBehavior::Smooth : vantordoc::ScrollBehavior::Instant);
    }
}

// Appends the targets below this element to the container's list, depth first in child order.
// Nothing is cleared here for the container passed in, so the caller must empty its list first or
// old entries stay.
void Element::collect_nav_children(Element* container, Element* focused) {
    if (!is_visible(*base)) {
        return;
    }
    for (Element* child : children) {
        // The focused element is always a target, so navigation can start from it; a focused
        // container's own list is made again too, as a move may enter it.
        if (child == focused) {
            container->nav_children.push_back(child);
            if (child->is_nav_container) {
                child->nav_children.clear();
                child->collect_nav_children(child, focused);
            }
            continue;
        }
        if (!is_visible(*child->base) || !child->enabled) {
            continue;
        }
        // A nested container is entered before its own targets are known; the entry is provisional
        // and may be taken back below.
        if (child->get_focusability() == focusable_tab_stop || child->is_nav_container) {
            container->nav_children.push_back(child);
        }
        if (child->is_nav_container) {
            child->nav_children.clear();
            child->collect_nav_children(child, focused);
            // An inner container that is itself a tab stop but has no targets was dropped by the
            // first pass. This second pass looks at tab stops alone, so it can still list that
            // inner container as a target.
            if (child->nav_children.empty()) {
                child->collect_focusable_descendants(child);
            }
            // The recursion above wrote only to the child's list, so the last entry of the
            // container's list is still this child and pop_back removes the right one.
            if (child->nav_children.empty()) {
                container->nav_children.pop_back();
            }
        } else {
            child->collect_nav_children(container, focused);
        }
    }
}

// Stops at the first tab stop on each branch: elements inside a tab stop are not listed, while
// those inside other focusable elements are.
void Element::collect_focusable_descendants(Element* container) {
    for (Element* child : children) {
        const vantordoc::Element& engine = *child->base;
        if (!is_visible(engine) || !child->enabled || !focus_allowed(engine)) {
            continue;
        }
        if (is_tab_stop(engine)) {
            container->nav_children.push_back(child);
        } else {
            child->collect_focusable_descendants(container);
        }
    }
}

// The element is tested before its children in both directions, and a hidden or focus-barred one
// rules out its whole subtree. The Element enabled flag is not known at this level.
vantordoc::Element* find_focusable_in_subtree(vantordoc::Element* element, bool forward) {
    if (!is_visible(*element) || !focus_allowed(*element)) {
        return nullptr;
    }
    if (is_tab_stop(*element)) {
        return element;
    }
    return first_in_children(
        *element, forward, [forward](vantordoc::Element* child) { return find_focusable_in_subtree(child, forward); });
}

// Searches in widening steps: the element's own subtree (forward only), then the siblings beyond
// it at each level up to the document, then the document itself, and last the whole document from
// its start or end.
vantordoc::Element* find_next_focusable(vantordoc::Element* from, bool forward) {
    const auto search = [forward](vantordoc::Element* child) { return find_focusable_in_subtree(child, forward); };
    if (forward) {
        if (vantordoc::Element* found = first_in_children(*from, true, search)) {
            return found;
        }
    }
    vantordoc::Element* document = from->owner_document();
    if (document == nullptr) {
        return nullptr;
    }
    if (from != document) {
        // Each turn covers one level: on_path is the branch already dealt with, and its parent's
        // other children are the candidates.
        for (vantordoc::Element* on_path = from; on_path != document && on_path->parent() != nullptr;
             on_path = on_path->parent()) {
            vantordoc::Element& parent = *on_path->parent();
            bool passed = false;
            // Children up to and including on_path answer null. Among A, B, C with on_path B, a
            // forward search tries only C and a backward one only A.
            vantordoc::Element* found = first_in_children(parent, forward, [&](vantordoc::Element* child) {
                if (!passed) {
                    passed = child == on_path;
                    return static_cast<vantordoc::Element*>(nullptr);
                }
                return search(child);
            });
            if (found != nullptr) {
                return found;
            }
        }
        if (is_visible(*document) && focus_allowed(*document) && is_tab_stop(*document)) {
            return document;
        }
    }
    // Wraps around. The starting element is not excluded, so a lone tab stop can be returned as
    // its own successor.
    return first_in_children(*document, forward, search);
}

}  // namespace vantorui
