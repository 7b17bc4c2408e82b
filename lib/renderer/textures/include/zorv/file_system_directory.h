#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorv/file_system.h"

namespace Zorv {

// A pack that is a directory tree. Pack paths come from the pack's own database, so absolute
// paths and paths that lead out of the root (through "..", or a symbolic link that points
// elsewhere) are refused by every operation.
class FileSystemDirectory final : public FileSystem {
public:
    explicit FileSystemDirectory(const ReplacementDirectory& directory);
    ~FileSystemDirectory() override;

    FileSystemIterator begin() const override;
    FileSystemIterator end() const override;
    bool load(std::string_view relativePath, std::span<std::uint8_t> destination,
              std::string* error = nullptr) const override;
    std::uint64_t getSize(std::string_view relativePath) const override;
    bool exists(std::string_view relativePath) const override;
    // The on-disk spelling, with '/' separators: symbolic links, "." and ".." resolved. When the
    // path does not exist as written, its components are matched ignoring ASCII letter case, so
    // that packs made on Windows resolve here.
    std::string makeCanonical(std::string_view relativePath) const override;
    // The file's path below the root.
    std::string describe(std::string_view relativePath) const override;

private:
    class FoldedNames;

    // The file that a pack path names, or nothing when the path is refused.
    std::optional<std::filesystem::path> resolve(std::string_view relativePath) const;
    std::filesystem::path findIgnoringCase(const std::filesystem::path& relativePath) const;
    bool isInsideRoot(const std::filesystem::path& canonicalPath) const;

    std::filesystem::path root;
    std::filesystem::path canonicalRoot;
    FileSystemIterator endIterator;
    std::unique_ptr<FoldedNames> foldedNames;
};

// Walks a directory tree: regular files only (a symbolic link to a file counts as one), without
// following symbolic links to folders, each folder's entries in the order the system lists them
// and a subfolder's files where its folder lists it. The tree is read whole when the walk starts,
// several folders at once. An entry whose status cannot be read or a subfolder that cannot be listed
// is skipped with one line on standard error; a root that cannot be listed throws
// std::filesystem_error.
class FileSystemDirectoryIterator final : public FileSystemIteratorImplementation {
public:
    // The end position.
    FileSystemDirectoryIterator() = default;
    // The first regular file under `root`.
    explicit FileSystemDirectoryIterator(const std::filesystem::path& root);

    const std::string& value() override;
    void increment() override;
    bool equal(const FileSystemIteratorImplementation& other) const override;

private:
    bool atEnd() const { return position == files.size(); }

    std::vector<std::string> files;  // relative to the root, '/' separated
    std::size_t position = 0;
};

}  // namespace Zorv
