/*
 * Translates SDL2 events, clipboard text and mouse cursors for the document library.
 * process_sdl_event maps keys, buttons and modifiers through the helper functions and calls the
 * matching InputController method. Its result tells whether the event was passed on, not whether
 * the document reacted to it. The clipboard class copies text to and from SDL, and the cursor
 * class owns the system cursors it creates until it is destroyed.
 */
#include "vantordoc/sdl_input.h"

#include <SDL2/SDL.h>

namespace vantordoc {

KeyIdentifier key_identifier_from_sdl(std::int32_t key) {
    // Letters are consecutive in SDL, so the distance from SDLK_a picks the letter: SDLK_c is 2
    // past it and becomes 'C'.
    if (key >= SDLK_a && key <= SDLK_z) return letter_key(static_cast<char>('A' + (key - SDLK_a)));
    if (key >= SDLK_0 && key <= SDLK_9) return digit_key(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return function_key(1 + (key - SDLK_F1));
    // F13 to F24 do not follow F12 in SDL's key codes, so they need a range of their own; SDLK_F14
    // gives 13 + 1 = 14.
    if (key >= SDLK_F13 && key <= SDLK_F24) return function_key(13 + (key - SDLK_F13));
    switch (key) {
        case SDLK_SPACE:
            return KeyIdentifier::Space;
        case SDLK_BACKSPACE:
            return KeyIdentifier::Backspace;
        case SDLK_TAB:
            return KeyIdentifier::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyIdentifier::Return;
        case SDLK_ESCAPE:
            return KeyIdentifier::Escape;
        case SDLK_PAGEUP:
            return KeyIdentifier::PageUp;
        case SDLK_PAGEDOWN:
            return KeyIdentifier::PageDown;
        case SDLK_END:
            return KeyIdentifier::End;
        case SDLK_HOME:
            return KeyIdentifier::Home;
        case SDLK_LEFT:
            return KeyIdentifier::Left;
        case SDLK_UP:
            return KeyIdentifier::Up;
        case SDLK_RIGHT:
            return KeyIdentifier::Right;
        case SDLK_DOWN:
            return KeyIdentifier::Down;
        case SDLK_INSERT:
            return KeyIdentifier::Insert;
        case SDLK_DELETE:
            return KeyIdentifier::Delete;
        default:
            return KeyIdentifier::Unknown;
    }
}

std::uint32_t modifiers_from_sdl(std::uint16_t mod) {
    std::uint32_t out = 0;
    // Each KMOD mask used here covers the left and the right key, so either one sets the bit. Lock
    // keys such as Caps Lock are dropped.
    if (mod & KMOD_CTRL) out |= kModifierCtrl;
    if (mod & KMOD_SHIFT) out |= kModifierShift;
    if (mod & KMOD_ALT) out |= kModifierAlt;
    if (mod & KMOD_GUI) out |= kModifierMeta;
    return out;
}

namespace {

// The numbering differs from SDL's, where middle comes before right; here right is 1 and middle is
// 2. Extra buttons give -1, and process_sdl_event then ignores the event.
int button_from_sdl(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

}  // namespace

bool process_sdl_event(InputController& input, const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            // SDL's mouse events carry no modifiers, so the current keyboard state is asked for;
            // the key events below use the state stored in the event.
            input.mouse_move(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y),
                             modifiers_from_sdl(static_cast<std::uint16_t>(SDL_GetModState())));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int button = button_from_sdl(event.button.button);
            if (button < 0) return false;
            const auto modifiers = modifiers_from_sdl(static_cast<std::uint16_t>(SDL_GetModState()));
            // The press happens where SDL saw it, which may be ahead of the last motion event.
            input.mouse_move(static_cast<float>(event.button.x), static_cast<float>(event.button.y), modifiers);
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                input.mouse_down(button, modifiers);
            } else {
                input.mouse_up(button, modifiers);
            }
            return true;
        }
        case SDL_MOUSEWHEEL: {
            // The precise deltas: a high-resolution wheel or a touchpad sends fractions of a
            // notch, which the whole-notch fields round to 0 until a notch is complete. Events
            // made by hand may carry only the whole notches.
            float x = event.wheel.preciseX != 0.0f ? event.wheel.preciseX : static_cast<float>(event.wheel.x);
            float y = event.wheel.preciseY != 0.0f ? event.wheel.preciseY : static_cast<float>(event.wheel.y);
            // A flipped event has both signs reversed, so they are turned back before the y sign
            // is changed for scrolling.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                x = -x;
                y = -y;
            }
            // SDL counts a turn away from the user as positive y; that scrolls up.
            input.mouse_wheel(x, -y, modifiers_from_sdl(static_cast<std::uint16_t>(SDL_GetModState())));
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const KeyIdentifier key = key_identifier_from_sdl(event.key.keysym.sym);
            // Keys without an identifier are reported as not handled; typed characters arrive
            // separately as SDL_TEXTINPUT.
            if (key == KeyIdentifier::Unknown) return false;
            const auto modifiers = modifiers_from_sdl(event.key.keysym.mod);
            if (event.type == SDL_KEYDOWN) {
                input.key_down(key, modifiers);
            } else {
                input.key_up(key, modifiers);
            }
            return true;
        }
        case SDL_TEXTINPUT:
            input.text_input(event.text.text);
            return true;
        case SDL_WINDOWEVENT:
            if (event.window.event != SDL_WINDOWEVENT_LEAVE) return false;
            input.mouse_leave();
            return true;
        default:
            return false;
    }
}

