#pragma once

// Safe file writing: new contents go to "<path>.temp"; committing copies the old file to
// "<path>.bak" and the temporary file over the file. Readers fall back to the backup.
// Everything is copied, never moved, so the file exists throughout a commit.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>

namespace vantor {

// Opens the file for reading; when that fails, returns the backup's stream instead (opened or not).
std::ifstream open_input_file(const std::filesystem::path& path, std::ios::openmode mode = std::ios::in);
std::ifstream open_backup_input_file(const std::filesystem::path& path, std::ios::openmode mode = std::ios::in);

// Opens "<path>.temp" for writing, truncating a left-over one.
std::ofstream open_output_file(const std::filesystem::path& path, std::ios::openmode mode = std::ios::out);

// Puts the finished temporary file in place of the file, keeping the old contents in the backup.
bool commit_output_file(const std::filesystem::path& path);

// The writer sequence every saver should use: opens the temporary file, lets `write` fill it, and
// commits only when the stream is still good after writing and after closing. A full disk or an
// I/O error therefore returns false and leaves the file and its backup as they were. An exception
// from `write` propagates, also without a commit.
bool write_output_file(const std::filesystem::path& path, std::ios::openmode mode,
                       const std::function<void(std::ostream&)>& write);

// True when `name` names an entry directly inside a folder: not empty, not "." or "..", and free
// of path separators, drive colons and NUL. Names that come from outside (mods) and are joined to
// a folder must pass this, so they cannot lead out of it.
bool is_plain_file_name(std::string_view name);

}  // namespace vantor
