#pragma once

// The lines the mod system prints on standard output, with paths as UTF-8. Those that say why a
// mod is missing go to the log (standard error) as well: a user who starts the program from the
// desktop sees no standard output.

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/utf.h"
#include "vantor/mods/manager.h"

namespace vantor::mods {

// Any name the folder can hold, also one that no conversion takes.
inline std::string display_text(const std::filesystem::path& path) { return platform::path_text(path); }

inline void print_to_output_and_log(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputs(line.c_str(), stderr);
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
    const std::string line = "Error opening mod " + display_text(failure.path) + ": " +
                             describe_mod_open_error(failure.error) + detail + "\n";
    print_to_output_and_log(line);
}

// The folder itself cannot be listed (it is a file, a link that loops, or we may not read it): no
// mod is opened.
inline void print_unreadable_mods_folder(const std::filesystem::path& folder, const std::error_code& error) {
    print_to_output_and_log("Cannot read the mods folder " + display_text(folder) + ": " + error.message() + "\n");
}

}  // namespace vantor::mods
