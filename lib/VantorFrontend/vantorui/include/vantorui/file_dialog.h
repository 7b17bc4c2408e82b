#pragma once

// The native open-file dialogs. A dialog returns at once; its callback runs later on the UI
// thread, when the frame hook runs the finished dialogs' callbacks, so a dialog never blocks the
// thread that opened it (the present thread, under the UI-state lock).

#include <filesystem>
#include <functional>
#include <list>

#include "platform/dialogs.h"

namespace vantorui {

// Success and the chosen file; false and an empty path when cancelled or failed.
using FileDialogCallback = std::function<void(bool success, const std::filesystem::path& path)>;
// Success and the chosen files in the dialog's order; false and none when cancelled or failed.
using MultipleFileDialogCallback = std::function<void(bool success, const std::list<std::filesystem::path>& paths)>;

void open_file_dialog(FileDialogCallback callback);
void open_file_dialog_multiple(MultipleFileDialogCallback callback);

// Whether a dialog is still open; if so it is brought to the front, over the window. A button that
// opens a dialog asks this first: pressed again, it shows the user the dialog they are looking for
// (gone behind another window, say) rather than a second one.
bool raise_file_dialogs();

// Runs the callbacks of the dialogs that ended since the last call, in the order they ended.
// The UI thread calls it once a frame.
void run_file_dialog_callbacks();

// What shows a dialog: the platform's GTK chooser unless a test installs its own. It must call
// its callback exactly once, on any thread.
using FileChooser = std::function<void(platform::FileDialogMode mode, platform::FileDialogCallback done)>;
void set_file_chooser(FileChooser chooser);  // empty: the platform's again

}  // namespace vantorui
