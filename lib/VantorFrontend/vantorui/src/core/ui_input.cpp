/*
 * Turns SDL events into keys, mouse input and focus for the shown UI contexts. Any thread may
 * queue an event; drain_events takes them out, records in frame_input which kind of device was
 * used, and passes on what the shown contexts capture. Keys go through UIState::key_down to the
 * topmost screen, and repeat_held_key sends a held one again. set_input_mode then chooses between
 * mouse and navigation, and apply_navigation_focus, which reads the mode_changed it leaves, has to
 * run after it. Cursor, text input and clipboard calls travel the other way, through a queue that
 * run_main_thread_tasks empties on the main thread.
 */
#include "vantorui/ui_input.h"

#include <SDL.h>
#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

#include "platform/event_pump.h"
#include "ui_state_internal.h"
#include "vantor/runtime.h"
#include "vantordoc/events.h"
#include "vantordoc/sdl_input.h"
#include "vantorinput/console_input.h"
#include "vantorinput/player_assignment.h"
#include "vantorinput/profiles.h"
#include "vantorui/element.h"
#include "vantorui/engine.h"
#include "vantorui/menu_action.h"
#include "vantorui/menu_hooks.h"
#include "vantorui/ui_clock.h"

namespace vantorui {

namespace {

using vantorinput::GameInput;
using vantorinput::InputDevice;

// A held key is sent again after half a second and then every 50 ms, 20 times a second.
constexpr std::int64_t first_repeat_ns = 500'000'000;
constexpr std::int64_t repeat_interval_ns = 50'000'000;
// Two thresholds keep a stick resting near one of them from pressing again and again. On SDL's
// scale a press needs more than 16384 and a release 4915 or less; between the two the held state
// stays as it is.
constexpr float stick_press = 0.5f;
constexpr float stick_release = 0.15f;
constexpr double mouse_mode_distance = 100.0;  // pixels a move must go before it takes over from the keys
constexpr std::uint8_t stick_x_axis = SDL_CONTROLLER_AXIS_LEFTX;
constexpr std::uint8_t stick_y_axis = SDL_CONTROLLER_AXIS_LEFTY;

// Both live as long as the process: any thread may queue at any time.
moodycamel::ConcurrentQueue<SDL_Event>& event_queue() {
    // 1024 is a starting capacity and not a limit, as enqueue allocates more when needed. Events
    // from one thread keep their order; between threads no order is promised.
    static auto* queue = new moodycamel::ConcurrentQueue<SDL_Event>{1024};
    return *queue;
}

// The text is the cursor's name or the new clipboard content, and stays empty for the two text
// input requests.
struct MainThreadRequest {
    enum Kind : std::uint8_t { Cursor, StartTextInput, StopTextInput, SetClipboard };
    Kind kind = Cursor;
    std::string text;
};

moodycamel::ConcurrentQueue<MainThreadRequest>& main_thread_requests() {
    static auto* queue = new moodycamel::ConcurrentQueue<MainThreadRequest>{64};
    return *queue;
}

// Read by the main thread without the UI-state lock.
std::atomic<bool> mouse_active_mirror{false};
std::atomic<bool> controller_active_mirror{false};

// The main thread's copy of the clipboard, refreshed there after SDL reports a change.
std::mutex clipboard_mutex;
// Guarded by clipboard_mutex. The stale flag below starts true, so the first run_main_thread_tasks
// fetches the clipboard without waiting for a change.
std::string clipboard_copy;
std::atomic<bool> clipboard_stale{true};

// A negative profile index stands for no profile and binds nothing. Both binding slots of the
// input are tried, and just digital controller bindings count, so a stick or trigger axis with the
// same number does not match.
bool is_bound(std::int32_t profile, GameInput input, int button) {
    if (profile < 0) {
        return false;
    }
    for (std::size_t slot = 0; slot < 2; ++slot) {
        const vantorinput::InputField field = vantorinput::get_input_binding(profile, input, slot);
        if (field.input_type == vantorinput::InputType::ControllerDigital && field.input_id == button) {
            return true;
        }
    }
    return false;
}

// The key a controller button sends: that of the first menu input it is bound to in player 0's
// controller profile, else an arrow for the D-pad; 0 for none.
std::int32_t button_key(int button) {
    const std::int32_t profile = vantorinput::get_player_profile_index(0, InputDevice::Controller);
    // Bindings come before the fixed arrows: a D-pad direction bound to a menu input sends that
    // input's key and not its arrow. With several matches the order of menu_keys() decides.
    for (const MenuKey& entry : menu_keys()) {
        if (is_bound(profile, entry.input, button)) {
            return entry.sdl_keycode;
        }
    }
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return SDLK_UP;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return SDLK_DOWN;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return SDLK_LEFT;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return SDLK_RIGHT;
        default:
            return 0;
    }
}

// The profile of the controller that sent a button press.
std::int32_t pressing_profile(const SDL_Event& event) {
    // In single-player mode one profile serves whichever controller was pressed; otherwise the
    // event's instance id leads to the controller and its own profile.
    if (vantorinput::is_single_player_mode()) {
        return vantorinput::get_sp_controller_profile_index();
    }
    return vantorinput::get_controller_profile_index(vantorinput::get_controller_from_instance_id(event.cbutton.which));
}

// The keyboard side tests the physical Escape key, which has no binding here. The controller side
// uses the profile of the pad that was pressed, unlike button_key, which reads player 0's.
bool opens_config_modal(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        return event.key.keysym.scancode == SDL_SCANCODE_ESCAPE;
    }
    return event.type == SDL_CONTROLLERBUTTONDOWN &&
           is_bound(pressing_profile(event), GameInput::TOGGLE_MENU, event.cbutton.button);
}

