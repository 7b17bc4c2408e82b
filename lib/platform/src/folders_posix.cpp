/*
 * Finds the per-user folders through the environment and the password database, opens a folder
 * with the desktop's opener, and answers questions about links and file identity. The data folder
 * is built on the home folder only when XDG_DATA_HOME gives no absolute path. The functions keep
 * no state and read the environment anew on each call.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

extern char** environ;

namespace platform {

namespace {

std::filesystem::path home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    // Reached when HOME is unset or empty and the user has no password entry, so callers get an
    // absolute path even then.
    return "/";
}

}  // namespace

std::filesystem::path user_data_folder() {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home != nullptr && data_home[0] == '/') {
        return data_home;
    }
    return home_folder() / ".local" / "share";
}

// A variable set to nothing yields an empty path, not nullopt.
std::optional<std::filesystem::path> environment_path(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::filesystem::path>{value} : std::nullopt;
}

bool open_in_file_manager(const std::filesystem::path& folder) {
    // argv takes pointers to writable characters, so both strings are held here rather than passed
    // as literals.
    std::string program = "xdg-open";
    std::string argument = folder.string();
    char* argv[] = {program.data(), argument.data(), nullptr};

    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    // Waiting collects the child, which would otherwise stay as a zombie; a signal only interrupts
    // the wait, so it is resumed.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool is_link(const std::filesystem::path& path, std::error_code& error) {
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::symlink;
}

// stat follows links, so a link and its target count as the same file; a name that cannot be
// examined equals nothing, not even itself.
bool is_same_file(const std::filesystem::path& first, const std::filesystem::path& second) {
    struct stat one {};
    struct stat other {};
    return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

}  // namespace platform
