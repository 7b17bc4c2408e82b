#include "zorv/dynamic_libraries.h"

#include <cstdio>
#include <string>
#include <system_error>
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

// After a failed load, so that one start tells the player every file to bring, not the first
// alone: the required files of the table that are not in the folder at all.
template <typename PathOf>
void reportMissing(std::span<const Library> table, const PathOf& pathOf) {
    std::string missing;
    for (const Library& library : table) {
        std::error_code error;
        if (library.required && !std::filesystem::exists(pathOf(library), error) && !error) {
            missing += missing.empty() ? "" : ", ";
            missing += library.fileName;
        }
    }
    if (!missing.empty()) std::fprintf(stderr, "Missing beside the program: %s\n", missing.c_str());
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
    const auto pathOf = [&folder](const Library& library) {
        return std::filesystem::path(folder.native() + std::filesystem::path(library.fileName).native());
    };
    for (const Library& library : table) {
        const std::filesystem::path path = pathOf(library);
        platform::DynamicLibrary loaded;
        if (loaded.load(path)) {
            keptLibraries().push_back(std::move(loaded));
        } else if (library.required) {
            std::fprintf(stderr, "%s with path %s failed: %s\n", loaderCall, path.string().c_str(),
                         loaded.error().c_str());
            reportMissing(table, pathOf);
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
