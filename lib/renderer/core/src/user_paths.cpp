/*
 * Derives the renderer's file locations from one user directory, creates that directory and works
 * out its default place.
 */
#include "zorv/user_paths.h"

#include <system_error>

#include "platform/folders.h"

namespace Zorv {

void UserPaths::setUserPath(const std::filesystem::path& path) {
    userPath = path;
    // An empty path is stored, but the derived paths keep their former values.
    if (userPath.empty()) return;
    gamesPath = userPath / "games";
    configurationPath = userPath / "zorv.json";
    imguiPath = userPath / "zorv-imgui.ini";
    logPath = userPath / "zorv.log";
    dxilCachePath = userPath / "zorv-dxil-cache.bin";
}

bool UserPaths::createUserDirectory() const {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(userPath, error);
    if (status.type() == std::filesystem::file_type::directory) return true;
    // A missing directory can set `error` too, so it is let through to be created; other failures
    // throw.
    if (error && status.type() != std::filesystem::file_type::not_found) {
        throw std::filesystem::filesystem_error("status", userPath, error);
    }
    const bool created = std::filesystem::create_directories(userPath, error);
    if (error) throw std::filesystem::filesystem_error("create_directories", userPath, error);
    return created;
}

std::filesystem::path UserPaths::getDefaultUserPath(const std::filesystem::path& appId) {
    const std::filesystem::path dataFolder = platform::user_data_folder();
    // Without a data folder the result is empty, not a relative path made of `appId` alone.
    if (dataFolder.empty()) return {};
    return dataFolder / appId;
}

}  // namespace Zorv
