// The program on an X display of the test's own, whose screen Xvfb keeps in a file (XWD format):
// with no stored ROM the window shows the launcher, whose title is drawn in the theme's Primary
// colour in the window's upper half.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/waiting.h"

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};

// Primary (0xFFE25D1D as 0xAABBGGRR).
constexpr Rgb primary{0x1D, 0x5D, 0xE2};

std::uint32_t read_u32(const std::string& bytes, std::size_t offset, bool big_endian) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(big_endian ? i : 3 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

int shift_of(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Pixels within a few steps of Primary in the screen's upper and lower halves; none when the
// file is no 32-bit XWD image yet.
std::optional<std::pair<int, int>> primary_pixels(const fs::path& screen) {
    std::string bytes;
    try {
        bytes = testsupport::read_file(screen);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (bytes.size() < 100) {
        return std::nullopt;
    }
    const bool big_endian = read_u32(bytes, 4, true) == 7;  // the file version
    const auto field = [&](int index) { return read_u32(bytes, static_cast<std::size_t>(index) * 4, big_endian); };
    const std::uint32_t header_size = field(0), width = field(4), height = field(5), pixel_order = field(7),
                        bits_per_pixel = field(11), bytes_per_line = field(12), red_mask = field(14),
                        green_mask = field(15), blue_mask = field(16), colours = field(19);
    const std::size_t data = header_size + static_cast<std::size_t>(colours) * 12;
    if (bits_per_pixel != 32 || bytes.size() < data + static_cast<std::size_t>(bytes_per_line) * height) {
        return std::nullopt;
    }
    std::pair<int, int> counts{0, 0};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel =
                read_u32(bytes, data + static_cast<std::size_t>(y) * bytes_per_line + x * 4, pixel_order == 1);
            const Rgb rgb{static_cast<int>((pixel & red_mask) >> shift_of(red_mask)),
                          static_cast<int>((pixel & green_mask) >> shift_of(green_mask)),
                          static_cast<int>((pixel & blue_mask) >> shift_of(blue_mask))};
            if (std::abs(rgb.r - primary.r) <= 6 && std::abs(rgb.g - primary.g) <= 6 &&
                std::abs(rgb.b - primary.b) <= 6) {
                ++(y < height / 2 ? counts.first : counts.second);
            }
        }
    }
    return counts;
}

TEST(LauncherWindow, without_a_stored_rom_the_window_shows_the_launchers_title_in_primary) {
    testsupport::TempDir dir;
    fs::copy_file(VX_PROGRAM_PATH, dir / "VelorixVantorized");
    fs::copy(fs::path{VX_PROGRAM_PATH}.parent_path() / "assets", dir / "assets", fs::copy_options::recursive);
    dir.write_file("portable.txt", "");
    fs::create_directories(dir / "screen");
    const std::string folder = dir.path().string();

    testsupport::ChildProcess display{
        folder, "Xvfb -displayfd 3 -screen 0 1920x1080x24 -fbdir screen -nolisten tcp -noreset 3>display.txt",
        "xvfb.log"};
    ASSERT_TRUE(testsupport::wait_until([&] {
        std::error_code error;
        return fs::file_size(dir / "display.txt", error) > 0 && !error;
    })) << testsupport::read_file(dir / "xvfb.log");
    testsupport::ChildProcess program{folder,
                                      "env DISPLAY=:$(cat display.txt) XDG_DATA_HOME='" + folder +
                                          "/data' SDL_AUDIODRIVER=dummy VX_ERROR_BOX_FILE=error-boxes.txt "
                                          "./VelorixVantorized",
                                      "stdout.txt"};

    // Starting the renderer and drawing the first frame on the software driver takes long on a
    // busy machine.
    std::pair<int, int> counts{0, 0};
    std::string last = "no screen file";
    testsupport::wait_until(
        [&] {
            if (const auto found = primary_pixels(dir / "screen" / "Xvfb_screen0")) {
                counts = *found;
                last = std::to_string(found->first) + " above, " + std::to_string(found->second) + " below";
            }
            return counts.first > 200 || program.has_ended();
        },
        std::chrono::seconds(200), std::chrono::milliseconds(100));
    program.send(SIGTERM);
    const bool ended = program.wait_for_end(testsupport::event_deadline);
    display.send(SIGTERM);  // so that it removes its socket and lock file
    display.wait_for_end(testsupport::event_deadline);

    EXPECT_GT(counts.first, 200) << last << "\n" << testsupport::read_file(dir / "VelorixVantorized.log");
    EXPECT_EQ(counts.second, 0) << "the title sits in the upper half";
    EXPECT_TRUE(ended) << "the program did not end when asked to";
    EXPECT_EQ(program.status(), 0);
}

}  // namespace
