#pragma once

// The screen of an Xvfb server started with -fbdir, which keeps it in a file in XWD format, and the
// launcher's title colour on it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testsupport {

struct Rgb {
    int r, g, b;
};

struct XvfbScreen {
    std::uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;  // row by row from the top

    const Rgb& at(std::uint32_t x, std::uint32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The screen in `file`; none while the file is no complete 32-bit XWD image.
std::optional<XvfbScreen> read_xvfb_screen(const std::filesystem::path& file);

// Pixels within `tolerance` steps of `colour` in each channel, in the screen's upper and lower halves.
struct HalfCounts {
    int upper = 0, lower = 0;
};
HalfCounts count_colour(const XvfbScreen& screen, Rgb colour, int tolerance);

}  // namespace testsupport
