// The program on an X display of the test's own, whose screen Xvfb keeps in a file (XWD format):
// with no stored ROM the window shows the launcher, whose title is drawn in the theme's Primary
// colour in the window's upper half.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "testsupport/temp_dir.h"
#include "testsupport/xvfb_screen.h"

namespace {

namespace fs = std::filesystem;

// Primary (0xFFE25D1D as 0xAABBGGRR).
constexpr testsupport::Rgb primary{0x1D, 0x5D, 0xE2};

TEST(LauncherWindow, without_a_stored_rom_the_window_shows_the_launchers_title_in_primary) {
    testsupport::TempDir dir;
    fs::copy_file(VX_PROGRAM_PATH, dir / "VelorixVantorized");
    fs::copy(fs::path{VX_PROGRAM_PATH}.parent_path() / "assets", dir / "assets", fs::copy_options::recursive);
    dir.write_file("portable.txt", "");
    fs::create_directories(dir / "screen");

    const std::string folder = dir.path().string();
    const std::string start =
        "cd '" + folder +
        "' || exit 1; "
        "Xvfb -displayfd 3 -screen 0 1920x1080x24 -fbdir screen -nolisten tcp -noreset 3>display.txt "
        ">xvfb.log 2>&1 & echo $! > xvfb.pid; "
        "i=0; while [ $i -lt 200 ] && [ ! -s display.txt ]; do sleep 0.05; i=$((i + 1)); done; "
        "DISPLAY=:$(cat display.txt) XDG_DATA_HOME='" +
        folder +
        "/data' SDL_AUDIODRIVER=dummy "
        "./VelorixVantorized > stdout.txt 2>&1 < /dev/null & echo $! > program.pid";
    ASSERT_EQ(std::system(start.c_str()), 0);

    testsupport::HalfCounts counts;
    std::string last = "no screen file";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto screen = testsupport::read_xvfb_screen(dir / "screen" / "Xvfb_screen0")) {
            counts = testsupport::count_colour(*screen, primary, 6);
            last = std::to_string(counts.upper) + " above, " + std::to_string(counts.lower) + " below";
        }
        if (counts.upper > 200) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string stop = "cd '" + folder + "'; kill -TERM $(cat program.pid); " +
                             "i=0; while kill -0 $(cat program.pid) 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; "
                             "i=$((i + 1)); done; kill $(cat xvfb.pid)";
    std::system(stop.c_str());

    EXPECT_GT(counts.upper, 200) << last << "\n" << testsupport::read_file(dir / "VelorixVantorized.log");
    EXPECT_EQ(counts.lower, 0) << "the title sits in the upper half";
}

}  // namespace
