#pragma once

// The per-user folder that holds the stored ROMs, saves, configuration and mods. Start-up sets it
// once, before the runtime starts; everything else copies it out on use.

#include <filesystem>
#include <string>

namespace vantor {

void set_app_folder(std::filesystem::path path);
std::filesystem::path get_app_folder();

// Creates the folder with its parents and makes a file in it. Empty when the folder can be used,
// else the text for the user, naming the folder and the reason.
std::string prepare_app_folder();

}  // namespace vantor
