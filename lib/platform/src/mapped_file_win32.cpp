/*
 * Maps a whole file read-only through a file handle, a mapping object and a view, of which only
 * the view outlives opening. Opening starts by closing the previous view and clearing the error,
 * and a failure leaves the object closed with its reason recorded.
 */
#include "platform/mapped_file.h"

#include <utility>

#include "win32.h"

namespace platform {

namespace {

std::string failure(const char* what, const std::filesystem::path& path, DWORD error) {
    return std::string(what) + " " + path.string() + ": " + win32::error_text(error);
}

}  // namespace

// Writing is not shared, so this fails while another handle holds the file open for writing.
bool MappedFile::open(const std::filesystem::path& path) {
    close();
    error_.clear();
    error_number_ = 0;
    // Backup semantics let a folder open too, so that it is refused as not a file rather than as denied.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_number_ = GetLastError();
        error_ = failure("cannot open", path, error_number_);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error_ = "cannot map " + path.string() + ": not a regular file";
        CloseHandle(file);
        return false;
    }
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301 bytes in a 64-bit
    // size_t.
    const std::size_t size = (std::size_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // Windows cannot create a mapping of an empty file, so such a file opens with null data and
    // size 0.
    if (size > 0) {
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
        // Taken before CloseHandle can overwrite it. It belongs to whichever of the two calls
        // failed, as the view is not attempted without a mapping; after success it is not used.
        const DWORD error = GetLastError();
        // The view keeps the file and the mapping alive on its own.
        if (mapping != nullptr) CloseHandle(mapping);
        if (view == nullptr) {
            error_number_ = error;
            error_ = failure("cannot map", path, error);
            CloseHandle(file);
            return false;
        }
        data_ = static_cast<const std::uint8_t*>(view);
    }
    CloseHandle(file);
    size_ = size;
    open_ = true;
    return true;
}

void MappedFile::close() {
    if (data_ != nullptr) UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
    open_ = false;
}

}  // namespace platform
