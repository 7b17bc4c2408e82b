/*
 * Runs a copy of the program on an Xvfb display of its own, so that a test can drive it with
 * xdotool and look at its pixels and windows. The constructor starts the display, then on request
 * a window manager and a panel, and last the program; the destructor ends the program first and
 * the display last. The processes share the folder dir_, where display.txt holds the display
 * number that the shell commands read. Questions about windows go through on_display and parse the
 * tools' text, with nullopt for an answer that did not come.
 */
#include "testsupport/program_window.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// The first byte taken ends up highest. Bytes 07 00 00 00 give 7 when read as little endian and
// 0x07000000 as big endian. The caller makes sure that four bytes are there.
std::uint32_t read_u32(const std::string& bytes, std::size_t offset, bool big_endian) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(big_endian ? i : 3 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

// Counts the zero bits below the mask: 0x00FF0000 gives 16. The test for zero keeps an empty mask
// from looping for ever, and gives 0.
int shift_of(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// A panel across the bottom of the screen whose height windows are kept off (its strut).
std::string panel_configuration(int height) {
    return "panel_items = T\n"
           "panel_position = bottom center horizontal\n"
           "panel_size = 100% " +
           std::to_string(height) +
           "\n"
           "strut_policy = follow_size\n"
           "autohide = 0\n"
           "wm_menu = 0\n";
}

}  // namespace

// The braces make one group of the four lookups, so the redirection silences them all, and &&
// makes one missing tool fail the whole.
bool desktop_available() {
    const char* const tools = "{ command -v openbox && command -v tint2 && command -v xprop && command -v wmctrl; }";
    return std::system((std::string{tools} + " >/dev/null").c_str()) == 0;
}

// The tolerance is inclusive and holds for each channel alone: with 100 wanted and a tolerance of
// 2, 98 to 102 count. The area's right and bottom edges are outside it.
int Screen::count_near(const Rgb& colour, int tolerance, const ScreenRect& area) const {
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const Rgb& c = at(x, y);
            count += std::abs(c.r - colour.r) <= tolerance && std::abs(c.g - colour.g) <= tolerance &&
                     std::abs(c.b - colour.b) <= tolerance;
        }
    }
    return count;
}

// Gives nullopt for a file that is missing, changing, too short or not 32 bits a pixel, so a
// caller can simply try again while the server is still drawing.
std::optional<Screen> read_xwd_screen(const fs::path& file) {
    std::string bytes;
    try {
        bytes = read_file(file);
        // The server writes into this file while it runs. Two reads that differ show a frame
        // caught in the middle of a change.
        if (read_file(file) != bytes) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The header's 25 four-byte fields, of which field 19 is the last one read below.
    if (bytes.size() < 100) {
        return std::nullopt;
    }
    // The header does not say its byte order, so the known version number serves as the probe: if
    // it is not 7 read one way, the other way is used.
    const bool big_endian = read_u32(bytes, 4, true) == 7;  // the file version
    const auto field = [&](int index) { return read_u32(bytes, static_cast<std::size_t>(index) * 4, big_endian); };
    const std::uint32_t header_size = field(0), width = field(4), height = field(5), pixel_order = field(7),
                        bits_per_pixel = field(11), bytes_per_line = field(12), red_mask = field(14),
                        green_mask = field(15), blue_mask = field(16), colours = field(19);
    // The pixels follow the header and a colour table of 12 bytes an entry: a header of 160 bytes
    // and 256 colours put them at 3232.
    const std::size_t data = header_size + static_cast<std::size_t>(colours) * 12;
    if (bits_per_pixel != 32 || bytes.size() < data + static_cast<std::size_t>(bytes_per_line) * height) {
        return std::nullopt;
    }
    Screen screen;
    screen.width = static_cast<int>(width);
    screen.height = static_cast<int>(height);
    screen.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows start bytes_per_line apart, which can be more than width * 4. The pixels have a
            // byte order of their own, where 1 means the highest byte first, whatever the header
            // uses.
            const std::uint32_t pixel =
                read_u32(bytes, data + static_cast<std::size_t>(y) * bytes_per_line + x * 4, pixel_order == 1);
            // With the usual masks 0xFF0000, 0xFF00 and 0xFF, the pixel 0x336699 gives 51, 102 and
            // 153.
            screen.pixels.push_back({static_cast<int>((pixel & red_mask) >> shift_of(red_mask)),
                                     static_cast<int>((pixel & green_mask) >> shift_of(green_mask)),
                                     static_cast<int>((pixel & blue_mask) >> shift_of(blue_mask))});
        }
    }
    return screen;
}