// Depth first, the element itself before its children, so the first match in document order is
// returned.
vantordoc::Element* find_by_id(vantordoc::Element& element, std::string_view id) {
    if (element.id() == id) {
        return &element;
    }
    for (std::size_t i = 0; i < element.child_count(); ++i) {
        if (vantordoc::Element* found = find_by_id(*element.child(i), id)) {
            return found;
        }
    }
    return nullptr;
}

// Where navigation puts the focus in a context that has none: the element its root recorded last,
// else the autofocus element. Null when the context has no such element.
vantordoc::Element* navigation_focus_target(ContextId context) {
    // The recorded element counts only while it is still a tab stop; one that has since been made
    // unfocusable falls through to the autofocus search. Both callers have the context open at
    // this point.
    Element* last = context.get_recorded_focus_element();
    if (last != nullptr && last->get_focusability() == focusable_tab_stop) {
        return last->get_base();
    }
    return find_autofocus_element(context.get_document());
}

}  // namespace

// For keys that come from a controller or from repetition, hence no modifiers. A keycode the
// engine has no identifier for is dropped.
void send_key(UIState& state, std::int32_t sdl_keycode) {
    const vantordoc::KeyIdentifier key = vantordoc::key_identifier_from_sdl(sdl_keycode);
    if (key != vantordoc::KeyIdentifier::Unknown) {
        state.key_down(key, 0);
    }
}

