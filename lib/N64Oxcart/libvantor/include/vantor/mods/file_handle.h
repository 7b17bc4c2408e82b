#pragma once

// Read-only access to the files of one mod container: a folder, or a zip archive on disk (a
// packed ".nvm" mod) or in memory. Readers of manifests, symbol files, patches and code go
// through this and do not care which kind they read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mapped_file.h"
#include "vantor/mods/manifest.h"
#include "vantor/rdram.h"
#include "zip/archive.h"

namespace vantor::mods {

// Entries larger than this are refused before anything is allocated for them. No code or data
// of a mod can be larger than the console memory it is loaded into.
inline constexpr std::uint64_t max_mod_entry_size = rdram_committed_size;
inline constexpr std::uint64_t max_manifest_size = std::uint64_t{1} << 20;

class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;

    // The bytes of the entry, named relative to the container's root with "/" between folders.
    // Empty with `found` false when the entry is missing, and also, with the reason in `error`
    // when given ("\"<name>\": <reason>"), when it is larger than `size_limit` or cannot be read
    // (a damaged zip entry fails its CRC-32).
    virtual std::vector<std::uint8_t> read_entry(std::string_view name, bool& found,
                                                 std::uint64_t size_limit = max_mod_entry_size,
                                                 std::string* error = nullptr) = 0;
    // Whether the entry exists as a file.
    virtual bool has_entry(std::string_view name) = 0;
    // Whether the entry, which exists, reads whole and undamaged, without keeping its bytes;
    // false with the reason as read_entry gives it.
    virtual bool check_entry(std::string_view name, std::string& error) = 0;
};

// A zip archive. Entry names match exactly, letter case included.
class ZipModFileHandle final : public ModFileHandle {
public:
    // Maps the file: FileError when it cannot be opened, InvalidZip when it is no zip archive
    // or one that cannot be trusted; `open_error()` says why.
    ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error);
    // An archive in memory owned by the caller, which must outlive the handle. InvalidZip when
    // it is no zip archive.
    ZipModFileHandle(std::span<const std::uint8_t> bytes, ModOpenError& error);

    std::vector<std::uint8_t> read_entry(std::string_view name, bool& found,
                                         std::uint64_t size_limit = max_mod_entry_size,
                                         std::string* error = nullptr) override;
    bool has_entry(std::string_view name) override;
    bool check_entry(std::string_view name, std::string& error) override;
    // Whether a file entry has this full name with ASCII letter case ignored.
    bool has_entry_ignoring_case(std::string_view name) const;

    // The archive, for readers that walk all its entries; only for a handle that opened well.
    const zip::Archive& archive() const { return *archive_; }
    // Why the file did not open; empty when it did.
    const std::string& open_error() const { return open_error_; }

private:
    const zip::Entry* find_file(std::string_view name) const;

    platform::MappedFile file_;  // not open for an archive in memory
    std::string open_error_;     // before the archive, whose opening writes it
    std::optional<zip::Archive> archive_;
};

// A folder on disk; each entry is opened when it is read. Links are followed.
class LooseModFileHandle final : public ModFileHandle {
public:
    // FileError when the folder's status cannot be read or it cannot be listed, NotAFileOrFolder
    // when it is no folder; `open_error()` says why.
    LooseModFileHandle(std::filesystem::path root_path, ModOpenError& error);

    std::vector<std::uint8_t> read_entry(std::string_view name, bool& found,
                                         std::uint64_t size_limit = max_mod_entry_size,
                                         std::string* error = nullptr) override;
    bool has_entry(std::string_view name) override;
    // Files on disk carry no checksum: true.
    bool check_entry(std::string_view name, std::string& error) override;

    const std::string& open_error() const { return open_error_; }

private:
    std::optional<std::filesystem::path> entry_path(std::string_view name) const;

    std::filesystem::path root_path_;
    std::string open_error_;
};

}  // namespace vantor::mods
