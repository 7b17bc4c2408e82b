/*
 * Drops a file on the program's window by playing the source side of the XDND protocol over a
 * display connection of its own. It reads the version the window announces, sends enter and
 * position, and then answers events in a polling loop until the target has finished, has refused
 * or the deadline passes. A hidden window owns the selection and receives the replies.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string>

#include "testsupport/program_window.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// "file://" and the path, with every byte but the unreserved ones and "/" written as %XX.
std::string file_uri(const fs::path& file) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : fs::absolute(file).string()) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || std::strchr("-._~/", c) != nullptr) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0xF];
        }
    }
    return uri;
}

struct Atoms {
    // False has the server create a name it does not know yet, so the atoms are valid even before
    // the target has used them.
    explicit Atoms(Display* display)
        : aware(XInternAtom(display, "XdndAware", False)),
          enter(XInternAtom(display, "XdndEnter", False)),
          position(XInternAtom(display, "XdndPosition", False)),
          status(XInternAtom(display, "XdndStatus", False)),
          drop(XInternAtom(display, "XdndDrop", False)),
          finished(XInternAtom(display, "XdndFinished", False)),
          selection(XInternAtom(display, "XdndSelection", False)),
          copy(XInternAtom(display, "XdndActionCopy", False)),
          uri_list(XInternAtom(display, "text/uri-list", False)) {}
    Atom aware, enter, position, status, drop, finished, selection, copy, uri_list;
};

// The message has room for five words, so no caller may pass more; words left out stay 0.
void send(Display* display, Window to, Atom type, std::initializer_list<long> words) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    int i = 0;
    for (const long word : words) {
        event.xclient.data.l[i++] = word;
    }
    XSendEvent(display, to, False, NoEventMask, &event);
    // Xlib buffers requests, and without the flush the message could wait here while the caller
    // polls for its answer.
    XFlush(display);
}

// The protocol version both sides speak: the target's, at most 5; none when it takes no drops.
long drop_version(Display* display, Window target, Atom aware) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    long version = 0;
    // Xlib hands out 32-bit items as an array of long, whatever the width of long, hence the cast
    // below. A window without the property gives a count of 0 and so version 0.
    if (XGetWindowProperty(display, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &value) ==
            Success &&
        count == 1 && format == 32) {
        version = std::min(*reinterpret_cast<long*>(value), 5L);
    }
    if (value != nullptr) {
        XFree(value);
    }
    return version;
}

}  // namespace

// The source side of XDND, as a file manager's drag: enter and a position over the window, the drop
// once the window says it takes it, the file's URI when it asks for the data, until it says it has
// finished.
bool ProgramWindow::drop_file(const fs::path& file, int x, int y) const {
    const std::optional<std::string> id = window_id();
    if (!id) {
        return false;
    }
    // The first line of the file is the display number: "99" and a newline give ":99". The newline
    // has to be there, since resizing to npos throws.
    std::string name = ":";
    name += read_file(dir_ / "display.txt");
    name.resize(name.find('\n'));
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        return false;
    }
    const Atoms atoms{display};
    const Window target = std::stoul(*id);
    // The window is never mapped; it exists to own the selection and to be the address the target
    // replies to.
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Each line of a text/uri-list ends in CR LF, even a single one.
    const std::string data = file_uri(file) + "\r\n";
    bool finished = false;
    if (const long version = drop_version(display, target, atoms.aware); version > 0) {
        // The selection is owned before the target hears of the drag, because it may ask for the
        // data from then on.
        XSetSelectionOwner(display, atoms.selection, source, CurrentTime);
        // The version sits in the top byte, so 5 becomes 0x05000000. Bit 0 stays clear to say that
        // the types, here one, all fit in this message.
        send(display, target, atoms.enter,
             {static_cast<long>(source), version << 24, static_cast<long>(atoms.uri_list)});
        // Both coordinates share one word: x 100 and y 50 give 0x00640032.
        send(display, target, atoms.position,
             {static_cast<long>(source), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
              static_cast<long>(atoms.copy)});
        bool refused = false;
        wait_until(
            [&] {
                // Each poll drains all waiting events but stops at the first outcome.
                while (!finished && !refused && XPending(display) > 0) {
                    XEvent event;
                    XNextEvent(display, &event);
                    if (event.type == ClientMessage && event.xclient.message_type == atoms.status) {
                        // Bit 0 of the second word says whether the target would take the drop
                        // here.
                        refused = (event.xclient.data.l[1] & 1) == 0;
                        if (!refused) {
                            send(display, target, atoms.drop, {static_cast<long>(source), 0, CurrentTime});
                        }
                    } else if (event.type == SelectionRequest) {
                        const XSelectionRequestEvent& request = event.xselectionrequest;
                        // The property must be filled before the notification goes out, since that
                        // is what tells the requestor to read it.
                        XChangeProperty(display, request.requestor, request.property, request.target, 8,
                                        PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                                        static_cast<int>(data.size()));
                        XEvent reply{};
                        reply.xselection.type = SelectionNotify;
                        reply.xselection.display = display;
                        reply.xselection.requestor = request.requestor;
                        reply.xselection.selection = request.selection;
                        reply.xselection.target = request.target;
                        reply.xselection.property = request.property;
                        reply.xselection.time = request.time;
                        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
                        XFlush(display);
                    } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
                        finished = true;
                    }
                }
                // A refusal ends the wait early. When the deadline passes neither flag is set, and
                // the caller gets false as well.
                return finished || refused;
            },
            event_deadline, std::chrono::milliseconds(10));
    }
    // Destroying the window also gives up the selection it owns.
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    return finished;
}

}  // namespace testsupport
