/*
 * Opens file dialogs, through an installed chooser or the platform's own, and brings their results
 * back to whichever thread drains the queue. A request counts as open until its result arrives;
 * the result is then packed with the caller's callback and waits in a list for
 * run_file_dialog_callbacks. One mutex guards the chooser, the list and the count, and it is
 * released before outside code is called.
 */
#include "vantorui/file_dialog.h"

#include <mutex>
#include <utility>
#include <vector>

namespace vantorui {

namespace {

std::mutex mutex;  // guards the three below
FileChooser chooser;
std::vector<std::function<void()>> finished;
int open_dialogs = 0;  // asked for and not yet ended

void choose(platform::FileDialogMode mode, platform::FileDialogCallback done) {
    FileChooser show;
    {
        // The chooser is copied and called without the lock: one that answers at once would
        // otherwise lock the same non-recursive mutex again in the wrapped callback.
        std::lock_guard lock{mutex};
        show = chooser;
        ++open_dialogs;
    }
    platform::FileDialogCallback ended = [done = std::move(done)](platform::FileDialogResult result) {
        {
            std::lock_guard lock{mutex};
            --open_dialogs;
        }
        done(std::move(result));
    };
    if (show) {
        show(mode, std::move(ended));
    } else {
        platform::open_file_dialog(mode, std::move(ended));
    }
}

// The callback waits for the UI thread.
void finish(std::function<void()> callback) {
    std::lock_guard lock{mutex};
    finished.push_back(std::move(callback));
}

}  // namespace

void open_file_dialog(FileDialogCallback callback) {
    choose(platform::FileDialogMode::Single,
           [callback = std::move(callback)](platform::FileDialogResult result) mutable {
               // An accepted result without paths counts as a failure, since front() on an empty
               // vector is undefined.
               const bool success = result.accepted && !result.paths.empty();
               std::filesystem::path path = success ? std::move(result.paths.front()) : std::filesystem::path{};
               finish([callback = std::move(callback), success, path = std::move(path)] { callback(success, path); });
           });
}

void open_file_dialog_multiple(MultipleFileDialogCallback callback) {
    choose(platform::FileDialogMode::Multiple, [callback =
                                                    std::move(callback)](platform::FileDialogResult result) mutable {
        std::list<std::filesystem::path> paths;
        if (result.accepted) {
            paths.assign(std::make_move_iterator(result.paths.begin()), std::make_move_iterator(result.paths.end()));
        }
        finish([callback = std::move(callback), success = result.accepted, paths = std::move(paths)] {
            callback(success, paths);
        });
    });
}

bool raise_file_dialogs() {
    {
        std::lock_guard lock{mutex};
        if (open_dialogs == 0) {
            return false;
        }
    }
    platform::raise_file_dialogs();
    return true;
}

void run_file_dialog_callbacks() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock{mutex};
        // The swap lets callbacks run unlocked, so one may open another dialog; a result queued
        // meanwhile waits for the next call.
        ready.swap(finished);
    }
    for (std::function<void()>& callback : ready) {
        callback();
    }
}

// An empty replacement brings the platform dialog back.
void set_file_chooser(FileChooser replacement) {
    std::lock_guard lock{mutex};
    chooser = std::move(replacement);
}

}  // namespace vantorui
