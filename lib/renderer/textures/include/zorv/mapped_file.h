#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/mapped_file.h"

namespace Zorv {

// A pack file mapped read-only for as long as the pack is loaded.
class MappedFile {
public:
    // Replaces any file mapped before. A failure prints the step that failed and its error code
    // on standard error: "CreateFileW for <path> failed with error <errno>.\n" when the file
    // cannot be opened, "MapViewOfFile failed with error <errno>.\n" when it cannot be mapped.
    bool open(const std::filesystem::path& path);
    void close() { file.close(); }

    const std::uint8_t* data() const { return file.data(); }
    std::uint64_t size() const { return file.size(); }
    std::span<const std::uint8_t> bytes() const { return {file.data(), file.size()}; }

private:
    platform::MappedFile file;
};

}  // namespace Zorv
