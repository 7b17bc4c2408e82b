/*
 * Owns the single UI state and drives it frame by frame: it reads input, runs queued callbacks,
 * updates the shown contexts, lays out and paints their documents, then asks the main thread for
 * cursor and text-input changes. The init hook installs the state, the frame hook runs it and the
 * shutdown hook tears it down; the headless variants follow the same path without a device target.
 * The free functions that show, hide and query contexts work on the same state. They share
 * global_state under the UI-state lock, which a frame holds from its event handling to its end and
 * which is taken before any context's lock.
 */
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "base_style.h"
#include "brell/render_interface.h"
#include "ui_state_internal.h"
#include "vantor/runtime.h"
#include "vantordoc/font_files.h"
#include "vantordoc/form_controls.h"
#include "vantordoc/scrollbars.h"
#include "vantordoc/style_sheet.h"
#include "vantorinput/console_input.h"
#include "vantorui/color_element.h"
#include "vantorui/document.h"
#include "vantorui/engine.h"
#include "vantorui/file_dialog.h"
#include "vantorui/menu_hooks.h"
#include "vantorui/mod_ui_exports.h"
#include "vantorui/program_config.h"
#include "vantorui/prompt.h"
#include "vantorui/ui_callback.h"
#include "vantorui/ui_clock.h"
#include "zorv/render_hooks.h"

namespace vantorui {

namespace {

// Under the UI-state lock.
UIState* global_state = nullptr;

// Set by start-up before the renderer starts, read by the init hook.
SDL_Window* ui_window = nullptr;

// UI thread.
bool background_hint_set = false;
// Means nothing until background_hint_set is true; the pair makes the first frame send the SDL
// hint whatever its value.
bool background_hint_value = false;
// The size last given to the engine context. install_state zeroes both, so a new context gets its
// dimensions and dp ratio on the first frame it draws at a real size.
std::uint32_t last_width = 0;
std::uint32_t last_height = 0;

constexpr float reference_height = 1080.0f;
// The width in dp that the widest page needs (the Graphics tab's choices beside their notes, the
// modal's tabs and buttons), which a 4 : 3 window has: a narrower one, a tall one, scales by its
// width instead, so that the menus stay apart rather than run together.
constexpr float menus_width = 1440.0f;

// The smaller ratio wins, so a page fits both ways. At 1920x1080 the height gives 1.0 and the
// width 1.33, so the result is 1.0; at 1080x1920 the height gives 1.78 and the width 0.75, so the
// result is 0.75.
float dp_ratio_for(std::uint32_t width, std::uint32_t height) {
    return std::min(static_cast<float>(height) / reference_height, static_cast<float>(width) / menus_width);
}

void log_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Writes one line per diagnostic in the form "[vantorui] source:line: message"; the source is the
// name that was passed to StyleSheet::parse.
void log_diagnostics(const vantordoc::StyleSheet& sheet) {
    for (const vantordoc::StyleDiagnostic& diagnostic : sheet.diagnostics()) {
        std::fprintf(stderr, "[vantorui] %s:%d: %s\n", diagnostic.source.c_str(), diagnostic.line,
                     diagnostic.message.c_str());
    }
}

bool contains(const std::vector<ShownContext>& shown, ContextId id) {
    return std::any_of(shown.begin(), shown.end(), [&](const ShownContext& entry) { return entry.id == id; });
}

// Focus where the context left it, else where it starts.
void focus_into(ContextId context) {
    // The recorded element counts only while it is still a tab stop, as it may have changed since
    // it was recorded. With neither a usable record nor an autofocus element, the focus stays
    // where it is.
    Element* recorded = context.get_recorded_focus_element();
    if (recorded != nullptr && recorded->get_focusability() == focusable_tab_stop) {
        recorded->focus();
    } else if (Element* autofocus = context.get_autofocus_element()) {
        autofocus->focus();
    }
}

// The device target of a frame: the render interface's begin and end around the engine's paint.
class DeviceFrame final : public FrameDrawing {
public:
    DeviceFrame(RmlRenderInterface_Zorv& render_interface, brell::RenderCommandList* command_list,
                brell::RenderFramebuffer* framebuffer)
        : render_interface_(render_interface), command_list_(command_list), framebuffer_(framebuffer) {}

