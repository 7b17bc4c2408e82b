// The Windows program under wine64, started from the build machine, from a folder of its own
// (portable mode) with its assets, its controller mappings and the libraries it needs beside it
// (VX_WINDOWS_STAND_INS), on an X display of the test's own, whose screen Xvfb keeps in a file.
// Wine's winevulkan hands Vulkan to the host's software driver. The program is asked to quit the way
// the task manager asks: taskkill without /f sends its windows the close message.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/program_window.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Pixels near the launcher title's colour in the screen's upper and lower halves.
struct HalfCounts {
    int upper = 0, lower = 0;
};
HalfCounts title_pixels(const testsupport::Screen& screen) {
    const int half = screen.height / 2;
    return {screen.count_near(testsupport::primary_colour, 6, {0, 0, screen.width, half}),
            screen.count_near(testsupport::primary_colour, 6, {0, half, screen.width, screen.height - half})};
}

// The file's text, its Windows line ends read as "\n".
std::string contents(const fs::path& file) {
    try {
        std::string text = testsupport::read_file(file);
        std::erase(text, '\r');
        return text;
    } catch (const std::exception&) {
        return "(no " + file.filename().string() + ")";
    }
}

bool contains(const fs::path& file, const std::string& text) { return contents(file).find(text) != std::string::npos; }

class WindowsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(install(dir_.path()));
        fs::create_directories(dir_ / "screen");
        // The run's Wine prefix (tools/test-windows.sh makes one), else one of the test's own.
        const char* prefix = std::getenv("WINEPREFIX");
        wine_prefix_ = prefix != nullptr ? prefix : (dir_ / "wine").string();
    }

    void TearDown() override {
        if (runner_.joinable()) {
            ask_to_quit();
            runner_.join();
        }
        const std::string stop = "cd '" + folder() + "' && [ -s xvfb.pid ] && kill $(cat xvfb.pid)";
        std::system(stop.c_str());
        if (own_prefix_) {
            std::system(("WINEPREFIX='" + wine_prefix_ + "' " + wineserver + " -k 2>/dev/null").c_str());
        }
    }

    // The program in `folder` with what a player needs beside it (the README's list), in portable mode;
    // the one that `start` starts.
    void install(const fs::path& folder) {
        const char* program = std::getenv("VX_WINDOWS_PROGRAM");
        ASSERT_NE(program, nullptr) << "VX_WINDOWS_PROGRAM names VelorixVantorized.exe";
        fs::create_directories(folder);
        fs::copy_file(program, folder / "VelorixVantorized.exe");
        const fs::path built = fs::path{program}.parent_path();
        fs::copy(built / "assets", folder / "assets", fs::copy_options::recursive);
        fs::copy_file(built / "vantorcontrollerdb.txt", folder / "vantorcontrollerdb.txt");
        if (const char* stand_ins = std::getenv("VX_WINDOWS_STAND_INS")) {
            for (const auto& library : fs::directory_iterator{stand_ins}) {
                fs::copy_file(library.path(), folder / library.path().filename());
            }
        }
        dir_.write_file(folder / "portable.txt", "");
        program_folder_ = folder;
    }

    // A Wine prefix of the test's own whose drives are c: (the prefix's) and d:, `drive`, alone: without
    // z:, the host's root, the program sees none of the host's files.
    void hide_the_host(const fs::path& drive) {
        ASSERT_NO_FATAL_FAILURE(start_display());
        wine_prefix_ = (dir_ / "wine").string();
        own_prefix_ = true;
        const std::string devices = wine_prefix_ + "/dosdevices";
        const std::string make = "export DISPLAY=:$(cat '" + folder() + "/display.txt') WINEPREFIX='" + wine_prefix_ +
                                 "'; '" + std::string{VX_RUN_WITH_WINE} + "' cmd.exe /c exit 0 > '" + folder() +
                                 "/prefix.txt' 2>&1 < /dev/null; " + wineserver + " -w; rm '" + devices +
                                 "/z:' && ln -s '" + drive.string() + "' '" + devices + "/d:'";
        ASSERT_EQ(std::system(make.c_str()), 0) << contents(dir_ / "prefix.txt");
    }

    // Xvfb, once for the test: a second start uses the display of the first.
    void start_display() {
        if (fs::exists(dir_ / "xvfb.pid")) {
            return;
        }
        const std::string xvfb =
            "cd '" + folder() +
            "' || exit 1; Xvfb -displayfd 3 -screen 0 1920x1080x24 -fbdir screen -nolisten tcp -noreset "
            "3>display.txt >xvfb.log 2>&1 & echo $! > xvfb.pid; "
            "i=0; while [ $i -lt 400 ] && [ ! -s display.txt ]; do sleep 0.05; i=$((i + 1)); done; [ -s display.txt ]";
        ASSERT_EQ(std::system(xvfb.c_str()), 0) << contents(dir_ / "xvfb.log");
    }

    // Starts the program on the display with `environment` ("NAME=value" words). A shell on a thread
    // of the test waits for the program, and once the test asks, asks it to quit; after a minute more
    // it ends it and records 137.
    void start(const std::string& environment) {
        const std::string wine = VX_RUN_WITH_WINE;
        const std::string lavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
        ASSERT_NO_FATAL_FAILURE(start_display());

        // Wine names the working folder, the program's, by its drive.
        const std::string run =
            "cd '" + folder() + "' || exit 1; export DISPLAY=:$(cat display.txt) WINEPREFIX='" + wine_prefix_ +
            "' VK_ICD_FILENAMES=" + lavapipe + " VK_DRIVER_FILES=" + lavapipe + " SDL_AUDIODRIVER=dummy; (cd '" +
            program_folder_.string() + "' && exec env " + environment + " '" + wine +
            "' VelorixVantorized.exe) > stdout.txt 2>&1 < /dev/null & pid=$!; "
            "while [ ! -e quit ] && kill -0 $pid 2>/dev/null; do sleep 0.05; done; "
            "kill -0 $pid 2>/dev/null && '" +
            wine +
            "' taskkill.exe /im VelorixVantorized.exe > taskkill.txt 2>&1; "
            "i=0; while kill -0 $pid 2>/dev/null && [ $i -lt 1200 ]; do sleep 0.05; i=$((i + 1)); done; "
            "if kill -0 $pid 2>/dev/null; then kill -KILL $pid; wait $pid; echo 137 > status.txt; "
            "else wait $pid; echo $? > status.txt; fi";
        runner_ = std::thread{[run] { std::system(run.c_str()); }};
    }

    void ask_to_quit() const { dir_.write_file("quit", ""); }

    // The program's status once it has ended.
    int status() {
        runner_.join();
        return std::stoi(contents(dir_ / "status.txt"));
    }

    // Waits up to `seconds` for `done`, checked every tenth of a second; false when it never held.
    template <typename Done>
    bool wait_for(int seconds, Done done) const {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            if (done()) {
                return true;
            }
            if (fs::exists(dir_ / "status.txt")) {
                return done();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Waits for the launcher's title in the upper half of the screen and the window in the log;
    // false when it never came.
    bool launcher_shown() {
        HalfCounts counts;
        const bool title = wait_for(180, [&] {
            if (const auto screen = testsupport::read_xwd_screen(dir_ / "screen" / "Xvfb_screen0")) {
                counts = title_pixels(*screen);
            }
            return counts.upper > 200 && contains(log(), "window created");
        });
        EXPECT_TRUE(title) << counts.upper << " above, " << counts.lower << " below\n" << contents(log());
        EXPECT_EQ(counts.lower, 0) << "the title sits in the upper half";
        return title;
    }

    // xdotool on the display.
    void xdotool(const std::string& arguments) const {
        const std::string command = "DISPLAY=:$(cat '" + folder() + "/display.txt') timeout 120 xdotool " + arguments;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The program's window on the screen, as xdotool finds it by its title.
    std::optional<testsupport::ScreenRect> window_area() const {
        xdotool("search --onlyvisible --name '^Velorix Vantorized$' getwindowgeometry --shell > '" + folder() +
                "/geometry.txt'");
        testsupport::ScreenRect area;
        int found = 0;
        std::istringstream lines{contents(dir_ / "geometry.txt")};
        for (std::string line; std::getline(lines, line) && found < 4;) {
            const size_t equals = line.find('=');
            if (equals == std::string::npos) continue;
            const std::string name = line.substr(0, equals);
            int* field = name == "X"        ? &area.x
                         : name == "Y"      ? &area.y
                         : name == "WIDTH"  ? &area.width
                         : name == "HEIGHT" ? &area.height
                                            : nullptr;
            if (field != nullptr) {
                *field = std::stoi(line.substr(equals + 1));
                ++found;
            }
        }
        if (found < 4 || area.width <= 0 || area.height <= 0) return std::nullopt;
        return area;
    }

    std::string folder() const { return dir_.path().string(); }
    fs::path log() const { return program_folder_ / "VelorixVantorized.log"; }
    fs::path standard_output() const { return dir_ / "stdout.txt"; }

    static constexpr char wineserver[] = "/usr/lib/wine/wineserver";
    testsupport::TempDir dir_;
    fs::path program_folder_;
    std::string wine_prefix_;
    bool own_prefix_ = false;
    std::thread runner_;
};

TEST_F(WindowsProgram, on_vulkan_it_shows_the_launchers_title_logs_its_start_and_quits_with_0_when_asked) {
    start("");
    launcher_shown();
    ask_to_quit();
    EXPECT_EQ(status(), 0) << contents(standard_output()) << contents(dir_ / "taskkill.txt");

    const std::string log_text = contents(log());
    EXPECT_EQ(log_text.rfind("[startup     0 ms] main\n", 0), 0u) << log_text;
    EXPECT_NE(log_text.find("] window created\n"), std::string::npos) << log_text;
    // Under Wine the automatic choice is Vulkan, tried first and found.
    const std::string output = contents(standard_output());
    EXPECT_NE(output.find("Device Name: llvmpipe"), std::string::npos) << output;
    EXPECT_NE(log_text.find("[zorv] graphics API Vulkan, device llvmpipe"), std::string::npos) << log_text;
    EXPECT_EQ(log_text.find("Falling back"), std::string::npos) << log_text;
    EXPECT_EQ(log_text.find("D3D12 shaders"), std::string::npos) << "nothing compiled for Vulkan\n" << log_text;
}

// A program folder whose name no one code page holds, on a drive of the test's own, in a folder whose
// path is far short of 260 characters but longer than that in UTF-8 (121 characters, 287 bytes). The
// log and the settings go beside the program, and the launcher's text is drawn with the UI's faces
// from the assets folder: the host's fonts, which the faces' stand-ins are, lie out of sight.
TEST_F(WindowsProgram, from_a_folder_named_outside_ascii_it_logs_and_keeps_its_settings_there_and_draws_its_text) {
    const fs::path drive = dir_ / "drive";
    std::string tests;
    for (int i = 0; i < 40; ++i) tests += "\u8A66\u9A13";  // "試験"
    const fs::path top = drive / fs::path{u8"Spiele-Ñandú-試験"};
    const fs::path folder = top / fs::path{tests};
    ASSERT_NO_FATAL_FAILURE(install(folder));
    ASSERT_NO_FATAL_FAILURE(hide_the_host(drive));
    start("");
    ASSERT_TRUE(launcher_shown());
    // F11 switches to fullscreen, which the Graphics tab's Window Mode keeps in graphics.json at once.
    xdotool("mousemove 960 540 sleep 0.3 key F11");
    const fs::path settings = folder / "graphics.json";
    const bool saved = wait_for(120, [&] { return contains(settings, "\"Fullscreen\""); });
    ask_to_quit();
    EXPECT_EQ(status(), 0) << contents(standard_output());

    const std::string log_text = contents(log());
    EXPECT_TRUE(saved) << contents(settings) << "\n" << log_text;
    EXPECT_EQ(log_text.rfind("[startup     0 ms] main\n", 0), 0u) << log_text;
    EXPECT_EQ(log_text.find("Failed to load font face"), std::string::npos) << log_text;
    // Nothing was made under another name, as a narrow call would make it.
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator{drive}) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<fs::path>{top.filename()});
}

