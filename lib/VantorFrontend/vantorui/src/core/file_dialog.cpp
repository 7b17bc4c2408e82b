#include "vantorui/file_dialog.h"

#include <mutex>
#include <utility>
#include <vector>

namespace vantorui {

namespace {

std::mutex mutex;  // guards the two below
FileChooser chooser;
std::vector<std::function<void()>> finished;

void choose(platform::FileDialogMode mode, platform::FileDialogCallback done) {
    FileChooser show;
    {
        std::lock_guard lock{mutex};
        show = chooser;
    }
    if (show) {
        show(mode, std::move(done));
    } else {
        platform::open_file_dialog(mode, std::move(done));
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

void run_file_dialog_callbacks() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock{mutex};
        ready.swap(finished);
    }
    for (std::function<void()>& callback : ready) {
        callback();
    }
}

void set_file_chooser(FileChooser replacement) {
    std::lock_guard lock{mutex};
    chooser = std::move(replacement);
}

}  // namespace vantorui
