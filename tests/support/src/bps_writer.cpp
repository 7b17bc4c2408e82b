/*
 * Assembles a BPS patch in memory for tests. The constructor puts the sizes and the metadata at
 * the front, and each chained call appends one command or loose bytes to the same buffer. Nothing
 * is checked against the declared sizes, so a test can write a patch that contradicts itself. The
 * finishing call works on a copy and adds the checksums there, which leaves the writer open for
 * more commands.
 */
#include "testsupport/bps_writer.h"

#include <zlib.h>

namespace testsupport {

namespace {

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

// Lowest byte first: 0x11223344 is written as 44 33 22 11.
void put_u32le(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

}  // namespace

BpsWriter::BpsWriter(std::uint64_t source_size, std::uint64_t target_size, std::string_view metadata) {
    put_number(bytes_, source_size);
    put_number(bytes_, target_size);
    put_number(bytes_, metadata.size());
    bytes_.insert(bytes_.end(), metadata.begin(), metadata.end());
}

BpsWriter BpsWriter::without_header() { return BpsWriter{}; }

BpsWriter& BpsWriter::source_read(std::uint64_t length) { return command(BpsAction::source_read, length); }

BpsWriter& BpsWriter::target_read(std::span<const std::uint8_t> bytes) {
    return command(BpsAction::target_read, bytes.size()).raw(bytes);
}

BpsWriter& BpsWriter::target_read(std::string_view bytes) { return target_read(as_bytes(bytes)); }

BpsWriter& BpsWriter::source_copy(std::int64_t offset, std::uint64_t length) {
    return command(BpsAction::source_copy, length).number(offset_number(offset));
}

BpsWriter& BpsWriter::target_copy(std::int64_t offset, std::uint64_t length) {
    return command(BpsAction::target_copy, length).number(offset_number(offset));
}

BpsWriter& BpsWriter::command(BpsAction action, std::uint64_t length) {
    // The length is stored less one, above the two bits of the action: length 5 with an action of
    // value 1 gives (4 << 2) | 1 = 17. The length must be at least 1, since 0 wraps round to a
    // huge number.
    return number(((length - 1) << 2) | static_cast<std::uint64_t>(action));
}

BpsWriter& BpsWriter::number(std::uint64_t value) {
    put_number(bytes_, value);
    return *this;
}

BpsWriter& BpsWriter::raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<std::uint8_t> BpsWriter::finish(std::span<const std::uint8_t> source,
                                            std::span<const std::uint8_t> target) const {
    std::vector<std::uint8_t> patch = bytes_;
    put_u32le(patch, crc32_of(source));
    put_u32le(patch, crc32_of(target));
    // The last checksum covers the two before it, so it has to be computed after they are in
    // place.
    put_u32le(patch, crc32_of(patch));
    return patch;
}

void BpsWriter::put_number(std::vector<std::uint8_t>& out, std::uint64_t value) {
    // Each byte but the last also stands for one more of the next byte's weight.
    while (true) {
        const auto low = static_cast<std::uint8_t>(value & 0x7Fu);
        value >>= 7;
        if (value == 0) {
            out.push_back(static_cast<std::uint8_t>(0x80u | low));
            return;
        }
        out.push_back(low);
        // For 300 the first byte is 0x2C and leaves 2, which drops to 1, so the last byte is 0x81.
        --value;
    }
}

std::uint64_t BpsWriter::offset_number(std::int64_t offset) {
    // Negating as unsigned keeps the lowest int64 value defined. The sign ends up in bit 0: 3
    // becomes 6 and -3 becomes 7.
    const std::uint64_t distance =
        offset < 0 ? 0 - static_cast<std::uint64_t>(offset) : static_cast<std::uint64_t>(offset);
    return distance << 1 | (offset < 0 ? 1u : 0u);
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace testsupport
