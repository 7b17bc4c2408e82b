// The parts of file writing that read the same on every system.
#include "platform/output_file.h"

#include <system_error>

namespace platform {

std::error_code write_new_file(const std::filesystem::path& path, const void* data, std::size_t size) {
    OutputFile file;
    std::error_code error = file.create(path);
    if (error) {
        return error;
    }
    error = file.write(data, size);
    if (!error) {
        error = file.sync();
    }
    // Closing can report a write the system had deferred.
    const std::error_code closed = file.close();
    if (!error) {
        error = closed;
    }
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return error;
}

std::error_code replace_file(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::filesystem::path staged = path;
    staged += ".new";
    std::error_code error = write_new_file(staged, data, size);
    if (error) {
        return error;
    }
    std::filesystem::rename(staged, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(staged, ignored);
    }
    return error;
}

}  // namespace platform
