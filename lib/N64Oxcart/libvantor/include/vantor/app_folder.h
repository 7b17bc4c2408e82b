#pragma once

// The per-user folder that holds the stored ROMs, saves, configuration and mods. Start-up sets it
// once, before the runtime starts; everything else copies it out on use.

#include <filesystem>

namespace vantor {

void set_app_folder(std::filesystem::path path);
std::filesystem::path get_app_folder();

}  // namespace vantor
