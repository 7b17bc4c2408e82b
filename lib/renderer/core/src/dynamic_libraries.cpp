#include "zorv/dynamic_libraries.h"

#include <cstdio>
#include <vector>

#include "platform/dynamic_library.h"

namespace Zorv::DynamicLibraries {

namespace {

#if defined(_WIN32)
constexpr Library platformLibraries[] = {{"dxil.dll", true}, {"dxcompiler.dll", true}};
constexpr const char* moduleLookup = "GetModuleHandleExW";
constexpr const char* loaderCall = "LoadLibraryW";
#else
constexpr std::span<const Library> platformLibraries{};
constexpr const char* moduleLookup = "dladdr";
constexpr const char* loaderCall = "dlopen";
#endif

// Never destroyed: unloading at exit could pull a library from under a thread still using it.
std::vector<platform::DynamicLibrary>& keptLibraries() {
    static auto* kept = new std::vector<platform::DynamicLibrary>();
    return *kept;
}

}  // namespace

std::span<const Library> libraries() { return platformLibraries; }

bool load() { return load(libraries()); }

bool load(std::span<const Library> table) {
    // Any object of this library tells which module holds the renderer's code.
    static const char anchor = 0;
    const std::filesystem::path moduleFile = platform::module_path_of(&anchor);
    if (moduleFile.empty()) {
        std::fprintf(stderr, "%s found no module for the renderer's code\n", moduleLookup);
        return false;
    }

    const std::filesystem::path folder = moduleFolder(moduleFile);
    for (const Library& library : table) {
        const std::filesystem::path path = folder.native() + std::filesystem::path(library.fileName).native();
        platform::DynamicLibrary loaded;
        if (loaded.load(path)) {
            keptLibraries().push_back(std::move(loaded));
        } else if (library.required) {
            std::fprintf(stderr, "%s with path %s failed: %s\n", loaderCall, path.string().c_str(),
                         loaded.error().c_str());
            return false;
        }
    }
    return true;
}

std::filesystem::path moduleFolder(const std::filesystem::path& moduleFile) {
    using Char = std::filesystem::path::value_type;
    static constexpr Char separators[] = {Char('\\'), Char('/'), Char(0)};
    const auto& name = moduleFile.native();
    const auto cut = name.find_last_of(separators);
    return cut == name.npos ? std::filesystem::path() : std::filesystem::path(name.substr(0, cut + 1));
}

}  // namespace Zorv::DynamicLibraries
