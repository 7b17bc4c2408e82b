// The open-file dialogs on GTK3. GTK is used from one thread only, the one that initialised it:
// that thread runs GLib's default main loop, and other threads hand it requests through a queue
// and an idle source. A dialog is shown without blocking (its "response" signal ends it), so
// several can be open and stopping can cancel each one. A dialog is GTK's own chooser window, which
// can be made transient for a window that is not GTK's (the program's SDL window).

#include <SDL.h>
#include <SDL_syswm.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/thread.h"

namespace platform {

namespace {

struct Request {
    FileDialogOptions options;
    FileDialogCallback callback;
};

struct OpenDialog {
    GtkWidget* dialog;
    GdkWindow* parent;  // the program's window, held while the dialog is transient for it; or none
    FileDialogCallback callback;
};

// The X window of an SDL window; 0 for none or another system's.
unsigned long x11_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return 0;
    }
    return info.info.x11.window;
}

// GTK thread: the program's window is no GTK window, so the dialog is made transient for it on the
// X server, before it is mapped: the window manager learns of the dialog with its parent. None
// when the window has gone or GTK is not on X11.
GdkWindow* stay_above(GtkWidget* dialog, unsigned long parent) {
    GdkDisplay* display = gtk_widget_get_display(dialog);
    if (parent == 0 || !GDK_IS_X11_DISPLAY(display)) {
        return nullptr;
    }
    GdkWindow* window = gdk_x11_window_foreign_new_for_display(display, parent);
    if (window != nullptr) {
        gtk_widget_realize(dialog);
        gdk_window_set_transient_for(gtk_widget_get_window(dialog), window);
    }
    return window;
}

std::vector<std::filesystem::path> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::filesystem::path> paths;
    GSList* files = gtk_file_chooser_get_files(chooser);
    for (GSList* node = files; node != nullptr; node = node->next) {
        GFile* file = static_cast<GFile*>(node->data);
        // A file without a local path (a remote location) cannot be opened by the program.
        if (char* path = g_file_get_path(file); path != nullptr) {
            paths.emplace_back(path);
            g_free(path);
        }
        g_object_unref(file);
    }
    g_slist_free(files);
    return paths;
}

class DialogThread {
public:
    static DialogThread& instance() {
        // Never destroyed: the GTK thread may still reach it while the process ends.
        static auto* dialogs = new DialogThread;
        return *dialogs;
    }

    bool start() {
        std::lock_guard lock{mutex_};
        if (started_) {
            return running_;
        }
        started_ = true;
        std::promise<bool> ready;
        std::future<bool> gtk_ready = ready.get_future();
        thread_ = std::thread{[this, &ready] { run(ready); }};
        running_ = gtk_ready.get();
        if (!running_) {
            thread_.join();
            std::fprintf(stderr, "File dialogs are unavailable: GTK could not open the display.\n");
        }
        return running_;
    }

    void stop() {
        std::vector<Request> never_shown;
        {
            std::lock_guard lock{mutex_};
            if (!running_) {
                return;
            }
            running_ = false;
            never_shown = std::move(requests_);
            requests_.clear();
        }
        g_idle_add(&DialogThread::shut_down, this);
        thread_.join();
        for (Request& request : never_shown) {
            request.callback({});
        }
    }

    void set_window_lost(void (*handler)()) { window_lost_.store(handler); }

    void set_parent(SDL_Window* window) {
        const unsigned long parent = x11_window(window);
        std::lock_guard lock{mutex_};
        parent_ = parent;
    }

    void raise() {
        std::lock_guard lock{mutex_};
        if (running_) {
            g_idle_add(&DialogThread::raise_open, this);
        }
    }

