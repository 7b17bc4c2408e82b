// The program on an X display of the test's own, whose screen Xvfb keeps in a file (XWD format):
// with no stored ROM the window shows the launcher, whose title is drawn in the theme's Primary
// colour in the window's upper half. A user's first steps there: "Load ROM", GTK's own file
// chooser and SDL's own error box, driven with xdotool; the start-up boxes, and the windows
// destroyed from outside.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "main/game_registration.h"
#include "testsupport/program_window.h"
#include "testsupport/synthetic_rom.h"
#include "testsupport/temp_dir.h"
#include "testsupport/waiting.h"

namespace {

using testsupport::ProgramWindow;
using testsupport::Screen;
using testsupport::ScreenRect;

// Pixels within a few steps of Primary in the screen's upper and lower halves.
std::pair<int, int> primary_pixels(const testsupport::Screen& screen) {
    const int half = screen.height / 2;
    return {screen.count_near(testsupport::primary_colour, 6, {0, 0, screen.width, half}),
            screen.count_near(testsupport::primary_colour, 6, {0, half, screen.width, screen.height - half})};
}

bool title_shown(const Screen& screen) { return primary_pixels(screen).first > 200; }

TEST(LauncherWindow, without_a_stored_rom_the_window_shows_the_launchers_title_in_primary) {
    const testsupport::ProgramWindow program{VX_PROGRAM_PATH};
    std::pair<int, int> counts{0, 0};
    program.wait_for([&](const testsupport::Screen& screen) {
        counts = primary_pixels(screen);
        return counts.first > 200;
    });
    EXPECT_GT(counts.first, 200) << counts.first << " above, " << counts.second << " below\n" << program.log();
    EXPECT_EQ(counts.second, 0) << "the title sits in the upper half";
}

TEST(LauncherWindow, on_a_1280_by_800_display_the_window_opens_whole_at_16_by_9) {
    const ProgramWindow program{VX_PROGRAM_PATH, {.screen_width = 1280, .screen_height = 800}};
    const std::optional<ScreenRect> area = program.window_area();
    ASSERT_TRUE(area.has_value()) << program.log();
    EXPECT_GE(area->x, 0);
    EXPECT_GE(area->y, 0);
    EXPECT_LE(area->x + area->width, 1280);
    EXPECT_LE(area->y + area->height, 800);
    EXPECT_EQ(area->width, 1280);
    EXPECT_EQ(area->height, 720);
    EXPECT_TRUE(program.wait_for(title_shown).has_value()) << program.log();
}

// On a desktop with a window manager and a panel: the whole frame, title bar and borders
// included, lies in the area the panel leaves and is centred there, at the largest 16:9 size that
// fits it, or at 1600 x 900 where that fits.
TEST(LauncherWindow, under_a_window_manager_the_whole_frame_opens_centred_in_the_area_the_panel_leaves) {
    if (!testsupport::desktop_available()) {
        GTEST_SKIP() << "openbox, tint2, xprop or wmctrl is not installed";
    }
    const struct {
        int width, height;
        bool full_size;
    } displays[] = {{1366, 768, false}, {1280, 800, false}, {1920, 1080, true}};
    for (const auto& display : displays) {
        SCOPED_TRACE(std::to_string(display.width) + " x " + std::to_string(display.height));
        const ProgramWindow program{
            VX_PROGRAM_PATH, {.screen_width = display.width, .screen_height = display.height, .desktop = true}};
        const std::optional<ScreenRect> work = program.work_area();
        ASSERT_TRUE(work.has_value());
        const auto inside_work = [&](const ScreenRect& frame) {
            return frame.x >= work->x && frame.y >= work->y && frame.x + frame.width <= work->x + work->width &&
                   frame.y + frame.height <= work->y + work->height;
        };
        std::optional<ScreenRect> frame;
        const bool fitted =
            testsupport::wait_until([&] { return (frame = program.frame_area()).has_value() && inside_work(*frame); });
        ASSERT_TRUE(frame.has_value()) << "the window is framed\n" << program.log();
        EXPECT_TRUE(fitted) << "frame " << frame->x << "," << frame->y << " " << frame->width << " x "
                            << frame->height << " in the work area " << work->width << " x " << work->height;
        const std::optional<ScreenRect> client = program.window_area();
        ASSERT_TRUE(client.has_value());
        EXPECT_NEAR(frame->x - work->x, work->x + work->width - (frame->x + frame->width), 1) << "centred across";
        EXPECT_NEAR(frame->y - work->y, work->y + work->height - (frame->y + frame->height), 1) << "centred down";
        if (display.full_size) {
            EXPECT_EQ(client->width, 1600);
            EXPECT_EQ(client->height, 900);
        } else {
            EXPECT_EQ(client->height, client->width * 9 / 16) << "16:9";
            EXPECT_TRUE(frame->height >= work->height - 1 || frame->width >= work->width - 1)
                << "as large as the work area lets it be";
        }
        EXPECT_TRUE(program.wait_for(title_shown).has_value()) << program.log();
    }
}

// The menus scale with the window's height: at a smaller size their captions and choices run
// together, so the window manager keeps the window from it, as a user's drag of its border would.
TEST(LauncherWindow, under_a_window_manager_the_window_shrinks_no_further_than_640_by_360) {
    if (!testsupport::desktop_available()) {
        GTEST_SKIP() << "openbox, tint2, xprop or wmctrl is not installed";
    }
    const ProgramWindow program{VX_PROGRAM_PATH, {.desktop = true}};
    const std::optional<std::string> id = program.window_id();
    ASSERT_TRUE(id.has_value()) << program.log();
    const struct {
        int width, height;
        int shown_width, shown_height;
    } cases[] = {{800, 450, 800, 450}, {420, 700, 640, 700}, {100, 80, 640, 360}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        program.xdotool("windowsize " + *id + " " + std::to_string(c.width) + " " + std::to_string(c.height));
        std::optional<ScreenRect> area;
        EXPECT_TRUE(testsupport::wait_until([&] {
            area = program.window_area();
            return area && area->width == c.shown_width && area->height == c.shown_height;
        })) << "shown at "
            << (area ? area->width : 0) << " x " << (area ? area->height : 0);
    }
    EXPECT_TRUE(program.wait_for(title_shown).has_value()) << program.log();
}

// SDL's box on X11 is a window titled with the program's name and without a class.
constexpr const char* program_name = "Velorix Vantorized";

// Until the game's header name is set, every image of a valid byte order counts as the game in
// another version.
std::string other_game_refusal() {
    return vantor::game::header_name.empty() ? "This ROM is the correct game, but the wrong version.\n"
                                               "This project requires the NTSC-U N64 version of the game."
                                             : "This ROM is not the correct game.";
}

// How often the text has been seen.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The launcher on a bare display, or on a desktop (a window manager and a panel).
template <bool on_desktop>
class LaunchedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (on_desktop && !testsupport::desktop_available()) {
            GTEST_SKIP() << "openbox, tint2, xprop or wmctrl is not installed";
        }
        const std::optional<ScreenRect> area = program.window_area();
        ASSERT_TRUE(area.has_value()) << "the window is shown\n" << program.log();
        window = *area;
        ASSERT_TRUE(program.wait_for(title_shown).has_value()) << program.log();
    }

    std::pair<int, int> at(double fx, double fy) const {
        return {window.x + static_cast<int>(fx * window.width), window.y + static_cast<int>(fy * window.height)};
    }
    ScreenRect part(double fx, double fy, double fw, double fh) const {
        return {window.x + static_cast<int>(fx * window.width), window.y + static_cast<int>(fy * window.height),
                static_cast<int>(fw * window.width), static_cast<int>(fh * window.height)};
    }
    std::optional<std::string> error_box() const { return program.find_window(program_name, ""); }

    // "Load ROM", then the file typed into GTK's chooser (its location field) and opened. GTK
    // takes keys only once it has its focus, which a busy machine gives it late: the keys come
    // again (the path replacing what the field holds) until the chooser has gone.
    void choose(const std::filesystem::path& file) {
        const auto [x, y] = at(0.499, 0.4256);
        program.click(x, y);
        const auto chooser_gone = [&] { return !program.find_window("Open File", "VelorixVantorized").has_value(); };
        ASSERT_TRUE(testsupport::wait_until([&] { return !chooser_gone(); })) << "the chooser opens\n" << program.log();
        for (int attempt = 0; attempt < 5 && !chooser_gone(); ++attempt) {
            // xdotool's type takes the rest of its command as text: Return comes in a command of its own.
            program.try_xdotool("search --onlyvisible --name '^Open File$' windowfocus sleep 1 key ctrl+l sleep 0.5 "
                                "key ctrl+a type --delay 20 '" +
                                file.string() + "'");
            program.try_xdotool("sleep 0.5 key Return");
            testsupport::wait_until(chooser_gone, std::chrono::seconds(20));
        }
        ASSERT_TRUE(chooser_gone()) << "the chooser takes the file\n" << program.log();
    }

    // The box that must come: the window goes on meanwhile, and its line comes after Return.
    void expect_box_closed_with_return(const std::string& text) {
        const std::string line = "[ERROR] " + text + "\n";
        const std::size_t lines_before = occurrences(program.standard_output(), line);
        std::optional<std::string> box;
        ASSERT_TRUE(testsupport::wait_until([&] { return (box = error_box()).has_value(); }))
            << "SDL's box is shown\n" << program.log();
        EXPECT_EQ(occurrences(program.standard_output(), line), lines_before) << "the line follows the box";

        // The chooser's place is drawn again, and the pointer's hover still reaches the entries.
        const std::optional<Screen> redrawn = program.wait_for([&](const Screen& screen) {
            return screen.count_near({255, 255, 255}, 4, window) < window.width * window.height / 100;
        });
        EXPECT_TRUE(redrawn.has_value()) << "the window is drawn while the box is open";
        // "Exit", below the box, which SDL centres on the window.
        const ScreenRect controls = part(0.3, 0.68, 0.4, 0.05);
        const auto [x, y] = at(0.499, 0.7073);
        program.xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_TRUE(program
                        .wait_for([&](const Screen& screen) {
                            return redrawn && changed_pixels(*redrawn, screen, controls) > controls.width;
                        })
                        .has_value())
            << "the hovered entry is drawn while the box is open";

        const auto box_gone = [&] { return !error_box().has_value(); };
        for (int attempt = 0; attempt < 5 && !box_gone(); ++attempt) {
            program.try_xdotool("windowfocus " + *box + " sleep 0.5 key Return");
            testsupport::wait_until(box_gone, std::chrono::seconds(20));
        }
        EXPECT_TRUE(box_gone()) << "Return closes the box";
        EXPECT_TRUE(testsupport::wait_until(
            [&] { return occurrences(program.standard_output(), line) == lines_before + 1; }))
            << program.standard_output();
    }

    static int changed_pixels(const Screen& a, const Screen& b, const ScreenRect& area) {
        int count = 0;
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                count += a.at(x, y) != b.at(x, y);
            }
        }
        return count;
    }

    ProgramWindow program{VX_PROGRAM_PATH,
                          {.error_boxes_on_screen = true, .desktop = on_desktop && testsupport::desktop_available()}};
    testsupport::TempDir files;
    ScreenRect window;
};

