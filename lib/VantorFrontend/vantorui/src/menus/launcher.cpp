/*
 * Builds the launcher, the start screen with the game's title and a column of entries, and carries
 * out what the entries do. set_launcher_game() names the game before init_launcher() creates the
 * context, the menu and its default entries; release_launcher() forgets them again. The first
 * entry either has the user choose a ROM, checked on a thread of its own, or starts the game, by
 * way of the game mode menu when modes are enabled. Starting, quitting and mod queries go through
 * a replaceable set of services, and update_launcher() runs an installed callback in the
 * launcher's context.
 */
#include "vantorui/launcher.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/thread.h"
#include "vantor/games.h"
#include "vantor/mods.h"
#include "vantor/runtime.h"
#include "vantorui/config_menu.h"
#include "vantorui/document.h"
#include "vantorui/file_dialog.h"
#include "vantorui/game_mode_menu.h"
#include "vantorui/mod_menu.h"
#include "vantorui/program_config.h"
#include "vantorui/ui_state.h"

namespace vantorui {

namespace {

// Context and menu are set together by init_launcher() and cleared together by release_launcher().
// The context also tells one launcher from the next: a ROM check that ends late compares it with
// the one it started in.
ContextId launcher_context = no_context;
LauncherMenu* launcher_menu = nullptr;
// Read once, while the default entries are built, so a later set_launcher_game() shows only after
// the next init_launcher().
std::string launcher_game_id;

// Guards the launcher callback: start-up installs it, the UI thread calls it.
std::mutex launcher_callback_mutex;
std::function<void(LauncherMenu*)> launcher_callback;

// Created at the first call, so the defaults are there however early a caller asks, and a
// replacement is assigned into the same object, which keeps earlier references valid.
LauncherServices& services() {
    static LauncherServices installed = default_launcher_services();
    return installed;
}

constexpr std::uint32_t position_absolute = 0;
constexpr std::uint32_t position_relative = 1;
constexpr std::uint32_t display_flex = 5;
constexpr std::uint32_t direction_column = 1;
constexpr std::uint32_t align_center = 2;

// Every entry that opens the configuration modal: the tab first, then the launcher goes and the
// modal comes.
void open_config_tab(const std::string& mod_game_id, const std::string& tab_id) {
    update_game_mod_id(mod_game_id);
    config::select_config_tab(tab_id);
    hide_all_contexts();
    config::open_config_modal();
}

void build_default_launcher(LauncherMenu& launcher) {
    const vantor::GameEntry* game = vantor::find_game(launcher_game_id);
    // With no such game the launcher still comes up, with its title and version but no entries.
    if (game == nullptr) {
        std::fprintf(stderr, "[launcher] no registered game \"%s\" to offer\n", launcher_game_id.c_str());
        return;
    }
    // The game's record carries no thumbnail.
    GameOptionsMenu* menu = launcher.add_game_options_menu(game->game_id, game->mod_game_id, game->display_name, {},
                                                           GameOptionsMenuLayout::Centered);
    menu->add_start_game_or_load_rom_option("Load ROM", "Start Game");
    menu->add_setup_controls_option("Controls");
    menu->add_settings_option("Settings");
    menu->add_mods_option("Mods");
    menu->add_exit_option("Exit");
}

}  // namespace

// Launcher ----------------------------------------------------------------------------------------

LauncherMenu::LauncherMenu(ResourceId resource_id, Element* parent, ContextId context) : Element(resource_id, parent) {
    set_position(position_relative);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_background_color(theme::Color::Background1);

    background = context.create_element<Element>(this);
    background->set_position(position_absolute);
    background->set_top(0.0f, Unit::Dp);
    background->set_left(0.0f, Unit::Dp);
    background->set_width(100.0f, Unit::Percent);
    background->set_height(100.0f, Unit::Percent);

    title_container = context.create_element<Element>(this);
    title_container->set_position(position_absolute);
    // These two place the title's top left corner, and the shift by half its own size then puts
    // its centre there. In a window of 1280 by 720 a title of 400 by 80 has its corner at 640, 180
    // and moves to 440, 140.
    title_container->set_top(25.0f, Unit::Percent);
    title_container->set_left(50.0f, Unit::Percent);
    title_container->set_translate_2D(-50.0f, -50.0f, Unit::Percent);
    title_container->set_width_auto();
    title_container->set_height_auto();
    auto* title =
        context.create_element<Label>(title_container, programconfig::get_program_name(), theme::Typography::Heading1);
    title->set_color(theme::Color::Primary);

    menus_container = context.create_element<Element>(this);
    menus_container->set_position(position_absolute);
    // This margin adds to the menu's own: a BottomLeft menu, 24 dp inside the container, stands 48
    // dp from the launcher's edge.
    menus_container->set_inset(24.0f, Unit::Dp);

    std::string version = "v";
    version += vantor::get_project_version().to_string();
    version_label = context.create_element<Label>(this, version, LabelStyle::Normal);
    version_label->set_position(position_absolute);
    version_label->set_bottom(4.0f, Unit::Dp);
    version_label->set_left(4.0f, Unit::Dp);
}

LauncherMenu::~LauncherMenu() = default;

GameOptionsMenu* LauncherMenu::add_game_options_menu(const std::string& game_id, const std::string& mod_game_id,
                                                     const std::string& display_name,
                                                     std::span<const std::uint8_t> thumbnail,
                                                     GameOptionsMenuLayout layout) {
    // One options menu at a time: a second call takes the earlier one out of the container before
    // the new one is made.
    if (game_options_menu != nullptr) {
        menus_container->remove_child(game_options_menu->get_resource_id(), false);
    }
    // Created in the open context and not in a stored one, so the caller needs a ContextScope for
    // the launcher, as init_launcher() has.
    game_options_menu = get_current_context().create_element<GameOptionsMenu>(menus_container, game_id, mod_game_id,
                                                                              display_name, thumbnail, layout);
    update_game_mod_id(mod_game_id);
    return game_options_menu;
}

void LauncherMenu::open_game_mode_menu(const std::string& game_id, const std::string& display_name,
                                       std::span<const std::uint8_t> thumbnail) {
    if (game_options_menu != nullptr) {
        game_options_menu->hide();
    }
    // Made at the first use and kept; later calls only open the same menu again for the game they
    // name.
    if (game_mode_menu == nullptr) {
        game_mode_menu = get_current_context().create_element<GameModeMenu>(this);
    }
    game_mode_menu->open_for_game(game_id, display_name, thumbnail);
}

// Game options menu -------------------------------------------------------------------------------

GameOptionsMenu::GameOptionsMenu(ResourceId resource_id, Element* parent, std::string game, std::string mod_game,
                                 std::string name, std::span<const std::uint8_t> game_thumbnail,
                                 GameOptionsMenuLayout menu_layout)
    : Element(resource_id, parent),
      game_id(std::move(game)),
      mod_game_id(std::move(mod_game)),
      display_name(std::move(name)),
      thumbnail(game_thumbnail),
      rom_stored(vantor::has_valid_rom(game_id)),
      layout(menu_layout) {
    set_position(position_absolute);
    // Every layout fixes the bottom edge and leaves the height to the content, so the column grows
    // upwards as entries are added.
    switch (layout) {
        case GameOptionsMenuLayout::BottomLeft:
            set_left(24.0f, Unit::Dp);
            set_bottom(24.0f, Unit::Dp);
            break;
        case GameOptionsMenuLayout::Centered:
            // The menu is half as wide as its container, so starting at 50% and moving back by
            // half its own width makes it span from 25% to 75%.
            set_left(50.0f, Unit::Percent);
            set_bottom(25.0f, Unit::Percent);
            set_translate_2D(-50.0f, 0.0f, Unit::Percent);
            break;
        case GameOptionsMenuLayout::BottomRight:
            set_right(24.0f, Unit::Dp);
            set_bottom(24.0f, Unit::Dp);
            break;
    }
    set_display(display_flex);
    set_flex_direction(direction_column);
    set_align_items(align_center);
    set_gap(8.0f, Unit::Dp);
    set_width(50.0f, Unit::Percent);
    set_height_auto();
    set_as_nav_container(NavContainerType::Vertical);
    set_nav_wrapping(true);
}

GameOptionsMenu::~GameOptionsMenu() = default;

GameOption* GameOptionsMenu::add_option(const std::string& title, std::function<void()> pressed) {
    auto* option = get_current_context().create_element<GameOption>(this, title, std::move(pressed), layout);
    options.push_back(option);
    return option;
}

GameOption* GameOptionsMenu::add_start_game_or_load_rom_option(const std::string& load_rom_title,
                                                               const std::string& start_game_title) {
    // Created with an empty action because the real one needs the pointer to this entry, which
    // exists only after the call.
    GameOption* entry = add_option(rom_stored ? start_game_title : load_rom_title, [] {});
    entry->set_as_primary_focus(true);
    get_current_context().set_autofocus_element(entry);
    // The title is captured by value: the reference parameter is gone by the time the entry is
    // pressed.
    entry->set_pressed_callback([this, entry, start_game_title] { press_start(entry, start_game_title); });
    start_option = entry;
    return entry;
}

// One press does one of three things: without a ROM it opens the file dialog, with game modes
// enabled it opens their menu, and otherwise it starts the game. rom_stored is looked at on each
// press, which is how the same entry changes from loading to starting.
void GameOptionsMenu::press_start(GameOption* entry, const std::string& start_game_title) {
    if (!rom_stored) {
        // A dialog still open (the ROM's, or the mods' one) comes to the front in place of another.
        if (raise_file_dialogs() || *choosing_rom) {
            return;
        }
        *choosing_rom = true;
        // A valid ROM only retitles the entry: the user starts the game with the next press.
        const ContextId context = get_current_context();
        // The answer comes in a later frame, when this menu may be gone. The captured context is
        // therefore compared before the menu or the entry is touched.
        select_rom([this, entry, start_game_title, context](bool stored) {
            // A UI started again since has a launcher of its own.
            if (!stored || context != launcher_context) {
                return;
            }
            // The answer arrives from the change queue and not from the launcher's own handling,
            // so the launcher's context is opened for the change of title.
            const ContextScope scope{context};
            rom_stored = true;
            *choosing_rom = false;
            entry->set_title(start_game_title);
        });
        return;
    }
    update_game_mod_id(mod_game_id);
    if (launcher_services().count_enabled_game_modes(mod_game_id) != 0) {
        if (launcher_menu != nullptr) {
            launcher_menu->open_game_mode_menu(game_id, display_name, thumbnail);
        }
        return;
    }
    launcher_services().start_game(game_id, "");
    hide_all_contexts();
}

// Hands the outcome to done once: directly with false when the dialog gives no file, otherwise
// through the change queue after the check. The closures hold copies of the game id and of the
// handle to the choosing flag, not the menu, so the work here does not depend on the menu staying
// alive.
void GameOptionsMenu::select_rom(std::function<void(bool)> done) {
    open_file_dialog([game = game_id, choosing = choosing_rom, done = std::move(done)](
                         bool success, const std::filesystem::path& path) mutable {
        if (!success) {
            *choosing = false;
            done(false);
            return;
        }
        // Reading and hashing the file takes frames, and the box waits for the user: neither may
        // hold up the UI thread, which draws the window.
        std::thread{[game = std::move(game), path, choosing = std::move(choosing), done = std::move(done)]() mutable {
            platform::set_current_thread_name("ROM Check");
            const vantor::RomValidation result = vantor::select_rom(path, game);
            const bool stored = result == vantor::RomValidation::ok;
            if (!stored) {
                // Shown from the checking thread, which waits here, so done(false) is queued only
                // after the user has closed the box.
                show_error(std::string{vantor::rom_validation_text(result)}.c_str());
                // Once its box is closed the user may choose again, before the answer's frame.
                *choosing = false;
            }
            // done changes elements, which belong to the UI thread, so it is queued for that
            // thread and not called here.
            config::queue_config_change([done = std::move(done), stored] { done(stored); });
        }}.detach();
    });
}

// The game's mod id is read when the entry is pressed, while the tab id is moved into the action,
// as the parameter does not outlive this call.
GameOption* GameOptionsMenu::add_config_option(const std::string& title, std::string tab_id) {
    return add_option(title, [this, tab_id = std::move(tab_id)] { open_config_tab(mod_game_id, tab_id); });
}

// The id given here, like "general" and "mods" below, is passed on to config::select_config_tab()
// as it stands, so renaming a tab's id means changing it here too.
GameOption* GameOptionsMenu::add_setup_controls_option(const std::string& title) {
    return add_config_option(title, "controls");
}

GameOption* GameOptionsMenu::add_settings_option(const std::string& title) {
    return add_config_option(title, "general");
}

GameOption* GameOptionsMenu::add_mods_option(const std::string& title) { return add_config_option(title, "mods"); }

GameOption* GameOptionsMenu::add_exit_option(const std::string& title) {
    // The service is looked up at the press and not when the entry is made, so a replacement
    // installed in between is the one that runs.
    return add_option(title, [] { launcher_services().quit(); });
}

// Services and globals ----------------------------------------------------------------------------

LauncherServices default_launcher_services() {
    LauncherServices defaults;
    defaults.count_enabled_game_modes = [](const std::string& mod_game_id) {
        return vantor::mods::count_custom_gamemode_mods(mod_game_id, false);
    };
    defaults.get_mod_details = [](const std::string& mod_game_id) {
        return vantor::mods::get_mod_details(mod_game_id);
    };
    // Either kind counts, so a mod that is only enabled automatically is reported as enabled too.
    defaults.is_mod_enabled_or_auto = [](const std::string& mod_id) {
        return vantor::mods::is_mod_enabled(mod_id) || vantor::mods::is_mod_auto_enabled(mod_id);
    };
    defaults.get_mod_thumbnail = [](const std::string& mod_id) { return vantor::mods::get_mod_thumbnail(mod_id); };
    defaults.get_latest_game_mode = [] { return vantor::mods::get_latest_game_mode(); };
    defaults.start_game = [](const std::string& game_id, const std::string& game_mode) {
        vantor::start_game(game_id, game_mode);
    };
    defaults.quit = [] { vantor::quit(); };
    return defaults;
}

// Replaces the whole set and not single services. To change one, start from
// default_launcher_services() and overwrite that member.
void set_launcher_services(LauncherServices replacement) { services() = std::move(replacement); }

const LauncherServices& launcher_services() { return services(); }

void set_launcher_game(std::string game_id) { launcher_game_id = std::move(game_id); }

void init_launcher() {
    launcher_context = create_context();
    // Needed by build_default_launcher(), whose menu and entries are created in whatever context
    // is open.
    const ContextScope scope{launcher_context};
    launcher_menu =
        launcher_context.create_element<LauncherMenu>(launcher_context.get_root_element(), launcher_context);
    build_default_launcher(*launcher_menu);
}

// Drops the references without destroying any element. From then on update_launcher() does
// nothing, and a ROM check still running no longer finds its context.
void release_launcher() {
    launcher_context = no_context;
    launcher_menu = nullptr;
}

ContextId get_launcher_context() { return launcher_context; }

LauncherMenu* get_launcher_menu() { return launcher_menu; }

void update_launcher() {
    std::function<void(LauncherMenu*)> callback;
    {
        // Only the copy is made under the lock. The callback runs without it, so it may itself
        // call set_launcher_callback(), and a slow one does not hold up a thread that installs
        // another.
        std::lock_guard lock{launcher_callback_mutex};
        callback = launcher_callback;
    }
    if (!callback || launcher_context == no_context) {
        return;
    }
    const ContextScope scope{launcher_context};
    callback(launcher_menu);
}

// Takes effect at the next update_launcher(); an empty function turns the callback off.
void set_launcher_callback(std::function<void(LauncherMenu*)> callback) {
    std::lock_guard lock{launcher_callback_mutex};
    launcher_callback = std::move(callback);
}

}  // namespace vantorui
