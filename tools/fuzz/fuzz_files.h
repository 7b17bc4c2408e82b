#pragma once

// Files for fuzz targets whose readers take a path: a scratch folder of the target's own, and the
// input split into a file and its backup.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace fuzz {

// A folder for one fuzz target, on /dev/shm where there is one (file writes there cost no disk
// time), emptied before every input and removed at exit.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    // Removes everything inside.
    void clear() const;

private:
    std::filesystem::path path_;
};

// A file and its ".bak", each present or not.
struct FileAndBackup {
    std::optional<std::string_view> file;
    std::optional<std::string_view> backup;
};

// The input's first byte says which copies exist (bit 0: the file, bit 1: its backup). The rest is
// the file's contents up to the first line "--bak--", then the backup's; without that line both
// hold the whole rest.
FileAndBackup split_file_and_backup(const std::uint8_t* data, std::size_t size);

// Writes the copies that exist as `path` and "<path>.bak".
void write_file_and_backup(const std::filesystem::path& path, const FileAndBackup& copies);

// Two files in one input, for readers that take two: the first two bytes give the length of the
// first (little-endian, cut to what follows), which comes next; the rest is the second.
struct TwoFiles {
    std::span<const std::uint8_t> first;
    std::span<const std::uint8_t> second;
};
TwoFiles split_two_files(std::span<const std::uint8_t> input);

// Writes `contents` to `path`.
void write_file(const std::filesystem::path& path, std::string_view contents);

}  // namespace fuzz
