#include "vantor/mods.h"

#include <filesystem>
#include <system_error>

#include "vantor/app_folder.h"

namespace vantor::mods {

namespace fs = std::filesystem;

void ModManager::add_game(std::string_view mod_game_id) { games_.try_emplace(std::string{mod_game_id}, games_.size()); }

void ModManager::set_latest_game_mode(std::string_view game_mode) { latest_game_mode_ = game_mode; }

std::vector<ModLoadError> ModManager::load_enabled_mods(const GameEntry&, std::string_view, std::uint8_t*,
                                                        std::uint32_t, std::uint32_t& bytes_used) {
    // No mod can be opened yet, so none is enabled: nothing is placed from the load address.
    bytes_used = 0;
    return {};
}

std::optional<ModDetails> ModManager::find_mod_details(std::string_view) const { return std::nullopt; }

std::mutex& mod_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Never destroyed: registration runs before `main`'s runtime and the process ends without
// static destructors.
ModManager& manager() {
    static auto* instance = new ModManager;
    return *instance;
}

void init_mod_system() {
    const fs::path folder = get_app_folder();
    for (const char* name : {"mods", "mod_config"}) {
        const fs::path path = folder / name;
        std::error_code error;
        fs::create_directories(path, error);
        if (error) {
            throw fs::filesystem_error("create_directories", path, error);
        }
    }
}

std::string describe_mod_load_error(std::uint32_t error) { return "Mod load error " + std::to_string(error); }

}  // namespace vantor::mods