using LoadRomWindow = LaunchedWindow<false>;
using LoadRomOnDesktop = LaunchedWindow<true>;

TEST_F(LoadRomWindow, files_that_are_not_the_game_are_refused_in_sdls_box_and_the_launcher_answers_after) {
    std::mt19937 random{110};
    std::string noise(8u << 20, '\0');
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }
    const struct {
        std::filesystem::path file;
        std::string text;
    } cases[] = {
        {files.write_file("notes.txt", "Not a cartridge image.\n"), "This is not a valid ROM file."},
        {files.write_file("noise.bin", noise), "This is not a valid ROM file."},
        {testsupport::SyntheticRom{0x4000}.write_file(files / "other.z64"), other_game_refusal()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        choose(c.file);
        expect_box_closed_with_return(c.text);
        if (HasFatalFailure()) {
            return;
        }
    }
    const auto [x, y] = at(0.499, 0.7073);  // Exit
    program.click(x, y);
    EXPECT_EQ(program.wait_for_end(), 0) << program.log();
}

TEST_F(LoadRomWindow, a_close_while_the_box_is_open_ends_the_program_and_takes_the_box_with_it) {
    choose(files.write_file("notes.txt", "Not a cartridge image.\n"));
    ASSERT_TRUE(testsupport::wait_until([&] { return error_box().has_value(); })) << "SDL's box is shown\n"
                                                                                  << program.log();
    program.close();
    EXPECT_EQ(program.wait_for_end(), 0) << program.log();
    EXPECT_TRUE(testsupport::wait_until([&] { return !error_box().has_value(); })) << "the box goes with the program";
}

