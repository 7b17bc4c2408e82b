/*
 * Holds at most one dlopen handle per object, and asks the dynamic linker and /proc for symbols
 * and module paths.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <system_error>
#include <utility>

namespace platform {

bool DynamicLibrary::load(const std::filesystem::path& path) {
    // Unloading first means a failed load leaves no library held, not the previous one.
    unload();
    error_.clear();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // dlerror clears its message once read, so the single result is kept.
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "cannot load " + path.string();
        return false;
    }
    return true;
}

void DynamicLibrary::unload() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return dlsym(handle_, name);
}

void* program_symbol(const char* name) { return dlsym(RTLD_DEFAULT, name); }

std::filesystem::path module_path_of(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::filesystem::path path = info.dli_fname;
    // The main program may be reported by the name it was started with.
    std::error_code error;
    // A relative name resolves against the current working directory; on failure the linker's own
    // name is returned.
    auto canonical = std::filesystem::canonical(path, error);
    if (!error) {
        return canonical;
    }
    return path;
}

std::filesystem::path executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path;
}

}  // namespace platform
