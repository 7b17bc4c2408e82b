#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "zorv/file_system.h"

namespace Zorv {

// A pack file read as a zip archive, mapped once and kept mapped while the file system lives. Its
// files are the archive's stored, deflated and Zstandard entries under the base directory, named
// with '/' separators and without the base directory; names are exact and case-sensitive.
// Directories, encrypted entries and other methods are absent. When a name repeats, the later
// entry wins.
class FileSystemZip final : public FileSystem {
public:
    // Null when the file cannot be mapped (with the message of MappedFile::open) or is not a zip
    // archive that can be trusted (with the pack's path and the check that failed, on standard
    // error).
    static std::unique_ptr<FileSystem> create(const std::filesystem::path& packPath, std::string_view baseDirectory);
    ~FileSystemZip() override;

    FileSystemIterator begin() const override;
    FileSystemIterator end() const override;
    bool load(std::string_view relativePath, std::span<std::uint8_t> destination,
              std::string* error = nullptr) const override;
    std::uint64_t getSize(std::string_view relativePath) const override;
    bool exists(std::string_view relativePath) const override;
    // The path unchanged.
    std::string makeCanonical(std::string_view relativePath) const override;
    // The pack file's path and the entry's name in the archive.
    std::string describe(std::string_view relativePath) const override;

private:
    struct Implementation;

    FileSystemZip(const std::filesystem::path& packPath, std::string_view baseDirectory);

    std::unique_ptr<Implementation> implementation;
};

}  // namespace Zorv
