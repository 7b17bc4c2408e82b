#pragma once

// The lines the mod system prints on standard output, with paths as UTF-8.

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/utf.h"
#include "vantor/mods/manager.h"

namespace vantor::mods {

inline std::string display_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

inline void print_skipped(const std::filesystem::path& path) {
    std::printf("Skipping non-mod %s%s\n", display_text(path.stem()).c_str(), display_text(path.extension()).c_str());
}

inline void print_opening(const std::filesystem::path& path) {
    std::printf("Opening mod %s\n", display_text(path.stem()).c_str());
}

// The detail, a key or a value of the mod's files, follows in parentheses when there is one.
inline void print_open_failure(const ModOpenFailure& failure) {
    const std::string detail = failure.error_param.empty() ? "" : " (" + platform::log_text(failure.error_param) + ")";
    std::printf("Error opening mod %s: %s%s\n", display_text(failure.path).c_str(),
                describe_mod_open_error(failure.error).c_str(), detail.c_str());
}

}  // namespace vantor::mods