// A click on the window raises it, and the window manager keeps the box over it: the box and the
// launcher's wait for it stay in sight.
TEST_F(LoadRomOnDesktop, the_box_stays_above_the_window_after_a_click_on_the_launcher) {
    const std::optional<std::string> main_window = program.window_id();
    ASSERT_TRUE(main_window.has_value());
    choose(files.write_file("notes.txt", "Not a cartridge image.\n"));
    std::optional<std::string> box;
    ASSERT_TRUE(testsupport::wait_until([&] { return (box = error_box()).has_value(); })) << "SDL's box is shown\n"
                                                                                        << program.log();
    EXPECT_TRUE(testsupport::wait_until([&] { return program.above(*box, *main_window); })) << "the box comes on top";
    // Places the box, which lies over the window's middle, leaves bare.
    for (const auto& [fx, fy] : {std::pair{0.15, 0.85}, std::pair{0.85, 0.15}}) {
        const auto [x, y] = at(fx, fy);
        program.click(x, y);
        EXPECT_TRUE(program.above(*box, *main_window)) << "after a click at " << fx << ", " << fy;
    }
    program.try_xdotool("windowfocus " + *box + " sleep 0.5 key Return");
    EXPECT_TRUE(testsupport::wait_until([&] { return !error_box().has_value(); })) << "Return closes the box";
    const auto [x, y] = at(0.499, 0.7073);  // Exit
    program.click(x, y);
    EXPECT_EQ(program.wait_for_end(), 0) << program.log();
}

