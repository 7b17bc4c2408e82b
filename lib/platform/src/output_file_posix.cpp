/*
 * Writes files through a bare descriptor, without buffering, and reports each failure as an error
 * code. A file is created first, then written, sought or synced, and finally closed or handed over
 * to a C stream; fd_ below 0 means none is open, which the operations in between refuse. The free
 * functions sync a path by opening it briefly, with the same retrying fsync.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

namespace platform {

namespace {

// Call it straight after the failing call, before anything else can change errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code sync_descriptor(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return last_error();
        }
    }
    return {};
}

// Opens, syncs and closes; `flags` says how the path is opened.
std::error_code sync_path(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return last_error();
    }
    // The error is kept by value, so the close below cannot disturb it.
    const std::error_code error = sync_descriptor(fd);
    ::close(fd);
    return error;
}

}  // namespace

// The old entry is unlinked rather than truncated: a link's target and other hard links to the old
// file keep their content.
std::error_code OutputFile::create(const std::filesystem::path& path) {
    close();
    struct stat found {};
    if (::lstat(path.c_str(), &found) == 0) {
        if (S_ISDIR(found.st_mode)) {
            return std::make_error_code(std::errc::is_a_directory);
        }
        // ENOENT means that another process removed the entry after lstat, which leaves the name
        // just as free.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return last_error();
        }
    } else if (errno != ENOENT) {
        return last_error();
    }
    // Whatever another process puts at the name meanwhile makes the creation fail, never opened.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd_ < 0 ? last_error() : std::error_code{};
}

std::error_code OutputFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    const auto* bytes = static_cast<const char*>(data);
    // A write may take fewer bytes than asked: if 4 of 10 are taken, the next turn starts at byte
    // 4 with 6 left. After an error, the bytes already written stay in the file.
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::error_code OutputFile::seek(std::uint64_t offset) {
    if (fd_ < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    // Checked before the cast, as a larger offset would not fit the signed off_t.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return std::make_error_code(std::errc::file_too_large);
    }
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? last_error() : std::error_code{};
}

std::error_code OutputFile::sync() {
    if (fd_ < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    return sync_descriptor(fd_);
}

std::error_code OutputFile::close() {
    if (fd_ < 0) {
        return {};
    }
    // The descriptor is gone whatever close reports, so it is never retried.
    const int result = ::close(std::exchange(fd_, -1));
    // An interrupted close counts as done, since the descriptor is not used again either way.
    return result != 0 && errno != EINTR ? last_error() : std::error_code{};
}

std::error_code OutputFile::redirect(std::FILE* stream) {
    if (fd_ < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    // Text still buffered in the stream belongs to its old target, so it is flushed before the
    // descriptor is switched.
    std::fflush(stream);
    const int target = ::fileno(stream);
    if (target < 0) {
        return last_error();
    }
    while (::dup2(fd_, target) < 0) {
        if (errno != EINTR) {
            return last_error();
        }
    }
    // End-of-file and error marks left from the old target would otherwise seem to concern the new
    // one.
    std::clearerr(stream);
    // The stream's descriptor now refers to the same open file, which stays open when fd_ is
    // closed.
    return close();
}

std::error_code sync_file(const std::filesystem::path& path) { return sync_path(path, O_RDONLY); }

std::error_code sync_folder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    return sync_path(folder.empty() ? std::filesystem::path{"."} : folder, O_RDONLY | O_DIRECTORY);
}

std::FILE* open_c_file(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace platform
