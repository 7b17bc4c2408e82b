/*
 * Builds a repeatable ROM image for tests: pseudo-random bytes fixed by size and seed, with a
 * valid-looking header written over the start. The setters go through or beside write(), which
 * grows the image as needed, and return the object so calls can be chained. The image is held in
 * big-endian order with a length that is a multiple of four. Other byte orders are made on a copy
 * when asked for, so digest() doesn't depend on the order a file is written in.
 */
#include "testsupport/synthetic_rom.h"

#include <xxhash.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

constexpr std::size_t header_size = 0x40;
constexpr std::uint8_t header_magic[] = {0x80, 0x37, 0x12, 0x40};
constexpr std::uint32_t default_entry_point = 0x80000400;

// xorshift32: cheap, fixed for a seed, and never stuck at zero.
std::uint32_t next_random(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

SyntheticRom::SyntheticRom(std::size_t size, std::uint32_t seed) {
    // Raises small sizes to a full header, then rounds up to a whole word: 0x10 gives 0x40 and
    // 0x41 gives 0x44.
    bytes_.resize((std::max(size, header_size) + 3) & ~std::size_t{3});
    std::uint32_t state = seed * 0x9E3779B9u + 0x6D2B79F5u;
    // Xorshift maps zero to zero, so a zero state would fill the whole image with zeros.
    if (state == 0) {
        state = 1;
    }
    for (std::uint8_t& b : bytes_) {
        b = static_cast<std::uint8_t>(next_random(state) >> 24);
    }
    // The header fields must come after the random fill, which would otherwise overwrite them.
    std::copy(std::begin(header_magic), std::end(header_magic), bytes_.begin());
    set_entry_point(default_entry_point);
    set_name("SYNTHETIC");
}

SyntheticRom& SyntheticRom::set_name(std::string_view name) {
    for (std::size_t i = 0; i < header_name_size; ++i) {
        // Longer names are cut to the field's size and shorter ones are padded with spaces, with
        // no terminator.
        bytes_[header_name_offset + i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : std::uint8_t{' '};
    }
    return *this;
}

SyntheticRom& SyntheticRom::set_entry_point(std::uint32_t address) { return write_u32(entry_point_offset, address); }

SyntheticRom& SyntheticRom::write(std::size_t offset, std::span<const std::uint8_t> bytes) {
    if (offset + bytes.size() > bytes_.size()) {
        // Any gap before the offset and the padding after the data become zero, not random. Three
        // bytes at 0x40 in a 0x40-byte image grow it to 0x44.
        bytes_.resize((offset + bytes.size() + 3) & ~std::size_t{3}, 0);
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    return *this;
}

SyntheticRom& SyntheticRom::write_u32(std::size_t offset, std::uint32_t value) {
    const std::uint8_t word[] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return write(offset, word);
}

std::uint64_t SyntheticRom::digest() const { return XXH3_64bits(bytes_.data(), bytes_.size()); }

std::vector<std::uint8_t> SyntheticRom::in_order(RomByteOrder order) const {
    std::vector<std::uint8_t> out = bytes_;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        // The length is a multiple of four, so unit[3] is in range. The magic 80 37 12 40 becomes
        // 37 80 40 12 with swapped16 and 40 12 37 80 with reversed32; another order leaves the
        // copy unchanged.
        std::uint8_t* unit = out.data() + i;
        if (order == RomByteOrder::swapped16) {
            std::swap(unit[0], unit[1]);
            std::swap(unit[2], unit[3]);
        } else if (order == RomByteOrder::reversed32) {
            std::swap(unit[0], unit[3]);
            std::swap(unit[1], unit[2]);
        }
    }
    return out;
}

std::filesystem::path SyntheticRom::write_file(const std::filesystem::path& path, RomByteOrder order) const {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    const std::vector<std::uint8_t> image = in_order(order);
    std::ofstream stream{path, std::ios::binary | std::ios::trunc};
    stream.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // Closing before the check flushes buffered data, so a late write error is caught as well as a
    // failed open.
    stream.close();
    if (!stream) {
        throw std::runtime_error("cannot write the synthetic ROM " + path.string());
    }
    return path;
}

}  // namespace testsupport
