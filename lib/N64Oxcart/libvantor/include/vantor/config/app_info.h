#pragma once

// Process-wide facts the configuration store needs about the program: its version and its
// application folder. Start-up sets both once; the store reads them for every file it touches.

#include <cstdint>
#include <filesystem>
#include <string>

namespace vantor {

struct Version {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    std::string label;  // keeps its leading '-' or '+'

    // "major.minor.patch" followed by the label.
    std::string to_string() const;
};

void set_project_version(Version version);
Version get_project_version();

void set_app_folder(std::filesystem::path path);
std::filesystem::path get_app_folder();

}  // namespace vantor
