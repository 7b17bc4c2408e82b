#pragma once

// The events for the mods' callbacks: every event an element delivers is copied once for each
// mod callback registered on it, into one process-wide queue. The installed consumer (the UI
// state installs the one that calls the mods' functions) takes the copies off with
// `run_ui_callbacks`, once a frame on the UI thread. Entries queued while no consumer is installed
// wait for the next one; past `max_waiting_callbacks` of them the queue stops taking more and
// says so in the log, so it never grows without bound and never loses an entry unseen.

#include <cstddef>
#include <functional>

#include "vantorui/element.h"

namespace vantorui {

struct QueuedCallback {
    ResourceId resource;  // the element that delivered the event
    Event event;          // a full copy
    UICallback callback;  // the registration the entry is for
};

inline constexpr std::size_t max_waiting_callbacks = 65536;

// Any thread, lock-free; one thread's entries come off in the order it queued them.
void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback);

// Installs the consumer; an empty function removes it, and what is queued waits for the next.
void set_ui_callback_consumer(std::function<void(QueuedCallback)> consumer);

// Hands every entry queued so far to the consumer, on the calling thread, and returns how many
// (none without a consumer). The consumer opens the context it needs (the registration's
// `callback.context`). One thread at a time.
std::size_t run_ui_callbacks();

}  // namespace vantorui
