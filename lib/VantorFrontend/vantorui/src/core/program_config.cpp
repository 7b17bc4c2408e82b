#include "vantorui/program_config.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "platform/dialogs.h"
#include "platform/folders.h"

namespace vantorui {

namespace {

// Written once by start-up before other threads read them.
struct ProgramConfig {
    std::string name;
    std::string id;
    std::string font_file;
    std::string font_family;
};

ProgramConfig& program_config() {
    static ProgramConfig config;
    return config;
}

const std::string& required(const std::string& value, const char* unset_message) {
    if (value.empty()) {
        throw std::runtime_error(unset_message);
    }
    return value;
}

// Only a missing file counts as absence; any other failure to look is an error.
bool file_exists(const std::filesystem::path& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        throw std::filesystem::filesystem_error("exists", path, error);
    }
    return exists;
}

}  // namespace

namespace programconfig {

void set_program_name(std::string_view name) { program_config().name = name; }

const std::string& get_program_name() {
    return required(program_config().name,
                    "Program name has not been set. Run vantorui::programconfig::set_program_name(...) first.");
}

void set_program_id(std::string_view id) { program_config().id = id; }

const std::string& get_program_id() {
    return required(program_config().id,
                    "Program ID has not been set. Run vantorui::programconfig::set_program_id(...) first.");
}

}  // namespace programconfig

void register_primary_font(std::string_view file, std::string_view family) {
    program_config().font_file = file;
    program_config().font_family = family;
}

const std::string& get_primary_font_file() { return program_config().font_file; }

const std::string& get_primary_font_family() { return program_config().font_family; }

void show_error(const char* message) {
    // An error before start-up named the program still reaches the user, in an untitled box.
    platform::show_error_box(program_config().name.c_str(), message);
    std::printf("[ERROR] %s\n", message);
    std::fflush(stdout);
}

std::filesystem::path get_app_folder_path() {
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    if (error) {
        throw std::filesystem::filesystem_error("current_path()", error);
    }
    if (file_exists(working / "portable.txt")) {
        return working;
    }
    return platform::user_data_folder() / programconfig::get_program_id();
}

std::filesystem::path get_program_path() { return {}; }

std::filesystem::path get_asset_path(std::string_view name) { return get_program_path() / "assets" / name; }

}  // namespace vantorui
