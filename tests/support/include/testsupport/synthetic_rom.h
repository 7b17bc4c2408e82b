#pragma once

// Synthetic cartridge images for tests: a header with a chosen name, code or data placed at any
// ROM offset (the boot segment starts at 0x1000), copies in the three byte orders that dumps come
// in, and the XXH3-64 digest of the image as the runtime checks it. Tests register a game whose
// digest is computed from the image they built, so no real cartridge is needed.
//
//   testsupport::SyntheticRom rom{0x4000};
//   rom.set_name("VXTEST").write_u32(testsupport::SyntheticRom::boot_segment_offset, 0x27BDFFE8);
//   entry.rom_hash = rom.digest();
//   rom.write_file(folder / "game.v64", testsupport::RomByteOrder::swapped16);

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace testsupport {

// How a dump lays out the console's bytes. `native` is the console's own order (".z64", starting
// 80 37 12 40); `swapped16` swaps the bytes of each 16-bit unit (".v64", 37 80 40 12);
// `reversed32` reverses each 32-bit unit (".n64", 40 12 37 80).
enum class RomByteOrder { native, swapped16, reversed32 };

class SyntheticRom {
public:
    static constexpr std::size_t header_name_offset = 0x20;
    static constexpr std::size_t header_name_size = 20;
    static constexpr std::size_t entry_point_offset = 0x08;
    static constexpr std::size_t boot_segment_offset = 0x1000;

    // An image of `size` bytes (rounded up to a multiple of 4, at least the 0x40-byte header):
    // the console's header magic, entry point 0x80000400, the name "SYNTHETIC", and every other
    // byte from a fixed pseudo-random pattern of `seed`, so that images of different seeds differ
    // everywhere and a changed byte anywhere changes the digest.
    explicit SyntheticRom(std::size_t size = 0x4000, std::uint32_t seed = 1);

    // The header name field at 0x20: `name` followed by spaces up to 20 bytes (longer names are cut).
    SyntheticRom& set_name(std::string_view name);
    SyntheticRom& set_entry_point(std::uint32_t address);

    // Bytes in the console's order from `offset`; the image grows (zero-filled) when they reach
    // past its end.
    SyntheticRom& write(std::size_t offset, std::span<const std::uint8_t> bytes);
    // A big-endian word, as the console reads it (a MIPS instruction, a pointer in a table).
    SyntheticRom& write_u32(std::size_t offset, std::uint32_t value);

    // The image in the console's order: what the runtime stores and cartridge DMA reads.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    std::uint8_t byte(std::size_t offset) const { return bytes_.at(offset); }

    // XXH3-64 (seed 0) of `bytes()`, the digest a game registration expects.
    std::uint64_t digest() const;

    // The image as a dump in `order` would hold it.
    std::vector<std::uint8_t> in_order(RomByteOrder order) const;

    // Writes `in_order(order)` to `path` (creating parent folders) and returns the path.
    std::filesystem::path write_file(const std::filesystem::path& path,
                                     RomByteOrder order = RomByteOrder::native) const;

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace testsupport
