#pragma once

// The document engine the UI contexts live in: one engine context (which makes the documents)
// and the input controller that holds its focus. The UI state attaches them when the UI starts
// and detaches them when it shuts down; tests attach their own.

#include <memory>
#include <mutex>

namespace vantordoc {
class Context;
class Document;
class InputController;
class StyleSheet;
}  // namespace vantordoc

namespace vantorui {

// The UI state's lock, recursive. The UI thread holds it for its whole frame; every other use of
// the engine context (making documents, showing and hiding them) takes it. It comes before any
// UI context's lock: code that may hold a context closes it before taking this lock. It knows
// whether the calling thread holds it: such a thread must not wait for an error box.
class UiStateMutex {
public:
    void lock();
    bool try_lock();
    void unlock();
    bool held_by_this_thread() const;
    // Lets go of every hold of the calling thread, which never comes back to what it guarded
    // (it waits for the program's end after a fatal error).
    void abandon();

private:
    std::recursive_mutex mutex_;
};

UiStateMutex& ui_state_mutex();

void attach_engine(vantordoc::Context& context, vantordoc::InputController& input);
void detach_engine();
vantordoc::Context* get_engine_context();
vantordoc::InputController* get_engine_input();

// The style sheet every new document gets (the base rules with the program's own sheet merged
// in); null until the UI has loaded one. Set and read under the UI-state lock.
void set_base_style_sheet(std::shared_ptr<const vantordoc::StyleSheet> sheet);
std::shared_ptr<const vantordoc::StyleSheet> get_base_style_sheet();

// A new, hidden, empty "body" document in the engine context with the base style sheet, made
// under the UI-state lock; null while no engine is attached.
vantordoc::Document* create_empty_document();

}  // namespace vantorui