    // The target format is asked for at each frame rather than stored, so the render interface
    // starts with the current one.
    void begin(std::uint32_t width, std::uint32_t height) override {
        render_interface_.start(command_list_, width, height, Zorv::getRenderHookTargetFormat());
    }
    void end() override { render_interface_.end(command_list_, framebuffer_); }

private:
    // Nothing here is owned: the command list and framebuffer belong to the hook's caller, and the
    // object lives for one run_frame call.
    RmlRenderInterface_Zorv& render_interface_;
    brell::RenderCommandList* command_list_;
    brell::RenderFramebuffer* framebuffer_;
};

// Steps 1 to 4 of a frame, up to taking the UI-state lock for the rest of it.
void run_frame(std::uint32_t width, std::uint32_t height, FrameDrawing* drawing,
               RmlRenderInterface_Zorv* device_target = nullptr, brell::RenderCommandList* command_list = nullptr,
               brell::RenderFramebuffer* framebuffer = nullptr) {
    // Sends the hint on the first frame and afterwards only when the setting differs from the
    // value last sent.
    const bool background = menu_hooks().get_background_input_mode();
    if (!background_hint_set || background != background_hint_value) {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, background ? "1" : "0");
        background_hint_set = true;
        background_hint_value = background;
    }
    // Falls back to the launcher when nothing is shown before the game starts. This comes before
    // the lock below because both get_shown_contexts and show_context take it themselves, and
    // show_context may report an error, which must not happen under it.
    if (get_shown_contexts().empty() && !vantor::is_game_started()) {
        if (const ContextId launcher = menu_hooks().get_launcher_context(); launcher != no_context) {
            show_context(launcher);
        }
    }
    // Held until the function returns, so the whole of UIState::frame runs under it. The null test
    // has to follow the lock, since the shutdown hook may have deleted the state in the meantime.
    std::lock_guard lock{ui_state_mutex()};
    if (global_state == nullptr) {
        return;
    }
    // Declared outside the branch so that the object drawing points to lives until the frame has
    // ended. Without a device target it stays empty and the caller's drawing, which may be null,
    // is used.
    std::optional<DeviceFrame> device_frame;
    if (device_target != nullptr) {
        drawing = &device_frame.emplace(*device_target, command_list, framebuffer);
    }
    global_state->frame(width, height, drawing);
}

// Takes ownership of a fully built state and replaces an existing one. The raw pointer owns the
// state from here until the shutdown hook or another install deletes it.
void install_state(std::unique_ptr<UIState> state) {
    {
        std::lock_guard lock{ui_state_mutex()};
        delete global_state;
        global_state = state.release();
        // Done under the same lock as the swap, so no frame can run with the new state while the
        // engine is still unattached.
        attach_engine(*global_state->context, *global_state->input);
        last_width = last_height = 0;
    }
    // Callbacks queued before the UI started are among the first the frames run.
    set_ui_callback_consumer(run_mod_ui_callback);
    // Runs after the lock is released and the state is in place, so the set-up calls can use
    // functions that take the UI-state lock themselves.
    init_builtin_contexts();
}

}  // namespace

// The pointer is good only while the lock is held, because install_state and the shutdown hook
// delete the state under it.
UIState* ui_state() { return global_state; }

// Construction --------------------------------------------------------------------------------

UIState::UIState(SDL_Window* window_, brell::RenderInterface* render_interface_, brell::RenderDevice* device)
    : window(window_) {
    // Has to come before build, which hands the engine-side interface to the frame recorder.
    render_interface.init(render_interface_, device);
    build(*render_interface.get_rml_interface());
}

// Leaves the device render interface uninitialised and paints into engine_render instead, which
// must outlive this state because the recorder draws to it in later frames.
UIState::UIState(SDL_Window* window_, vantordoc::RenderInterface& engine_render) : window(window_) {
    build(engine_render);
}

// Members are destroyed in reverse order of declaration, so the inspector and painter go before
// the recorder and fonts, and the input controller before the context it was built on. Keep this
// in mind when moving fields in the class.
UIState::~UIState() = default;

