#pragma once

// Dialogs of the desktop: the error message box (SDL) and the open-file chooser (GTK3). Apart
// from the rest of the platform layer (target `platform_dialogs`), so that only what shows
// dialogs links SDL and GTK.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct SDL_Window;

namespace platform {

// The window error boxes stay above: the program's own, which start-up names once it exists and
// keeps until the process ends. None before.
void set_error_box_parent(SDL_Window* window);

// A modal error box shown on the calling thread; returns once the user has closed it, or at once
// when no box can be shown (no display). On X11 it is transient for the parent window, which the
// window manager keeps it above, so a click on the window does not hide it; on Windows it has no
// owner, since an owner is disabled while its box is open and would not close. It takes no lock of the
// program while it is open (on X11 the event-pump lock for SDL's fork alone, see event_pump.h),
// so its caller must hold none that the window's threads need. When the environment names a
// file in "VX_ERROR_BOX_FILE", for runs that nobody watches, that file takes the place of SDL's
// box alone: the same thread and the same lock, then the record
// "title: <title>\ntext: <message>\n\n" appended, and the call returns.
void show_error_box(const char* title, const char* message);

enum class FileDialogMode { Single, Multiple };

// What a dialog asks for: a file to open, a folder, or a file name to save to.
enum class FileDialogAction { Open, PickFolder, Save };

// One file type of a dialog: its description and its extensions, without dots, separated by
// commas ("zvk", "png,dds").
struct FileDialogFilter {
    std::string description;
    std::string extensions;
};

struct FileDialogOptions {
    FileDialogAction action = FileDialogAction::Open;
    FileDialogMode mode = FileDialogMode::Single;  // Open only
    std::vector<FileDialogFilter> filters;         // Open and Save; none shows every file
};

struct FileDialogResult {
    bool accepted = false;                     // the user chose; false when cancelled or failed
    std::vector<std::filesystem::path> paths;  // in the dialog's order; local files only
};

using FileDialogCallback = std::function<void(FileDialogResult)>;

// The open-file dialogs run on one thread that owns GTK, started once per process by start-up
// and stopped before it ends. False when GTK cannot start (no display): every dialog then fails.
bool start_file_dialogs();
// Cancels the dialogs still open (each calls back with a refusal) and ends the GTK thread.
void stop_file_dialogs();

// The window the dialogs shown from now on stay above: the program's own, which start-up names
// once it exists; none before. On X11 a dialog is transient for it, which the window manager keeps
// above it, so a click on the window does not bury the dialog. On Windows the window owns the
// dialog but is not disabled by it, so that it still answers a close, as it does on X11.
void set_file_dialog_parent(SDL_Window* window);
// Called once, on the GTK thread, when another program destroys the hidden window GTK keeps for
// the program from its start (the leader of its windows' group, named and numbered as the
// program): a search for the program's windows (`xdotool search --pid`, `--name`) finds it first,
// and its end is the end of the program's windows. None by default; never on Windows.
void set_file_dialog_window_lost(void (*handler)());
// Brings the dialogs still open to the front and gives them the focus: a user who pressed the
// button again looks for the dialog the first press opened. Returns at once.
void raise_file_dialogs();

// Opens a dialog of the options and returns at once. The callback runs exactly once, on the GTK
// thread, when the dialog ends; when the dialogs are not running, at once on the calling thread,
// with a refusal.
void show_file_dialog(const FileDialogOptions& options, FileDialogCallback callback);
// The same for an open-file dialog (no filters, no default folder).
inline void open_file_dialog(FileDialogMode mode, FileDialogCallback callback) {
    FileDialogOptions options;
    options.mode = mode;
    show_file_dialog(options, std::move(callback));
}

}  // namespace platform
