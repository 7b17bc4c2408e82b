#pragma once

// The program in a folder of its own on an X display of the test's own: Xvfb keeps its screen in
// a file (XWD format) that the test reads, and xdotool sends the pointer and the keys a user
// would.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/waiting.h"

namespace testsupport {

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The theme's Primary (0xFFE25D1D as 0xAABBGGRR): the launcher's title.
inline constexpr Rgb primary_colour{0x1D, 0x5D, 0xE2};

// One picture of the screen, top row first.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // The pixels of `area` within `tolerance` steps of `colour` in every channel.
    int count_near(const Rgb& colour, int tolerance, const ScreenRect& area) const;
    ScreenRect whole() const { return {0, 0, width, height}; }
};

// The screen in an XWD file of 32-bit pixels; none while the file is not complete yet, or while
// the server is drawing into it (Xvfb keeps its frame buffer in the file, so one read can hold
// half of one frame and half of the next).
std::optional<Screen> read_xwd_screen(const std::filesystem::path& file);

struct ProgramWindowOptions {
    int screen_width = 1920;
    int screen_height = 1080;
    // SDL's error boxes on the screen, as a user meets them; else "VX_ERROR_BOX_FILE" takes them.
    bool error_boxes_on_screen = false;
    // A desktop as a user has one: a window manager (openbox), which frames the windows, and a
    // panel of `panel_height` pixels at the bottom (tint2) that it keeps windows off.
    bool desktop = false;
    int panel_height = 30;
    // The data folder is the program's own folder ("portable.txt" beside it); else the per-user
    // one, in "data" there unless `environment` names another XDG_DATA_HOME.
    bool portable = true;
    // Words put before the program's name: "NAME=value" settings.
    std::string environment = {};
};

// Whether the programs of a desktop are installed; a test that needs one skips with a line
// without them.
bool desktop_available();

class ProgramWindow {
public:
    // Copies the program, its assets and its controller mappings into a folder of their own, in
    // portable mode unless the options say otherwise, and starts it on a new display of the
    // options' size.
    explicit ProgramWindow(const std::filesystem::path& program, const ProgramWindowOptions& options = {});
    ~ProgramWindow();  // asks the program to quit and waits for its end, then ends the display
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    // The screen now; waits for a complete file.
    Screen screen() const;
    // Waits until `done` holds for a screen (polling), with a deadline a busy machine does not
    // miss; that screen, or none.
    template <typename Done>
    std::optional<Screen> wait_for(Done done, std::chrono::steady_clock::duration deadline = event_deadline) const;

    // Where the program's window lies on the screen, as the X server places it; waits for the
    // window to be shown. Read from the screen, a window drawn only in part (the software driver
    // hands the server a frame in bands of rows) would seem shorter than it is.
    std::optional<ScreenRect> window_area() const;
    // The X id of that window (as xdotool gives it: decimal); waits for it to be shown.
    std::optional<std::string> window_id() const;
    // The frame a window manager draws around that window (its _NET_FRAME_EXTENTS added to the
    // window's own area), as the server has it now; none without such a frame.
    std::optional<ScreenRect> frame_area() const;
    // The same of another window of the display, by its id (as find_window gives it).
    std::optional<ScreenRect> frame_area(const std::string& id) const;
    // Whether the window manager stacks the window `upper` above `lower` (its
    // _NET_CLIENT_LIST_STACKING, bottom first); ids as find_window or window_id give them.
    bool above(const std::string& upper, const std::string& lower) const;
    // A user's click on the program's window beside its dialog `dialog` (as find_window names it),
    // then, where the dialog is not above the window after it, a second press of the button at
    // (x, y) that opened it; whether the dialog then lies above the window.
    bool dialog_above_after_a_click_beside(const std::string& dialog, int x, int y) const;

    // xdotool with these arguments on the display.
    void xdotool(const std::string& arguments) const;
    // The same where failing is no fault of the program (a window that went meanwhile); whether
    // it succeeded.
    bool try_xdotool(const std::string& arguments) const;
    // The pointer goes there, rests for a frame, and the left button is pressed and released.
    void click(int x, int y) const;
    void key(const std::string& name) const;
    // Drags the file onto the window at the screen point and lets go, as a file manager does
    // (XDND, the file's URI as "text/uri-list"); whether the window took it and said it finished.
    bool drop_file(const std::filesystem::path& file, int x, int y) const;

    // The top-level window titled `title` that `class_name` names (empty: a window without a
    // class, as SDL's error box on X11 is); its id, or none while there is no such window. Under
    // a window manager, the client window inside the frame it made.
    std::optional<std::string> find_window(const std::string& title, const std::string& class_name) const;

    // The area the desktop leaves to windows (_NET_WORKAREA), once the panel has taken its part.
    std::optional<ScreenRect> work_area() const;
    // A command (a shell line) run on the display, with its standard output; none when it failed.
    std::optional<std::string> on_display(const std::string& command) const;

    bool running() const;
    // Asks the program to end as a window manager's close would (SDL turns SIGTERM into a quit).
    void close() const;
    // Waits for the program's end; its exit status, or none when it did not end in time.
    std::optional<int> wait_for_end(std::chrono::steady_clock::duration deadline = event_deadline) const;
    // The program's child processes now (on X11 SDL's error box is one).
    std::vector<pid_t> child_processes() const { return child_processes_of(program_->pid()); }
    std::string log() const;
    std::string standard_output() const;
    const std::filesystem::path& folder() const { return dir_.path(); }

private:
    std::optional<ScreenRect> area_of(const std::string& id) const;
    void run(const std::string& command) const;
    std::string xdotool_command(const std::string& arguments) const;
    TempDir dir_;
    std::unique_ptr<ChildProcess> display_;
    std::unique_ptr<ChildProcess> window_manager_;
    std::unique_ptr<ChildProcess> panel_;
    std::unique_ptr<ChildProcess> program_;
};

template <typename Done>
std::optional<Screen> ProgramWindow::wait_for(Done done, std::chrono::steady_clock::duration deadline) const {
    std::optional<Screen> shown;
    wait_until(
        [&] {
            shown = read_xwd_screen(dir_ / "screen" / "Xvfb_screen0");
            return shown && done(*shown);
        },
        deadline, std::chrono::milliseconds(100));
    return shown && done(*shown) ? shown : std::nullopt;
}

}  // namespace testsupport
