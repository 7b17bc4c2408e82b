#include "vantor/app_folder.h"

#include <mutex>
#include <utility>

namespace vantor {

namespace {

// Set once at start-up but read from any thread (save thread, configuration writers).
std::mutex app_folder_mutex;
std::filesystem::path app_folder;

}  // namespace

void set_app_folder(std::filesystem::path path) {
    std::lock_guard lock{app_folder_mutex};
    app_folder = std::move(path);
}

std::filesystem::path get_app_folder() {
    std::lock_guard lock{app_folder_mutex};
    return app_folder;
}

}  // namespace vantor
