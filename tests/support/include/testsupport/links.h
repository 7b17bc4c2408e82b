#pragma once

// Symbolic links made by a test, where the system makes them: Wine makes none, nor does Windows for
// a user without the right to.

#include <filesystem>

namespace testsupport {

// False when the system makes no symbolic links for this process; any other failure throws.
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);
bool make_directory_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

// A link to a folder (which need not exist) as any user can make one: a junction on Windows, which
// needs no privilege but Wine does not make, a symbolic link elsewhere. False where the system
// makes none.
bool make_directory_link(const std::filesystem::path& target, const std::filesystem::path& link);

inline constexpr char no_symlinks[] = "the system makes no symbolic links here";

}  // namespace testsupport
