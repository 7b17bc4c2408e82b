#pragma once

// The program's identity, its folders and its error box: program-wide services that start-up sets
// up before anything asks for them (name, id and primary font first, then the application
// folder).

#include <filesystem>
#include <string>
#include <string_view>

namespace vantorui::programconfig {

// Set once at start-up. The getters throw std::runtime_error while the value is unset.
void set_program_name(std::string_view name);
const std::string& get_program_name();
void set_program_id(std::string_view id);
const std::string& get_program_id();

}  // namespace vantorui::programconfig

namespace vantorui {

// The font file (in the assets folder) the UI loads as its primary face, and its family name,
// which the documents' base style names.
void register_primary_font(std::string_view file, std::string_view family);
const std::string& get_primary_font_file();
const std::string& get_primary_font_family();

// A modal error box titled with the program name (untitled before the name is set), then, once
// the user has closed it, "[ERROR] <message>" on standard output. The runtime's error callback,
// and the UI's fatal paths before they end the program. Each box is shown on a thread of its
// own, above the program's window where there is one. No UI or event-pump lock is held while a
// box is open, and the window keeps being drawn and answering:
// - on most threads the call waits until the box is closed, or until the program ends meanwhile
//   (`vantor::exit_flag`, a close of the window), out of the caller's open context (reopened
//   after);
// - a thread that must not wait, one that holds the UI-state lock (the UI thread, for its whole
//   frame) or pumps the window's events (the main thread), goes on at once.
void show_error(const char* message);

// The program's end after an error: returns once every box `show_error` handed to a thread of
// its own is closed, or when the window was closed meanwhile. A thread that has to wait lets go
// of its context and of the UI-state lock first, since it never goes back to what they guard;
// the main thread keeps answering the window's close. The runtime's exit calls it (the error
// record's second operation), and the UI's fatal paths do before they end the program.
void wait_for_error_boxes();
// Whether a thread waits there: the UI may draw no more frames.
bool is_ending_after_error();

// Where configuration, saves, mods and the stored ROM live: the working directory (start-up makes
// it the executable's folder) when it holds "portable.txt", else the per-user data folder joined
// with the program id. Not created here. Throws std::filesystem::filesystem_error when the
// working directory or the portable file cannot be examined.
std::filesystem::path get_app_folder_path();

// The program's own files resolve against the working directory: an empty relative path.
std::filesystem::path get_program_path();
// The assets folder joined with a relative name ("assets/" itself for an empty name).
std::filesystem::path get_asset_path(std::string_view name);

}  // namespace vantorui