void UIState::build(vantordoc::RenderInterface& engine_render) {
    install_color_parser();
    int width = 0;
    int height = 0;
    // Without a window the context starts at 0 by 0; the first frame that draws gives it the real
    // size.
    if (window != nullptr) {
        SDL_GetWindowSizeInPixels(window, &width, &height);
    }
    context = std::make_unique<vantordoc::Context>("main", width, height);
    // The element types are registered while the context has no documents yet, so those created
    // later can use them.
    register_color_element(context->factory());
    vantordoc::register_form_controls(context->factory());
    input = std::make_unique<vantordoc::InputController>(*context);
    input->set_clipboard(&clipboard);
    inspector = std::make_unique<vantordoc::Inspector>(*context);

    fonts = std::make_unique<vantordoc::FontEngine>();
    const std::string& primary = get_primary_font_file();
    vantordoc::load_ui_fonts(*fonts, get_asset_path(""), primary, get_primary_font_family(), log_line);
    // Throwing here leaves the constructor before install_state is entered, so no half-built state
    // is ever installed and an earlier one stays in place.
    if (primary.empty()) {
        throw std::runtime_error("No primary font was registered with vantorui::register_primary_font");
    }
    context->set_font_engine(fonts.get());
    // Sets up the paint path: the painter draws into the recorder, which stands in front of the
    // engine's render interface and can replay a document whose context is held elsewhere.
    recorder = std::make_unique<detail::FrameRecorder>(engine_render);
    painter = std::make_unique<vantordoc::Painter>(*recorder, fonts.get());
    // Starts the clock here so that the first elapsed time is counted from construction, not from
    // zero.
    last_frame_ns = ui_clock_ns();
}

// Hooks ---------------------------------------------------------------------------------------

void register_ui_window(SDL_Window* window) { ui_window = window; }

SDL_Window* get_ui_window() { return ui_window; }

// Hands the three hooks to the renderer, which drives the UI through them. The window must be
// registered before the init hook runs, as that hook reads it.
void register_ui_hooks() {
    Zorv::setRenderHooks(&ui_init_hook, &ui_frame_hook, &ui_shutdown_hook);
    Zorv::setRenderHookPrograms(ui_render_programs());
}

void ui_init_hook(brell::RenderInterface* render_interface, brell::RenderDevice* device) {
    install_state(std::make_unique<UIState>(ui_window, render_interface, device));
}

void ui_init_headless(vantordoc::RenderInterface& render) {
    install_state(std::make_unique<UIState>(ui_window, render));
}

// Looks up the render interface under a short lock and lets go of it, since run_frame does work
// that must come before the lock. Only the address is carried over; run_frame tests global_state
// again before using it.
void ui_frame_hook(brell::RenderCommandList* command_list, brell::RenderFramebuffer* framebuffer) {
    RmlRenderInterface_Zorv* target = nullptr;
    {
        std::lock_guard lock{ui_state_mutex()};
        if (global_state == nullptr) {
            return;
        }
        target = &global_state->render_interface;
    }
    run_frame(framebuffer->getWidth(), framebuffer->getHeight(), nullptr, target, command_list, framebuffer);
}

// With a null drawing there is no begin or end around the painting, but updates, layout and
// painting still run.
void ui_frame_headless(std::uint32_t width, std::uint32_t height) { run_frame(width, height, nullptr); }

void ui_shutdown_hook() {
    // The consumer goes first, so no mod callback is handed on while menus and contexts are being
    // taken down. The contexts are then destroyed while the state still exists, and before the
    // lock is taken; the engine is detached before the context it refers to is deleted.
    set_ui_callback_consumer({});
    release_prompt_context();
    menu_hooks().release_menus();
    destroy_all_contexts();
    std::lock_guard lock{ui_state_mutex()};
    detach_engine();
    set_base_style_sheet(nullptr);
    delete global_state;
    global_state = nullptr;
}

void init_builtin_contexts() {
    // Comes first so that the base styles are in place before the launcher, prompt and modals are
    // set up.
    load_base_style_sheet(get_asset_path("vantor.rcss"));
    const MenuHooks& menus = menu_hooks();
    menus.init_launcher();
    init_prompt_context();
    menus.init_assign_players_modal();
    menus.init_config_modal();
}

// The frame -----------------------------------------------------------------------------------

