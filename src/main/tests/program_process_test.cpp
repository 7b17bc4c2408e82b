// Runs the executable from a folder of its own (portable mode, so everything it writes stays
// there, and its own per-user data folder), with the environment of each scenario, either to its
// end or until a line shows and it is asked to quit. SDL shows error boxes through zenity here; a
// stand-in zenity on the PATH records each box and can hold it open until the log shows a line,
// the way a player leaves a real box open while the program goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream{text};
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The step name of a "[startup %5lld ms] <step>" line, or empty for any other line.
std::string startup_step(const std::string& line) {
    const std::string prefix = "[startup ";
    const std::string middle = " ms] ";
    if (line.rfind(prefix, 0) != 0) {
        return {};
    }
    const std::size_t at = line.find(middle);
    return at == std::string::npos ? std::string{} : line.substr(at + middle.size());
}

class ProgramRun {
public:
    ProgramRun() {
        fs::copy_file(VX_PROGRAM_PATH, dir_ / "VelorixVantorized");
        dir_.write_file("portable.txt", "");
    }

    // The stand-in zenity returns at once, or once the log file holds `hold_until`.
    void set_error_box(const std::string& hold_until) {
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (dir_ / "error-boxes.txt").string() + "'\n";
        if (!hold_until.empty()) {
            script += "i=0\nwhile [ $i -lt 1200 ]; do\n  grep -qF '" + hold_until + "' '" + log_path().string() +
                      "' && exit 0\n  sleep 0.05\n  i=$((i + 1))\ndone\n";
        }
        script += "exit 0\n";
        const fs::path zenity = dir_.write_file("bin/zenity", script);
        fs::permissions(zenity, fs::perms::owner_all);
    }

    // Runs the program to its end with `environment` ("NAME=value" words) and returns its status.
    int run(const std::string& environment) { return run_script(environment, ""); }

    // Runs the program until its standard output or its log shows `line`, then asks it to quit as
    // a window manager's close would (SDL turns SIGTERM into a quit event), and returns its status.
    int run_until_quit(const std::string& environment, const std::string& line) {
        const std::string wait = "i=0; while [ $i -lt 1200 ] && ! grep -qF '" + line +
                                 "' stdout.txt VelorixVantorized.log 2>/dev/null; do sleep 0.05; i=$((i + 1)); done; "
                                 "kill -TERM $pid; ";
        return run_script(environment, wait);
    }

    fs::path data_home() const { return dir_ / "data"; }
    fs::path log_path() const { return dir_ / "VelorixVantorized.log"; }
    std::string standard_output() const { return testsupport::read_file(dir_ / "stdout.txt"); }
    std::vector<std::string> log_lines() const { return lines_of(testsupport::read_file(log_path())); }
    std::string error_boxes() const {
        return fs::exists(dir_ / "error-boxes.txt") ? testsupport::read_file(dir_ / "error-boxes.txt") : "";
    }
    const testsupport::TempDir& dir() const { return dir_; }

private:
    // Starts the program in the background, runs `while_running` with its id in $pid, and waits
    // for it. The per-user data folder, where the renderer keeps its files, is the run's own.
    int run_script(const std::string& environment, const std::string& while_running) {
        const std::string folder = dir_.path().string();
        const std::string command = "cd '" + folder + "' || exit 1; env PATH='" + folder +
                                    "/bin':\"$PATH\" XDG_DATA_HOME='" + data_home().string() +
                                    "' SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + folder + "/audio.raw' " +
                                    environment + " ./VelorixVantorized > stdout.txt 2>&1 < /dev/null & pid=$!; " +
                                    while_running + "wait $pid; echo $? > status.txt";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return std::stoi(testsupport::read_file(dir_ / "status.txt"));
    }

    testsupport::TempDir dir_;
};

// SDL opens the box in a forked child on X11. With AddressSanitizer (GCC 12) a child forked while
// another thread holds the sanitizer's allocator lock hangs, so boxes shown once the runtime's
// threads run cannot be tested in that build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool boxes_from_threads_work = false;
#else
constexpr bool boxes_from_threads_work = true;
#endif
#define SKIP_WITHOUT_THREADED_BOXES()                                                       \
    if (!boxes_from_threads_work) {                                                         \
        GTEST_SKIP() << "error boxes from the runtime's threads hang in a sanitizer build"; \
    }

