#pragma once

// Writing files so that they survive a power loss: a file written, flushed to the device and
// closed with every error reported, and the folder sync that makes a rename in it durable.

#include <cstddef>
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

    // Creates the file or truncates an existing one (following a link at the path), closing any
    // file opened before.
    std::error_code open(const std::filesystem::path& path);
    bool is_open() const { return fd_ >= 0; }

    // Writes all `size` bytes: a short write goes on where it stopped, so an error means the disk
    // refused the rest (ENOSPC on a full disk).
    std::error_code write(const void* data, std::size_t size);
    // Waits until the written contents are on the device.
    std::error_code sync();
    // Closes the file; the error of a write the system had deferred shows here.
    std::error_code close();

private:
    int fd_ = -1;
};

// Waits until the contents of an existing file are on the device.
std::error_code sync_file(const std::filesystem::path& path);

// Waits until the entries of a folder (files created, renamed or removed in it) are on the device.
std::error_code sync_folder(const std::filesystem::path& folder);

// The C library's fopen and freopen, for a name of any characters: on Windows their wide forms, as
// the narrow ones read a name in the ANSI code page. `mode` as for fopen.
std::FILE* open_c_file(const std::filesystem::path& path, const char* mode);
std::FILE* reopen_c_file(const std::filesystem::path& path, const char* mode, std::FILE* stream);

}  // namespace platform