void UIState::frame(std::uint32_t width, std::uint32_t height, FrameDrawing* drawing) {
    const MenuHooks& menus = menu_hooks();
    // Both values are read before the events are drained, so they describe the start of the frame
    // even if an event opens the modal or begins a capture.
    const bool config_modal_shown = contains(shown_contexts, menus.get_config_modal_context());
    const bool input_captured = vantorinput::is_capturing_input();

    frame_input = {};
    drain_events(config_modal_shown, input_captured);
    repeat_held_key();
    // A frame without input keeps the last device. When a controller and a keyboard or mouse are
    // used in the same frame, the controller wins.
    if (frame_input.keyboard || frame_input.controller || frame_input.mouse) {
        controller_active = frame_input.controller;
    }
    set_input_mode(frame_input.mouse, frame_input.navigation);
    apply_navigation_focus(frame_input.navigation);
    // Callbacks and queued changes run before the test for shown contexts, so a context they show
    // is updated and painted in this same frame, and one they hide is not.
    run_file_dialog_callbacks();
    menus.run_queued_changes();
    run_ui_callbacks();

    // Reset before the early return, so a frame with nothing shown reports its dp ratio, zero
    // draws and drew as false.
    stats = {};
    stats.dp_ratio = dp_ratio_for(width, height);
    if (shown_contexts.empty()) {
        return;
    }
    if (const ContextId launcher = menus.get_launcher_context(); contains(shown_contexts, launcher)) {
        menus.update_launcher();
    }
    update_contexts();

    // Only a changed size reaches the context, and it does so before painting, so the layout below
    // already uses the new dimensions and ratio.
    if (width != last_width || height != last_height) {
        context->set_dimensions(static_cast<int>(width), static_cast<int>(height), dp_ratio_for(width, height));
        last_width = width;
        last_height = height;
    }
    if (drawing != nullptr) {
        drawing->begin(width, height);
    }
    // Released images are forgotten before painting, so this frame does not draw from what the
    // painter held for them.
    for (const std::string& source : render_interface.take_released_images()) {
        painter->forget_image(source);
    }
    paint_documents();
    if (drawing != nullptr) {
        drawing->end();
    }
    stats.drew = true;
    request_main_thread_changes();
}

void UIState::update_contexts() {
    std::vector<ContextId> done;
    bool any_held = false;
    // Walks a copy because processing an update can run handlers that show or hide contexts, which
    // would invalidate iterators into the real list.
    for (const ShownContext entry : std::vector<ShownContext>{shown_contexts}) {
        // A context shown twice has two entries in the list; its updates are processed once per
        // frame.
        if (std::find(done.begin(), done.end(), entry.id) != done.end()) {
            continue;
        }
        done.push_back(entry.id);
        // A context another thread holds keeps its updates for the next frame.
        if (!entry.id.try_open()) {
            any_held = true;
            continue;
        }
        entry.id.process_updates();
        entry.id.close();
    }
    // Scroll animations and the caret move elements of every document: not while one is held.
    const std::int64_t now = ui_clock_ns();
    // Time adds up while any context is held, so animations lose none of it. If two frames of 16
    // ms are held back and a third of 16 ms is free, the third advances the input by 48 ms.
    pending_input_seconds += static_cast<double>(now - last_frame_ns) / 1e9;
    last_frame_ns = now;
    if (!any_held) {
        input->update(pending_input_seconds);
        pending_input_seconds = 0.0;
    }
}

void UIState::paint_documents() {
    std::vector<const void*> shown_documents;
    const auto width = static_cast<float>(context->width());
    const auto height = static_cast<float>(context->height());
    for (std::size_t i = 0; i < context->document_count(); ++i) {
        vantordoc::Document* document = context->document(i);
        if (!document->is_shown()) {
            continue;
        }
        shown_documents.push_back(document);
        const ContextId owner = get_context_from_document(document);
        // A document whose context another thread holds can't be read, so its last recording is
        // drawn again. A document without an owning context needs no opening and is painted
        // directly.
        if (owner != no_context && !owner.try_open()) {
            stats.draws += recorder->replay(document);
            ++stats.documents_replayed;
            continue;
        }
        if (owner == window_context && document->needs_style_update()) {
            window_check_needed = true;
        }
        // Layout runs between opening and closing the owner, as does painting, because both read
        // the element tree.
        stats.elements_laid_out +=
            vantordoc::layout_with_scrollbars(*document, width, height, fonts.get()).elements_laid_out;
        // Brackets the paint calls so the recorder knows which document they belong to and can
        // replay them in a later frame.
        recorder->begin_document(document);
        stats.draws += painter->paint(*document).draws;
        recorder->end_document();
        if (owner != no_context) {
            owner.close();
        }
    }
    painter->end_frame();
    // Given the documents shown in this frame, replayed ones included, so the recorder can tell
    // which recordings are still in use.
    recorder->end_frame(shown_documents);
}