// Each step waits for what the next one needs: the display number before any client, and the
// window manager before the panel, whose strut it turns into the work area.
ProgramWindow::ProgramWindow(const fs::path& program, const ProgramWindowOptions& options) {
    const fs::path built = program.parent_path();
    // The program runs from a copy, with its assets beside it, so the log it leaves there lies in
    // the test's folder and can be read by log().
    fs::copy_file(program, dir_ / "VelorixVantorized");
    fs::copy(built / "assets", dir_ / "assets", fs::copy_options::recursive);
    fs::copy_file(built / "vantorcontrollerdb.txt", dir_ / "vantorcontrollerdb.txt");
    if (options.portable) {
        dir_.write_file("portable.txt", "");
    }
    // Xvfb keeps its screen file in this folder, which has to be there before it starts.
    fs::create_directories(dir_ / "screen");
    const std::string folder = dir_.path().string();
    // The display's number is whole once its line has ended.
    const auto display_written = [&] {
        std::string text;
        try {
            text = read_file(dir_ / "display.txt");
        } catch (const std::exception&) {
        }
        return !text.empty() && text.back() == '\n';
    };
    // Two servers starting at one moment can pick the same display; the one that loses ends at once.
    for (int attempt = 0; attempt < 5 && !display_written(); ++attempt) {
        // Xvfb picks a free display itself and writes the number to descriptor 3, which the shell
        // sends to display.txt. A further attempt replaces the process that ended.
        display_ = std::make_unique<ChildProcess>(
            folder,
            "Xvfb -displayfd 3 -screen 0 " + std::to_string(options.screen_width) + "x" +
                std::to_string(options.screen_height) + "x24 -fbdir screen -nolisten tcp -noreset 3>display.txt",
            "xvfb.log");
        // Watching for the end too lets a server that lost its display be replaced without waiting
        // out the deadline.
        wait_until([&] { return display_written() || display_->has_ended(); });
    }
    // An EXPECT, as the fatal ASSERT forms cannot be used in a constructor.
    EXPECT_TRUE(display_written()) << "Xvfb did not start: " << read_file(dir_ / "xvfb.log");
    if (options.desktop) {
        window_manager_ = std::make_unique<ChildProcess>(
            folder, "env DISPLAY=:$(cat display.txt) openbox --sm-disable", "openbox.log");
        // A window manager says it runs by the window it names on the root window.
        EXPECT_TRUE(wait_until([&] {
            const std::optional<std::string> check = on_display("xprop -root _NET_SUPPORTING_WM_CHECK");
            return check && check->find("window id") != std::string::npos;
        })) << "openbox did not start: " << read_file(dir_ / "openbox.log");
        dir_.write_file("tint2rc", panel_configuration(options.panel_height));
        panel_ = std::make_unique<ChildProcess>(folder, "env DISPLAY=:$(cat display.txt) tint2 -c tint2rc",
                                                "tint2.log");
        EXPECT_TRUE(wait_until([&] {
            const std::optional<ScreenRect> area = work_area();
            // The window manager has taken in the strut once the height shrinks: a screen of 768
            // with a panel of 30 leaves 738.
            return area && area->height == options.screen_height - options.panel_height;
        })) << "the panel took no part of the screen: " << read_file(dir_ / "tint2.log");
    }
    // GTK's file chooser keeps its settings in memory rather than asking for a desktop's store.
    program_ = std::make_unique<ChildProcess>(
        folder,
        "env DISPLAY=:$(cat display.txt) XDG_DATA_HOME='" + folder +
            "/data' SDL_AUDIODRIVER=dummy GSETTINGS_BACKEND=memory " +
            (options.error_boxes_on_screen ? "" : "VX_ERROR_BOX_FILE=error-boxes.txt ") + options.environment + " " +
            "./VelorixVantorized",
        "stdout.txt");
}

// The program goes while its display still runs, so that it ends by the signal and not by a lost
// connection. The panel and window manager follow, then the server they were clients of.
ProgramWindow::~ProgramWindow() {
    program_->send(SIGTERM);
    EXPECT_TRUE(program_->wait_for_end(event_deadline)) << "the program did not end when asked to";
    program_.reset();
    // Pointers to the members, as a unique_ptr cannot be copied into the list. Both are null when
    // no desktop was asked for.
    for (const std::unique_ptr<ChildProcess>* desktop : {&panel_, &window_manager_}) {
        if (*desktop) {
            (*desktop)->send(SIGTERM);
            (*desktop)->wait_for_end(event_deadline);
        }
    }
    display_->send(SIGTERM);  // so that it removes its socket and lock file
    display_->wait_for_end(event_deadline);
}

void ProgramWindow::run(const std::string& command) const { EXPECT_EQ(std::system(command.c_str()), 0) << command; }

// Takes the first frame that can be read, whatever it shows. Without one the test fails and gets
// an empty Screen, so it can go on to its end.
Screen ProgramWindow::screen() const {
    std::optional<Screen> now = wait_for([](const Screen&) { return true; });
    EXPECT_TRUE(now.has_value()) << "no screen file";
    return now.value_or(Screen{});
}

