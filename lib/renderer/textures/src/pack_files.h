#pragma once

// Reading the files of a texture pack: the limits on what a pack's own numbers may make the
// loader allocate, and one reader that skips a file it cannot take with one line on standard
// error instead of failing the pack or the thread that reads it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "zorv/file_system.h"
#include "zorv/texture.h"

namespace Zorv {

inline constexpr const char* DatabaseFileName = "zorv.json";

// The largest files of each kind that are read. A database of 100,000 entries takes about 20 MiB;
// a low-mip cache holds small images of every file of its pack; one image file, 16384 texels on
// a side in a compressed format, stays well within its limit.
inline constexpr uint64_t MaxDatabaseFileBytes = uint64_t(64) << 20;
inline constexpr uint64_t MaxLowMipCacheFileBytes = uint64_t(512) << 20;
inline constexpr uint64_t MaxImageFileBytes = uint64_t(256) << 20;

// Pack paths written on Windows use backslashes; the file systems take '/'.
inline std::string forwardSlashes(std::string_view path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// Paths in messages are UTF-8 on every platform.
inline std::string utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The bytes of one pack file, kept from file to file. They are not zero-filled, so memory is
// taken only as the file's bytes arrive: a size that lies costs no more than the bytes there are.
class PackFileBytes {
public:
    std::span<const uint8_t> bytes() const { return {data.get(), size}; }

    // Room for exactly `newSize` bytes. Throws std::bad_alloc.
    std::span<uint8_t> resize(uint64_t newSize) {
        if (newSize > capacity) {
            data.reset();
            capacity = 0;
            data = std::make_unique_for_overwrite<uint8_t[]>(newSize);
            capacity = newSize;
        }
        size = newSize;
        return {data.get(), size};
    }

    // Gives the memory back after a large file, so that one large file does not hold it for good.
    void trim() {
        size = 0;
        if (capacity > KeptBytes) {
            data.reset();
            capacity = 0;
        }
    }

private:
    static constexpr uint64_t KeptBytes = uint64_t(16) << 20;

    std::unique_ptr<uint8_t[]> data;
    uint64_t capacity = 0;
    uint64_t size = 0;
};

inline void printSkippedPackFile(const FileSystem& fileSystem, std::string_view path, const std::string& reason) {
    std::fprintf(stderr, "Skipping %s: %s\n", fileSystem.describe(path).c_str(), reason.c_str());
}

// The whole file in `destination`. False when it is missing or empty, and, with one line on
// standard error, when it is larger than `limit`, no memory is left for it or it cannot be read
// (a damaged pack entry fails its CRC-32).
inline bool readPackFile(const FileSystem& fileSystem, std::string_view path, uint64_t limit,
                         PackFileBytes& destination) {
    const uint64_t size = fileSystem.getSize(path);
    if (size == 0) return false;
    if (size > limit) {
        printSkippedPackFile(fileSystem, path,
                             std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
                                 " such a file may have");
        return false;
    }
    std::span<uint8_t> bytes;
    try {
        bytes = destination.resize(size);
    } catch (const std::bad_alloc&) {
        printSkippedPackFile(fileSystem, path, "no memory for its " + std::to_string(size) + " bytes");
        return false;
    }
    std::string error;
    if (!fileSystem.load(path, bytes, &error)) {
        printSkippedPackFile(fileSystem, path, error.empty() ? "it cannot be read" : error);
        return false;
    }
    return true;
}

// The replacement image of a pack file read into `bytes`, recorded on `commandList` with its
// staging buffer put into `stagingBuffer`. Null, with one line on standard error, when the file
// is no PNG or DDS image that can be made into a texture; nothing the file holds throws from here.
std::unique_ptr<Texture> makePackImage(brell::RenderDevice& device, brell::RenderCommandList& commandList,
                                       const FileSystem& fileSystem, std::string_view path,
                                       std::span<const uint8_t> bytes,
                                       std::unique_ptr<brell::RenderBuffer>& stagingBuffer);

}  // namespace Zorv
