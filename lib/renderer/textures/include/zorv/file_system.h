#pragma once

// The read-only file systems that texture packs are read through, so that a directory tree and a
// zip pack file behave alike. Paths are UTF-8, relative to the file system's root, with '/'
// separators. Every operation may be called from several threads at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Zorv {

// One pack source: a directory, or a pack file (any regular file) read as a zip archive.
struct ReplacementDirectory {
    std::filesystem::path path;
    // Inside a pack file: the folder that holds the pack, UTF-8, without a trailing '/'; empty for
    // the archive's root. Directories ignore it.
    std::string baseDirectory;
};

class FileSystemIteratorImplementation {
public:
    virtual ~FileSystemIteratorImplementation() = default;
    // The current file's relative path.
    virtual const std::string& value() = 0;
    virtual void increment() = 0;
    virtual bool equal(const FileSystemIteratorImplementation& other) const = 0;
};

// Iteration runs from begin() with increment() until the iterator is equal to end(). Iterators
// stay valid while their file system lives.
using FileSystemIterator = std::shared_ptr<FileSystemIteratorImplementation>;

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Files only, never folders, in an order that is no contract.
    virtual FileSystemIterator begin() const = 0;
    virtual FileSystemIterator end() const = 0;
    // Copies the file into `destination`, which callers size with getSize(). False, with the
    // reason in `error` when given, when there is no such file or it cannot be read, when an
    // entry of a pack file does not fit or is damaged (its CRC-32 included), and when a
    // directory's file does not fill the destination.
    virtual bool load(std::string_view relativePath, std::span<std::uint8_t> destination,
                      std::string* error = nullptr) const = 0;
    // The file's size in bytes, 0 when there is none.
    virtual std::uint64_t getSize(std::string_view relativePath) const = 0;
    virtual bool exists(std::string_view relativePath) const = 0;
    // The path in the file system's own spelling, empty when there is no such file.
    virtual std::string makeCanonical(std::string_view relativePath) const = 0;
    // The file as messages name it: the pack's own path and the file in it, UTF-8.
    virtual std::string describe(std::string_view relativePath) const = 0;
};

}  // namespace Zorv
