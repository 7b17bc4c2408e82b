/*
 * Turns one fuzzer input into files on disk, for readers that take a path. A split function cuts
 * the input into views, and the write functions put those views into a ScratchFolder, which the
 * target clears between inputs. The views point into the input's own bytes and nothing is copied,
 * so they must be used while that input is alive.
 */
#include "fuzz_files.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// The line breaks on both sides belong to the marker: "a\n--bak--\nb" splits into "a" and "b", but
// a "--bak--" at the very start of the contents does not split.
constexpr std::string_view backup_marker = "\n--bak--\n";

fs::path scratch_root() {
    // With an error code, a system that has no such folder gives false instead of an exception.
    std::error_code error;
    if (fs::is_directory("/dev/shm", error)) {
        return "/dev/shm";
    }
    return fs::temp_directory_path();
}

}  // namespace

ScratchFolder::ScratchFolder(std::string_view name)
    // A random part in the name keeps runs of one target apart.
    : path_(scratch_root() / ("vx-fuzz-" + std::string{name} + "-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    // A destructor must not throw, so a failed removal is ignored.
    std::error_code error;
    fs::remove_all(path_, error);
}

void ScratchFolder::clear() const {
    for (const fs::directory_entry& entry : fs::directory_iterator{path_}) {
        fs::remove_all(entry.path());
    }
}

FileAndBackup split_file_and_backup(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return {};
    }
    const std::string_view rest{reinterpret_cast<const char*>(data) + 1, size - 1};
    std::string_view file = rest;
    std::string_view backup = rest;
    if (const auto marker = rest.find(backup_marker); marker != std::string_view::npos) {
        file = rest.substr(0, marker);
        backup = rest.substr(marker + backup_marker.size());
    }
    FileAndBackup copies;
    if (data[0] & 1) {
        copies.file = file;
    }
    if (data[0] & 2) {
        copies.backup = backup;
    }
    return copies;
}

TwoFiles split_two_files(std::span<const std::uint8_t> input) {
    // Too short for a length: the first file is empty and the second gets the whole input.
    if (input.size() < 2) {
        return {{}, input};
    }
    // Bytes 05 00 followed by three more declare 5, which is cut to 3, so the second file is
    // empty.
    const std::size_t declared = input[0] | std::size_t{input[1]} << 8;
    const std::span<const std::uint8_t> rest = input.subspan(2);
    const std::size_t first_size = std::min(declared, rest.size());
    return {rest.first(first_size), rest.subspan(first_size)};
}

void write_file(const fs::path& path, std::string_view contents) {
    std::ofstream{path, std::ios::binary}.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

void write_file_and_backup(const fs::path& path, const FileAndBackup& copies) {
    if (copies.file) {
        write_file(path, *copies.file);
    }
    if (copies.backup) {
        // Appended to the whole name, so "mods.json" gives "mods.json.bak"; replacing the
        // extension would lose ".json".
        write_file(fs::path{path.native() + ".bak"}, *copies.backup);
    }
}

}  // namespace fuzz
