#pragma once

// The Windows headers, trimmed, for the Win32 side of the platform layer only.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <system_error>

namespace platform::win32 {

// A Windows error as the portable error the rest of the program compares with (std::errc), where one
// stands for it, so that callers read the same codes on every system.
inline std::error_code error_code_of(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_ACCESS_DENIED: return std::make_error_code(std::errc::permission_denied);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return std::make_error_code(std::errc::not_enough_memory);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return std::make_error_code(std::errc::file_exists);
        default: return {static_cast<int>(code), std::system_category()};
    }
}

inline std::error_code last_error() { return error_code_of(GetLastError()); }

// The text for an error code, worded as on the other systems where a portable error stands for it.
inline std::string error_text(DWORD code) { return error_code_of(code).message(); }

}  // namespace platform::win32
