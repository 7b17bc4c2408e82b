#pragma once

// What the image fuzz targets check of the copies a loader records: each reads only from its
// staging buffer, and only inside it.

#include <cstdint>

#include "fake_device.h"
#include "zorv/dds.h"

namespace fuzz {

// The end of the bytes a copy reads: its rows at their pitch, the last only as long as its width.
inline std::uint64_t copy_end(const brell::RenderTextureCopyLocation& source) {
    const auto& footprint = source.placedFootprint;
    const std::uint64_t unit = brell::RenderFormatSize(footprint.format);
    const std::uint64_t block = Zorv::isBlockCompressed(footprint.format) ? 4 : 1;
    const std::uint64_t pitch = footprint.rowWidth / block * unit;
    const std::uint64_t rows = (footprint.height + block - 1) / block;
    const std::uint64_t row_bytes = (footprint.width + block - 1) / block * unit;
    return footprint.offset + (rows - 1) * pitch + row_bytes;
}

inline bool copies_inside(const Zorv::testing::FakeCommandList& list, const brell::RenderBuffer* buffer,
                          std::uint64_t buffer_size) {
    for (const Zorv::testing::FakeCommandList::Copy& copy : list.copies) {
        if (copy.source.buffer != buffer || copy.source.placedFootprint.height == 0 ||
            copy_end(copy.source) > buffer_size) {
            return false;
        }
    }
    return true;
}

}  // namespace fuzz
