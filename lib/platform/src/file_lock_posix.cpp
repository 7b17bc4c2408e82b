#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// flock's lock belongs to the open file, so a second lock of the same process is refused as on
// Windows. The descriptor is closed on exec, so that no program the process starts (the desktop's
// opener) keeps the lock after it. Opened without waiting, as a pipe at the name would wait.
FileLock::Result FileLock::lock(const std::filesystem::path& path, std::error_code& error) {
    unlock();
    error.clear();
    // A link or a pipe at the name is none of the program's: it is replaced, never opened, so that
    // no file elsewhere is opened for writing through it. What another process puts there
    // meanwhile fails the lock.
    struct stat found {};
    if (::lstat(path.c_str(), &found) == 0 && !S_ISREG(found.st_mode) && !S_ISDIR(found.st_mode)) {
        ::unlink(path.c_str());
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd >= 0 && (::fstat(fd, &found) != 0 || !S_ISREG(found.st_mode))) {
        ::close(fd);
        fd = -1;
        errno = EEXIST;
    }
    if (fd < 0) {
        error = {errno, std::generic_category()};
        return Result::failed;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
            return Result::held_elsewhere;
        }
        error = {code, std::generic_category()};
        return Result::failed;
    }
    handle_ = fd;
    return Result::locked;
}

void FileLock::unlock() {
    if (handle_ != no_handle) {
        // Closing the only descriptor of the open file releases its lock.
        ::close(static_cast<int>(handle_));
        handle_ = no_handle;
    }
}

}  // namespace platform
