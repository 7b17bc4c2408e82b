#pragma once

// Internal: the record of one UI context, and the calling thread's open one.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "slot_table.h"
#include "vantorui/document.h"
#include "vantorui/ui_context.h"

namespace vantorui::detail {

struct PendingText {
    std::string text;
    ResourceId id;
};

// Members are destroyed in reverse order: the queues, the root-child list, the root, then the
// resource table, which deletes every remaining resource.
struct ContextData {
    // The root id is the first resource of the context, reserved before the root is built.
    explicit ContextData(vantordoc::Document* engine_document)
        : document(engine_document), root(ResourceId{*resources.reserve(0)}, engine_document) {}

    std::mutex lock;  // held by the thread that has the context open
    SlotTable<std::unique_ptr<Style>> resources;
    vantordoc::Document* document;
    Document root;  // its id is the context's root id
    Element* autofocus = nullptr;
    std::vector<Element*> root_children;  // elements made directly under the document wrapper
    std::unordered_set<std::uint32_t> pending_updates;
    std::vector<PendingText> pending_texts;
    bool captures_input = true;
    bool captures_mouse = true;
};

// The calling thread's open context, or null.
ContextData* current_record();

// Whether `element` is still the live resource under `id` in the calling thread's open context
// (the id read while it was alive). True when no context is open: there is nothing to tell by.
bool is_live_in_open_context(ResourceId id, const Element* element);

}  // namespace vantorui::detail
