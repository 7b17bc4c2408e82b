#pragma once

// The start-up log: each step that matters for start-up time, with the milliseconds since the
// first step, on standard error (the log file once it is redirected).

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantor {

// "[startup %5lld ms] <step>"; the clock starts at the first call. Any thread.
void log_startup_time(const char* step);

// The log file for an executable path in UTF-8: the path's folder (up to and including its last '/'
// or '\', nothing when it has none) and `file_name`. None when the path is empty or 260 characters
// or longer, the longest path the start-up keeps, counted as Windows counts them (UTF-16 units),
// not in bytes.
std::optional<std::string> log_file_path_for(std::string_view executable_path, std::string_view file_name);

// The folder that becomes the working directory: the executable's parent, none when the path is
// empty or 260 characters or longer, counted as for the log.
std::optional<std::filesystem::path> working_folder_for(const std::filesystem::path& executable_path);

}  // namespace vantor
