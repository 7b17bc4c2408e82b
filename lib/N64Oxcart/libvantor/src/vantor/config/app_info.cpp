#include "vantor/config/app_info.h"

#include <mutex>
#include <utility>

namespace vantor {

namespace {

// Guards both values below; they are set at start-up but read from any thread.
std::mutex app_info_mutex;
Version project_version;
std::filesystem::path app_folder;

}  // namespace

std::string Version::to_string() const {
    return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch) + label;
}

void set_project_version(Version version) {
    std::lock_guard lock{app_info_mutex};
    project_version = std::move(version);
}

Version get_project_version() {
    std::lock_guard lock{app_info_mutex};
    return project_version;
}

void set_app_folder(std::filesystem::path path) {
    std::lock_guard lock{app_info_mutex};
    app_folder = std::move(path);
}

std::filesystem::path get_app_folder() {
    std::lock_guard lock{app_info_mutex};
    return app_folder;
}

}  // namespace vantor