// GTK's chooser stays in sight after a click on the launcher beside it, and a close of the window
// while it is open ends the program and takes the chooser with it.
TEST_F(LoadRomOnDesktop, the_chooser_stays_above_the_window_after_a_click_beside_it_and_goes_with_a_close) {
    const std::optional<std::string> main_window = program.window_id();
    ASSERT_TRUE(main_window.has_value());
    const auto [x, y] = at(0.499, 0.4256);  // Load ROM
    program.click(x, y);
    const auto chooser = [&] { return program.find_window("Open File", "VelorixVantorized"); };
    ASSERT_TRUE(testsupport::wait_until([&] { return chooser().has_value(); })) << "the chooser opens\n"
                                                                                << program.log();
    const std::string id = *chooser();
    EXPECT_TRUE(testsupport::wait_until([&] { return program.above(id, *main_window); })) << "the chooser comes on top";
    EXPECT_TRUE(program.dialog_above_after_a_click_beside(id, x, y));

    ASSERT_TRUE(program.on_display("wmctrl -i -c " + *main_window).has_value());
    EXPECT_EQ(program.wait_for_end(), 0) << program.log();
    EXPECT_FALSE(chooser().has_value()) << "the chooser goes with the program";
}

constexpr auto no_vulkan_driver = "VK_ICD_FILENAMES=/nonexistent/icd.json VK_DRIVER_FILES=/nonexistent/icd.json";

// A desktop with SDL's boxes on the screen, as a user meets them.
testsupport::ProgramWindowOptions boxes_on_a_desktop(std::string environment, bool portable = true) {
    return {.screen_width = 1366,
            .screen_height = 768,
            .error_boxes_on_screen = true,
            .desktop = true,
            .portable = portable,
            .environment = std::move(environment)};
}

// Without a Vulkan driver the start ends in a box on the Game Start thread, which the main thread
// would join: the window manager's close of the window ends the program all the same.
TEST(StartUpBox, a_close_of_the_window_while_it_is_open_ends_the_program_and_the_box) {
    if (!testsupport::desktop_available()) {
        GTEST_SKIP() << "openbox, tint2, xprop or wmctrl is not installed";
    }
    const ProgramWindow program{VX_PROGRAM_PATH, boxes_on_a_desktop(no_vulkan_driver)};
    const std::optional<std::string> main_window = program.window_id();
    ASSERT_TRUE(main_window.has_value()) << program.log();
    std::optional<std::string> box;
    ASSERT_TRUE(testsupport::wait_until([&] { return (box = program.find_window(program_name, "")).has_value(); }))
        << "the start-up box is shown\n" << program.log();
    ASSERT_TRUE(program.on_display("wmctrl -i -c " + *main_window).has_value());
    EXPECT_EQ(program.wait_for_end(), 1) << program.log();
    EXPECT_NE(program.log().find("Unable to initialize Vulkan."), std::string::npos) << program.log();
    EXPECT_TRUE(testsupport::wait_until([&] { return !program.find_window(program_name, "").has_value(); }))
        << "the box goes with the program";
}