TEST(ProgramStart, logs_its_steps_in_order_starts_the_renderer_and_runs_until_it_is_asked_to_quit) {
    ProgramRun program;
    program.set_error_box("");
    EXPECT_EQ(program.run_until_quit("", "Driver Version: "), 0);

    const std::vector<std::string> lines = program.log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[startup     0 ms] main");
    std::vector<std::string> steps;
    for (const std::string& line : lines) {
        if (std::string step = startup_step(line); !step.empty()) {
            steps.push_back(step);
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"main", "audio initialized", "file dialogs initialized",
                                               "starting runtime", "SDL video/input initialized", "window created"}));

    const std::string output = program.standard_output();
    EXPECT_NE(output.find("Device Name: llvmpipe"), std::string::npos) << output;
    EXPECT_NE(output.find("\nDevice Vendor: 0x10005\nDriver Version: 0x"), std::string::npos) << output;
    EXPECT_EQ(program.error_boxes(), "");
    // The renderer's user folder, without its configuration file; the data folder in portable
    // mode is the program's own folder.
    EXPECT_TRUE(fs::is_directory(program.data_home() / "zorv"));
    EXPECT_FALSE(fs::exists(program.data_home() / "zorv" / "zorv.json"));
    EXPECT_TRUE(fs::is_directory(program.dir() / "mods"));
}

TEST(ProgramStart, without_a_vulkan_driver_it_shows_the_renderers_failure_in_the_error_box_and_ends) {
    SKIP_WITHOUT_THREADED_BOXES();
    ProgramRun program;
    program.set_error_box("");
    // The loader finds no driver, and Direct3D 12, the fall-back, does not exist here.
    EXPECT_EQ(program.run("VK_ICD_FILENAMES=/nonexistent/icd.json VK_DRIVER_FILES=/nonexistent/icd.json"), 1);

    const std::string error =
        "An error has been encountered on startup: Unable to initialize D3D12.\nPlease make sure your GPU drivers and "
        "your OS are up to date.";
    const std::string log = testsupport::read_file(program.log_path());
    EXPECT_NE(log.find("Unable to initialize a Vulkan device. Falling back to D3D12.\n"), std::string::npos) << log;
    EXPECT_NE(log.find(error), std::string::npos) << log;
    const std::string boxes = program.error_boxes();
    EXPECT_NE(boxes.find("--title\nVelorix Vantorized\n--text\n" + error), std::string::npos) << boxes;
}

TEST(ProgramStart, reports_the_validation_failure_of_the_rom_named_in_vx_rom_with_its_code_and_text) {
    ProgramRun program;
    program.dir().write_file("short.z64", "\x80\x37\x12");
    program.set_error_box("");
    program.run_until_quit("VX_ROM=short.z64", "VX_ROM validation failed");

    const std::vector<std::string> lines = program.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "VX_ROM validation failed (2): This is not a valid ROM file."),
              lines.end());
    EXPECT_FALSE(fs::exists(program.dir() / "velorix.n64.us.z64"));
}

TEST(ProgramStart, without_a_rom_the_autoboot_is_skipped) {
    ProgramRun program;
    program.set_error_box("");
    program.run_until_quit("", "Auto-boot skipped");

    const std::vector<std::string> lines = program.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Auto-boot skipped: no valid ROM stored"), lines.end());
}

TEST(ProgramStart, without_an_audio_device_it_shows_the_audio_error_and_ends_before_any_window) {
    ProgramRun program;
    program.set_error_box("");
    EXPECT_EQ(program.run("SDL_AUDIODRIVER=no-such-driver"), 1);

    const std::string log = testsupport::read_file(program.log_path());
    EXPECT_EQ(log.find("audio initialized"), std::string::npos);
    EXPECT_EQ(log.find("window created"), std::string::npos);
    EXPECT_NE(program.error_boxes().find("--title\nVelorix Vantorized\n--text\nNo audio device could be found. Please "
                                         "make sure an audio device is available.\nError opening audio device: "),
              std::string::npos)
        << program.error_boxes();
}

}  // namespace
