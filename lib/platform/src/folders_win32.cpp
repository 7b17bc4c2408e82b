#include "platform/folders.h"

#include <shlobj.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "win32.h"

namespace platform {

std::filesystem::path user_data_folder() {
    PWSTR folder = nullptr;
    std::filesystem::path result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder))) result = folder;
    CoTaskMemFree(folder);
    return result;
}

std::optional<std::filesystem::path> environment_path(const char* name) {
    // Names are ASCII. Windows keeps no empty variables: a length of 0 means none is set.
    const std::wstring wide_name(name, name + std::strlen(name));
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return std::nullopt;
        if (length < value.size()) {
            value.resize(length);
            return std::filesystem::path{value};
        }
        // Too small: `length` counts the terminator too.
        value.resize(length);
    }
}

bool open_in_file_manager(const std::filesystem::path& folder) {
    // The folder is the verb's object, never part of a command line.
    const std::wstring target = folder.wstring();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"explore";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return false;
    if (info.hProcess != nullptr) {
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
    }
    return true;
}

bool is_link(const std::filesystem::path& path, std::error_code& error) {
    // The entry as its folder lists it, not what it leads to; its reparse tag tells a link or a
    // junction from other reparse points (cloud files, deduplicated files), which are plain files.
    WIN32_FIND_DATAW entry{};
    const HANDLE found = FindFirstFileW(path.c_str(), &entry);
    if (found == INVALID_HANDLE_VALUE) {
        error = win32::error_code_of(GetLastError());
        return false;
    }
    FindClose(found);
    error.clear();
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK || entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

namespace {

// The volume and the index of the file a name leads to; false when it cannot be opened.
bool file_identity(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Nothing is read or written: the handle only asks who the file is.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

bool is_same_file(const std::filesystem::path& first, const std::filesystem::path& second) {
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    return file_identity(first, one) && file_identity(second, other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
           one.nFileIndexLow == other.nFileIndexLow;
}

}  // namespace platform