// Keys are the topmost screen's. A focus left on a screen beneath it (a click there before it
// came) or on one no longer shown lets go, so no key presses or closes what lies under a prompt.
// With nothing focused on top, a menu action's key starts where the focus would go there: the
// hover that took the focus leaves Escape the modal's close all the same.
void UIState::key_down(vantordoc::KeyIdentifier key, std::uint32_t modifiers) {
    // Without a screen that takes the mouse there is no top to protect, and the engine gets the
    // key directly.
    const ContextId topmost = topmost_mouse_context();
    if (topmost == no_context) {
        input->key_down(key, modifiers);
        return;
    }
    if (const vantordoc::Element* focused = input->focused_element()) {
        const vantordoc::Document* focused_document = focused->owner_document();
        bool on_top = false;
        // Walks from the top of the stack down to the topmost mouse context and includes it. With
        // A, B and C shown and B topmost, a focus in C or B is kept and one in A is dropped. The
        // document is compared before the loop may stop, or a focus in B itself would be lost.
        for (auto it = shown_contexts.rbegin(); it != shown_contexts.rend(); ++it) {
            if (it->document == focused_document) {
                on_top = true;
                break;
            }
            if (it->id == topmost) {
                break;
            }
        }
        if (!on_top) {
            input->blur();
        }
    }
    // The engine sends it to the focus, else to the top document; so also while another thread
    // holds the context.
    if (input->focused_element() != nullptr || get_menu_action(static_cast<int>(key)) == MenuAction::None ||
        !topmost.try_open()) {
        input->key_down(key, modifiers);
        return;
    }
    vantordoc::Element* start = navigation_focus_target(topmost);
    vantordoc::Event event;
    event.type = std::string{vantordoc::event_type::kKeyDown};
    event.key = key;
    event.modifiers = modifiers;
    event.clipboard = input->clipboard();
    // Sent to the place where focus would start, or to the document when there is none, without
    // moving the focus there.
    vantordoc::dispatch_event(start != nullptr ? *start : *topmost.get_document(), event);
    topmost.close();
}

// Draining --------------------------------------------------------------------------------------

