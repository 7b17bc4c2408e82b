// The program on an X display of the test's own, whose screen Xvfb keeps in a file (XWD format):
// with no stored ROM the window shows the launcher, whose title is drawn in the theme's Primary
// colour in the window's upper half.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/temp_dir.h"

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

    std::pair<int, int> counts{0, 0};
    std::string last = "no screen file";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto found = primary_pixels(dir / "screen" / "Xvfb_screen0");
        if (found) {
            counts = *found;
            last = std::to_string(found->first) + " above, " + std::to_string(found->second) + " below";
        }
        if (counts.first > 200) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string stop = "cd '" + folder + "'; kill -TERM $(cat program.pid); " +
                             "i=0; while kill -0 $(cat program.pid) 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; "
                             "i=$((i + 1)); done; kill $(cat xvfb.pid)";
    std::system(stop.c_str());

    EXPECT_GT(counts.first, 200) << last << "\n" << testsupport::read_file(dir / "VelorixVantorized.log");
    EXPECT_EQ(counts.second, 0) << "the title sits in the upper half";
}

}  // namespace
