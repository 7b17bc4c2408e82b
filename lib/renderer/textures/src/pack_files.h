#pragma once

// Small helpers for reading the files of a texture pack.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorv/file_system.h"

namespace Zorv {

inline constexpr const char* DatabaseFileName = "zorv.json";

// Pack paths written on Windows use backslashes; the file systems take '/'.
inline std::string forwardSlashes(std::string_view path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// The whole file, or nothing when it is missing, empty or unreadable.
inline std::vector<uint8_t> readWholeFile(const FileSystem& fileSystem, std::string_view path) {
    std::vector<uint8_t> bytes(fileSystem.getSize(path));
    if (!bytes.empty() && !fileSystem.load(path, bytes)) bytes.clear();
    return bytes;
}

}  // namespace Zorv
