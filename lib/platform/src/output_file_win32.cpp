#include "platform/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "win32.h"

namespace platform {

namespace {

std::error_code last_errno() { return {errno, std::generic_category()}; }

// A mode is ASCII.
std::wstring wide_mode(const char* mode) { return {mode, mode + std::strlen(mode)}; }

// _commit asks the system to write the file's buffers through to the device (FlushFileBuffers).
std::error_code commit(int fd) { return _commit(fd) != 0 ? last_errno() : std::error_code{}; }

}  // namespace

std::error_code OutputFile::open(const std::filesystem::path& path) {
    close();
    fd_ = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    return fd_ < 0 ? last_errno() : std::error_code{};
}

std::error_code OutputFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const unsigned chunk = size > INT_MAX ? unsigned(INT_MAX) : unsigned(size);
        const int written = _write(fd_, bytes, chunk);
        if (written < 0) return last_errno();
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::error_code OutputFile::sync() {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    return commit(fd_);
}

std::error_code OutputFile::close() {
    if (fd_ < 0) return {};
    return _close(std::exchange(fd_, -1)) != 0 ? last_errno() : std::error_code{};
}

std::error_code sync_file(const std::filesystem::path& path) {
    const int fd = _wopen(path.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return last_errno();
    const std::error_code error = commit(fd);
    _close(fd);
    return error;
}

std::error_code sync_folder(const std::filesystem::path& folder) {
    // A folder opens only with backup semantics; flushing it writes its entries through.
    const std::filesystem::path target = folder.empty() ? std::filesystem::path{"."} : folder;
    HANDLE handle = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return win32::last_error();
    const std::error_code error = FlushFileBuffers(handle) ? std::error_code{} : win32::last_error();
    CloseHandle(handle);
    return error;
}

std::FILE* open_c_file(const std::filesystem::path& path, const char* mode) {
    return _wfopen(path.c_str(), wide_mode(mode).c_str());
}

std::FILE* reopen_c_file(const std::filesystem::path& path, const char* mode, std::FILE* stream) {
    return _wfreopen(path.c_str(), wide_mode(mode).c_str(), stream);
}

}  // namespace platform
