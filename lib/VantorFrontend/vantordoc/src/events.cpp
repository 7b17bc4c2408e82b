/*
 * Delivers an event to its target, then to the target's ancestors if it bubbles, and last to the
 * target's default action. The path is fixed before any listener runs. A detach observer on the
 * document's context marks path entries that listeners take out of the tree, and marked elements
 * are skipped from then on.
 */
#include "vantordoc/events.h"

#include <algorithm>
#include <vector>

#include "vantordoc/document.h"
#include "geometry.h"

namespace vantordoc {

using geometry::is_within;

namespace {

void run_listeners(Element& element, Event& event) {
    // Copied: a listener may add or remove listeners on this element.
    std::vector<std::shared_ptr<const Element::Listener>> listeners;
    for (const Element::ListenerEntry& entry : element.event_listeners()) {
        if (entry.type == event.type) listeners.push_back(entry.listener);
    }
    event.current = &element;
    for (const auto& listener : listeners) (*listener)(event);
}

}  // namespace

void dispatch_event(Element& target, Event& event) {
    std::vector<Element*> path;  // target first
    for (Element* e = &target; e; e = e->parent()) path.push_back(e);
    std::vector<bool> gone(path.size(), false);

    Context* context = target.owner_document() ? &target.owner_document()->context() : nullptr;
    // Only the address matters: it names this call's observer, so a dispatch started by a listener
    // adds and removes its own.
    const int key = 0;
    if (context) {
        context->add_detach_observer(&key, [&](Element& root) {
            for (std::size_t i = 0; i < path.size(); ++i) {
                if (!gone[i] && is_within(path[i], &root)) gone[i] = true;
            }
        });
    }
    event.target = &target;
    event.phase = EventPhase::Target;
    run_listeners(target, event);
    if (event.bubbles) {
        event.phase = EventPhase::Bubble;
        // Stopping propagation spares further ancestors only; the current element's other
        // listeners and the default action still run.
        for (std::size_t i = 1; i < path.size() && !event.propagation_stopped; ++i) {
            if (!gone[i]) run_listeners(*path[i], event);
        }
    }
    // The observer refers to path and gone, so it must not outlive them.
    if (context) context->remove_detach_observer(&key);
    // A removed target may already be destroyed by its listener's caller; only a live one acts.
    if (!gone[0]) {
        event.current = &target;
        event.phase = EventPhase::Target;
        target.process_default_action(event);
    }
}

void dispatch_event(Element& target, std::string_view type, bool bubbles) {
    Event event;
    event.type = std::string(type);
    event.bubbles = bubbles;
    dispatch_event(target, event);
}

}  // namespace vantordoc