void UIState::drain_events(bool config_modal_shown, bool input_captured) {
    SDL_Event event;
    while (event_queue().try_dequeue(event)) {
        // Asked again for each event, since handling the one before may have shown or hidden a
        // screen.
        const bool capturing_input = is_context_capturing_input();
        const bool capturing_mouse = is_context_capturing_mouse();
        const auto forward = [&] {
            if (capturing_input) {
                vantordoc::process_sdl_event(*input, event);
            }
        };
        const auto forward_to_mouse = [&] {
            if (capturing_mouse) {
                vantordoc::process_sdl_event(*input, event);
            }
        };
        // Sends the key at once and arms the repeat. There is one held key, so a newer press
        // replaces the older one as the key that repeats.
        const auto press = [&](std::int32_t key) {
            send_key(*this, key);
            held_key = key;
            next_repeat_ns = ui_clock_ns() + first_repeat_ns;
        };

        if (event.type == SDL_CONTROLLERBUTTONUP) {
            // Also while the input mapping captures input: a release always ends a held key.
            if (const std::int32_t key = button_key(event.cbutton.button); key != 0 && key == held_key) {
                held_key = 0;
            }
        }
        if (!input_captured) {
            switch (event.type) {
                case SDL_KEYDOWN:
                    if (event.key.keysym.scancode == SDL_SCANCODE_F8) {
                        frame_input.keyboard = true;
                        if (menu_hooks().get_debug_mode()) {
                            inspector->toggle();
                        }
                        frame_input.navigation = true;
                    } else if (event.key.keysym.scancode != SDL_SCANCODE_ESCAPE) {
                        frame_input.keyboard = true;
                        frame_input.navigation = true;
                    }
                    // F8 and Escape get here too. Escape leaves the input mode alone, yet still
                    // reaches the screen as a key.
                    if (const vantordoc::KeyIdentifier key = vantordoc::key_identifier_from_sdl(event.key.keysym.sym);
                        capturing_input && key != vantordoc::KeyIdentifier::Unknown) {
                        key_down(key, vantordoc::modifiers_from_sdl(event.key.keysym.mod));
                    }
                    break;
                case SDL_MOUSEMOTION: {
                    // Measured from the last accepted position, which a move that is too short
                    // does not update. Two moves of 60 pixels in one direction therefore add up to
                    // 120 and switch to the mouse, while jitter around one spot does not.
                    const double distance = std::hypot(event.motion.x - last_mouse_x, event.motion.y - last_mouse_y);
                    if (!mouse_active && distance < mouse_mode_distance) {
                        forward();
                        break;
                    }
                    last_mouse_x = event.motion.x;
                    last_mouse_y = event.motion.y;
                    // While the controller is active the position is still recorded, but the
                    // motion does not ask for mouse mode and goes by the input capture instead of
                    // the mouse capture.
                    if (controller_active) {
                        forward();
                    } else {
                        frame_input.mouse = true;
                        forward_to_mouse();
                    }
                    break;
                }
                case SDL_MOUSEBUTTONDOWN:
                    frame_input.mouse = true;
                    forward_to_mouse();
                    break;
                // Passed on without setting frame_input.mouse: a release or a turn of the wheel
                // does not change the input mode.
                case SDL_MOUSEBUTTONUP:
                case SDL_MOUSEWHEEL:
                    forward_to_mouse();
                    break;
                case SDL_CONTROLLERAXISMOTION: {
                    const std::uint8_t axis = event.caxis.axis;
                    // Other axes do not navigate; they go to the engine as they are.
                    if (axis != stick_x_axis && axis != stick_y_axis) {
                        forward();
                        break;
                    }
                    // SDL's range is -32768 to 32767, so the result runs from -1.0 to just under
                    // 1.0.
                    const float value = static_cast<float>(event.caxis.value) / 32768.0f;
                    // One flag per axis, so a diagonal push can press a key on both.
                    bool& held = axis == stick_x_axis ? stick_held_x : stick_held_y;
                    const std::int32_t key = axis == stick_x_axis ? (value < 0.0f ? SDLK_LEFT : SDLK_RIGHT)
                                                                  : (value < 0.0f ? SDLK_UP : SDLK_DOWN);
                    if (std::abs(value) > stick_press) {
                        frame_input.controller = true;
                        frame_input.navigation = true;
                        // The first event past the threshold presses the key once. Further motion
                        // events of the same push are only forwarded, and repeats come from
                        // repeat_held_key.
                        if (!held) {
                            held = true;
                            // The axis is marked held before this test, so a push begun while no
                            // screen captured input does not press a key when one appears midway.
                            if (!capturing_input) {
                                break;
                            }
                            press(key);
                        }
                        forward();
                    } else if (std::abs(value) < stick_release && held) {
                        held = false;
                        if (held_key == key) {
                            held_key = 0;
                        }
                        forward();
                    } else {
                        forward();
                    }
                    break;
                }
                case SDL_CONTROLLERBUTTONDOWN:
                    // A button without a key, or pressed while no screen captures input, sends
                    // nothing here but still counts as controller and navigation input for the
                    // frame.
                    if (const std::int32_t key = button_key(event.cbutton.button); key != 0 && capturing_input) {
                        press(key);
                    }
                    frame_input.controller = true;
                    frame_input.navigation = true;
                    forward();
                    break;
                case SDL_USEREVENT:
                    // A stick deflection that a binding scan used: marked held, so it does not
                    // also navigate once the scan is over.
                    if (event.user.code == stick_x_axis) {
                        stick_held_x = true;
                    } else if (event.user.code == stick_y_axis) {
                        stick_held_y = true;
                    }
                    forward();
                    break;
                default:
                    forward();
                    break;
            }
        }
        // Tested after the event was delivered, and outside the capture test above, so the menu
        // button works whatever the screens capture.
        if (!config_modal_shown && vantor::is_game_started() && opens_config_modal(event)) {
            menu_hooks().open_config_modal();
        }
    }
}

void UIState::repeat_held_key() {
    // At most one repeat per call. The next time is counted from the planned one and not from now:
    // a press at 0 ms repeats at 500, 550 and 600 ms, and a late frame catches up over the
    // following calls instead of shifting the rhythm.
    if (held_key != 0 && ui_clock_ns() >= next_repeat_ns) {
        send_key(*this, held_key);
        next_repeat_ns += repeat_interval_ns;
    }
}

