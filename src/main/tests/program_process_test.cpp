// Runs the executable from a folder of its own (portable mode, so everything it writes stays
// there, or with a per-user data folder inside it), with the environment of each scenario, either
// to its end or until a line shows and it is asked to quit. Error boxes go to a file
// ("VX_ERROR_BOX_FILE"), so that no box waits for a click.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/waiting.h"

namespace {

namespace fs = std::filesystem;

// Long enough for a start-up on a machine that is busy with other builds and tests.
constexpr auto line_deadline = std::chrono::seconds(200);
constexpr auto exit_deadline = std::chrono::seconds(60);

// A start takes about 230 MiB on the software driver; reading a hostile file whole took
// gigabytes. Under ThreadSanitizer every start takes several times as much.
#if defined(__SANITIZE_THREAD__)
constexpr long peak_limit_kib = 4L * 1024 * 1024;
#else
constexpr long peak_limit_kib = 1024L * 1024;
#endif

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream{text};
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A pipe a test left at the name holds no output yet: reading it would wait for a writer.
std::string contents_or_empty(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) ? testsupport::read_file(path) : "";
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
        const std::unique_ptr<testsupport::ChildProcess> program = start(environment);
        wait_for_line(*program, line);
        program->send(SIGTERM);
        return wait_for_exit(*program);
    }

    // Starts the program, which runs until the caller ends it; its standard streams go to `output`.
    std::unique_ptr<testsupport::ChildProcess> start(const std::string& environment,
                                                     const std::string& output = "stdout.txt") const {
        return std::make_unique<testsupport::ChildProcess>(dir_.path().string(), command(environment, ""), output);
    }

    // Waits until its standard output or its log shows `line`; a program that ends first fails.
    bool wait_for_line(testsupport::ChildProcess& program, const std::string& line) const {
        testsupport::wait_until([&] { return shows(line) || program.has_ended(); }, line_deadline,
                                std::chrono::milliseconds(50));
        EXPECT_TRUE(shows(line)) << "never showed \"" << line << "\"\n" << what_it_printed();
        return shows(line);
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

    // Before the next run, so that no line of this one is taken for one of that one.
    void forget_output() const {
        fs::remove(log_path());
        fs::remove(dir_ / "stdout.txt");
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
    // Not the check's to remove: the folder cannot be shown to be writable.
    {"a folder at the name of the file that shows the data folder writable",
     [](const ProgramRun& program) { fs::create_directories(program.data_folder() / ".write-check.temp"); }, nullptr,
     [](const ProgramRun& program) {
         return "The data folder " + program.data_folder().string() +
                " cannot be written: " + (program.data_folder() / ".write-check.temp").string() + " is a folder.";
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

// The program with a hostile data folder (portable, so it is the program's own folder) reaches its
// launcher. Each entry of the mods folder that cannot be read is one line, in the log as well as
// on standard output.
TEST(HostileDataFolder, links_that_loop_in_the_mods_folder_cost_only_their_entries) {
    ProgramRun program;
    const fs::path mods = program.dir() / "mods";
    fs::create_directories(mods);
    fs::create_symlink("loop", mods / "loop");
    fs::create_symlink("b", mods / "a");
    fs::create_symlink("a", mods / "b");

    EXPECT_EQ(program.run_until_quit("", "Auto-boot skipped"), 0);

    const std::string loops = std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
    for (const char* name : {"loop", "a", "b"}) {
        const std::string line =
            "Error opening mod " + (mods / name).string() + ": Error reading mod file(s) (" + loops + ")\n";
        EXPECT_NE(program.log().find(line), std::string::npos) << line << program.what_it_printed();
        EXPECT_NE(program.standard_output().find(line), std::string::npos) << line;
    }
    EXPECT_FALSE(fs::exists(program.dir() / "VelorixVantorized.dmp"));
}

// A settings file of a gigabyte (sparse: the disk holds none of it) is refused by its size, unread,
// and set aside by its name; the start takes no more memory than usual.
TEST(HostileDataFolder, a_settings_file_of_a_gigabyte_is_set_aside_unread) {
    ProgramRun program;
    const fs::path general = program.dir() / "general.json";
    program.dir().write_file("general.json", "{}");
    fs::resize_file(general, std::uintmax_t{1} << 30);

    EXPECT_EQ(program.run_until_quit("", "Auto-boot skipped"), 0);

    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, peak_limit_kib) << "peak resident memory of the program in KiB";
    const std::string line =
        "[config] " + general.string() +
        " is larger than the 16777216 bytes such a file may have; kept it as general.json.broken1; "
        "no backup; using the defaults\n";
    EXPECT_NE(program.log().find(line), std::string::npos) << program.log();
    EXPECT_EQ(fs::file_size(program.dir() / "general.json.broken1"), std::uintmax_t{1} << 30);
    EXPECT_LT(fs::file_size(general), 4096u) << "the defaults, written again";
}

// Values no user can mean, a list that holds null, a binary bindings file and a broken mod: each
// is one line in the log that names the real fault, and the program reaches its launcher.
TEST(HostileDataFolder, values_and_files_the_program_cannot_take_are_named_in_the_log) {
    ProgramRun program;
    program.dir().write_file("sound.json", R"({"main_volume": 1000000000})");
    program.dir().write_file("general.json", R"({"joystick_deadzone": [1, -2e400]})");
    program.dir().write_file("graphics.json", R"({"rr_manual_value": 100000, "wm_option": 7})");
    program.dir().write_file("mods.json", "null");
    program.dir().write_file("controls.json", std::string(64, '\0'));
    program.dir().write_file("mods/broken/mod.json", "not JSON");

    EXPECT_EQ(program.run_until_quit("", "Auto-boot skipped"), 0);

    const fs::path folder = program.dir().path();
    const std::string log = program.log();
    for (const std::string& line : {
             "[config] " + (folder / "sound.json").string() +
                 ": \"main_volume\" is 1000000000, outside 0 to 100; using the default\n",
             "[config] " + (folder / "general.json").string() +
                 ": \"joystick_deadzone\" is [1,-2e400], not a number; using the default\n",
             "[config] " + (folder / "graphics.json").string() +
                 ": \"rr_manual_value\" is 100000, outside 20 to 240; using the default\n",
             "[config] " + (folder / "graphics.json").string() +
                 ": \"wm_option\" is 7, not one of its choices; using the default\n",
             "[mods] " + (folder / "mods.json").string() +
                 " holds null, not a JSON object; no mod list is read from it\n",
             "[input] " + (folder / "controls.json").string() +
                 " is not valid JSON (byte 1 is a NUL byte, which no JSON text holds); kept it as "
                 "controls.json.broken1; no backup; using the default bindings\n",
             "Error opening mod " + (folder / "mods" / "broken").string() + ": Failed to parse mod's mod.json\n",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

// `depth` arrays inside one another.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The files of the folder with what they hold (a hostile file of gigabytes by its size), but for
// what every run writes anew.
std::map<fs::path, std::string> contents_of(const fs::path& folder) {
    const std::vector<std::string> run_output{"VelorixVantorized.log", "stdout.txt", "error-boxes.txt", "audio.raw",
                                              "VelorixVantorized", "VelorixVantorized.lock",
                                              // Written a second after the start, which the run may not reach.
                                              "mods.json", "mods.json.bak"};
    std::map<fs::path, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator{folder}) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && std::find(run_output.begin(), run_output.end(), name) == run_output.end()) {
            files[entry.path()] = entry.file_size() > (std::uintmax_t{16} << 20) ? std::to_string(entry.file_size())
                                                                                 : testsupport::read_file(entry.path());
        }
    }
    return files;
}

// Each settings file, the mod list and a mod's configuration holding a value nested far past what
// the program writes (valid JSON, which the parser takes without recursion, but which printing a
// member for its line would not survive), and a mappings file of a gigabyte: each is set aside or
// refused with one line, and the program reaches its launcher, twice in a row.
TEST(HostileDataFolder, settings_nested_past_the_limit_and_a_mappings_file_of_a_gigabyte_cost_only_their_files) {
    ProgramRun program;
    const std::string deep = nested(100'000);
    for (const char* page : {"general.json", "sound.json", "graphics.json"}) {
        program.dir().write_file(
            page, R"({"main_volume": )" + deep + R"(, "rr_manual_value": )" + deep + R"(, "ds_option": )" + deep + "}");
    }
    program.dir().write_file("controls.json", R"({"version": 3, "profiles": )" + deep + "}");
    program.dir().write_file("mods.json", R"({"enabled_mods": )" + deep + "}");
    program.dir().write_file("mods/knobs/mod.json", R"({"game_id": "velorix", "id": "knobs", "display_name": "Knobs",
        "version": "1.0.0", "authors": [], "minimum_vantor_version": "0.1.0",
        "config_schema": {"options": [{"id": "size", "name": "Size", "type": "Number", "max": 10}]}})");
    program.dir().write_file("mod_config/knobs.json", R"({"mod_id": "knobs", "storage": {"size": )" + deep + "}}");
    const fs::path mappings = program.dir().write_file("vantorcontrollerdb.txt", "# mappings\n");
    fs::resize_file(mappings, std::uintmax_t{1} << 30);

    EXPECT_EQ(program.run_until_quit("", "Auto-boot skipped"), 0);

    const fs::path folder = program.dir().path();
    const std::string log = program.log();
    const auto set_aside = [&](const fs::path& file, const char* tag, const char* otherwise) {
        return std::string{tag} + " " + file.string() +
               " is nested deeper than the 64 levels such a file may have; kept it as " + file.filename().string() +
               ".broken1; no backup; " + otherwise + "\n";
    };
    for (const std::string& line : {
             set_aside(folder / "general.json", "[config]", "using the defaults"),
             set_aside(folder / "sound.json", "[config]", "using the defaults"),
             set_aside(folder / "graphics.json", "[config]", "using the defaults"),
             set_aside(folder / "controls.json", "[input]", "using the default bindings"),
             set_aside(folder / "mods.json", "[mods]", "enabling only the mods that are enabled by default"),
             set_aside(folder / "mod_config" / "knobs.json", "[config]", "using the defaults"),
             "Failed to load controller mappings: " + mappings.string() +
                 " is larger than the 4194304 bytes such a file may have\n",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_FALSE(fs::exists(folder / "VelorixVantorized.dmp"));
    const std::map<fs::path, std::string> after_first = contents_of(folder);

    program.forget_output();
    EXPECT_EQ(program.run_until_quit("", "Auto-boot skipped"), 0);
    EXPECT_EQ(program.log().find("nested deeper"), std::string::npos) << program.log();
    EXPECT_FALSE(fs::exists(folder / "VelorixVantorized.dmp"));
    EXPECT_TRUE(contents_of(folder) == after_first) << "the second start changed the data folder";

    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, peak_limit_kib) << "peak resident memory of the program in KiB";
}

// Whatever lies in the stored ROM's place is refused by its kind or size before it is read, and
// removed with one line; the start reaches the launcher, which asks for the ROM, and so does the
// next one.
TEST(HostileDataFolder, a_stored_rom_that_cannot_be_the_games_is_removed_unread_and_the_launcher_asks_for_the_rom) {
    const auto sized = [](std::uintmax_t size) {
        return [size](const fs::path& path) {
            std::ofstream{path} << "not a ROM";
            fs::resize_file(path, size);  // sparse: the disk holds none of it
        };
    };
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* problem;
    } cases[] = {
        {"a terabyte", sized(std::uintmax_t{1} << 40), "is larger than the 67108864 bytes of the largest cartridge"},
        {"a byte past the largest cartridge", sized((std::uintmax_t{64} << 20) + 1),
         "is larger than the 67108864 bytes of the largest cartridge"},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }, "is not a regular file"},
        {"a pipe", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "is not a regular file"},
        {"a link that leads to itself", [](const fs::path& path) { fs::create_symlink(path.filename(), path); },
         "is a link that leads to no file"},
        {"a link that leads nowhere", [](const fs::path& path) { fs::create_symlink("gone.z64", path); },
         "is a link that leads to no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun program;
        const fs::path stored = program.dir() / "velorix.n64.us.z64";
        c.make(stored);

        EXPECT_EQ(program.run_until_quit("", "Auto-boot skipped: no valid ROM stored"), 0);
        const std::string line = "Removed the stored ROM " + stored.string() + ", which " + c.problem + "\n";
        EXPECT_NE(program.log().find(line), std::string::npos) << line << "\n" << program.log();
        EXPECT_FALSE(fs::exists(fs::symlink_status(stored)));
        const std::map<fs::path, std::string> after_first = contents_of(program.dir().path());

        program.forget_output();
        EXPECT_EQ(program.run_until_quit("", "Auto-boot skipped: no valid ROM stored"), 0);
        EXPECT_EQ(program.log().find("stored ROM"), std::string::npos) << program.log();
        EXPECT_FALSE(fs::exists(program.dir() / "VelorixVantorized.dmp"));
        EXPECT_TRUE(contents_of(program.dir().path()) == after_first) << "the second start changed the data folder";
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, peak_limit_kib) << "peak resident memory of the program in KiB";
}

// Every entry of a folder by its name inside it, with the bytes of each regular file.
std::map<fs::path, std::string> entries_of(const fs::path& folder) {
    std::map<fs::path, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator{folder}) {
        entries[fs::relative(entry.path(), folder)] =
            entry.is_regular_file() && !entry.is_symlink() ? testsupport::read_file(entry.path()) : "(no file)";
    }
    return entries;
}

struct HostileNames {
    const char* what;
    // Puts its entries at the names the start writes, with the files they may lead to in `outside`.
    std::function<void(const fs::path& data, const fs::path& outside)> make;
    std::vector<std::string> lines;  // each in the log, with "<data>" for the data folder
    bool one_file_backup = false;    // controls.json and its backup as one file
};

// What the program writes at start, at the names it writes through: the write check, the pages
// (graphics.json twice, so its backup too), the lock and, in a portable data folder, the log.
const HostileNames hostile_names[] = {
    {"pipes",
     [](const fs::path& data, const fs::path&) {
         for (const char* name : {".write-check.temp", "general.json.temp", "graphics.json.temp", "sound.json.temp",
                                  "graphics.json.bak.temp", "VelorixVantorized.lock", "VelorixVantorized.log"}) {
             ASSERT_EQ(mkfifo((data / name).c_str(), 0600), 0) << name;
         }
         std::ofstream{data / "vantorcontrollerdb.txt"};
     },
     {"Failed to load controller mappings: <data>/vantorcontrollerdb.txt is empty"}},
    {"links to files outside",
     [](const fs::path& data, const fs::path& outside) {
         for (const char* name : {".write-check.temp", "general.json.temp", "graphics.json.temp", "sound.json.temp",
                                  "graphics.json.bak.temp", "VelorixVantorized.lock", "VelorixVantorized.log"}) {
             std::ofstream{outside / name} << "a file of the user's: " << name;
             fs::create_symlink(outside / name, data / name);
         }
         fs::create_symlink(outside / "missing", data / "general.json.bak.temp");
         // A file and its backup left as one file: made two again, though nothing saves it.
         std::ofstream{data / "controls.json"} << "{}";
         fs::create_hard_link(data / "controls.json", data / "controls.json.bak");
     },
     {},
     true},
    {"a folder at a page's temporary name",
     [](const fs::path& data, const fs::path&) { fs::create_directory(data / "general.json.temp"); },
     {"Failed to write <data>/general.json: general.json.temp is a folder; the change is not saved"}},
};

// Whatever lies at a name the start writes through, none of it the program's, is replaced by the
// program's own file, never written through or waited on: each start reaches the launcher, and the
// files elsewhere that links lead to keep their bytes. A folder at a temporary name is none of the
// program's to remove: that file alone goes unsaved, with a line that names it.
TEST(HostileDataFolder, whatever_lies_at_the_names_it_writes_through_is_replaced_never_written_through) {
    for (const HostileNames& hostile : hostile_names) {
        SCOPED_TRACE(hostile.what);
        ProgramRun program;
        testsupport::TempDir outside;
        const fs::path data = program.dir().path();
        hostile.make(data, outside.path());
        const std::map<fs::path, std::string> outside_before = entries_of(outside.path());

        EXPECT_EQ(program.run_until_quit("", "Auto-boot skipped"), 0);

        EXPECT_TRUE(entries_of(outside.path()) == outside_before) << "a file outside the data folder changed";
        for (std::string line : hostile.lines) {
            line.replace(line.find("<data>"), 6, data.string());
            EXPECT_NE(program.log().find(line + "\n"), std::string::npos) << line << "\n" << program.log();
        }
        for (const char* page : {"general.json", "graphics.json", "graphics.json.bak", "sound.json"}) {
            if (fs::is_directory(data / (std::string{page} + ".temp"))) {
                continue;
            }
            const bool regular = fs::is_regular_file(fs::symlink_status(data / page));
            EXPECT_TRUE(regular) << page;
            EXPECT_TRUE(regular && testsupport::read_file(data / page).starts_with('{')) << page;
        }
        for (const char* left :
             {".write-check.temp", "graphics.json.temp", "sound.json.temp", "graphics.json.bak.temp"}) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(data / left))) << left;
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "VelorixVantorized.lock")));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "VelorixVantorized.log")));
        if (hostile.one_file_backup) {
            EXPECT_FALSE(fs::equivalent(data / "controls.json", data / "controls.json.bak"));
            EXPECT_EQ(testsupport::read_file(data / "controls.json.bak"), "{}");
        }
        EXPECT_FALSE(fs::exists(data / "VelorixVantorized.dmp"));
    }
}