    void open(const FileDialogOptions& options, FileDialogCallback callback) {
        std::unique_lock lock{mutex_};
        if (!running_) {
            lock.unlock();
            callback({});
            return;
        }
        requests_.push_back({options, std::move(callback)});
        if (requests_.size() == 1) {
            g_idle_add(&DialogThread::show_requests, this);
        }
    }

private:
    void run(std::promise<bool>& ready) {
        set_current_thread_name("File Dialogs");
        // GTK is in Xlib whenever it is not waiting for its files and sockets (event_pump.h).
        const std::lock_guard in_xlib{event_pump_mutex()};
        if (!gtk_init_check(nullptr, nullptr)) {
            ready.set_value(false);
            return;
        }
        g_main_context_set_poll_func(nullptr, &poll_out_of_xlib);
        watch_leader();
        loop_ = g_main_loop_new(nullptr, FALSE);
        ready.set_value(true);
        g_main_loop_run(loop_);
        g_main_loop_unref(loop_);
        loop_ = nullptr;
    }

    // GTK thread: a callback is the program's own code, which may take its own locks, and runs
    // out of Xlib.
    struct OutOfXlib {
        OutOfXlib() { event_pump_mutex().unlock(); }
        ~OutOfXlib() { event_pump_mutex().lock(); }
    };
    static void answer(const FileDialogCallback& callback, FileDialogResult result) {
        const OutOfXlib out_of_xlib;
        callback(std::move(result));
    }

