#include "platform/folders.h"

#include <shlobj.h>
#include <shellapi.h>

#include "win32.h"

namespace platform {

std::filesystem::path user_data_folder() {
    PWSTR folder = nullptr;
    std::filesystem::path result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder))) result = folder;
    CoTaskMemFree(folder);
    return result;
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

}  // namespace platform
