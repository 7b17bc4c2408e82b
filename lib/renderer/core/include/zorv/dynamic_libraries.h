#pragma once

// Loads, before anything else of the renderer runs, the libraries that must lie beside the module
// holding the renderer's code. They stay loaded for the life of the process, so that later loads
// of the same names find them.

#include <filesystem>
#include <span>

namespace Zorv::DynamicLibraries {

struct Library {
    const char* fileName;
    bool required;  // a missing optional library is skipped
};

// The renderer's own table, in load order: the shader compiler's libraries on Windows, none on
// this platform, whose shaders are compiled when the program is built.
std::span<const Library> libraries();

// Loads `libraries()`; false, with a message on standard error, at the first required library
// that does not load, followed by one line that names every required file of the table that is
// missing from the folder ("Missing beside the program: dxil.dll, dxcompiler.dll").
bool load();
bool load(std::span<const Library> libraries);

// The module's folder: its file name cut after the last '\' or '/', which stays.
std::filesystem::path moduleFolder(const std::filesystem::path& moduleFile);

}  // namespace Zorv::DynamicLibraries