std::string SdlClipboard::get_text() {
    char* text = SDL_GetClipboardText();
    // Copied before SDL_free, since SDL hands the buffer over to the caller; null becomes an empty
    // string.
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

// The view may lack the terminating null that SDL needs, hence the temporary string; text after an
// embedded null is lost.
void SdlClipboard::set_text(std::string_view text) { SDL_SetClipboardText(std::string(text).c_str()); }

SdlCursors::~SdlCursors() {
    for (SDL_Cursor* cursor : cursors_) {
        if (cursor) SDL_FreeCursor(cursor);
    }
}

void SdlCursors::show(std::string_view name) {
    if (name == shown_) return;
    // The row index doubles as the slot in cursors_, and row 0 is the fallback, so the arrow has
    // to stay first.
    static constexpr std::pair<std::string_view, SDL_SystemCursor> kCursors[kCursorCount] = {
        {"", SDL_SYSTEM_CURSOR_ARROW},
        {"pointer", SDL_SYSTEM_CURSOR_HAND},
        {"text", SDL_SYSTEM_CURSOR_IBEAM},
        {"move", SDL_SYSTEM_CURSOR_SIZEALL},
        {"not-allowed", SDL_SYSTEM_CURSOR_NO},
        {"wait", SDL_SYSTEM_CURSOR_WAIT},
        {"crosshair", SDL_SYSTEM_CURSOR_CROSSHAIR},
        {"ew-resize", SDL_SYSTEM_CURSOR_SIZEWE},
        {"ns-resize", SDL_SYSTEM_CURSOR_SIZENS},
    };
    std::size_t index = 0;  // the arrow for names without a system cursor
    for (std::size_t i = 0; i < kCursorCount; ++i) {
        if (kCursors[i].first == name) index = i;
    }
    // Created on first use and kept, so switching back needs no new cursor. If creation fails, the
    // cursor on screen stays as it is.
    if (!cursors_[index]) cursors_[index] = SDL_CreateSystemCursor(kCursors[index].second);
    if (cursors_[index]) SDL_SetCursor(cursors_[index]);
    // The requested name is stored, not the matched row, so repeating an unknown name returns
    // early too.
    shown_ = std::string(name);
}

}  // namespace vantordoc
