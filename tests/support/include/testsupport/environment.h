#pragma once

// Environment variables set from a test, on the C library of either system.

#include <filesystem>
#include <string>

namespace testsupport {

// Sets `name` to `value` (UTF-8) for this process and the children it starts afterwards; true when it did.
// Windows keeps no empty variables (an empty value removes one): a switch read by presence takes a
// non-empty value.
bool set_environment(const char* name, const std::string& value);
bool unset_environment(const char* name);

// Moves the per-user data folder (platform::user_data_folder) to `folder`, through XDG_DATA_HOME;
// false on Windows, where it is the shell's known folder, which a test cannot move.
bool move_user_data_folder(const std::filesystem::path& folder);
inline constexpr char user_data_folder_is_fixed[] = "the per-user data folder is the shell's, which a test cannot move";

}  // namespace testsupport
