#pragma once

// Internal: the one UI state. The frame (ui_state.cpp) and the input (ui_input.cpp) share it; both
// touch it only under the UI-state lock, which the UI thread holds for its whole frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame_recorder.h"
#include "vantordoc/document.h"
#include "vantordoc/font_engine.h"
#include "vantordoc/input.h"
#include "vantordoc/inspector.h"
#include "vantordoc/paint.h"
#include "vantorui/render_interface.h"
#include "vantorui/ui_state.h"

namespace vantorui {

struct ShownContext {
    ContextId id;
    vantordoc::Document* document;
};

// The clipboard as the UI thread sees it: reads the main thread's copy, writes through the main
// thread (ui_input.cpp).
class UiClipboard final : public vantordoc::Clipboard {
public:
    std::string get_text() override;
    void set_text(std::string_view text) override;
};

// Around the painting of a frame that draws: the device target's frame begin and end.
class FrameDrawing {
public:
    virtual ~FrameDrawing() = default;
    virtual void begin(std::uint32_t width, std::uint32_t height) = 0;
    virtual void end() = 0;
};

class UIState {
public:
    UIState(SDL_Window* window, brell::RenderInterface* render_interface, brell::RenderDevice* device);
    UIState(SDL_Window* window, vantordoc::RenderInterface& engine_render);
    ~UIState();
    UIState(const UIState&) = delete;
    UIState& operator=(const UIState&) = delete;

    void show(ContextId id);
    // False when the context was not shown.
    void hide(ContextId id);
    void hide_all();
    ContextId topmost_mouse_context() const;

    void frame(std::uint32_t width, std::uint32_t height, FrameDrawing* drawing);

    // Input (ui_input.cpp).
    void drain_events(bool config_modal_shown, bool input_captured);
    // A key press for the engine, on the topmost screen.
    void key_down(vantordoc::KeyIdentifier key, std::uint32_t modifiers);
    void repeat_held_key();
    void set_input_mode(bool mouse_input, bool navigation_input);
    void apply_navigation_focus(bool navigation_input);

    // Fields of the record, in its order.
    bool mode_changed = false;
    std::vector<ShownContext> shown_contexts;  // bottom first
    bool mode_known = false;
    bool mouse_active = false;
    bool controller_active = false;
    bool stick_held_x = false;
    bool stick_held_y = false;
    std::int32_t last_mouse_x = 0;
    std::int32_t last_mouse_y = 0;
    SDL_Window* window;
    UiClipboard clipboard;
    RmlRenderInterface_Zorv render_interface;
    std::unique_ptr<vantordoc::Context> context;  // the engine's "main" context

    std::unique_ptr<vantordoc::InputController> input;
    std::unique_ptr<vantordoc::FontEngine> fonts;
    std::unique_ptr<detail::FrameRecorder> recorder;
    std::unique_ptr<vantordoc::Painter> painter;
    std::unique_ptr<vantordoc::Inspector> inspector;
    UiFrameStats stats;

    // Per frame, on the UI thread.
    struct FrameInput {
        bool keyboard = false;
        bool controller = false;
        bool mouse = false;
        bool navigation = false;
    } frame_input;
    std::int32_t held_key = 0;  // SDL keycode of the held navigation key, 0 for none
    std::int64_t next_repeat_ns = 0;
    std::int64_t last_frame_ns = 0;
    double pending_input_seconds = 0.0;       // advanced while some shown context was held
    std::optional<std::string> shown_cursor;  // none: not sent yet
    std::optional<bool> text_input_active;
    // The "window" element's look is checked again only when it may have changed: another
    // topmost mouse context, another mode, or a change to that context's tree (seen at its style
    // update), so a large document is not searched every frame.
    ContextId window_context = no_context;
    bool window_check_needed = true;

private:
    void build(vantordoc::RenderInterface& engine_render);
    void update_contexts();
    void paint_documents();
    void request_main_thread_changes();
};

// Null before the init hook and after the shutdown hook. Under the UI-state lock.
UIState* ui_state();

// The engine key a navigation or menu keycode sends (arrows, Return, F, Escape, F15 to F17).
void send_key(UIState& state, std::int32_t sdl_keycode);

// Main-thread requests of the UI thread (ui_input.cpp).
void request_cursor(std::string name);
void request_text_input(bool active);

}  // namespace vantorui