// A start-up box as a user meets it: on a desktop, on the screen, shown by SDL from a process
// of its own that it forks; its window and the processes the program has while it is open.
struct ShownBox {
    std::string window;
    std::vector<pid_t> processes;
};

std::optional<ShownBox> wait_for_box(const ProgramWindow& program) {
    std::optional<std::string> window;
    if (!testsupport::wait_until([&] { return (window = program.find_window(program_name, "")).has_value(); })) {
        return std::nullopt;
    }
    return ShownBox{*window, program.child_processes()};
}

// Once the program has ended: nothing of the box stays, neither on the screen nor running.
void expect_box_gone_with_the_program(const ProgramWindow& program, const ShownBox& box) {
    EXPECT_FALSE(box.processes.empty()) << "the box has a process of its own";
    for (const pid_t process : box.processes) {
        EXPECT_TRUE(testsupport::wait_until([&] { return !testsupport::process_runs(process); }))
            << "the box's process " << process << " goes with the program";
    }
    EXPECT_TRUE(testsupport::wait_until([&] { return !program.find_window(program_name, "").has_value(); }))
        << "the box goes with the program";
}

// GTK's hidden leader of the program's windows, made at the start for the file dialogs, carries the
// program's name, class and process id: a search for the program's windows (`xdotool search --pid`,
// `--name Velorix`) finds it first.
std::optional<std::string> hidden_leader(const ProgramWindow& program) {
    return program.find_window("VelorixVantorized", "VelorixVantorized");
}

// A window of the program's destroyed from outside while the start-up box is open: the renderer,
// which notices a lost window when it draws, never started, and the program must not wait for the
// box.
TEST(StartUpBox, a_window_destroyed_from_outside_while_it_is_open_ends_the_program_with_one_line) {
    if (!testsupport::desktop_available()) {
        GTEST_SKIP() << "openbox, tint2, xprop or wmctrl is not installed";
    }
    struct Case {
        const char* what;
        std::optional<std::string> (*find)(const ProgramWindow&);
    };
    const Case cases[] = {{"the window", [](const ProgramWindow& program) { return program.window_id(); }},
                          {"the hidden leader", &hidden_leader}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramWindow program{VX_PROGRAM_PATH, boxes_on_a_desktop(no_vulkan_driver)};
        const std::optional<ShownBox> box = wait_for_box(program);
        ASSERT_TRUE(box.has_value()) << "the start-up box is shown\n" << program.log();
        const std::optional<std::string> window = c.find(program);
        ASSERT_TRUE(window.has_value()) << program.log();

        program.xdotool("windowclose " + *window);
        EXPECT_EQ(program.wait_for_end(std::chrono::seconds(20)), 1) << program.log();
        EXPECT_EQ(occurrences(program.log(), "The window is gone; ending the program."), 1u) << program.log();
        expect_box_gone_with_the_program(program, *box);
    }
}

// The data folder is a file: its box comes before SDL's window and its events exist.
class BoxBeforeTheWindow : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::desktop_available()) {
            GTEST_SKIP() << "openbox, tint2, xprop or wmctrl is not installed";
        }
        program.emplace(
            VX_PROGRAM_PATH,
            boxes_on_a_desktop("XDG_DATA_HOME='" + elsewhere.write_file("data", "a file").string() + "'", false));
        box = wait_for_box(*program);
        ASSERT_TRUE(box.has_value()) << "the data folder's box is shown\n" << program->log();
        ASSERT_NE(program->log().find("cannot be created: Not a directory."), std::string::npos) << program->log();
    }

    testsupport::TempDir elsewhere;
    std::optional<ProgramWindow> program;
    std::optional<ShownBox> box;
};

