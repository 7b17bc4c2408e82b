/*
 * Maps a whole regular file read-only into memory and records why when it cannot. Opening first
 * drops the earlier mapping and error, and the members describing the new view are completed only
 * on success. After a failure the object is therefore closed, with the reason left in the error
 * fields.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

std::string failure(const char* what, const std::filesystem::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

bool MappedFile::open(const std::filesystem::path& path) {
    close();
    error_.clear();
    error_number_ = 0;

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_number_ = static_cast<unsigned long>(errno);
        error_ = failure("cannot open", path, errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        // errno is read before the descriptor is closed, as close may overwrite it.
        error_number_ = static_cast<unsigned long>(errno);
        error_ = failure("cannot map", path, errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        // No system call failed here, so the error number stays 0 and only the text tells the
        // reason.
        error_ = "cannot map " + path.string() + ": not a regular file";
        ::close(fd);
        return false;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of 0, so an empty file opens with null data and size 0; only open_
    // tells it from a closed one.
    if (size > 0) {
        void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) {
            error_number_ = static_cast<unsigned long>(errno);
        error_ = failure("cannot map", path, errno);
            ::close(fd);
            return false;
        }
        data_ = static_cast<const std::uint8_t*>(view);
    }
    // The mapping keeps the file alive on its own.
    ::close(fd);
    size_ = size;
    open_ = true;
    return true;
}

void MappedFile::close() {
    if (data_ != nullptr) {
        munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    data_ = nullptr;
    size_ = 0;
    open_ = false;
}

}  // namespace platform
