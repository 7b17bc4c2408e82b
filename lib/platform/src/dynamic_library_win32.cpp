#include "platform/dynamic_library.h"

#include <utility>
#include <vector>

#include "win32.h"

namespace platform {

bool DynamicLibrary::load(const std::filesystem::path& path) {
    unload();
    error_.clear();
    // A library named by its path has its own folder searched for its dependencies, as a run path
    // does on Linux; one named bare (a system library) is looked for beside the program and in the
    // system folders, never in the working directory.
    const DWORD search = path.is_absolute() ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                                            : LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, search);
    if (module == nullptr) {
        error_ = path.string() + ": " + win32::error_text(GetLastError());
        return false;
    }
    handle_ = module;
    return true;
}

void DynamicLibrary::unload() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

void* DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void* program_symbol(const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), name));
}

namespace {

std::filesystem::path module_file(HMODULE module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::filesystem::path module_path_of(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
        return {};
    }
    return module_file(module);
}

std::filesystem::path executable_path() { return module_file(nullptr); }

}  // namespace platform
