#pragma once

// The renderer's native file dialogs. While one is open the Application offers no input to the
// inspector.

#include <atomic>

namespace Zorv::FileDialog {

// True while a dialog is shown.
inline std::atomic<bool> dialogOpen{false};

// Starts and stops the dialog library for the calling thread. On Windows that is COM; here the
// platform's dialogs run on a thread of their own that the program starts, so there is nothing
// to do.
bool initialize();
void finish();

}  // namespace Zorv::FileDialog
