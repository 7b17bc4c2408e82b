#pragma once

// The renderer's per-user files, all inside one user folder.

#include <filesystem>

namespace Zorv {

struct UserPaths {
    std::filesystem::path userPath;
    std::filesystem::path gamesPath;
    std::filesystem::path configurationPath;  // "zorv.json"
    std::filesystem::path imguiPath;          // the inspector's settings
    std::filesystem::path logPath;
    // Direct3D 12's shaders compiled at start, for the next start.
    std::filesystem::path dxilCachePath;

    // Stores the user folder and derives the other paths from it; an empty folder derives nothing.
    void setUserPath(const std::filesystem::path& path);
    bool isEmpty() const { return userPath.empty(); }

    // Makes sure the user folder exists, creating it with its missing parents; true when it is
    // there afterwards. A folder reached through a symbolic link counts as existing. A file-system
    // error (a file in the way, say) throws std::filesystem::filesystem_error naming the operation
    // ("status" or "create_directories") and the path.
    bool createUserDirectory() const;

    // The platform's per-user data folder joined with the application id; empty when the platform
    // has no such folder.
    static std::filesystem::path getDefaultUserPath(const std::filesystem::path& appId);
};

}  // namespace Zorv
