#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

namespace platform {

// The per-user folder for application data: $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share.
std::filesystem::path user_data_folder();

// An environment variable that names a file, as the system keeps it: on POSIX its bytes, on Windows
// its UTF-16 (the C library's getenv gives it in the ANSI code page). None when it is not set.
std::optional<std::filesystem::path> environment_path(const char* name);

// Opens a folder in the desktop's file manager and waits for the opener to finish.
// The path reaches the opener as one argument, never through a shell. True when it succeeded.
bool open_in_file_manager(const std::filesystem::path& folder);

// Whether the entry at `path` itself leads elsewhere: a symbolic link, or on Windows a junction
// too, which std::filesystem there reports as the folder it leads to. A walk of a tree enters
// neither, or a link back up would make it endless. False with `error` when the entry cannot be
// read.
bool is_link(const std::filesystem::path& path, std::error_code& error);

// Whether the two names lead to one file (one of them a second name of the other, or a link to it).
// False when either cannot be read.
bool is_same_file(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace platform
