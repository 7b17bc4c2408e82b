#include "vantor/app_folder.h"

#include <mutex>
#include <system_error>
#include <utility>

#include "platform/output_file.h"

namespace vantor {

namespace fs = std::filesystem;

namespace {

// Set once at start-up but read from any thread (save thread, configuration writers).
std::mutex app_folder_mutex;
fs::path app_folder;

}  // namespace

void set_app_folder(fs::path path) {
    std::lock_guard lock{app_folder_mutex};
    app_folder = std::move(path);
}

fs::path get_app_folder() {
    std::lock_guard lock{app_folder_mutex};
    return app_folder;
}

std::string prepare_app_folder() {
    const fs::path folder = get_app_folder();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return "The data folder " + folder.string() + " cannot be created: " + error.message() + ".";
    }
    // Only a file made in it shows that it can be written: permissions, a read-only mount or a
    // full disk all answer there. It is made as every file is, in place of whatever lies at its
    // name, and removed only when it was made: a folder there is not the check's.
    const fs::path probe = folder / ".write-check.temp";
    platform::OutputFile file;
    error = file.create(probe);
    if (!error) {
        error = file.close();
        std::error_code ignored;
        fs::remove(probe, ignored);
    }
    if (error == std::errc::is_a_directory) {
        return "The data folder " + folder.string() + " cannot be written: " + probe.string() + " is a folder.";
    }
    if (error) {
        return "The data folder " + folder.string() + " cannot be written: " + error.message() + ".";
    }
    return {};
}

}  // namespace vantor