TEST_F(BoxBeforeTheWindow, sigterm_ends_the_program_and_the_box) {
    program->close();
    EXPECT_EQ(program->wait_for_end(std::chrono::seconds(10)), 1) << program->log();
    EXPECT_NE(program->log().find("Asked to quit while an error box is open; ending the program."), std::string::npos)
        << program->log();
    expect_box_gone_with_the_program(*program, *box);
}

TEST_F(BoxBeforeTheWindow, its_window_destroyed_from_outside_ends_the_program_and_the_boxs_process) {
    program->xdotool("windowclose " + box->window);
    EXPECT_EQ(program->wait_for_end(std::chrono::seconds(20)), 1) << program->log();
    EXPECT_NE(program->log().find("The error box's window is gone; the box counts as closed."), std::string::npos)
        << program->log();
    expect_box_gone_with_the_program(*program, *box);
}

// A window destroyed from outside, as `xdotool windowclose` does (XDestroyWindow) and a desktop that
// crashes leaves it: the program ends as a close ends it, saying so in one line, without a line of
// the swap chain's at every frame. A minimised window before that is only hidden: it is drawn again.
TEST(LauncherWindow, a_window_destroyed_from_outside_ends_the_program_with_one_line) {
    if (!testsupport::desktop_available()) {
        GTEST_SKIP() << "openbox, tint2, xprop and wmctrl make the desktop (tools/install-deps.sh)";
    }
    const ProgramWindow program{VX_PROGRAM_PATH, {.desktop = true}};
    ASSERT_TRUE(program.wait_for(title_shown).has_value()) << program.log();
    const std::optional<std::string> window = program.find_window(program_name, "VelorixVantorized");
    ASSERT_TRUE(window.has_value()) << program.log();

    program.xdotool("windowminimize --sync " + *window);
    EXPECT_TRUE(program.wait_for([](const Screen& screen) { return !title_shown(screen); }).has_value())
        << "the minimised window leaves the screen";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    program.xdotool("windowactivate --sync " + *window);
    EXPECT_TRUE(program.wait_for(title_shown).has_value()) << "the window is drawn again\n" << program.log();
    ASSERT_TRUE(program.running()) << program.log();

    program.xdotool("windowclose " + *window);
    EXPECT_EQ(program.wait_for_end(), 0) << program.log();
    const std::string log = program.log();
    EXPECT_EQ(occurrences(log, "The window is gone; ending the program."), 1u) << log;
    EXPECT_LE(occurrences(log, "failed with error code"), 1u) << log;
}

// Tools that read the title by X11's conventions find the window by it, and only the window.
TEST(LauncherWindow, a_search_for_the_windows_title_finds_the_window) {
    if (!testsupport::desktop_available()) {
        GTEST_SKIP() << "openbox, tint2, xprop and wmctrl make the desktop (tools/install-deps.sh)";
    }
    const ProgramWindow program{VX_PROGRAM_PATH, {.desktop = true}};
    ASSERT_TRUE(program.wait_for(title_shown).has_value()) << program.log();
    const std::optional<std::string> window = program.window_id();
    ASSERT_TRUE(window.has_value()) << program.log();

    const std::optional<std::string> found = program.on_display("xdotool search --name '^Velorix Vantorized$'");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, *window + "\n");
}

// GTK's hidden window destroyed from outside ends the program as its window's destruction does.
TEST(LauncherWindow, the_hidden_leader_of_its_windows_destroyed_from_outside_ends_the_program_with_one_line) {
    if (!testsupport::desktop_available()) {
        GTEST_SKIP() << "openbox, tint2, xprop and wmctrl make the desktop (tools/install-deps.sh)";
    }
    const ProgramWindow program{VX_PROGRAM_PATH, {.desktop = true}};
    ASSERT_TRUE(program.wait_for(title_shown).has_value()) << program.log();
    const std::optional<std::string> leader = hidden_leader(program);
    ASSERT_TRUE(leader.has_value()) << program.log();

    program.xdotool("windowclose " + *leader);
    EXPECT_EQ(program.wait_for_end(), 0) << program.log();
    EXPECT_EQ(occurrences(program.log(), "The window is gone; ending the program."), 1u) << program.log();
}

}  // namespace
