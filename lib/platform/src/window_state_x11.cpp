#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

#include "platform/window_state.h"

namespace platform {

namespace {

// Interned once per connection; every call is under the event-pump lock.
struct Atoms {
    Display* display = nullptr;
    Atom supported = None;
    Atom check = None;
    Atom state = None;
    Atom fullscreen = None;
};

const Atoms& atoms_of(Display* display) {
    static Atoms atoms;
    if (atoms.display != display) {
        atoms.display = display;
        atoms.supported = XInternAtom(display, "_NET_SUPPORTED", False);
        atoms.check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        atoms.state = XInternAtom(display, "_NET_WM_STATE", False);
        atoms.fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    }
    return atoms;
}

// The words of a property of 32-bit items (atoms, windows); none when it is not set.
std::vector<unsigned long> property_words(Display* display, Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> words;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr) {
        if (actual_type == type && format == 32) {
            // Xlib hands 32-bit items as longs.
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            words.assign(items, items + count);
        }
        XFree(data);
    }
    return words;
}

bool holds(const std::vector<unsigned long>& words, Atom atom) {
    return std::find(words.begin(), words.end(), atom) != words.end();
}

// A window manager runs (it names its check window on the root) and keeps the fullscreen state.
// Read each time: a manager may start or end while the program runs.
bool manager_keeps_fullscreen(Display* display, const Atoms& atoms) {
    const Window root = DefaultRootWindow(display);
    return !property_words(display, root, atoms.check, XA_WINDOW).empty() &&
           holds(property_words(display, root, atoms.supported, XA_ATOM), atoms.fullscreen);
}

// The type of the event `report_window_destroyed` pushes; registered by the first call, on the
// thread that pumps the events (`watch_window_states`), before any other thread asks. Never
// SDL_USEREVENT itself, which code pushes without registering it (the binding scan's held key).
Uint32 destroyed_event_type() {
    static const Uint32 type = [] {
        const Uint32 first = SDL_RegisterEvents(2);
        return first == static_cast<Uint32>(-1) ? first : first + 1;
    }();
    return type;
}

}  // namespace

bool is_window_fullscreen(SDL_Window* window) {
    const bool sdl_fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return sdl_fullscreen;
    }
    Display* display = info.info.x11.display;
    const Atoms& atoms = atoms_of(display);
    if (!manager_keeps_fullscreen(display, atoms)) {
        return sdl_fullscreen;
    }
    return holds(property_words(display, info.info.x11.window, atoms.state, XA_ATOM), atoms.fullscreen);
}

void publish_window_title(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const char* title = SDL_GetWindowTitle(window);
    if (title == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    Display* display = info.info.x11.display;
    char* titles[] = {const_cast<char*>(title)};
    XTextProperty property{};
    // Success, or how many characters had no equivalent (made '?'): a name either way.
    if (Xutf8TextListToTextProperty(display, titles, 1, XStdICCTextStyle, &property) < Success) {
        return;
    }
    XSetWMName(display, info.info.x11.window, &property);
    XFree(property.value);
    XFlush(display);
}

void watch_window_states() {
    destroyed_event_type();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void report_window_destroyed() {
    const Uint32 type = destroyed_event_type();
    if (type == static_cast<Uint32>(-1)) {
        return;
    }
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
}

bool may_change_window_state(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT) {
        return true;
    }
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const XEvent& x11 = event.syswm.msg->msg.x11.event;
    return x11.type == PropertyNotify && x11.xproperty.atom == atoms_of(x11.xproperty.display).state;
}

bool is_window_destroyed(const SDL_Event& event, SDL_Window* window) {
    if (event.type >= SDL_USEREVENT && event.type == destroyed_event_type()) {
        return true;
    }
    if (window == nullptr || event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11 || event.syswm.msg->msg.x11.event.type != DestroyNotify) {
        return false;
    }
    // SDL's own record of the window: no request to the server, which no longer knows it.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
           info.info.x11.window == event.syswm.msg->msg.x11.event.xdestroywindow.window;
}

}  // namespace platform
