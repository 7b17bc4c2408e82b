#pragma once

// The renderer's native file dialogs, on the platform's dialog service. While one is open the
// Application offers no input to the inspector.
//
// The blocking forms wait on the calling thread until the user closes the dialog. The inspector's
// window never calls them inside its frame, where the present queue's inspector lock is held and
// the present thread would stall behind it: it records a `DeferredDialog`, starts it once the frame
// has ended and every lock is released, and takes the result up in a later frame.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
struct FileDialogOptions;
struct FileDialogResult;
}  // namespace platform

namespace Zorv {

// One file type of a dialog, kept as UTF-16: a description and the extensions without dots,
// separated by commas ("zvk"). Bad UTF-8 throws.
struct FileDialogFilter {
    FileDialogFilter(std::string_view description, std::string_view pattern);

    std::u16string description;
    std::u16string pattern;
};

namespace FileDialog {

// True while a dialog is shown; one flag for every dialog, cleared by the first to close.
inline std::atomic<bool> dialogOpen{false};

// Start-up and shut-down for the renderer application. The platform's dialog service is the
// program's, started before the renderer and stopped after it; while it is not running every
// dialog returns at once as cancelled.
bool initialize();
void finish();

// A UTF-16 path, empty when the user cancels or the dialog fails.
std::u16string pickFolder();
std::u16string openFile(const std::vector<FileDialogFilter>& filters);
std::u16string saveFile(const std::vector<FileDialogFilter>& filters);

// What shows a dialog: the platform's service unless a test installs its own. It must call its
// callback exactly once, on any thread. Empty: the platform's again.
using Chooser = std::function<void(const platform::FileDialogOptions& options,
                                   std::function<void(platform::FileDialogResult)> done)>;
void setChooser(Chooser chooser);

enum class Kind : uint32_t { PickFolder, OpenFile, SaveFile };

// A dialog asked for during a frame and shown after it. At most one is asked for or open at a
// time; a request while one is pending is ignored.
class DeferredDialog {
public:
    struct Result {
        uint32_t purpose = 0;  // the caller's tag of what the path is for
        std::u16string path;   // empty: cancelled
        // A dialog shown until cancelled: every path chosen, in order (and `path` empty).
        std::vector<std::u16string> paths;
    };

    // Records the dialog; nothing is shown yet. `untilCancelled` shows it again after each choice
    // and ends with the list of choices once the user cancels.
    void request(Kind kind, std::vector<FileDialogFilter> filters, uint32_t purpose, bool untilCancelled = false);
    // Shows the recorded dialog, if any, without waiting for it; call with no lock held.
    void startRequested();
    // The closed dialog's result, once.
    std::optional<Result> takeResult();
    // A dialog is recorded, open, or closed with its result not yet taken.
    bool busy() const;

private:
    enum class Phase { Idle, Requested, Open, Closed };

    void show();
    void closed(std::u16string path);

    mutable std::mutex mutex;  // guards everything below; the dialog closes on the service's thread
    Phase phase = Phase::Idle;
    Kind kind = Kind::OpenFile;
    std::vector<FileDialogFilter> filters;
    bool repeat = false;
    Result result;
};

}  // namespace FileDialog
}  // namespace Zorv
