/*
 * Shows the platform's file and folder dialogs, either blocking the caller until the user has
 * chosen or deferred across frames. Both ways end in the free show function, which uses an
 * installed chooser if there is one and keeps dialogOpen raised while the dialog is up. A
 * DeferredDialog moves from Idle through Requested and Open to Closed, and returns to Idle when
 * its result is taken. Its own mutex guards that state, while a separate one guards the chooser,
 * and neither is held while a dialog is being shown.
 */
#include "zorv/file_dialog.h"

#include <future>
#include <utility>

#include "platform/dialogs.h"
#include "platform/utf.h"

namespace Zorv {

// The texts are kept as UTF-16 and turned back into UTF-8 by optionsOf, which is what the platform
// dialog takes.
FileDialogFilter::FileDialogFilter(std::string_view description, std::string_view pattern)
    : description(platform::utf8_to_utf16(description)), pattern(platform::utf8_to_utf16(pattern)) {}

namespace FileDialog {
namespace {

std::mutex chooserMutex;  // guards chooser
Chooser chooser;

platform::FileDialogOptions optionsOf(Kind kind, const std::vector<FileDialogFilter>& filters) {
    platform::FileDialogOptions options;
    options.action = kind == Kind::PickFolder ? platform::FileDialogAction::PickFolder
                     : kind == Kind::SaveFile ? platform::FileDialogAction::Save
                                              : platform::FileDialogAction::Open;
    if (kind != Kind::PickFolder) {
        for (const FileDialogFilter& filter : filters) {
            options.filters.push_back({platform::utf16_to_utf8(filter.description),
                                       platform::utf16_to_utf8(filter.pattern)});
        }
    }
    return options;
}

// A cancelled dialog gives an empty string, which is how the callers tell a cancel from a choice.
// Of several paths only the first is used.
std::u16string chosenPath(const platform::FileDialogResult& result) {
    if (!result.accepted || result.paths.empty()) return {};
    return result.paths.front().u16string();
}

// Raises the flag and shows the dialog; `done` runs once, when it closes, after the flag fell.
void show(Kind kind, const std::vector<FileDialogFilter>& filters, std::function<void(std::u16string)> done) {
    // The chooser is copied so that it runs without the lock; one that called setChooser itself
    // would otherwise deadlock.
    Chooser current;
    {
        std::lock_guard lock(chooserMutex);
        current = chooser;
    }
    dialogOpen.exchange(true);
    auto closed = [done = std::move(done)](platform::FileDialogResult result) {
        // The flag falls before done runs, because done may show the next dialog, which raises the
        // flag again.
        dialogOpen.exchange(false);
        done(chosenPath(result));
    };
    const platform::FileDialogOptions options = optionsOf(kind, filters);
    if (current) {
        current(options, std::move(closed));
    } else {
        platform::show_file_dialog(options, std::move(closed));
    }
}

// Blocks the calling thread until the callback has delivered a path, so a chooser that never calls
// back blocks it for good.
std::u16string showAndWait(Kind kind, const std::vector<FileDialogFilter>& filters) {
    std::promise<std::u16string> path;
    std::future<std::u16string> chosen = path.get_future();
    show(kind, filters, [&path](std::u16string result) { path.set_value(std::move(result)); });
    return chosen.get();
}

}  // namespace

// The platform's dialogs belong to the whole program, which starts them at start-up and stops
// them at exit; the renderer, which may end earlier, leaves them running.
bool initialize() { return true; }

void finish() {}

std::u16string pickFolder() { return showAndWait(Kind::PickFolder, {}); }

std::u16string openFile(const std::vector<FileDialogFilter>& filters) { return showAndWait(Kind::OpenFile, filters); }

std::u16string saveFile(const std::vector<FileDialogFilter>& filters) { return showAndWait(Kind::SaveFile, filters); }

// Takes effect from the next dialog on. An empty chooser brings the platform's dialog back.
void setChooser(Chooser newChooser) {
    std::lock_guard lock(chooserMutex);
    chooser = std::move(newChooser);
}

// The first request wins: anything asked for before the earlier result has been taken is dropped.
void DeferredDialog::request(Kind requestedKind, std::vector<FileDialogFilter> requestedFilters, uint32_t purpose,
                             bool untilCancelled) {
    std::lock_guard lock(mutex);
    if (phase != Phase::Idle) return;
    phase = Phase::Requested;
    kind = requestedKind;
    filters = std::move(requestedFilters);
    repeat = untilCancelled;
    result = {purpose, {}, {}};
}

void DeferredDialog::startRequested() {
    {
        std::lock_guard lock(mutex);
        if (phase != Phase::Requested) return;
        // Leaving Requested under the lock makes sure that one request shows its dialog once.
        phase = Phase::Open;
    }
    show();
}

// The chooser may close the dialog at once, on this thread: no lock is held while it runs.
void DeferredDialog::show() {
    Kind shownKind;
    std::vector<FileDialogFilter> shownFilters;
    {
        std::lock_guard lock(mutex);
        shownKind = kind;
        // Copied rather than moved, since a repeating request shows the same dialog again.
        shownFilters = filters;
    }
    // The callback keeps this pointer, so the object must outlive the open dialog.
    FileDialog::show(shownKind, shownFilters, [this](std::u16string path) { closed(std::move(path)); });
}

void DeferredDialog::closed(std::u16string path) {
    {
        std::lock_guard lock(mutex);
        if (!repeat) {
            result.path = std::move(path);
            phase = Phase::Closed;
            return;
        }
        if (path.empty()) {
            phase = Phase::Closed;
            return;
        }
        // The phase stays Open between the dialogs of a repeating request. Two choices and then a
        // cancel end in Closed with two entries in paths.
        result.paths.push_back(std::move(path));
    }
    show();
}

std::optional<DeferredDialog::Result> DeferredDialog::takeResult() {
    std::lock_guard lock(mutex);
    if (phase != Phase::Closed) return std::nullopt;
    phase = Phase::Idle;
    // Hands the result over once. What is left in the member is overwritten by the next request.
    return std::move(result);
}

bool DeferredDialog::busy() const {
    std::lock_guard lock(mutex);
    return phase != Phase::Idle;
}

}  // namespace FileDialog
}  // namespace Zorv
