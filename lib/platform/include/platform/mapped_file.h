#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// A whole file mapped read-only into memory.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the file, replacing any file mapped before. False on failure, with the reason in
    // `error()` ("cannot open <path>: No such file or directory"). An empty file maps to no data.
    bool open(const std::filesystem::path& path);
    void close();

    bool is_open() const { return open_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    const std::string& error() const { return error_; }
    // The system's code for the call that failed (errno, or Windows' last error); 0 for a file that
    // is no regular file, or when nothing failed.
    unsigned long error_number() const { return error_number_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool open_ = false;
    std::string error_;
    unsigned long error_number_ = 0;
};

}  // namespace platform
