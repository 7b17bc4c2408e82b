/*
 * Keeps the table of UI contexts and the resources inside them, and lets a thread work on one
 * context at a time. Opening a context takes its lock and sets the thread-local pair current_id
 * and current; the calls that create, queue or destroy resources check that pair and work on the
 * open record, and closing undoes both. A resource id is reserved first and filled by
 * add_resource, while element updates and texts wait in the record until process_updates delivers
 * them. Misuse goes through context_error, which shows a message and exits the program.
 * destroy_all_contexts takes the contexts down one after another.
 */
#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include "context_data.h"
#include "halvane/callbacks.h"
#include "vantordoc/document.h"
#include "vantordoc/input.h"
#include "vantorui/engine.h"
#include "vantorui/program_config.h"
#include "vantorui/ui_state.h"

namespace vantorui {

namespace detail {

namespace {

// The context table and the document map, under one recursive lock that is held only for short
// lookups, never while waiting for a context's own lock: a context's lock comes first.
struct Registry {
    // Recursive because teardown holds it while it destroys elements, and a lookup made on the
    // same thread from there locks it again.
    std::recursive_mutex mutex;
    SlotTable<ContextData> contexts;
    // Written by create_context. Contexts made with a null document share the placeholder, so its
    // entry names the newest of them.
    std::unordered_map<const vantordoc::Document*, ContextId> documents;
};

Registry& registry() {
    // Never destroyed: contexts hold engine documents that static destruction may already have
    // freed, and the program ends without destructors anyway.
    static auto* instance = new Registry;
    return *instance;
}

// The two are set and cleared together. A non-null current means this thread holds that record's
// lock, which is what lets the resource calls touch the record without locking.
thread_local ContextId current_id = no_context;
thread_local ContextData* current = nullptr;

ContextData* find_context(ContextId id) {
    // The lock covers the lookup alone. The pointer stays good after it because slots do not move
    // and contexts leave the table in destroy_all_contexts, through clear().
    std::lock_guard lock{registry().mutex};
    return registry().contexts.find(id.value());
}

// The record of a context that must be this thread's open one; otherwise the error for no open
// context or for another one.
ContextData& require_open(ContextId id, std::uint32_t none_open, std::uint32_t other_open) {
    if (current == nullptr) {
        context_error(none_open);
    }
    if (current_id != id) {
        context_error(other_open);
    }
    return *current;
}

// The record of a context the calling thread may open: no context open on it (error 0), and a
// live id (error 1).
ContextData& record_to_open(ContextId id) {
    if (current != nullptr) {
        context_error(0);
    }
    ContextData* record = find_context(id);
    if (record == nullptr) {
        context_error(1);
    }
    return *record;
}

ContextData& require_valid(ContextId id, std::uint32_t error) {
    ContextData* record = find_context(id);
    if (record == nullptr) {
        context_error(error);
    }
    return *record;
}

// The statics are built once, on first use, and are not freed. Every context created without a
// document gets this same one.
vantordoc::Document* placeholder_document() {
    static vantordoc::Context* context = new vantordoc::Context("placeholder", 0, 0);
    static vantordoc::Document* document = context->create_document("");
    return document;
}

// The position is the error number that callers pass: 5 is get_current_context with nothing open,
// 20 the internal error. Inserting a message in the middle would shift the numbers of those after
// it.
constexpr std::array<const char*, 21> context_error_messages{
    "Attempted to open a UI context without closing another UI context",
    "Attempted to open an invalid UI context",
    "Attempted to close a UI context without one being open",
    "Attempted to close a different UI context than the one that's open",
    "Attempted to destroy an invalid UI element",
    "Attempted to get the current UI context with no UI context open",
    "Attempted to create a UI resource with no open UI context",
    "Attempted to create a UI resource in a different UI context than the one that's open",
    "Attempted to update a UI element with no open UI context",
    "Attempted to update a UI element in a different UI context than the one that's open",
    "Attempted to set the text of a UI element with no open UI context",
    "Attempted to set the text of a UI element in a different UI context than the one that's open",
    "Attempted to get a UI resource with no open UI context",
    "Failed to get a UI resource from the current open UI context",
    "Attempted to destroy a UI resource with no open UI context",
    "Attempted to destroy a UI resource in a different UI context than the one that's open",
    "Attempted to destroy a UI resource that doesn't exist in the current context",
    "Attempted to get the document of an invalid UI context",
    "Attempted to get the autofocus element of an invalid UI context",
    "Attempted to set the autofocus element of an invalid UI context",
    "Internal error in UI context",
};

// Rebuilds the flag that live_ids puts into an id, since the slot itself stores just the
// generation. A slot that is reserved but not yet filled holds a null pointer and gives 0.
std::uint32_t resource_flags(const std::unique_ptr<Style>& resource) {
    return resource && resource->is_element() ? ResourceId::element_bit : 0;
}

// Removes every occurrence, because add_root_child does not check for duplicates and a leftover
// copy would dangle.
template <typename List>
void erase_all(List& list, const Element* element) {
    list.erase(std::remove(list.begin(), list.end(), element), list.end());
}

}  // namespace

ContextData* current_record() { return current; }

// With no context open there is nothing to look the id up in, and the answer is true. Otherwise
// the pointer is compared as well, because the same id can name another resource in a different
// context. An element whose slot destroy_resource has just released gives false.
bool is_live_in_open_context(ResourceId id, const Element* element) {
    if (current == nullptr) {
        return true;
    }
    std::unique_ptr<Style>* slot = current->resources.find(id.value());
    return slot != nullptr && slot->get() == element;
}

}  // namespace detail

using detail::ContextData;
using detail::current;
using detail::current_id;
using detail::registry;

// Callers such as require_valid dereference a null record right after this call, so control must
// not come back from it. The message comes without a final period, which is added here.
void fatal_context_error(std::string_view message) {
    const std::string text = "Fatal error in mod - " + std::string{message} + ".";
    show_error(text.c_str());
    wait_for_error_boxes();
    halvane::exit_program("lib/VantorFrontend/vantorui/src/core/ui_context", __LINE__, "context_error", 1);
}

void context_error(std::uint32_t error) {
    fatal_context_error(error < detail::context_error_messages.size() ? detail::context_error_messages[error]
                                                                      : "Unknown UI context error");
}

// Contexts -------------------------------------------------------------------------------------

ContextId create_context(vantordoc::Document* document) {
    // Settled before the table's lock is taken, so the engine document is not created under it.
    if (document == nullptr) {
        document = detail::placeholder_document();
    }
    std::optional<ContextId> id;
    {
        // Reserving the slot, filling the root's resource and entering the document in the map
        // happen under one lock, so no other thread finds the context half made.
        std::lock_guard lock{registry().mutex};
        if (const std::optional<std::uint32_t> slot = registry().contexts.reserve(0, document)) {
            id = ContextId{*slot};
            ContextData& record = *registry().contexts.find(id->value());
            // The root is a member of the record, yet its id is already live in the record's own
            // resource table. That slot gets a separate element over the same document, so looking
            // up the root's id finds a resource and not an empty slot.
            const ResourceId root_id = record.root.get_resource_id();
            *record.resources.find(root_id.value()) = std::make_unique<Element>(root_id, document);
            registry().documents[document] = *id;
        }
    }
    // Reported after the lock, which the UI thread takes at every frame and a box must not be
    // shown under.
    if (!id) {
        fatal_context_error("Attempted to create more UI contexts than the program can hold");
    }
    return *id;
}

// Needs no open context on this thread, because it opens the new one itself to set the document's
// source address under the context's lock.
ContextId create_context() {
    if (current != nullptr) {
        context_error(0);
    }
    vantordoc::Document* document = create_empty_document();
    if (document == nullptr) {
        fatal_context_error("Attempted to create a UI context before the UI has started");
    }
    const ContextId id = create_context(document);
    id.open();
    // Relative paths in the document resolve inside the assets folder.
    document->set_source_url(get_asset_path("").string());
    id.close();
    // The engine makes documents hidden: the context stays hidden until it is shown.
    return id;
}

// Waits until no other thread has the context open. The table's lock was already given back inside
// record_to_open, which keeps the order of a context's lock first and the table's second.
void ContextId::open() const {
    ContextData& record = detail::record_to_open(*this);
    record.lock.lock();
    current_id = *this;
    current = &record;
}

// Must run on the thread that opened the context, since the lock and the thread-local pair belong
// to it. The unlock comes first because it still needs current.
void ContextId::close() const {
    if (current == nullptr) {
        context_error(2);
    }
    if (current_id != *this) {
        context_error(3);
    }
    current->lock.unlock();
    current_id = no_context;
    current = nullptr;
}

bool ContextId::is_live() const { return detail::find_context(*this) != nullptr; }

// False means another thread has the context open. A context already open on the calling thread is
// not a false result but fatal error 0, even if it is this same one.
bool ContextId::try_open() const {
    ContextData& record = detail::record_to_open(*this);
    if (!record.lock.try_lock()) {
        return false;
    }
    current_id = *this;
    current = &record;
    return true;
}

// The result tells the caller whether it has to close the context again: false when it was open
// before the call. A different open context is fatal error 0.
bool ContextId::open_if_not_current() const {
    if (current != nullptr && current_id == *this) {
        return false;
    }
    open();
    return true;
}

ContextId close_current_context() {
    if (current == nullptr) {
        return no_context;
    }
    const ContextId id = current_id;
    id.close();
    return id;
}

ContextScope::ContextScope(ContextId context) : context_(context) {
    // Already open on this thread: the constructor returns before it closes or opens anything, so
    // scopes on one context can be nested.
    if (current != nullptr && current_id == context_) {
        return;
    }
    // Closing comes first because open() refuses a second context. It also means a thread does not
    // wait for one context's lock while holding another's, which could deadlock two threads that
    // go opposite ways.
    previous_ = close_current_context();
    context_.open();
    opened_ = true;
}

// Undoes the constructor in reverse. Reopening the previous context may wait, as another thread
// can have taken it in the meantime.
ContextScope::~ContextScope() {
    if (opened_) {
        context_.close();
    }
    if (previous_ != no_context) {
        previous_.open();
    }
}

ContextId get_current_context() {
    if (current == nullptr) {
        context_error(5);
    }
    return current_id;
}

ContextId get_context_from_document(const vantordoc::Document* document) {
    std::lock_guard lock{registry().mutex};
    const auto found = registry().documents.find(document);
    return found != registry().documents.end() ? found->second : no_context;
}

// This and the accessors after it need a live id but not an open context. They take the table's
// lock for the lookup and not the context's lock.
Document* ContextId::get_root_element() const { return &detail::require_valid(*this, 17).root; }

vantordoc::Document* ContextId::get_document() const { return detail::require_valid(*this, 17).document; }

Element* ContextId::get_autofocus_element() const { return detail::require_valid(*this, 18).autofocus; }

void ContextId::set_autofocus_element(Element* element) const { detail::require_valid(*this, 19).autofocus = element; }

Element* ContextId::get_recorded_focus_element() const {
    return detail::require_valid(*this, 17).root.get_last_focused();
}

// The capture flags are guarded by the table's lock and not by the context's, so they can be asked
// for while another thread has the context open. A dead id reads as false, and setting a flag on
// one does nothing.
bool ContextId::captures_input() const {
    std::lock_guard lock{registry().mutex};
    const ContextData* record = registry().contexts.find(value_);
    return record != nullptr && record->captures_input;
}

bool ContextId::captures_mouse() const {
    std::lock_guard lock{registry().mutex};
    const ContextData* record = registry().contexts.find(value_);
    return record != nullptr && record->captures_mouse;
}

void ContextId::set_captures_input(bool captures) const {
    std::lock_guard lock{registry().mutex};
    if (ContextData* record = registry().contexts.find(value_)) {
        record->captures_input = captures;
    }
}

void ContextId::set_captures_mouse(bool captures) const {
    std::lock_guard lock{registry().mutex};
    if (ContextData* record = registry().contexts.find(value_)) {
        record->captures_mouse = captures;
    }
}

Element* ContextId::get_focused_element() const {
    ContextData& record = detail::require_open(*this, 6, 7);
    const vantordoc::InputController* input = get_engine_input();
    const vantordoc::Element* focused = input != nullptr ? input->focused_element() : nullptr;
    if (focused == nullptr || focused->owner_document() != record.document) {
        return nullptr;
    }
    // The engine element identifies the resource: ids repeat across contexts.
    Element* found = nullptr;
    // The visit cannot stop early, so the test for found keeps the first match in index order.
    // Wrapper elements are passed over even when they stand for the focused engine element.
    record.resources.for_each_live([&](const std::unique_ptr<Style>& resource) {
        if (found == nullptr && resource && resource->is_element()) {
            auto* element = static_cast<Element*>(resource.get());
            if (!element->is_wrapper_element() && element->get_base() == focused) {
                found = element;
            }
        }
    });
    return found;
}

void ContextId::process_updates() const {
    if (current == nullptr || current_id != *this) {
        context_error(20);
    }
    ContextData& record = *current;
    // The set is moved out first, so an update that a handler queues goes into the fresh set and
    // waits for the next call instead of changing the set being walked.
    const std::unordered_set<std::uint32_t> updates = std::exchange(record.pending_updates, {});
    for (const std::uint32_t id : updates) {
        if (id == record.root.get_resource_id().value()) {
            record.root.handle_event(Event::update());
        } else if (ResourceId{id}.is_element()) {
            // A handler earlier in this loop may have destroyed the element. Its slot has then
            // moved on a generation: an id with low bits 0x00100005 is slot 5, generation 1, and
            // once the slot is at generation 2 the lookup gives null.
            if (std::unique_ptr<Style>* resource = record.resources.find(id); resource && *resource) {
                static_cast<Element*>(resource->get())->handle_event(Event::update());
            }
        }
    }
    // Taken after the update handlers have run, so texts they queued are applied in this same
    // call. They go in queue order, and of two texts for one element the later stays.
    const std::vector<detail::PendingText> texts = std::exchange(record.pending_texts, {});
    for (const detail::PendingText& pending : texts) {
        if (std::unique_ptr<Style>* resource = record.resources.find(pending.id.value());
            resource && *resource && (*resource)->is_element()) {
            static_cast<Element*>(resource->get())->get_base()->set_inner_markup(pending.text);
        }
    }
}

// Resources ------------------------------------------------------------------------------------

ResourceId ContextId::create_resource_id(bool is_element) const {
    ContextData& record = detail::require_open(*this, 6, 7);
    const std::optional<std::uint32_t> id = record.resources.reserve(is_element ? ResourceId::element_bit : 0);
    if (!id) {
        fatal_context_error("Attempted to create more UI resources than a UI context can hold");
    }
    return ResourceId{*id};
}

Style* ContextId::add_resource(ResourceId id, std::unique_ptr<Style> resource) const {
    ContextData& record = detail::require_open(*this, 6, 7);
    std::unique_ptr<Style>* slot = record.resources.find(id.value());
    if (slot == nullptr) {
        // Not an id reserved in this context: most likely one of another context.
        context_error(7);
    }
    *slot = std::move(resource);
    Style* stored = slot->get();
    if (stored->is_element()) {
        auto* element = static_cast<Element*>(stored);
        // The number is the whole id in decimal, flag and generation included: an element in slot
        // 5, generation 1, with bit 30 set ends in -1074790405.
        element->set_id(std::string{element->get_type_name()} + "-" + std::to_string(id.value()));
        record.pending_updates.insert(id.value());
    }
    return stored;
}

Style* ContextId::create_style() const {
    const ResourceId id = create_resource_id(false);
    return add_resource(id, std::make_unique<Style>(id));
}

// The id is looked up in whichever context is open. Ids repeat across contexts, so the caller must
// have the right one open; a reserved but unfilled id is error 13.
Style* ResourceId::get() const {
    if (current == nullptr) {
        context_error(12);
    }
    std::unique_ptr<Style>* resource = current->resources.find(value_);
    if (resource == nullptr || !*resource) {
        context_error(13);
    }
    return resource->get();
}

// The list does not own the element. destroy_resource takes it out again, and teardown destroys
// whatever is still listed.
void ContextId::add_root_child(Element* element) const {
    detail::require_open(*this, 6, 7).root_children.push_back(element);
}

void ContextId::queue_update(ResourceId id) const {
    if (current == nullptr) {
        context_error(8);
    }
    ContextData& record = *current;
    const bool live = record.resources.find(id.value()) != nullptr;
    // Error 9 covers both another open context and an id that is not live in this one. An id
    // queued twice before process_updates gives one update, because the queue is a set.
    if (current_id != *this || !(live || id == record.root.get_resource_id())) {
        context_error(9);
    }
    record.pending_updates.insert(id.value());
}

void ContextId::queue_set_text(Element* element, std::string text) const {
    ContextData& record = detail::require_open(*this, 10, 11);
    // The id is stored and not the pointer, so a text whose element is destroyed before
    // process_updates is dropped there.
    record.pending_texts.push_back({std::move(text), element->get_resource_id()});
}

void ContextId::destroy_element(Element* element) const { destroy_resource(element->get_resource_id()); }

void ContextId::destroy_resource(ResourceId id) const {
    ContextData& record = detail::require_open(*this, 14, 15);
    std::unique_ptr<Style>* slot = record.resources.find(id.value());
    if (slot == nullptr || !*slot) {
        context_error(16);
    }
    if ((*slot)->is_element()) {
        auto* element = static_cast<Element*>(slot->get());
        // Nothing may keep pointing at a deleted element: teardown walks the root-child list,
        // a parent destroys the children of its list, and focus goes to the recorded elements.
        record.root.forget_element(element);
        detail::erase_all(record.root_children, element);
        if (record.autofocus == element) {
            record.autofocus = nullptr;
        }
        if (element->get_parent() != nullptr) {
            element->get_parent()->forget_child(element);
        }
    }
    // A destroyed id waits in no queue: the set stays as small as what is alive.
    record.pending_updates.erase(id.value());
    // The resource leaves the table before its destructor runs. The destructor may destroy further
    // elements through this same method, and by then a lookup of this id finds nothing, so it
    // cannot be destroyed twice.
    std::unique_ptr<Style> resource = record.resources.release(id.value());
    resource.reset();
}

// Teardown -------------------------------------------------------------------------------------

void destroy_all_contexts() {
    // The calling thread's own context has to go first, since the loop below opens each context in
    // turn and a thread has one open at most.
    close_current_context();
    hide_all_contexts();
    {
        // The UI-state lock comes before the table's, as in a frame.
        std::lock_guard ui_lock{ui_state_mutex()};
        std::lock_guard lock{registry().mutex};
        // Hides the documents that are still shown after hide_all_contexts.
        registry().contexts.for_each_live([](ContextData& record) {
            if (record.document->is_shown()) {
                record.document->context().hide(record.document);
            }
        });
    }
    std::unique_lock registry_lock{registry().mutex};
    // A snapshot of the ids. The record references found from it stay valid while the table's lock
    // is released below, as slots do not move.
    const std::vector<std::uint32_t> ids = registry().contexts.live_ids([](const ContextData&) { return 0u; });
    for (const std::uint32_t value : ids) {
        ContextData& record = *registry().contexts.find(value);
        if (!record.lock.try_lock()) {
            // Another thread has it open and looks itself up in the table before it closes it:
            // wait for it with the table's lock released, then take that lock after the context's,
            // as every other thread does.
            registry_lock.unlock();
            record.lock.lock();
            registry_lock.lock();
        }
        // Sets by hand what open() would set, because the context's lock is already held here. The
        // destroy calls below check this pair.
        current_id = ContextId{value};
        current = &record;
        // The children go before the listed root children, while the context is open and their ids
        // can still be looked up.
        record.root.clear_children();
        // Each destruction takes the element out of the list.
        while (!record.root_children.empty()) {
            current_id.destroy_element(record.root_children.back());
        }
        // Elements made without a parent are in no list; with the context still open their
        // destructors can destroy their own children.
        for (const std::uint32_t resource : record.resources.live_ids(detail::resource_flags)) {
            std::unique_ptr<Style>* slot = record.resources.find(resource);
            // The ids are a snapshot too: a destructor earlier in the loop may have destroyed this
            // one already, and then the lookup gives null. Wrapper elements and plain styles stay
            // until the table is cleared.
            if (slot != nullptr && *slot && (*slot)->is_element() &&
                !static_cast<Element*>(slot->get())->is_wrapper_element()) {
                current_id.destroy_resource(ResourceId{resource});
            }
        }
        current_id = no_context;
        current = nullptr;
        // Unlocked before clear() destroys the record together with its lock.
        record.lock.unlock();
    }
    // Ids kept from before must not be used afterwards: the table starts again at slot 0,
    // generation 1, so an old id could name a new context.
    registry().contexts.clear();
    registry().documents.clear();
}

}  // namespace vantorui