// Bounded: a search that waits for a window the program never shows ends with the test's deadline.
std::string ProgramWindow::xdotool_command(const std::string& arguments) const {
    return "DISPLAY=:$(cat '" + (dir_ / "display.txt").string() + "') timeout 120 xdotool " + arguments;
}

std::optional<std::string> ProgramWindow::window_id() const {
    // SDL names the window's process, which is the program's child process itself (it execs). Its
    // window comes before the file chooser's, the other window of that process.
    const std::optional<std::string> ids =
        on_display("timeout 120 xdotool search --sync --onlyvisible --pid " + std::to_string(program_->pid()));
    if (!ids || ids->empty()) {
        return std::nullopt;
    }
    // xdotool prints one id a line, and the first is the one wanted.
    return ids->substr(0, ids->find('\n'));
}

std::optional<ScreenRect> ProgramWindow::window_area() const {
    const std::optional<std::string> window = window_id();
    return window ? area_of(*window) : std::nullopt;
}

std::optional<ScreenRect> ProgramWindow::area_of(const std::string& id) const {
    const std::optional<std::string> geometry = on_display("xwininfo -id " + id);
    if (!geometry) {
        return std::nullopt;
    }
    // Where the server has the window's own area, inside a window manager's frame too.
    const auto value = [&](const std::string& name) -> std::optional<int> {
        // The search minds case, so "Width:" does not match the line "Border width:". atoi then
        // skips the blanks before the number.
        const std::size_t at = geometry->find(name + ":");
        if (at == std::string::npos) {
            return std::nullopt;
        }
        return std::atoi(geometry->c_str() + at + name.size() + 1);
    };
    const std::optional<int> x = value("Absolute upper-left X"), y = value("Absolute upper-left Y"),
                             width = value("Width"), height = value("Height");
    if (!x || !y || !width || !height) {
        return std::nullopt;
    }
    return ScreenRect{*x, *y, *width, *height};
}

std::optional<ScreenRect> ProgramWindow::frame_area() const {
    const std::optional<std::string> window = window_id();
    return window ? frame_area(*window) : std::nullopt;
}

// Widens the window's own area by its borders: 640x480 at (100, 120) with extents 1, 1, 20, 5
// gives 642x505 at (99, 100).
std::optional<ScreenRect> ProgramWindow::frame_area(const std::string& id) const {
    const std::optional<ScreenRect> area = area_of(id);
    const std::optional<std::string> extents = on_display("xprop -id " + id + " _NET_FRAME_EXTENTS");
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    int left = 0, right = 0, top = 0, bottom = 0;
    // A window without the property makes xprop print other text, so fewer than four numbers match
    // and there is no frame to report.
    if (!area || !extents ||
        std::sscanf(extents->c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right, &top,
                    &bottom) != 4) {
        return std::nullopt;
    }
    return ScreenRect{area->x - left, area->y - top, area->width + left + right, area->height + top + bottom};
}

// The window manager lists its clients from the bottom up, so a later place means higher. If
// either window is not in the list, the answer is false.
bool ProgramWindow::above(const std::string& upper, const std::string& lower) const {
    std::vector<unsigned long> windows;
    // _NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400007, 0xa00002
    const std::string text = on_display("xprop -root _NET_CLIENT_LIST_STACKING").value_or("");
    for (std::size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
        // stoul stops at the comma after the id, so the rest of the list does no harm.
        windows.push_back(std::stoul(text.substr(at), nullptr, 16));
    }
    // Base 0 takes both spellings of an id: decimal from xdotool and 0x from xwininfo.
    const auto upper_at = std::ranges::find(windows, std::stoul(upper, nullptr, 0));
    const auto lower_at = std::ranges::find(windows, std::stoul(lower, nullptr, 0));
    return upper_at != windows.end() && lower_at != windows.end() && upper_at > lower_at;
}

