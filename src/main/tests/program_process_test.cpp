// Runs the executable from a folder of its own (portable mode, so everything it writes stays
// there, or with a per-user data folder inside it), with the environment of each scenario, either
// to its end or until a line shows and it is asked to quit. Error boxes go to a file
// ("VX_ERROR_BOX_FILE"), so that no box waits for a click.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/waiting.h"

namespace {

namespace fs = std::filesystem;

// Long enough for a start-up on a machine that is busy with other builds and tests.
constexpr auto line_deadline = std::chrono::seconds(200);
constexpr auto exit_deadline = std::chrono::seconds(60);

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream{text};
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string contents_or_empty(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error) ? testsupport::read_file(path) : "";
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
    enum class DataFolder { portable, per_user };

    explicit ProgramRun(DataFolder folder = DataFolder::portable) {
        fs::copy_file(VX_PROGRAM_PATH, dir_ / "VelorixVantorized");
        if (folder == DataFolder::portable) {
            dir_.write_file("portable.txt", "");
        }
    }

    // Runs the program to its end with `environment` ("NAME=value" words) and returns its status.
    // `launcher` ends with a command that runs the words after it (it may change the program's
    // surroundings first).
    int run(const std::string& environment, const std::string& launcher = "") {
        testsupport::ChildProcess program{dir_.path().string(), command(environment, launcher), "stdout.txt"};
        return wait_for_exit(program);
    }

    // Runs the program until its standard output or its log shows `line`, then asks it to quit as
    // a window manager's close would (SDL turns SIGTERM into a quit event), and returns its status.
    int run_until_quit(const std::string& environment, const std::string& line) {
        testsupport::ChildProcess program{dir_.path().string(), command(environment, ""), "stdout.txt"};
        testsupport::wait_until([&] { return shows(line) || program.has_ended(); }, line_deadline,
                                std::chrono::milliseconds(50));
        EXPECT_TRUE(shows(line)) << "never showed \"" << line << "\"\n" << what_it_printed();
        program.send(SIGTERM);
        return wait_for_exit(program);
    }

    fs::path data_home() const { return dir_ / "data"; }
    fs::path data_folder() const { return data_home() / "VelorixVantorized"; }
    fs::path log_path() const { return dir_ / "VelorixVantorized.log"; }
    std::string log() const { return contents_or_empty(log_path()); }
    std::string standard_output() const { return contents_or_empty(dir_ / "stdout.txt"); }
    std::vector<std::string> log_lines() const { return lines_of(log()); }
    std::string error_boxes() const { return contents_or_empty(dir_ / "error-boxes.txt"); }
    std::string what_it_printed() const { return "standard output:\n" + standard_output() + "\nlog:\n" + log(); }
    const testsupport::TempDir& dir() const { return dir_; }

private:
    bool shows(const std::string& line) const {
        return standard_output().find(line) != std::string::npos || log().find(line) != std::string::npos;
    }

    // The per-user data folder, where the renderer keeps its files, is the run's own.
    std::string command(const std::string& environment, const std::string& launcher) const {
        const std::string folder = dir_.path().string();
        return launcher + " env XDG_DATA_HOME='" + data_home().string() + "' VX_ERROR_BOX_FILE='" + folder +
               "/error-boxes.txt' SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + folder + "/audio.raw' " +
               environment + " ./VelorixVantorized";
    }

    // The status; a program that does not end in time is killed and the test fails.
    int wait_for_exit(testsupport::ChildProcess& program) const {
        if (!program.wait_for_end(exit_deadline)) {
            ADD_FAILURE() << "the program did not end\n" << what_it_printed();
            program.send(SIGKILL);
            program.wait_for_end(exit_deadline);
        }
        return program.status().value_or(-1);
    }

    testsupport::TempDir dir_;
};

TEST(ProgramStart, logs_its_steps_in_order_starts_the_renderer_and_runs_until_it_is_asked_to_quit) {
    ProgramRun program;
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
    EXPECT_NE(program.log().find("[zorv] graphics API Vulkan, device llvmpipe"), std::string::npos) << program.log();
    EXPECT_NE(output.find("\nDevice Vendor: 0x10005\nDriver Version: 0x"), std::string::npos) << output;
    EXPECT_EQ(program.error_boxes(), "");
    // The renderer's user folder, without its configuration file; the data folder in portable
    // mode is the program's own folder.
    EXPECT_TRUE(fs::is_directory(program.data_home() / "zorv"));
    EXPECT_FALSE(fs::exists(program.data_home() / "zorv" / "zorv.json"));
    EXPECT_TRUE(fs::is_directory(program.dir() / "mods"));
}

TEST(ProgramStart, without_a_vulkan_driver_it_shows_the_renderers_failure_in_the_error_box_and_ends) {
    ProgramRun program;
    // The loader finds no driver; Vulkan is all this build has, so there is nothing to fall back to.
    EXPECT_EQ(program.run("VK_ICD_FILENAMES=/nonexistent/icd.json VK_DRIVER_FILES=/nonexistent/icd.json"), 1);

    const std::string error =
        "An error has been encountered on startup: Unable to initialize Vulkan.\nPlease make sure your GPU drivers and "
        "your OS are up to date.";
    const std::string log = program.log();
    EXPECT_EQ(log.find("Falling back"), std::string::npos) << log;
    EXPECT_NE(log.find(error), std::string::npos) << log;
    EXPECT_EQ(program.error_boxes(), "title: Velorix Vantorized\ntext: " + error + "\n\n");
}

