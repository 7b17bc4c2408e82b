#include "platform/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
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

// The entry itself, never what it leads to: the attributes of a link or a junction are its own,
// and removing one removes the link (a link to a folder is removed as a folder is).
std::error_code remove_entry(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? std::error_code{}
                                                                            : win32::error_code_of(code);
    }
    const bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (!reparse) return std::make_error_code(std::errc::is_a_directory);
        return RemoveDirectoryW(path.c_str()) ? std::error_code{} : win32::last_error();
    }
    // A read-only file refuses deletion until it is writable; a file's own attribute, not a link's.
    if (!reparse && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
    if (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return {};
    return win32::last_error();
}

}  // namespace

std::error_code OutputFile::create(const std::filesystem::path& path) {
    close();
    if (const std::error_code error = remove_entry(path)) return error;
    // CREATE_NEW fails on any entry another process puts at the name meanwhile, a link included,
    // which is then never opened. The handle is not inherited by programs the process starts.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return win32::last_error();
    fd_ = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) {
        const std::error_code error = last_errno();
        CloseHandle(handle);
        return error;
    }
    return {};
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

std::error_code OutputFile::seek(std::uint64_t offset) {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return std::make_error_code(std::errc::file_too_large);
    return _lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0 ? last_errno() : std::error_code{};
}

std::error_code OutputFile::sync() {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    return commit(fd_);
}

std::error_code OutputFile::close() {
    if (fd_ < 0) return {};
    return _close(std::exchange(fd_, -1)) != 0 ? last_errno() : std::error_code{};
}

std::error_code OutputFile::redirect(std::FILE* stream) {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    std::fflush(stream);
    int target = _fileno(stream);
    // A program without a console starts with no file behind its standard streams.
    if (target < 0) {
        if (_wfreopen(L"NUL", L"w", stream) == nullptr) return last_errno();
        target = _fileno(stream);
    }
    if (_dup2(fd_, target) != 0) return last_errno();
    // Text, as the stream was opened: the file's lines end as Windows' own do.
    _setmode(target, _O_TEXT);
    std::clearerr(stream);
    return close();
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

}  // namespace platform
