#pragma once

// The UI in the running program. One UI state holds the engine context that every UI context's
// document lives in, its input, fonts and painter, the render interface and the list of shown
// contexts. The renderer starts it, runs it once per presented frame on its present thread (the
// UI thread) and tears it down through three hooks. Any thread shows and hides contexts.
//
// A frame: the SDL events the main thread queued reach the engine (ui_input.h), the launcher is
// shown while nothing is and no game has started, every shown context runs its update pass, then
// each shown document is styled, laid out and painted under its context's lock. A document whose
// context another thread holds at that moment is drawn from its last recorded geometry instead,
// so no thread building UI holds up a frame. With nothing shown, nothing is drawn.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantorui/render_interface.h"
#include "vantorui/ui_context.h"

struct SDL_Window;

namespace vantorui {

// The program's window, which the UI reads its first size from; start-up sets it when it makes
// the window, before the renderer starts. Null before.
void register_ui_window(SDL_Window* window);
SDL_Window* get_ui_window();

// Stores the three hooks in the renderer's hook store.
void register_ui_hooks();

// Builds the UI state over the device (replacing an earlier one) and the built-in contexts.
void ui_init_hook(brell::RenderInterface* render_interface, brell::RenderDevice* device);
// One frame over the framebuffer the renderer is presenting, recorded into its command list.
void ui_frame_hook(brell::RenderCommandList* command_list, brell::RenderFramebuffer* framebuffer);
// Destroys every context, then the UI state.
void ui_shutdown_hook();

// The same start and frames over any engine render interface, which must outlive the UI state:
// tests and benchmarks run whole frames without a device. `ui_shutdown_hook` ends it.
void ui_init_headless(vantordoc::RenderInterface& render);
void ui_frame_headless(std::uint32_t width, std::uint32_t height);

// The base style sheet, then the menus' contexts (menu_hooks.h) in their fixed order: launcher,
// shared prompt, player-assignment modal, configuration modal.
void init_builtin_contexts();

// Any thread. Showing puts the context on top (shown twice, it is listed twice and reported);
// hiding removes every entry of it (a context that is not shown is reported) and, when it was the
// topmost context that captures the mouse, gives the focus back to the next one down.
void show_context(ContextId context);
void hide_context(ContextId context);
void hide_all_contexts();
// False without a UI state.
bool is_context_shown(ContextId context);
bool is_context_capturing_input();
bool is_context_capturing_mouse();
// The shown list, bottom first; empty without a UI state.
std::vector<ContextId> get_shown_contexts();

// The base style rules every document starts with (built once: the body's typography from the
// theme and the primary font's family, then fixed rules for boxes, form inputs and scroll bars).
const std::string& get_base_rcss();
// The base rules merged with the program's own sheet at `path`, for every document made from now
// on. A sheet that cannot be read is logged and the base rules stand alone. UI thread.
void load_base_style_sheet(const std::filesystem::path& path);

// Any thread: the image is kept under the name until the UI loads it (a name queued again
// replaces its bytes); releasing drops the image and the texture made from it at the next frame.
void queue_image_from_bytes_file(std::string_view source, std::span<const std::uint8_t> bytes);
void queue_image_from_bytes_rgba32(std::string_view source, std::span<const std::uint8_t> rgba, std::uint32_t width,
                                   std::uint32_t height);
void release_image(std::string_view source);

// "Are you sure you want to quit?" through the shared prompt (prompt.h); before the UI has built
// the prompt the program quits at once, as the prompt's confirmation would.
void open_quit_game_prompt();

// What the last frame did, for tests and benchmarks.
struct UiFrameStats {
    bool drew = false;                   // false when nothing was shown
    std::size_t elements_laid_out = 0;   // boxes computed afresh, over every document
    std::size_t draws = 0;               // geometry calls sent, replays included
    std::size_t documents_replayed = 0;  // drawn from their last recording: their context was held
    float dp_ratio = 1.0f;               // pixels per dp: the frame's height / 1080, or its width / 1440 if less
};
UiFrameStats get_ui_frame_stats();

// Builds the engine inspector's windows inside the caller's Dear ImGui frame, on the UI thread;
// nothing while it is hidden (F8 toggles it while the general option "debug_mode" is on).
void draw_ui_inspector();

}  // namespace vantorui
