#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The file extension of native libraries, with its dot, and the file the system's Vulkan loader is in.
#ifdef _WIN32
inline constexpr char native_library_extension[] = ".dll";
inline constexpr char vulkan_loader_library[] = "vulkan-1.dll";
#else
inline constexpr char native_library_extension[] = ".so";
inline constexpr char vulkan_loader_library[] = "libvulkan.so.1";
#endif

// A shared library loaded with all its symbols resolved at once and kept local to it.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // False on failure, with the loader's reason in `error()`.
    bool load(const std::filesystem::path& path);
    void unload();

    // Address of an exported symbol, or null when the library has none of that name.
    void* symbol(const char* name) const;

    bool is_loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// Address of a symbol that the running executable exports, or null when it exports none of that name.
void* program_symbol(const char* name);

// Full path of the loaded module (executable or shared library) that contains `address`;
// empty when no module does.
std::filesystem::path module_path_of(const void* address);

// Full path of the running executable.
std::filesystem::path executable_path();

}  // namespace platform
