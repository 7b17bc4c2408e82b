#include "vantorui/engine.h"

#include <atomic>

#include "vantordoc/document.h"

namespace vantorui {

namespace {

// Read without the lock by element operations on the UI thread; written at start and shutdown.
std::atomic<vantordoc::Context*> engine_context{nullptr};
std::atomic<vantordoc::InputController*> engine_input{nullptr};
std::shared_ptr<const vantordoc::StyleSheet> base_style_sheet;  // under the UI-state lock

}  // namespace

namespace {

// One lock: the calling thread's holds of it.
thread_local int ui_state_holds = 0;

}  // namespace

void UiStateMutex::lock() {
    mutex_.lock();
    ++ui_state_holds;
}

bool UiStateMutex::try_lock() {
    if (!mutex_.try_lock()) {
        return false;
    }
    ++ui_state_holds;
    return true;
}

void UiStateMutex::unlock() {
    --ui_state_holds;
    mutex_.unlock();
}

bool UiStateMutex::held_by_this_thread() const { return ui_state_holds > 0; }

void UiStateMutex::abandon() {
    while (ui_state_holds > 0) {
        unlock();
    }
}

UiStateMutex& ui_state_mutex() {
    static UiStateMutex mutex;
    return mutex;
}

void attach_engine(vantordoc::Context& context, vantordoc::InputController& input) {
    std::lock_guard lock{ui_state_mutex()};
    engine_context = &context;
    engine_input = &input;
}

void detach_engine() {
    std::lock_guard lock{ui_state_mutex()};
    engine_context = nullptr;
    engine_input = nullptr;
}

vantordoc::Context* get_engine_context() { return engine_context; }

vantordoc::InputController* get_engine_input() { return engine_input; }

void set_base_style_sheet(std::shared_ptr<const vantordoc::StyleSheet> sheet) {
    std::lock_guard lock{ui_state_mutex()};
    base_style_sheet = std::move(sheet);
}

std::shared_ptr<const vantordoc::StyleSheet> get_base_style_sheet() {
    std::lock_guard lock{ui_state_mutex()};
    return base_style_sheet;
}

vantordoc::Document* create_empty_document() {
    std::lock_guard lock{ui_state_mutex()};
    vantordoc::Context* context = engine_context;
    if (context == nullptr) {
        return nullptr;
    }
    // Documents are made from code and have no sheet of their own: the base sheet is theirs.
    vantordoc::Document* document = context->create_document("body");
    if (base_style_sheet) {
        document->set_style_sheet(base_style_sheet);
    }
    return document;
}

}  // namespace vantorui
