#pragma once

// The events for the mods' callbacks: every event an element delivers is copied once for each
// mod callback registered on it, into one process-wide queue. The installed consumer (what runs
// the mods' callbacks) takes the copies off with `run_ui_callbacks`; while none is installed
// nothing is queued, so the queue never grows without bound.

#include <cstddef>
#include <functional>

#include "vantorui/element.h"

namespace vantorui {

struct QueuedCallback {
    ResourceId resource;  // the element that delivered the event
    Event event;          // a full copy
    UICallback callback;  // the registration the entry is for
};

// Any thread, lock-free; one thread's entries come off in the order it queued them.
void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback);

// Installs the consumer; an empty function removes it and drops what is still queued. Whoever
// installs one calls `run_ui_callbacks` regularly (once a frame).
void set_ui_callback_consumer(std::function<void(QueuedCallback)> consumer);

// Hands every queued entry to the consumer, on the calling thread, and returns how many. The
// consumer opens the context it needs (the registration's `callback.context`). One thread at a
// time.
std::size_t run_ui_callbacks();

}  // namespace vantorui
