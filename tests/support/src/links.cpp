#include "testsupport/links.h"

#include <system_error>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>
#endif

namespace testsupport {

namespace {

bool made(const std::error_code& error, const std::filesystem::path& target, const std::filesystem::path& link) {
    if (!error) {
        return true;
    }
    if (error == std::errc::function_not_supported || error == std::errc::operation_not_permitted) {
        return false;
    }
    throw std::filesystem::filesystem_error("cannot create symlink", target, link, error);
}

}  // namespace

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return made(error, target, link);
}

bool make_directory_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_directory_symlink(target, link, error);
    return made(error, target, link);
}

#if defined(_WIN32)

bool make_directory_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    // A junction is an empty folder with a mount-point reparse point that names the target as an
    // NT path; its data as the mount-point form of REPARSE_DATA_BUFFER lays it out.
    std::filesystem::create_directory(link);
    const HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool made = false;
    if (folder != INVALID_HANDLE_VALUE) {
        const std::wstring name = L"\\??\\" + std::filesystem::absolute(target).wstring();
        const auto name_bytes = static_cast<WORD>(name.size() * sizeof(wchar_t));
        // The tag, the data's length and a reserved word; then the names' offsets and lengths, and
        // the substitute name and an empty print name, each ended by a NUL.
        const WORD data_bytes = 8 + name_bytes + 2 * sizeof(wchar_t);
        std::vector<unsigned char> buffer(8 + data_bytes);
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        const WORD header[] = {data_bytes, 0, 0, name_bytes, static_cast<WORD>(name_bytes + sizeof(wchar_t)), 0};
        std::memcpy(buffer.data(), &tag, sizeof tag);
        std::memcpy(buffer.data() + 4, header, sizeof header);
        std::memcpy(buffer.data() + 16, name.c_str(), name_bytes);
        DWORD returned = 0;
        made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                               nullptr, 0, &returned, nullptr) != 0;
        CloseHandle(folder);
    }
    if (!made) {
        std::filesystem::remove(link);
    }
    return made;
}

#else

bool make_directory_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    return make_directory_symlink(target, link);
}

#endif

}  // namespace testsupport
