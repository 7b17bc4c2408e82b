#pragma once

// UI contexts and their resources. A context is one engine document with a root element over
// it and the styles and elements created in it. Any thread may build UI, but only inside a
// context it has opened: a thread has at most one context open, and a context is open on at
// most one thread (its lock). Misuse of these rules ends the program through `context_error`.
//
// Handles are plain 32-bit values: bits 0-19 the slot index (page x 4096 + slot), bits 20-29
// the slot's generation, bit 30 set for an element resource.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vantordoc {
class Document;
}

namespace vantorui {

class Document;
class Element;
class Style;

class ResourceId {
public:
    static constexpr std::uint32_t element_bit = 0x40000000u;

    constexpr ResourceId() = default;
    constexpr explicit ResourceId(std::uint32_t value) : value_(value) {}

    constexpr std::uint32_t value() const { return value_; }
    constexpr bool is_element() const { return (value_ & element_bit) != 0; }

    // The style or element under this id in the calling thread's open context; context errors
    // 12 (no context open) and 13 (no such resource). The context's root id gives the wrapper of
    // its document (an Element), not the root `Document`.
    Style* get() const;

    friend constexpr bool operator==(ResourceId, ResourceId) = default;

private:
    std::uint32_t value_ = 0xFFFFFFFFu;
};

// No resource (also no parent, at the mod interface), and the context root at the mod interface.
inline constexpr ResourceId no_resource{0xFFFFFFFFu};
inline constexpr ResourceId root_resource{0xFFFFFFFEu};

class ContextId {
public:
    constexpr ContextId() = default;
    constexpr explicit ContextId(std::uint32_t value) : value_(value) {}

    constexpr std::uint32_t value() const { return value_; }
    friend constexpr bool operator==(ContextId, ContextId) = default;

    // Whether the id names a context that has not been destroyed.
    bool is_live() const;
    // Opening waits while another thread has this context open.
    void open() const;
    void close() const;
    bool open_if_not_current() const;  // true when it opened the context
    // Opens the context unless another thread has it open (false then, without waiting); the
    // errors of `open` otherwise. The UI thread's frame uses it, so that no thread holding a
    // context can hold up a frame.
    bool try_open() const;

    // Need a live context id.
    Document* get_root_element() const;
    vantordoc::Document* get_document() const;
    Element* get_autofocus_element() const;
    void set_autofocus_element(Element* element) const;
    Element* get_recorded_focus_element() const;  // the root's last recorded focus

    // Quiet on an id of no live context: false, and writes are ignored.
    bool captures_input() const;
    bool captures_mouse() const;
    void set_captures_input(bool captures) const;
    void set_captures_mouse(bool captures) const;

    // The rest need this context open on the calling thread.

    // The element whose engine element has the input focus; null when nothing in this context
    // has it.
    Element* get_focused_element() const;

    // The update pass, once a frame: an Update event for every id queued since the last pass
    // (new elements included), then the queued texts in order. Requests made during the pass
    // wait for the next one.
    void process_updates() const;

    ResourceId create_resource_id(bool is_element) const;
    Style* add_resource(ResourceId id, std::unique_ptr<Style> resource) const;
    Style* create_style() const;

    // Every widget factory is this pattern: reserve an element id, construct the element with it
    // (the constructor takes the id, the parent and its own arguments), store it.
    template <typename T, typename... Args>
    T* create_element(Element* parent, Args&&... args) const {
        const ResourceId id = create_resource_id(true);
        auto element = std::make_unique<T>(id, parent, std::forward<Args>(args)...);
        T* created = element.get();
        add_resource(id, std::move(element));
        return created;
    }

    void add_root_child(Element* element) const;
    void queue_update(ResourceId id) const;
    void queue_set_text(Element* element, std::string text) const;  // applied as markup at the next pass

    // An element leaves every record that points at it (root-child list, parent's children,
    // the root's focus records, the autofocus slot) before it is deleted.
    void destroy_element(Element* element) const;
    void destroy_resource(ResourceId id) const;

private:
    std::uint32_t value_ = 0xFFFFFFFFu;
};

inline constexpr ContextId no_context{0xFFFFFFFFu};

// A new context with an empty "body" document in the UI's engine context, whose relative paths
// resolve in the assets folder; hidden. Needs no context open on the calling thread (error 0).
ContextId create_context();
// A context around an existing document (null: a shared empty placeholder).
ContextId create_context(vantordoc::Document* document);

// Closes whatever context the calling thread has open; its id, or `no_context`. Callers that must
// not hold a context (lock order: the UI-state lock comes first) reopen the id afterwards.
ContextId close_current_context();
ContextId get_current_context();                                           // error 5 when none is open
ContextId get_context_from_document(const vantordoc::Document* document);  // `no_context` when unknown

// For its lifetime the calling thread is out of the context it had open, which is reopened at the
// end: for code that takes the UI-state lock, which comes before any context's.
class ContextStepOut {
public:
    ContextStepOut() : previous_(close_current_context()) {}
    ~ContextStepOut() {
        if (previous_ != no_context) {
            previous_.open();
        }
    }
    ContextStepOut(const ContextStepOut&) = delete;
    ContextStepOut& operator=(const ContextStepOut&) = delete;

private:
    ContextId previous_;
};

// For its lifetime `context` is the calling thread's open one: it is already, or the thread steps
// out of the one it had open (reopened at the end) and opens it.
class ContextScope {
public:
    explicit ContextScope(ContextId context);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ContextId context_;
    ContextId previous_ = no_context;
    bool opened_ = false;
};

// Destroys every context and its resources, once, when the UI shuts down. Waits for each
// context that another thread has open.
void destroy_all_contexts();

// The UI's fatal path: "Fatal error in mod - <message>." in the error box, then the program ends
// with status 1. The numbers are those of the context error table (above 20: "Unknown UI context
// error").
[[noreturn]] void context_error(std::uint32_t error);
[[noreturn]] void fatal_context_error(std::string_view message);

}  // namespace vantorui
