#include "platform/file_lock.h"
#include "win32.h"

namespace platform {

// Readers may still open the file; the lock is on its first byte, which a lock may cover even
// where the file holds none. The handle is not inherited by programs the process starts. A link
// at the name is opened itself, never the file it leads to.
FileLock::Result FileLock::lock(const std::filesystem::path& path, std::error_code& error) {
    unlock();
    error.clear();
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = win32::last_error();
        return Result::failed;
    }
    OVERLAPPED range{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
            return Result::held_elsewhere;
        }
        error = win32::error_code_of(code);
        return Result::failed;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return Result::locked;
}

void FileLock::unlock() {
    if (handle_ != no_handle) {
        // Closing the handle releases its locks.
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = no_handle;
    }
}

}  // namespace platform
