#pragma once

// The events for the mods' callbacks: every event an element delivers is copied once for each
// mod callback registered on it. The copies go to the installed consumer (what runs the mods'
// callbacks); while none is installed nothing is kept, so nothing grows without bound.

#include <functional>

#include "vantorui/element.h"

namespace vantorui {

struct QueuedCallback {
    ResourceId resource;  // the element that delivered the event
    Event event;          // a full copy
    UICallback callback;  // the registration the entry is for
};

// Any thread; one thread's entries reach the consumer in order.
void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback);

// Installs the consumer (an empty function removes it). It runs on the thread that delivers the
// event, with the element's context open.
void set_ui_callback_consumer(std::function<void(QueuedCallback)> consumer);

}  // namespace vantorui
