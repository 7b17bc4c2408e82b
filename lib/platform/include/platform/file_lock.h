#pragma once

// An exclusive lock on a file, the way one copy of the program keeps a second from using its data
// folder. The system drops the lock when the process ends in any way, a crash included, so a lock
// is never left behind.

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace platform {

class FileLock {
public:
    enum class Result { locked, held_elsewhere, failed };

    FileLock() = default;
    ~FileLock();  // releases the lock
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the file, creating it when it is missing (its contents are never touched), and takes
    // the lock without waiting, releasing any lock held before. `held_elsewhere` when another
    // process holds it, or another lock of this process; `failed`, with `error`, when the file
    // cannot be opened or locked.
    Result lock(const std::filesystem::path& path, std::error_code& error);
    void unlock();
    bool is_locked() const { return handle_ != no_handle; }

private:
    // A descriptor on POSIX, a handle on Windows, whose invalid handle is all ones as well.
    static constexpr std::intptr_t no_handle = -1;
    std::intptr_t handle_ = no_handle;
};

}  // namespace platform