// The first frame sends both: SDL starts with text input on, whatever the UI wants.
void UIState::request_main_thread_changes() {
    // An empty optional is unequal to any value, even an empty name or false, which is what makes
    // the first comparison send. The name is copied into shown_cursor before being moved into the
    // request.
    if (std::string cursor = input->cursor(); cursor != shown_cursor) {
        shown_cursor = cursor;
        request_cursor(std::move(cursor));
    }
    // The cast gives null both for no focus and for a focused element that is not a text input, so
    // either one turns text input off.
    const bool wants_text = dynamic_cast<const vantordoc::TextInput*>(input->focused_element()) != nullptr;
    if (wants_text != text_input_active) {
        text_input_active = wants_text;
        request_text_input(wants_text);
    }
}

// Shown contexts ------------------------------------------------------------------------------

void UIState::show(ContextId id) {
    vantordoc::Document* document = id.get_document();
    // Added at the end, which is the top. A duplicate is added as well: showing A twice gives two
    // entries, and one hide removes both.
    shown_contexts.push_back({id, document});
    context->pull_to_front(document);
    context->show(document);
    // Focus is moved only when the mouse is not in use.
    if (!mouse_active) {
        if (Element* autofocus = id.get_autofocus_element()) {
            autofocus->focus();
        }
    }
}

void UIState::hide(ContextId id) {
    std::erase_if(shown_contexts, [&](const ShownContext& entry) { return entry.id == id; });
    context->hide(id.get_document());
}

void UIState::hide_all() {
    for (const ShownContext& entry : shown_contexts) {
        context->hide(entry.document);
    }
    shown_contexts.clear();
}

ContextId UIState::topmost_mouse_context() const {
    // The list is bottom first, so it is walked backwards. Contexts that don't capture the mouse
    // are passed over: with A capturing below B that does not, the answer is A.
    for (auto it = shown_contexts.rbegin(); it != shown_contexts.rend(); ++it) {
        if (it->id.captures_mouse()) {
            return it->id;
        }
    }
    return no_context;
}

// These take the UI-state lock, which comes before any context's: each steps out of the context
// its caller has open (element handlers call them).
void show_context(ContextId id) {
    const ContextStepOut step_out;
    bool twice = false;
    {
        // Without a state nothing is shown and no error is reported, since twice stays false.
        std::lock_guard lock{ui_state_mutex()};
        if (global_state != nullptr) {
            twice = contains(global_state->shown_contexts, id);
            global_state->show(id);
        }
    }
    // Reported after the lock, which a box must not be shown under.
    if (twice) {
        show_error("Attemped to show the same context twice");
    }
}

void hide_context(ContextId id) {
    const ContextStepOut step_out;
    bool was_shown = true;
    {
        // The topmost mouse context is read under the lock as well: the list may change meanwhile.
        std::lock_guard lock{ui_state_mutex()};
        if (global_state != nullptr) {
            // Read before hiding, because afterwards the hidden context is gone from the list and
            // could not be recognised as the topmost. Focus moves only if it was: with A below B,
            // both capturing the mouse, hiding B focuses A, while hiding A leaves the focus alone.
            const ContextId topmost = global_state->topmost_mouse_context();
            was_shown = contains(global_state->shown_contexts, id);
            global_state->hide(id);
            if (id == topmost) {
                if (const ContextId next = global_state->topmost_mouse_context(); next != no_context) {
                    focus_into(next);
                }
            }
        }
    }
    if (!was_shown) {
        show_error("Attemped to hide a context that isn't shown");
    }
}

void hide_all_contexts() {
    const ContextStepOut step_out;
    std::lock_guard lock{ui_state_mutex()};
    if (global_state != nullptr) {
        global_state->hide_all();
    }
}

