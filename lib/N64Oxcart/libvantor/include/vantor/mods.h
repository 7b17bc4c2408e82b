#pragma once

// The mod manager as the runtime start, the game start and game registration use it. Until the
// mod system lands it knows the registered games and the latest game mode and loads no mods: a
// game boots with nothing placed from 0x81000000, so the heap starts there.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantor {
struct GameEntry;
}

namespace vantor::mods {

// Console address the mods' code and data are placed from.
inline constexpr std::uint32_t mod_load_address = 0x81000000u;

struct ModLoadError {
    std::string mod_id;
    std::uint32_t error = 0;
    std::string detail;  // may be empty
};

struct ModDetails {
    std::string mod_id;
    std::string display_name;
};

// One per process (`manager()`), used only under `mod_mutex()`. Lock order: the current-game mutex
// of the runtime start before this one.
class ModManager {
public:
    // Adds a mod game id with the next index; an id already known keeps its index.
    void add_game(std::string_view mod_game_id);

    void set_latest_game_mode(std::string_view game_mode);
    const std::string& latest_game_mode() const { return latest_game_mode_; }

    // Loads the enabled mods of the game from `load_address` and returns the load errors;
    // `bytes_used` receives the RDRAM bytes the mods occupy from there.
    std::vector<ModLoadError> load_enabled_mods(const GameEntry& game, std::string_view game_mode, std::uint8_t* rdram,
                                                std::uint32_t load_address, std::uint32_t& bytes_used);

    std::optional<ModDetails> find_mod_details(std::string_view mod_id) const;

private:
    std::unordered_map<std::string, std::size_t> games_;
    std::string latest_game_mode_;
};

std::mutex& mod_mutex();
ModManager& manager();

// At runtime start: creates the "mods" and "mod_config" folders in the application folder.
// Throws std::filesystem::filesystem_error when one cannot be created.
void init_mod_system();

// The text of a mod load error code.
std::string describe_mod_load_error(std::uint32_t error);

}  // namespace vantor::mods
