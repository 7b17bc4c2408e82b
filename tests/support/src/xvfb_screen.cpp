/*
 * Decodes an X window dump into a grid of RGB pixels and counts the pixels near a colour in each
 * half of the screen. read_xvfb_screen loads the whole file, works out its byte order, checks the
 * sizes and then unpacks each pixel through the masks in the header. A file that cannot be read,
 * is too short or has another pixel size gives nullopt, so a caller can try again later.
 */
#include "testsupport/xvfb_screen.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "testsupport/temp_dir.h"

namespace testsupport {

namespace {

// Takes the most significant byte first, walking backwards when the data is little-endian: the
// bytes 07 00 00 00 give 7, or 0x07000000 as big-endian. The caller must make sure that four bytes
// exist at the offset. The cast to an unsigned byte stops a negative char from setting the higher
// bits.
std::uint32_t read_u32(const std::string& bytes, std::size_t offset, bool big_endian) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(big_endian ? i : 3 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

// Counts the zero bits below the lowest set bit, so 0x00FF0000 gives 16. A zero mask gives 0
// instead of looping forever.
int shift_of(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

std::optional<XvfbScreen> read_xvfb_screen(const std::filesystem::path& file) {
    std::string bytes;
    try {
        bytes = read_file(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The header is at least 25 words of 4 bytes; this check must come before any field is read.
    if (bytes.size() < 100) {
        return std::nullopt;
    }
    const bool big_endian = read_u32(bytes, 4, true) == 7;  // the file version
    const auto field = [&](int index) { return read_u32(bytes, static_cast<std::size_t>(index) * 4, big_endian); };
    const std::uint32_t header_size = field(0), width = field(4), height = field(5), pixel_order = field(7),
                        bits_per_pixel = field(11), bytes_per_line = field(12), red_mask = field(14),
                        green_mask = field(15), blue_mask = field(16), colours = field(19);
    // The pixels follow the header and a colour table of 12 bytes an entry: a 160-byte header with
    // 256 colours puts them at 3232.
    const std::size_t data = header_size + static_cast<std::size_t>(colours) * 12;
    if (bits_per_pixel != 32 || bytes.size() < data + static_cast<std::size_t>(bytes_per_line) * height) {
        return std::nullopt;
    }
    XvfbScreen screen;
    screen.width = width;
    screen.height = height;
    screen.pixels.reserve(static_cast<std::size_t>(width) * height);
    const int red_shift = shift_of(red_mask), green_shift = shift_of(green_mask), blue_shift = shift_of(blue_mask);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows are bytes_per_line apart, which may exceed width * 4. The pixels carry their
            // own byte order flag, separate from the header's order.
            const std::uint32_t pixel =
                read_u32(bytes, data + static_cast<std::size_t>(y) * bytes_per_line + x * 4, pixel_order == 1);
            screen.pixels.push_back({static_cast<int>((pixel & red_mask) >> red_shift),
                                     static_cast<int>((pixel & green_mask) >> green_shift),
                                     static_cast<int>((pixel & blue_mask) >> blue_shift)});
        }
    }
    return screen;
}

HalfCounts count_colour(const XvfbScreen& screen, Rgb colour, int tolerance) {
    HalfCounts counts;
    for (std::uint32_t y = 0; y < screen.height; ++y) {
        for (std::uint32_t x = 0; x < screen.width; ++x) {
            const Rgb& rgb = screen.at(x, y);
            if (std::abs(rgb.r - colour.r) <= tolerance && std::abs(rgb.g - colour.g) <= tolerance &&
                std::abs(rgb.b - colour.b) <= tolerance) {
                // With an odd height the middle row counts as lower: of 5 rows, 0 and 1 are upper.
                ++(y < screen.height / 2 ? counts.upper : counts.lower);
            }
        }
    }
    return counts;
}

}  // namespace testsupport