bool is_context_shown(ContextId id) {
    const ContextStepOut step_out;
    std::lock_guard lock{ui_state_mutex()};
    return global_state != nullptr && contains(global_state->shown_contexts, id);
}

bool is_context_capturing_input() {
    const ContextStepOut step_out;
    std::lock_guard lock{ui_state_mutex()};
    return global_state != nullptr &&
           std::any_of(global_state->shown_contexts.begin(), global_state->shown_contexts.end(),
                       [](const ShownContext& entry) { return entry.id.captures_input(); });
}

bool is_context_capturing_mouse() {
    const ContextStepOut step_out;
    std::lock_guard lock{ui_state_mutex()};
    return global_state != nullptr && global_state->topmost_mouse_context() != no_context;
}

// Returns a copy of the ids, bottom first, with a context shown twice appearing twice. The real
// list may change as soon as the lock is released.
std::vector<ContextId> get_shown_contexts() {
    const ContextStepOut step_out;
    std::lock_guard lock{ui_state_mutex()};
    std::vector<ContextId> ids;
    if (global_state != nullptr) {
        for (const ShownContext& entry : global_state->shown_contexts) {
            ids.push_back(entry.id);
        }
    }
    return ids;
}

UiFrameStats get_ui_frame_stats() {
    // Waits for a running frame to finish, so the figures are those of a complete frame; without a
    // state they are the defaults.
    std::lock_guard lock{ui_state_mutex()};
    return global_state != nullptr ? global_state->stats : UiFrameStats{};
}

void draw_ui_inspector() {
    std::lock_guard lock{ui_state_mutex()};
    if (global_state != nullptr) {
        global_state->inspector->draw();
    }
}

// Style sheets --------------------------------------------------------------------------------

const std::string& get_base_rcss() {
    // Built once, on the first call, from the typography and primary font family of that moment.
    // The font must therefore be registered earlier, as later changes don't reach this text.
    static const std::string text =
        build_base_rcss(*theme::get_typography(theme::Typography::Body), get_primary_font_family());
    return text;
}

void load_base_style_sheet(const std::filesystem::path& path) {
    std::shared_ptr<const vantordoc::StyleSheet> sheet =
        vantordoc::StyleSheet::parse(get_base_rcss(), "vantorui base styles");
    log_diagnostics(*sheet);
    std::ifstream file{path, std::ios::binary};
    if (file) {
        // Read in binary mode so that the parser gets the file's bytes unchanged. Only the file
        // name, not the whole path, is used in the diagnostics.
        const std::string text{std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
        const std::shared_ptr<const vantordoc::StyleSheet> own =
            vantordoc::StyleSheet::parse(text, path.filename().string());
        log_diagnostics(*own);
        sheet = vantordoc::StyleSheet::combine(*sheet, *own);
    } else {
        std::fprintf(stderr, "[vantorui] Could not read the style sheet %s; the base styles stand alone\n",
                     path.string().c_str());
    }
    // Reached whether or not the file could be read, so a base sheet is installed in both cases.
    set_base_style_sheet(std::move(sheet));
}

// Images and the quit prompt ------------------------------------------------------------------

void queue_image_from_bytes_file(std::string_view source, std::span<const std::uint8_t> bytes) {
    // This and the two functions below go through static members, so they need no installed state
    // and take no UI-state lock here.
    RmlRenderInterface_Zorv::queue_image_from_bytes_file(source, bytes);
}

void queue_image_from_bytes_rgba32(std::string_view source, std::span<const std::uint8_t> rgba, std::uint32_t width,
                                   std::uint32_t height) {
    RmlRenderInterface_Zorv::queue_image_from_bytes_rgba32(source, rgba, width, height);
}

void release_image(std::string_view source) { RmlRenderInterface_Zorv::queue_release_image(source); }

void open_quit_game_prompt() {
    // A prompt would not be drawn while the program waits for an error box to end.
    if (!has_prompt_context() || is_ending_after_error()) {
        vantor::quit();
        return;
    }
    open_choice_prompt(
        "Are you sure you want to quit?", "Any progress since your last save will be lost.", "Quit", "Cancel",
        [] { vantor::quit(); }, [] {}, ButtonStyle::Danger, ButtonStyle::Tertiary, true);
}

}  // namespace vantorui