    // GTK thread: GDK's hidden leader of the program's windows, made by GTK's start, carries the
    // program's name, class and process id, so a search for the program's windows finds it first.
    void watch_leader() {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
            return;
        }
        if (GdkWindow* leader = gdk_display_get_default_group(display); leader != nullptr) {
            leader_ = gdk_x11_window_get_xid(leader);
            gdk_window_add_filter(nullptr, &DialogThread::on_x_event, this);
        }
    }

    // GTK thread, before GDK takes the event.
    static GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* self = static_cast<DialogThread*>(data);
        const auto* event = static_cast<const XEvent*>(native);
        if (self->leader_ != 0 && event->type == DestroyNotify && event->xdestroywindow.window == self->leader_) {
            self->leader_ = 0;
            if (void (*handler)() = self->window_lost_.load(); handler != nullptr) {
                const OutOfXlib out_of_xlib;
                handler();
            }
        }
        return GDK_FILTER_CONTINUE;
    }

    // GTK thread: GLib waits here with its own lock released.
    static gint poll_out_of_xlib(GPollFD* fds, guint count, gint timeout) {
        event_pump_mutex().unlock();
        const gint ready = g_poll(fds, count, timeout);
        event_pump_mutex().lock();
        return ready;
    }

    // GTK thread.
    static gboolean show_requests(gpointer data) {
        auto* self = static_cast<DialogThread*>(data);
        std::vector<Request> requests;
        {
            std::lock_guard lock{self->mutex_};
            requests = std::move(self->requests_);
            self->requests_.clear();
        }
        for (Request& request : requests) {
            self->show(std::move(request));
        }
        return G_SOURCE_REMOVE;
    }

    // GTK thread.
    static gboolean raise_open(gpointer data) {
        for (const OpenDialog& open : static_cast<DialogThread*>(data)->open_) {
            // Stamped with the server's time, which is after the user's press: a window manager that
            // refuses the focus to requests older than the user's last input grants this one.
            GdkWindow* window = gtk_widget_get_window(open.dialog);
            const guint32 now =
                window != nullptr && GDK_IS_X11_WINDOW(window) ? gdk_x11_get_server_time(window) : GDK_CURRENT_TIME;
            gtk_window_present_with_time(GTK_WINDOW(open.dialog), now);
        }
        return G_SOURCE_REMOVE;
    }

    void show(Request request) {
        const FileDialogOptions& options = request.options;
        const bool multiple = options.action == FileDialogAction::Open && options.mode == FileDialogMode::Multiple;
        GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
        const char* title = multiple ? "Open Files" : "Open File";
        const char* accept = "_Open";
        if (options.action == FileDialogAction::PickFolder) {
            action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
            title = "Select Folder";
            accept = "_Select";
        } else if (options.action == FileDialogAction::Save) {
            action = GTK_FILE_CHOOSER_ACTION_SAVE;
            title = "Save File";
            accept = "_Save";
        }
        GtkWidget* dialog = gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL, accept,
                                                        GTK_RESPONSE_ACCEPT, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, multiple);
        if (options.action == FileDialogAction::Save) {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        }
        for (const FileDialogFilter& filter : options.filters) {
            GtkFileFilter* gtkFilter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtkFilter, filter.description.c_str());
            std::string_view extensions = filter.extensions;
            while (!extensions.empty()) {
                const size_t comma = extensions.find(',');
                const std::string pattern = "*." + std::string(extensions.substr(0, comma));
                gtk_file_filter_add_pattern(gtkFilter, pattern.c_str());
                extensions = comma == std::string_view::npos ? std::string_view{} : extensions.substr(comma + 1);
            }
            // The chooser takes the floating reference.
            gtk_file_chooser_add_filter(chooser, gtkFilter);
        }
        unsigned long parent = 0;
        {
            std::lock_guard lock{mutex_};
            parent = parent_;
        }
        auto entry =
            open_.insert(open_.end(), OpenDialog{dialog, stay_above(dialog, parent), std::move(request.callback)});
        g_signal_connect(dialog, "response", G_CALLBACK(&DialogThread::on_response), &*entry);
        gtk_widget_show(dialog);
    }

    // GTK thread: the dialog and what it holds.
    static void destroy(OpenDialog& open) {
        gtk_widget_destroy(open.dialog);
        if (open.parent != nullptr) {
            g_object_unref(open.parent);
        }
    }

    // GTK thread; GLib holds a reference to the dialog while the signal runs. A close by the window
    // manager or Escape answers GTK_RESPONSE_DELETE_EVENT.
    static void on_response(GtkDialog* dialog, gint response, gpointer data) {
        DialogThread& self = instance();
        auto entry = std::find_if(self.open_.begin(), self.open_.end(),
                                  [data](const OpenDialog& open) { return &open == data; });
        FileDialogResult result;
        result.accepted = response == GTK_RESPONSE_ACCEPT;
        if (result.accepted) {
            result.paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
        }
        FileDialogCallback callback = std::move(entry->callback);
        destroy(*entry);
        self.open_.erase(entry);
        answer(callback, std::move(result));
    }

    // GTK thread: the last source it runs.
    static gboolean shut_down(gpointer data) {
        auto* self = static_cast<DialogThread*>(data);
        std::list<OpenDialog> open = std::move(self->open_);
        self->open_.clear();
        for (OpenDialog& dialog : open) {
            // Destroying ends the dialog without a "response" signal.
            destroy(dialog);
            answer(dialog.callback, {});
        }
        g_main_loop_quit(self->loop_);
        return G_SOURCE_REMOVE;
    }

    std::mutex mutex_;  // guards the four fields below
    std::vector<Request> requests_;
    bool started_ = false;
    bool running_ = false;
    unsigned long parent_ = 0;  // the X window the dialogs stay above; 0 for none

    std::atomic<void (*)()> window_lost_{nullptr};

    std::thread thread_;
    GMainLoop* loop_ = nullptr;   // GTK thread
    unsigned long leader_ = 0;    // GTK thread: GDK's leader window while it exists
    std::list<OpenDialog> open_;  // GTK thread; a list, so the signal's pointer stays valid
};

}  // namespace

bool start_file_dialogs() { return DialogThread::instance().start(); }

void stop_file_dialogs() { DialogThread::instance().stop(); }

void set_file_dialog_parent(SDL_Window* window) { DialogThread::instance().set_parent(window); }

void set_file_dialog_window_lost(void (*handler)()) { DialogThread::instance().set_window_lost(handler); }

void raise_file_dialogs() { DialogThread::instance().raise(); }

void show_file_dialog(const FileDialogOptions& options, FileDialogCallback callback) {
    DialogThread::instance().open(options, std::move(callback));
}

}  // namespace platform
