#include "vantor/mods/rom_patch.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace vantor::mods {

namespace {

constexpr std::uint8_t bps_magic[] = {'B', 'P', 'S', '1'};
// The CRC32s of the source, the target and the patch before them, little-endian.
constexpr std::size_t footer_size = 12;

enum Action : std::uint64_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };

std::uint32_t load_u32le(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

// Reads the patch between its magic and its footer.
class PatchCursor {
public:
    PatchCursor(const std::uint8_t* begin, const std::uint8_t* end) : position_(begin), end_(end) {}

    bool at_end() const { return position_ == end_; }

    // A BPS number: seven bits a byte, least significant first, the last byte marked by bit 7, each
    // further byte also adding the weight it starts at (so every number has one encoding). False
    // when the bytes run out or the number does not fit in 64 bits.
    bool number(std::uint64_t& value) {
        std::uint64_t data = 0;
        std::uint64_t weight = 1;
        while (position_ != end_) {
            const std::uint8_t byte = *position_++;
            std::uint64_t part = 0;
            if (__builtin_mul_overflow(std::uint64_t{byte & 0x7Fu}, weight, &part) ||
                __builtin_add_overflow(data, part, &data)) {
                return false;
            }
            if ((byte & 0x80u) != 0) {
                value = data;
                return true;
            }
            if (weight > std::numeric_limits<std::uint64_t>::max() >> 7) {
                return false;
            }
            weight <<= 7;
            if (__builtin_add_overflow(data, weight, &data)) {
                return false;
            }
        }
        return false;
    }

    const std::uint8_t* take(std::uint64_t length) {
        if (length > static_cast<std::uint64_t>(end_ - position_)) {
            return nullptr;
        }
        return std::exchange(position_, position_ + length);
    }

private:
    const std::uint8_t* position_;
    const std::uint8_t* end_;
};

// Moves `position` by a relative offset number (the distance in bits 1 and up, backwards when
// bit 0 is set), keeping it within [0, limit].
bool move_position(std::uint64_t& position, std::uint64_t offset, std::uint64_t limit) {
    const std::uint64_t distance = offset >> 1;
    if ((offset & 1u) != 0) {
        if (distance > position) {
            return false;
        }
        position -= distance;
    } else {
        if (distance > limit - position) {
            return false;
        }
        position += distance;
    }
    return true;
}

// Copies `length` bytes of `data` from `from` to `to` (from < to) as a byte-at-a-time copy
// would: where the two overlap, the bytes just written repeat with period to - from. Each round
// copies everything written since `from`, a whole number of periods, so the chunks never overlap.
void copy_within_output(std::uint8_t* data, std::uint64_t from, std::uint64_t to, std::uint64_t length) {
    while (length != 0) {
        const std::uint64_t chunk = std::min(length, to - from);
        std::memcpy(data + to, data + from, chunk);
        to += chunk;
        length -= chunk;
    }
}

}  // namespace

BpsResult apply_bps_patch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch,
                          std::vector<std::uint8_t>& result) {
    if (patch.size() < sizeof bps_magic || std::memcmp(patch.data(), bps_magic, sizeof bps_magic) != 0 ||
        patch.size() < sizeof bps_magic + footer_size) {
        return BpsResult::Malformed;
    }
    const std::uint8_t* const footer = patch.data() + patch.size() - footer_size;
    if (crc32_of(patch.first(patch.size() - 4)) != load_u32le(footer + 8)) {
        return BpsResult::Malformed;
    }

    PatchCursor cursor{patch.data() + sizeof bps_magic, footer};
    std::uint64_t source_size = 0;
    std::uint64_t target_size = 0;
    std::uint64_t metadata_size = 0;
    if (!cursor.number(source_size) || !cursor.number(target_size) || !cursor.number(metadata_size) ||
        cursor.take(metadata_size) == nullptr) {
        return BpsResult::Malformed;
    }
    if (source_size != source.size() || crc32_of(source) != load_u32le(footer)) {
        return BpsResult::WrongSource;
    }
    if (target_size > max_bps_target_size) {
        return BpsResult::Malformed;
    }

    // Reserved, not filled: a patch can claim a large target and fail early, and then the
    // memory it claimed is never touched.
    std::vector<std::uint8_t> target;
    target.reserve(target_size);
    std::uint64_t source_position = 0;
    std::uint64_t target_position = 0;
    while (!cursor.at_end()) {
        std::uint64_t command = 0;
        if (!cursor.number(command)) {
            return BpsResult::Malformed;
        }
        const std::uint64_t length = (command >> 2) + 1;
        const std::uint64_t output_size = target.size();
        if (length > target_size - output_size) {
            return BpsResult::Malformed;
        }
        std::uint64_t offset = 0;
        switch (command & 3u) {
            case SourceRead:
                if (length > source.size() || output_size > source.size() - length) {
                    return BpsResult::Malformed;
                }
                target.insert(target.end(), source.begin() + output_size, source.begin() + output_size + length);
                break;
            case TargetRead: {
                const std::uint8_t* const bytes = cursor.take(length);
                if (bytes == nullptr) {
                    return BpsResult::Malformed;
                }
                target.insert(target.end(), bytes, bytes + length);
                break;
            }
            case SourceCopy:
                if (!cursor.number(offset) || !move_position(source_position, offset, source.size()) ||
                    length > source.size() - source_position) {
                    return BpsResult::Malformed;
                }
                target.insert(target.end(), source.begin() + source_position,
                              source.begin() + source_position + length);
                source_position += length;
                break;
            case TargetCopy:
                if (!cursor.number(offset) || !move_position(target_position, offset, output_size) ||
                    target_position == output_size) {
                    return BpsResult::Malformed;
                }
                target.resize(output_size + length);
                copy_within_output(target.data(), target_position, output_size, length);
                target_position += length;
                break;
        }
    }

    if (target.size() != target_size || crc32_of(target) != load_u32le(footer + 4)) {
        return BpsResult::Malformed;
    }
    result = std::move(target);
    return BpsResult::Applied;
}

}  // namespace vantor::mods
