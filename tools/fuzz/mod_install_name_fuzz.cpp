// A fuzzed archive entry name placed in the mods folder by the installer (`archive_entry_path`):
// what it gives must lie below the folder however "/" and "\" are read, with no component that
// Windows would take for a drive or a way up. Input: the name.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vantor/mods/installer.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view name) {
    std::fprintf(stderr, "mod_install_name fuzz: %s: \"%.*s\"\n", what, static_cast<int>(name.size()), name.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder{"mods"};
    const std::string_view name{reinterpret_cast<const char*>(data), size};
    const std::optional<std::filesystem::path> path = vantor::mods::archive_entry_path(folder, name);
    if (!path) {
        return 0;
    }
    auto part = path->begin();
    if (part == path->end() || *part != folder) {
        fail("not below the folder", name);
    }
    if (++part == path->end()) {
        fail("the folder itself", name);
    }
    for (; part != path->end(); ++part) {
        const std::string text = part->string();
        if (text.empty() || text == "." || text == ".." || text.find_first_of("/\\:") != std::string::npos ||
            text.find('\0') != std::string::npos) {
            fail("a component that leads elsewhere", name);
        }
    }
    return 0;
}