TEST(ProgramStart, reports_the_validation_failure_of_the_rom_named_in_vx_rom_with_its_code_and_text) {
    ProgramRun program;
    program.dir().write_file("short.z64", "\x80\x37\x12");
    program.run_until_quit("VX_ROM=short.z64", "VX_ROM validation failed");

    const std::vector<std::string> lines = program.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "VX_ROM validation failed (2): This is not a valid ROM file."),
              lines.end());
    EXPECT_FALSE(fs::exists(program.dir() / "velorix.n64.us.z64"));
}

TEST(ProgramStart, without_a_rom_the_autoboot_is_skipped) {
    ProgramRun program;
    program.run_until_quit("", "Auto-boot skipped");

    const std::vector<std::string> lines = program.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Auto-boot skipped: no valid ROM stored"), lines.end());
}

TEST(ProgramStart, without_an_audio_device_it_shows_the_audio_error_and_ends_before_any_window) {
    ProgramRun program;
    EXPECT_EQ(program.run("SDL_AUDIODRIVER=no-such-driver"), 1);

    const std::string error =
        "No audio device could be found. Please make sure an audio device is available.\nError opening audio device: ";
    const std::string log = program.log();
    EXPECT_NE(log.find(error), std::string::npos) << "logged before the box is shown\n" << log;
    EXPECT_EQ(log.find("audio initialized"), std::string::npos);
    EXPECT_EQ(log.find("window created"), std::string::npos);
    EXPECT_EQ(program.error_boxes().rfind("title: Velorix Vantorized\ntext: " + error, 0), 0u)
        << program.error_boxes();
}

// Makes a folder read-only for the program as the system would for a user: for a user by its
// permissions, for root (whom permissions do not stop) by a read-only bind mount in a mount
// namespace of the program's own.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
        if (geteuid() != 0) {
            chmod(folder_.c_str(), 0555);
        }
    }
    ~ReadOnlyFolder() {
        if (geteuid() != 0) {
            chmod(folder_.c_str(), 0755);
        }
    }

    static bool available() { return geteuid() != 0 || std::system("unshare -m true 2>/dev/null") == 0; }

    // The launcher that runs the program with the folder read-only.
    std::string launcher() const {
        if (geteuid() != 0) {
            return "";
        }
        return "unshare -m sh -c 'mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"' '" + folder_.string() + "'";
    }
    static std::string reason() { return geteuid() != 0 ? "Permission denied" : "Read-only file system"; }

private:
    fs::path folder_;
};

struct UnusableFolder {
    const char* what;
    void (*prepare)(const ProgramRun& program);
    fs::path (*read_only)(const ProgramRun& program);  // the folder made read-only, or none
    std::string (*message)(const ProgramRun& program);
};

const UnusableFolder unusable_folders[] = {
    {"a file where the data folder's parent belongs",
     [](const ProgramRun& program) { program.dir().write_file("data", "a file"); }, nullptr,
     [](const ProgramRun& program) {
         return "The data folder " + program.data_folder().string() + " cannot be created: Not a directory.";
     }},
    {"a read-only data folder", [](const ProgramRun& program) { fs::create_directories(program.data_folder()); },
     [](const ProgramRun& program) { return program.data_folder(); },
     [](const ProgramRun& program) {
         return "The data folder " + program.data_folder().string() + " cannot be written: " +
                ReadOnlyFolder::reason() + ".";
     }},
    {"a data folder whose parent is read-only",
     [](const ProgramRun& program) { fs::create_directories(program.data_home()); },
     [](const ProgramRun& program) { return program.data_home(); },
     [](const ProgramRun& program) {
         return "The data folder " + program.data_folder().string() + " cannot be created: " +
                ReadOnlyFolder::reason() + ".";
     }},
};

TEST(ProgramStart, a_data_folder_that_cannot_be_made_or_written_is_named_in_the_error_box_and_ends_the_start) {
    if (!ReadOnlyFolder::available()) {
        GTEST_SKIP() << "root without a mount namespace of its own cannot have a read-only folder";
    }
    for (const UnusableFolder& folder : unusable_folders) {
        ProgramRun program{ProgramRun::DataFolder::per_user};
        folder.prepare(program);
        std::optional<ReadOnlyFolder> read_only;
        if (folder.read_only) {
            read_only.emplace(folder.read_only(program));
        }

        EXPECT_EQ(program.run("", read_only ? read_only->launcher() : ""), 1) << folder.what;

        const std::string message = folder.message(program);
        EXPECT_EQ(program.error_boxes(), "title: Velorix Vantorized\ntext: " + message + "\n\n") << folder.what;
        const std::string log = program.log();
        EXPECT_NE(log.find("\n" + message + "\n"), std::string::npos) << folder.what << "\n" << log;
        EXPECT_EQ(log.find("starting runtime"), std::string::npos) << folder.what;
        EXPECT_FALSE(fs::exists(program.dir() / "VelorixVantorized.dmp")) << folder.what << ": no crash report";
    }
}

}  // namespace
