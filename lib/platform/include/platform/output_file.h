#pragma once

// Writing files so that they survive a power loss: a file written, flushed to the device and
// closed with every error reported, and the folder sync that makes a rename in it durable.
//
// Every file the program writes is made new, under a name of its own: whatever lies at the name
// (a file left by a killed save, a pipe, a link) is removed first, the name itself and never what
// a link leads to, and the file is created exclusively, without following a link. Nothing outside
// a folder is ever written through a name inside it, and nothing found at a name can hold a
// writer up.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace platform {

// A file open for writing. Errors come back as error codes; nothing throws.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates a new, empty file at `path`, closing any file opened before. A folder at the name
    // is left as it is (`is_a_directory`), as is anything else that cannot be removed (the
    // removal's error).
    std::error_code create(const std::filesystem::path& path);
    bool is_open() const { return fd_ >= 0; }

    // Writes all `size` bytes: a short write goes on where it stopped, so an error means the disk
    // refused the rest (ENOSPC on a full disk).
    std::error_code write(const void* data, std::size_t size);
    // Moves the place of the next write to `offset` bytes from the start.
    std::error_code seek(std::uint64_t offset);
    // Waits until the written contents are on the device.
    std::error_code sync();
    // Closes the file; the error of a write the system had deferred shows here.
    std::error_code close();
    // Makes `stream` (stderr, say) write to this file from now on, in place of what it wrote to,
    // and closes this one: the file itself, never a name opened again, which something could have
    // taken meanwhile.
    std::error_code redirect(std::FILE* stream);

private:
    int fd_ = -1;
};

// Writes `size` bytes as a new file at `path` (made as `OutputFile::create` makes it) and waits
// until they are on the device. A file that could not be written whole is removed again.
std::error_code write_new_file(const std::filesystem::path& path, const void* data, std::size_t size);

// Puts `size` bytes in place of the file at `path`: written as a new file at "<path>.new" and then
// renamed over it, so that the file holds its old or its new bytes whatever stops the write. On a
// failure the file is as it was and no "<path>.new" is left.
std::error_code replace_file(const std::filesystem::path& path, const void* data, std::size_t size);

// Waits until the contents of an existing file are on the device.
std::error_code sync_file(const std::filesystem::path& path);

// Waits until the entries of a folder (files created, renamed or removed in it) are on the device.
std::error_code sync_folder(const std::filesystem::path& folder);

// The C library's fopen, for a name of any characters: on Windows its wide form, as the narrow one
// reads a name in the ANSI code page. `mode` as for fopen.
std::FILE* open_c_file(const std::filesystem::path& path, const char* mode);

}  // namespace platform