// Input mode and focus --------------------------------------------------------------------------

void UIState::set_input_mode(bool mouse_input, bool navigation_input) {
    // True just for the call in which the mode flips; apply_navigation_focus reads it afterwards.
    mode_changed = false;
    if (navigation_input && mouse_active) {
        mouse_active = false;
        mode_changed = true;
    } else if (mouse_input && !navigation_input && !mouse_active) {
        mouse_active = true;
        mode_changed = true;
    }
    if (mouse_input || navigation_input) {
        mode_known = true;
    }
    // Until the first mouse or navigation input the mirror keeps the false it started with.
    if (mouse_input || navigation_input || mode_known) {
        mouse_active_mirror = mouse_active;
    }
    controller_active_mirror = controller_active;

    const ContextId topmost = topmost_mouse_context();
    if (topmost != window_context) {
        window_context = topmost;
        // Stays set until the new topmost context could be opened, so a change of screen is tried
        // again on later calls when another thread holds the context.
        window_check_needed = true;
    }
    // Under the context's lock; while another thread holds it the look follows next frame.
    if (topmost == no_context || !(window_check_needed || mode_changed) || !topmost.try_open()) {
        return;
    }
    window_check_needed = false;
    if (vantordoc::Element* window_element = find_by_id(*topmost.get_document(), "window")) {
        // The attribute is touched only when it differs from the mode, so an unchanged window is
        // not written to.
        if (mouse_active && !window_element->has_attribute("mouse-active")) {
            window_element->set_attribute("mouse-active", "");
        } else if (!mouse_active && window_element->has_attribute("mouse-active")) {
            window_element->remove_attribute("mouse-active");
        }
    }
    topmost.close();
}

void UIState::apply_navigation_focus(bool navigation_input) {
    const ContextId topmost = topmost_mouse_context();
    if (topmost == no_context) {
        return;
    }
    vantordoc::Document* document = topmost.get_document();
    // Navigation input needs a focus to move from. One that is already on a tab stop stays; a
    // missing one, or one on something the keys cannot reach, is replaced by the navigation
    // target.
    if (navigation_input) {
        // Held by another thread: the focus waits for the next navigation input.
        if (!topmost.try_open()) {
            return;
        }
        const Element* focused = topmost.get_focused_element();
        if (focused == nullptr || focused->get_focusability() != focusable_tab_stop) {
            if (vantordoc::Element* target = navigation_focus_target(topmost)) {
                input->focus(target);
            }
        }
        topmost.close();
    } else if (!controller_active && mouse_active && mode_changed) {
        // No focus ring stays under the pointer.
        const vantordoc::Element* focused = input->focused_element();
        // Just a focus in the topmost document is dropped; one elsewhere is left to key_down,
        // which lets it go at the next key.
        if (focused != nullptr && focused->owner_document() == document) {
            input->blur();
        }
    }
}

// The element itself is tested first, then the focusable elements after it in tab order. Without
// an autofocus attribute anywhere the first focusable one is the answer, and null when there is
// none.
vantordoc::Element* find_autofocus_element(vantordoc::Element* element) {
    if (element == nullptr) {
        return nullptr;
    }
    if (element->has_attribute("autofocus")) {
        return element;
    }
    vantordoc::Element* first = find_next_focusable(element, true);
    for (vantordoc::Element* candidate = first; candidate != nullptr;) {
        if (candidate->has_attribute("autofocus")) {
            return candidate;
        }
        candidate = find_next_focusable(candidate, true);
        // The search can wrap round to where it began; without this test a document with no
        // autofocus attribute would loop forever.
        if (candidate == first) {
            break;
        }
    }
    return first;
}

// The public operations -------------------------------------------------------------------------

