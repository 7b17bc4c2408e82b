// The Windows program under wine64, started from the build machine, from a folder of its own
// (portable mode) with its assets, its controller mappings and the libraries it needs beside it
// (VX_WINDOWS_STAND_INS), on an X display of the test's own, whose screen Xvfb keeps in a file.
// Wine's winevulkan hands Vulkan to the host's software driver. The program is asked to quit the way
// the task manager asks: taskkill without /f sends its windows the close message.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <string>
#include <thread>

#include "testsupport/temp_dir.h"
#include "testsupport/program_window.h"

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
        const char* program = std::getenv("VX_WINDOWS_PROGRAM");
        ASSERT_NE(program, nullptr) << "VX_WINDOWS_PROGRAM names VelorixVantorized.exe";
        fs::copy_file(program, dir_ / "VelorixVantorized.exe");
        const fs::path folder = fs::path{program}.parent_path();
        fs::copy(folder / "assets", dir_ / "assets", fs::copy_options::recursive);
        fs::copy_file(folder / "vantorcontrollerdb.txt", dir_ / "vantorcontrollerdb.txt");
        if (const char* stand_ins = std::getenv("VX_WINDOWS_STAND_INS")) {
            for (const auto& library : fs::directory_iterator{stand_ins}) {
                fs::copy_file(library.path(), dir_ / library.path().filename());
            }
        }
        dir_.write_file("portable.txt", "");
        fs::create_directories(dir_ / "screen");
    }

    void TearDown() override {
        if (runner_.joinable()) {
            ask_to_quit();
            runner_.join();
        }
        const std::string stop = "cd '" + folder() + "' && [ -s xvfb.pid ] && kill $(cat xvfb.pid)";
        std::system(stop.c_str());
    }

    // Starts Xvfb, once, and on its display the program with `environment` ("NAME=value" words). A shell
    // on a thread of the test waits for the program, and once the test asks, asks it to quit;
    // after a minute more it ends it and records 137.
    void start(const std::string& environment) {
        const std::string wine = VX_RUN_WITH_WINE;
        // The run's Wine prefix (tools/test-windows.sh makes one), else one of the test's own.
        const char* prefix = std::getenv("WINEPREFIX");
        const std::string wine_prefix = prefix != nullptr ? prefix : (dir_ / "wine").string();
        const std::string lavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
        const std::string xvfb =
            "cd '" + folder() +
            "' || exit 1; Xvfb -displayfd 3 -screen 0 1920x1080x24 -fbdir screen -nolisten tcp -noreset "
            "3>display.txt >xvfb.log 2>&1 & echo $! > xvfb.pid; "
            "i=0; while [ $i -lt 400 ] && [ ! -s display.txt ]; do sleep 0.05; i=$((i + 1)); done; [ -s display.txt ]";
        // A second start in the test uses the display of the first.
        if (!fs::exists(dir_ / "xvfb.pid")) {
            ASSERT_EQ(std::system(xvfb.c_str()), 0) << contents(dir_ / "xvfb.log");
        }

        const std::string run =
            "cd '" + folder() + "' || exit 1; export DISPLAY=:$(cat display.txt) WINEPREFIX='" + wine_prefix +
            "' VK_ICD_FILENAMES=" + lavapipe + " VK_DRIVER_FILES=" + lavapipe +
            " SDL_AUDIODRIVER=dummy; env " + environment + " '" + wine +
            "' VelorixVantorized.exe > stdout.txt 2>&1 < /dev/null & pid=$!; "
            "while [ ! -e quit ] && kill -0 $pid 2>/dev/null; do sleep 0.05; done; "
            "kill -0 $pid 2>/dev/null && '" + wine + "' taskkill.exe /im VelorixVantorized.exe > taskkill.txt 2>&1; "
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

    std::string folder() const { return dir_.path().string(); }
    fs::path log() const { return dir_ / "VelorixVantorized.log"; }
    fs::path standard_output() const { return dir_ / "stdout.txt"; }

    testsupport::TempDir dir_;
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