// A mod whose name holds an emoji: the mods tab draws it from the emoji face's colour bitmaps, its
// yellow among the list's greys.
TEST_F(WindowsProgram, an_emoji_in_a_mods_name_is_drawn_in_its_colours_on_the_mods_tab) {
    dir_.write_file("mods/smile/mod.json", R"({"game_id": "velorix", "id": "smile", "display_name": "Smile )"
                                           "\xF0\x9F\x98\x80"
                                           R"( Boost", "version": "1.0.0", "authors": ["Me"],
        "minimum_vantor_version": "0.1.0"})");
    start("");
    ASSERT_TRUE(launcher_shown());
    const std::optional<testsupport::ScreenRect> window = window_area();
    ASSERT_TRUE(window) << contents(dir_ / "geometry.txt");
    const auto at = [&](double x, double y) {
        return std::to_string(window->x + static_cast<int>(x * window->width)) + " " +
               std::to_string(window->y + static_cast<int>(y * window->height));
    };
    xdotool("mousemove " + at(0.5, 0.636) + " sleep 0.3 click 1");  // the launcher's Mods
    // The mod's row, first in the list at the tab's left.
    const testsupport::ScreenRect row{window->x + window->width * 3 / 100, window->y + window->height * 12 / 100,
                                      window->width * 32 / 100, window->height * 14 / 100};
    constexpr testsupport::Rgb emoji_yellow{0xFD, 0xE0, 0x30};  // the grinning face's
    int yellow = 0;
    const bool drawn = wait_for(120, [&] {
        if (const auto screen = testsupport::read_xwd_screen(dir_ / "screen" / "Xvfb_screen0")) {
            yellow = screen->count_near(emoji_yellow, 40, row);
        }
        return yellow > 30;
    });
    ask_to_quit();
    EXPECT_EQ(status(), 0) << contents(standard_output());
    const std::string log_text = contents(log());
    EXPECT_TRUE(drawn) << yellow << " yellow pixels in the row\n" << log_text;
    EXPECT_EQ(log_text.find("Failed to load font face"), std::string::npos) << log_text;
}

