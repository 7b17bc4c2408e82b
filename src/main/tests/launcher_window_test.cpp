// The program on an X display of the test's own, whose screen Xvfb keeps in a file (XWD format):
// with no stored ROM the window shows the launcher, whose title is drawn in the theme's Primary
// colour in the window's upper half.

#include <gtest/gtest.h>

#include <utility>

#include "testsupport/program_window.h"

namespace {

// Pixels within a few steps of Primary in the screen's upper and lower halves.
std::pair<int, int> primary_pixels(const testsupport::Screen& screen) {
    const int half = screen.height / 2;
    return {screen.count_near(testsupport::primary_colour, 6, {0, 0, screen.width, half}),
            screen.count_near(testsupport::primary_colour, 6, {0, half, screen.width, screen.height - half})};
}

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

}  // namespace