// Clicks on the part of the program's window beside the dialog, then waits for the dialog to be
// the higher of the two. The coordinates x and y serve for a second click, made if the first left
// the dialog below.
bool ProgramWindow::dialog_above_after_a_click_beside(const std::string& dialog, int x, int y) const {
    const std::optional<std::string> window = window_id();
    const std::optional<ScreenRect> area = window_area();
    std::optional<ScreenRect> cover;
    // The dialog may not have its frame yet, so the wait repeats the question and leaves the
    // answer in cover.
    if (!window || !area || !wait_until([&] { return (cover = frame_area(dialog)).has_value(); })) {
        ADD_FAILURE() << "the window and the dialog's frame";
        return false;
    }
    // The middle of the widest strip of the window that the dialog leaves bare.
    const int left = cover->x - area->x, right = area->x + area->width - (cover->x + cover->width);
    const int top = cover->y - area->y, bottom = area->y + area->height - (cover->y + cover->height);
    // A window from 0 to 1000 with a dialog from 300 to 600 has 300 bare on the left and 400 on
    // the right. If that is the widest strip, the click goes to x = 800.
    const int widest = std::max({left, right, top, bottom});
    if (widest < 10) {
        ADD_FAILURE() << "the dialog covers the whole window";
        return false;
    }
    const int middle_x = area->x + area->width / 2, middle_y = area->y + area->height / 2;
    if (widest == left) {
        click(area->x + left / 2, middle_y);
    } else if (widest == right) {
        click(area->x + area->width - right / 2, middle_y);
    } else if (widest == top) {
        click(middle_x, area->y + top / 2);
    } else {
        click(middle_x, area->y + area->height - bottom / 2);
    }
    if (!above(dialog, *window)) {
        click(x, y);
    }
    return wait_until([&] { return above(dialog, *window); });
}

void ProgramWindow::xdotool(const std::string& arguments) const {
    run(xdotool_command(arguments));
}

// For a command that may fail: the caller gets the outcome, where xdotool() fails the test.
bool ProgramWindow::try_xdotool(const std::string& arguments) const {
    return std::system(xdotool_command(arguments).c_str()) == 0;
}

void ProgramWindow::click(int x, int y) const {
    // The frame after the move updates what lies under the pointer before the press comes.
    xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 click 1 sleep 0.3");
}

void ProgramWindow::key(const std::string& name) const { xdotool("key " + name + " sleep 0.3"); }

// Gives the id as xwininfo writes it, such as 0x1a00002, for the first match in the tree, or
// nullopt if none matches.
std::optional<std::string> ProgramWindow::find_window(const std::string& title, const std::string& class_name) const {
    // xwininfo names each window with its title and class: 0x1a00002 "title": ("class" ...). The
    // whole tree, as a window manager puts each client inside a frame of its own.
    const std::string command = "DISPLAY=:$(cat '" + (dir_ / "display.txt").string() + "') xwininfo -root -tree";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    // The title must match in full, quotes included. With a class the text sought is "Title":
    // ("class", and without one it is "Title": (), which a window with no class has.
    const std::string wanted =
        "\"" + title + "\": (" + (class_name.empty() ? ")" : "\"" + class_name + "\"");
    std::optional<std::string> found;
    char line[512];
    // Reads on after a match, so that xwininfo can write its whole tree before the pipe closes.
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text = line;
        const std::size_t id = text.find("0x");
        if (!found && id != std::string::npos && text.find(wanted) != std::string::npos) {
            found = text.substr(id, text.find(' ', id) - id);
        }
    }
    pclose(pipe);
    return found;
}

// Gives what the command printed, or nullopt if it could not start or ended with an error. Callers
// thus tell a failed tool from one that printed nothing.
std::optional<std::string> ProgramWindow::on_display(const std::string& command) const {
    const std::string line = "DISPLAY=:$(cat '" + (dir_ / "display.txt").string() + "') " + command;
    std::FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    if (pclose(pipe) != 0) {
        return std::nullopt;
    }
    return output;
}

// The part of the screen that windows may fill, as the window manager publishes it. The
// constructor polls this to learn that the panel has taken its strip.
std::optional<ScreenRect> ProgramWindow::work_area() const {
    // _NET_WORKAREA(CARDINAL) = 0, 0, 1366, 738
    const std::optional<std::string> text = on_display("xprop -root _NET_WORKAREA");
    if (!text) {
        return std::nullopt;
    }
    ScreenRect area;
    if (std::sscanf(text->c_str(), "_NET_WORKAREA(CARDINAL) = %d, %d, %d, %d", &area.x, &area.y, &area.width,
                    &area.height) != 4) {
        return std::nullopt;
    }
    return area;
}

bool ProgramWindow::running() const { return !program_->has_ended(); }

// Asks the program to end and returns at once; wait_for_end() tells when it has.
void ProgramWindow::close() const { program_->send(SIGTERM); }

// nullopt means that the program still ran at the deadline, which differs from any status it ended
// with.
std::optional<int> ProgramWindow::wait_for_end(std::chrono::steady_clock::duration deadline) const {
    if (!program_->wait_for_end(deadline)) {
        return std::nullopt;
    }
    return program_->status();
}

// Empty as long as the program has written no log, so a test can poll for a line.
std::string ProgramWindow::log() const {
    return fs::exists(dir_ / "VelorixVantorized.log") ? read_file(dir_ / "VelorixVantorized.log") : "";
}

std::string ProgramWindow::standard_output() const {
    return fs::exists(dir_ / "stdout.txt") ? read_file(dir_ / "stdout.txt") : "";
}

}  // namespace testsupport