// Direct3D 12 chosen in the Graphics tab: this build embeds no DXIL, and the stand-in compiler
// beside the program cannot compile the shaders.
TEST_F(WindowsProgram, with_direct3d_12_chosen_and_no_usable_compiler_it_says_why_and_draws_on_vulkan) {
    dir_.write_file("graphics.json", R"({"api_option": "D3D12"})");
    start("");
    launcher_shown();
    ask_to_quit();
    EXPECT_EQ(status(), 0) << contents(standard_output());

    const std::string log_text = contents(log());
    const size_t why = log_text.find("DxcCreateInstance(DxcCompiler) failed with error code 0x8007007F.\n");
    const size_t fallBack = log_text.find("Unable to compile the D3D12 shaders. Falling back to Vulkan.\n");
    EXPECT_NE(why, std::string::npos) << log_text;
    EXPECT_NE(fallBack, std::string::npos) << log_text;
    EXPECT_LT(why, fallBack) << log_text;
    EXPECT_NE(log_text.find("[zorv] graphics API Vulkan, device llvmpipe"), std::string::npos) << log_text;
}

// With a compiler (the tests' stand-in, whose output is no real DXIL) the first start compiles
// Direct3D 12's shaders into the renderer's user folder, and the next reads them back. Wine's
// Direct3D 12 has no device with the features the renderer needs on the software driver: an
// explicit choice then ends with the device error, without a fall-back.
TEST_F(WindowsProgram, with_direct3d_12_chosen_and_a_compiler_the_shaders_compile_once_for_every_later_start) {
    const char* compiler = std::getenv("VX_WINDOWS_FAKE_COMPILER");
    ASSERT_NE(compiler, nullptr) << "VX_WINDOWS_FAKE_COMPILER names the stand-in dxcompiler.dll";
    fs::copy_file(compiler, dir_ / "dxcompiler.dll", fs::copy_options::overwrite_existing);
    dir_.write_file("graphics.json", R"({"api_option": "D3D12"})");
    // A version of this run's own: the user folder is the Wine prefix's, shared with earlier runs.
    const std::string version = "FAKE_DXC_VERSION=1.8+1." + std::to_string(std::random_device{}());
    // The box goes to a file: this test is about what comes before it.
    const std::string environment = version + " VX_ERROR_BOX_FILE=error-boxes.txt";
    const auto run = [&] {
        start(environment);
        EXPECT_EQ(status(), 1) << contents(standard_output());
        EXPECT_EQ(contents(dir_ / "error-boxes.txt"),
                  "title: Velorix Vantorized\ntext: An error has been encountered on startup: Unable to find compatible "
                  "graphics device.\nPlease make sure your GPU drivers and your OS are up to date.\n\n");
        fs::remove(dir_ / "error-boxes.txt");
        return contents(log());
    };
    const std::string first = run();
    EXPECT_NE(first.find(" compiled, 0 from the cache, "), std::string::npos) << first;
    EXPECT_EQ(first.find("[zorv] D3D12 shaders: 0 compiled"), std::string::npos) << first;
    EXPECT_EQ(first.find("Falling back"), std::string::npos) << first;

    fs::remove(dir_ / "status.txt");
    const std::string second = run();
    EXPECT_NE(second.find("[zorv] D3D12 shaders: 0 compiled, "), std::string::npos) << second;
}

// Wine's Vulkan has no device without a Vulkan driver, and Direct3D 12 cannot take over without
// its shaders.
TEST_F(WindowsProgram, without_a_vulkan_driver_it_reports_vulkans_failure_and_why_d3d12_does_not_take_over) {
    start("VK_ICD_FILENAMES=/nonexistent/icd.json VK_DRIVER_FILES=/nonexistent/icd.json");
    // Wine's loader finds no driver and makes no instance: the box names Vulkan.
    const std::string error =
        "An error has been encountered on startup: Unable to initialize Vulkan.\nPlease make sure your GPU drivers "
        "and your OS are up to date.";
    // The error box holds the program until it is closed.
    const bool reported = wait_for(180, [&] { return contains(log(), error); });
    ask_to_quit();
    EXPECT_EQ(status(), 1) << contents(standard_output());

    const std::string log_text = contents(log());
    EXPECT_TRUE(reported) << log_text;
    EXPECT_NE(log_text.find("Unable to initialize a Vulkan device. D3D12 cannot take over without its shaders.\n"),
              std::string::npos)
        << log_text;
    EXPECT_EQ(log_text.find("Falling back"), std::string::npos) << log_text;
}

}  // namespace
