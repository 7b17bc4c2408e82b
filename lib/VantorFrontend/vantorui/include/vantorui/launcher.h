#pragma once

// The launcher: the screen shown while no game runs, in a UI context of its own. It shows the
// program's name and version and a column of entries for the game: start it (or, while no valid
// copy of its ROM is stored, choose one), set up controls, open the settings or the mods, exit.
// When enabled mods bring game modes of their own, the start entry opens the game-mode menu
// instead of starting at once.
//
// UI thread, inside the UI frame; the launcher's elements are resources of its context.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vantorui/game_option.h"

namespace vantor::mods {
struct ModDetails;
}

namespace vantorui {

class GameModeMenu;
class GameOptionsMenu;

class LauncherMenu : public Element {
public:
    LauncherMenu(ResourceId resource_id, Element* parent, ContextId context);
    ~LauncherMenu() override;
    std::string_view get_type_name() const override { return "LauncherMenu"; }

    // Replaces the current menu (which is kept, out of the tree); points the mod menu at the game.
    GameOptionsMenu* add_game_options_menu(const std::string& game_id, const std::string& mod_game_id,
                                           const std::string& display_name, std::span<const std::uint8_t> thumbnail,
                                           GameOptionsMenuLayout layout);
    // Hides the entries and lists the game's modes in their place.
    void open_game_mode_menu(const std::string& game_id, const std::string& display_name,
                             std::span<const std::uint8_t> thumbnail);

    GameOptionsMenu* get_game_options_menu() const { return game_options_menu; }
    GameModeMenu* get_game_mode_menu() const { return game_mode_menu; }
    Label* get_version_label() const { return version_label; }
    Element* get_title_container() const { return title_container; }

private:
    Element* background = nullptr;
    Element* title_container = nullptr;
    Element* menus_container = nullptr;
    Label* version_label = nullptr;
    GameOptionsMenu* game_options_menu = nullptr;
    GameModeMenu* game_mode_menu = nullptr;
};

class GameOptionsMenu : public Element {
public:
    GameOptionsMenu(ResourceId resource_id, Element* parent, std::string game_id, std::string mod_game_id,
                    std::string display_name, std::span<const std::uint8_t> thumbnail, GameOptionsMenuLayout layout);
    ~GameOptionsMenu() override;
    std::string_view get_type_name() const override { return "GameOptionsMenu"; }

    GameOption* add_option(const std::string& title, std::function<void()> pressed);
    // Titled "start" while a valid ROM is stored, else "load"; a chosen valid ROM retitles it.
    GameOption* add_start_game_or_load_rom_option(const std::string& load_rom_title,
                                                  const std::string& start_game_title);
    GameOption* add_setup_controls_option(const std::string& title);
    GameOption* add_settings_option(const std::string& title);
    GameOption* add_mods_option(const std::string& title);
    GameOption* add_exit_option(const std::string& title);

    const std::vector<GameOption*>& get_options() const { return options; }
    GameOption* get_start_option() const { return start_option; }
    bool has_rom() const { return rom_stored; }
    // From a press of the ROM entry until the choice has its answer.
    bool is_choosing_rom() const { return *choosing_rom; }

private:
    void press_start(GameOption* entry, const std::string& start_game_title);
    // Asks for a ROM file; `done` learns on the UI thread, on a later frame, whether a valid one
    // was stored. The check and its error box run on a thread of their own: the box waits for
    // the user there while the window goes on.
    void select_rom(std::function<void(bool)> done);
    GameOption* add_config_option(const std::string& title, std::string tab_id);

    std::vector<GameOption*> options;
    GameOption* start_option = nullptr;
    std::string game_id;
    std::string mod_game_id;
    std::string display_name;
    std::span<const std::uint8_t> thumbnail;
    bool rom_stored = false;
    // From the press until the box of a refusal is closed, or a valid file's answer has come:
    // one choice at a time. The check's thread clears it after a refusal's box.
    std::shared_ptr<std::atomic<bool>> choosing_rom = std::make_shared<std::atomic<bool>>(false);
    GameOptionsMenuLayout layout;
};

// What the launcher and the game-mode menu ask of the mod system and the runtime; tests put fakes
// in their place.
struct LauncherServices {
    // Enabled or auto-enabled mods of the game that bring a game mode.
    std::function<std::int64_t(const std::string& mod_game_id)> count_enabled_game_modes;
    std::function<std::vector<vantor::mods::ModDetails>(const std::string& mod_game_id)> get_mod_details;
    std::function<bool(const std::string& mod_id)> is_mod_enabled_or_auto;
    std::function<std::vector<std::uint8_t>(const std::string& mod_id)> get_mod_thumbnail;
    std::function<std::string()> get_latest_game_mode;
    std::function<void(const std::string& game_id, const std::string& game_mode)> start_game;
    std::function<void()> quit;
};
LauncherServices default_launcher_services();
void set_launcher_services(LauncherServices services);
const LauncherServices& launcher_services();

// The game the launcher offers (a registered game id); start-up names it before the UI starts.
void set_launcher_game(std::string game_id);

// The launcher's context and contents; the UI's start, once, before the other built-in contexts.
void init_launcher();
// The UI's teardown: the launcher is forgotten with its context.
void release_launcher();
// `no_context` before `init_launcher`.
ContextId get_launcher_context();
LauncherMenu* get_launcher_menu();
// Every UI frame while the launcher is shown: the launcher callback, with the launcher open.
void update_launcher();
// Start-up's autoboot hook runs here; it may start the game.
void set_launcher_callback(std::function<void(LauncherMenu*)> callback);

}  // namespace vantorui
