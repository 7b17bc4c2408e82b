#include "main/interim_ui.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "main/sdl_pump_guard.h"
#include "platform/folders.h"

namespace vantor::interim {

namespace {

struct ProgramConfig {
    std::string name;
    std::string id;
    PrimaryFont font;
};
ProgramConfig& program_config() {
    static ProgramConfig config;
    return config;
}

// Guards the launcher's callback and shown state: the launcher updates on the main thread, the
// autoboot hook hides the UI from inside such an update, and game threads may ask.
std::mutex ui_state_mutex;
std::function<void()> launcher_callback;
bool launcher_shown = true;

constexpr double default_main_volume = 100.0;

}  // namespace

void show_error(const char* message) {
    std::lock_guard pump_lock{sdl_pump_mutex()};
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, program_config().name.c_str(), message, nullptr);
    std::printf("[ERROR] %s\n", message);
}

void set_program_name(std::string_view name) { program_config().name = name; }
void set_program_id(std::string_view id) { program_config().id = id; }
const std::string& program_name() { return program_config().name; }
const std::string& program_id() { return program_config().id; }

std::filesystem::path get_program_path() { return {}; }

std::filesystem::path app_folder_for(const std::filesystem::path& working_dir, const std::filesystem::path& user_data,
                                     std::string_view id) {
    std::error_code error;
    if (std::filesystem::exists(working_dir / "portable.txt", error)) {
        return working_dir;
    }
    return user_data / id;
}

std::filesystem::path get_app_folder_path() {
    return app_folder_for(std::filesystem::current_path(), platform::user_data_folder(), program_config().id);
}

void register_primary_font(std::string_view file, std::string_view family) {
    program_config().font = {std::string{file}, std::string{family}};
}
const PrimaryFont& primary_font() { return program_config().font; }

void set_launcher_callback(std::function<void()> callback) {
    std::lock_guard lock{ui_state_mutex};
    launcher_callback = std::move(callback);
}

void update_launcher() {
    std::function<void()> callback;
    {
        std::lock_guard lock{ui_state_mutex};
        if (!launcher_shown || !launcher_callback) {
            return;
        }
        callback = launcher_callback;
    }
    // Called without the lock: the hook hides the UI itself.
    callback();
}

void hide_all_contexts() {
    std::lock_guard lock{ui_state_mutex};
    launcher_shown = false;
}

bool is_launcher_shown() {
    std::lock_guard lock{ui_state_mutex};
    return launcher_shown;
}

double get_main_volume() { return default_main_volume; }

}  // namespace vantor::interim
