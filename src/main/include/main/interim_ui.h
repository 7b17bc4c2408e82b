#pragma once

// What start-up, the platform callbacks and the autoboot hook need of the UI framework and the
// menus, in the least form that serves a program without either: the error box, the program's
// names and folders, the primary font record, the launcher's update hook and the main volume.
// Each goes away when the UI layer that owns it lands.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vantor::interim {

// An SDL error box titled with the program name (no parent window), and "[ERROR] <message>" on
// standard output.
void show_error(const char* message);

void set_program_name(std::string_view name);
void set_program_id(std::string_view id);
const std::string& program_name();
const std::string& program_id();

// Folder of the program's own data files: the working directory, as an empty relative path.
std::filesystem::path get_program_path();

// The per-user data folder: `working_dir` when it holds "portable.txt", else `user_data` joined
// with the program id.
std::filesystem::path app_folder_for(const std::filesystem::path& working_dir, const std::filesystem::path& user_data,
                                     std::string_view id);
// The same for this process: the working directory and the platform's user data folder.
std::filesystem::path get_app_folder_path();

struct PrimaryFont {
    std::string file;
    std::string family;
};
void register_primary_font(std::string_view file, std::string_view family);
const PrimaryFont& primary_font();

// The launcher: shown from start-up until a game starts and the UI is hidden. While it is shown,
// every update calls the installed callback (the autoboot hook).
void set_launcher_callback(std::function<void()> callback);
void update_launcher();
void hide_all_contexts();
bool is_launcher_shown();

// The sound page's "main_volume" (0 to 100) at its default, as no page can change it yet.
double get_main_volume();

}  // namespace vantor::interim