// The files of a copy of the program, byte for byte, with their times.
std::map<fs::path, std::pair<std::string, fs::file_time_type>> files_of(const fs::path& folder,
                                                                        const std::vector<std::string>& left_out) {
    std::map<fs::path, std::pair<std::string, fs::file_time_type>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator{folder}) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && std::find(left_out.begin(), left_out.end(), name) == left_out.end()) {
            files[entry.path()] = {testsupport::read_file(entry.path()), entry.last_write_time()};
        }
    }
    return files;
}

// A second copy with the same data folder ends with an error box before it opens or writes
// anything of the first copy's, its log beside the executable included. The lock goes with the
// process: after the first copy is killed, as a crash would end it, the next copy starts.
TEST(SecondCopy, with_the_same_data_folder_ends_with_an_error_box_and_leaves_the_first_copys_files_alone) {
    ProgramRun program;
    const std::unique_ptr<testsupport::ChildProcess> first = program.start("");
    ASSERT_TRUE(program.wait_for_line(*first, "Auto-boot skipped"));
    // The second copy's streams and box, and what the first writes all the time; the rest once
    // the first copy has written what it writes after its start (the mod list a second later).
    const std::vector<std::string> left_out{"second.txt", "second-boxes.txt", "audio.raw", "stdout.txt"};
    auto before = files_of(program.dir().path(), left_out);
    testsupport::wait_until(
        [&] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            return std::exchange(before, files_of(program.dir().path(), left_out)) == before;
        },
        line_deadline, std::chrono::milliseconds(0));

    const std::unique_ptr<testsupport::ChildProcess> second =
        program.start("VX_ERROR_BOX_FILE='" + (program.dir() / "second-boxes.txt").string() + "'", "second.txt");
    EXPECT_EQ(program.wait_for_exit(*second), 1);

    const std::string message = "Velorix Vantorized is already running with the data folder " +
                                program.dir().path().string() + ". Close it before starting the program again.";
    EXPECT_EQ(contents_or_empty(program.dir() / "second-boxes.txt"),
              "title: Velorix Vantorized\ntext: " + message + "\n\n");
    EXPECT_NE(contents_or_empty(program.dir() / "second.txt").find(message + "\n"), std::string::npos)
        << "said where it was started from";
    EXPECT_TRUE(files_of(program.dir().path(), left_out) == before) << "the first copy's files changed";
    EXPECT_FALSE(first->has_ended());

    first->send(SIGKILL);
    ASSERT_TRUE(first->wait_for_end(exit_deadline));
    program.forget_output();
    EXPECT_EQ(program.run_until_quit("", "Auto-boot skipped"), 0);
    EXPECT_EQ(program.log().find("already running"), std::string::npos);
}

}  // namespace
