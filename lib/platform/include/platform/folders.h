#pragma once

#include <filesystem>

namespace platform {

// The per-user folder for application data: $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share.
std::filesystem::path user_data_folder();

// Opens a folder in the desktop's file manager and waits for the opener to finish.
// The path reaches the opener as one argument, never through a shell. True when it succeeded.
bool open_in_file_manager(const std::filesystem::path& folder);

}  // namespace platform