void queue_event(const SDL_Event& event) {
    // Just marks the copy as stale, as this may run on any thread; the clipboard itself is read in
    // run_main_thread_tasks. The event is queued all the same.
    if (event.type == SDL_CLIPBOARDUPDATE) {
        clipboard_stale = true;
    }
    (void)event_queue().enqueue(event);
}

void activate_mouse_mode() {
    // set_input_mode may call try_open, which is fatal while this thread has a context open.
    // Declared outside the block, this object is destroyed after the UI-state lock has been
    // released.
    const ContextStepOut step_out;
    {
        std::lock_guard lock{ui_state_mutex()};
        // Null while there is no UI state, and then nothing happens. The mode is set before the
        // focus, because the second call acts on the mode_changed of the first.
        if (UIState* state = ui_state()) {
            state->set_input_mode(true, false);
            state->apply_navigation_focus(false);
        }
    }
}

bool is_mouse_active() { return mouse_active_mirror; }

bool is_controller_active() { return controller_active_mirror; }

bool is_prompt_excluded_input(std::int32_t sdl_scancode) {
    return sdl_scancode == SDL_SCANCODE_F15 || sdl_scancode == SDL_SCANCODE_F16 || sdl_scancode == SDL_SCANCODE_F17;
}

// The main thread's side ------------------------------------------------------------------------

void request_cursor(std::string name) {
    (void)main_thread_requests().enqueue({MainThreadRequest::Cursor, std::move(name)});
}

// Start and stop requests share one queue with the others, so those made by one thread are carried
// out in the order they were made.
void request_text_input(bool active) {
    (void)main_thread_requests().enqueue(
        {active ? MainThreadRequest::StartTextInput : MainThreadRequest::StopTextInput, {}});
}

// Answers from the copy without calling SDL, so it can run off the main thread. Text copied in
// another program appears once the main thread has refreshed the copy.
std::string UiClipboard::get_text() {
    std::lock_guard lock{clipboard_mutex};
    return clipboard_copy;
}

void UiClipboard::set_text(std::string_view text) {
    {
        // A paste right after the copy sees it, before the main thread has set it.
        std::lock_guard lock{clipboard_mutex};
        clipboard_copy = text;
    }
    (void)main_thread_requests().enqueue({MainThreadRequest::SetClipboard, std::string{text}});
}

// Must run on the main thread, and regularly, since cursor changes, text input and clipboard
// writes wait here until it does.
void run_main_thread_tasks() {
    // Never destroyed: the program ends without static destructors, after SDL is gone.
    static auto* cursors = new vantordoc::SdlCursors;
    // The flag is cleared before the read. A change reported during the read sets it again, and
    // the next call reads once more; clearing it afterwards could lose that change.
    if (clipboard_stale.exchange(false)) {
        // Read into a local first, so the clipboard lock is taken after the event pump's is
        // released and a paste on another thread does not wait for the display.
        std::string copy;
        {
            // SDL's calls here reach the display (event_pump.h).
            const std::lock_guard in_xlib{platform::event_pump_mutex()};
            char* text = SDL_GetClipboardText();
            copy = text != nullptr ? text : "";
            // SDL hands over ownership of the text, which has to go back through SDL_free.
            SDL_free(text);
        }
        std::lock_guard lock{clipboard_mutex};
        clipboard_copy = std::move(copy);
    }
    MainThreadRequest request;
    while (main_thread_requests().try_dequeue(request)) {
        // Taken anew for each request, so another thread waiting for the event pump can get in
        // between two of them.
        const std::lock_guard in_xlib{platform::event_pump_mutex()};
        switch (request.kind) {
            case MainThreadRequest::Cursor:
                cursors->show(request.text);
                break;
            case MainThreadRequest::StartTextInput:
                SDL_StartTextInput();
                break;
            case MainThreadRequest::StopTextInput:
                SDL_StopTextInput();
                break;
            case MainThreadRequest::SetClipboard:
                SDL_SetClipboardText(request.text.c_str());
                break;
        }
    }
}

}  // namespace vantorui
