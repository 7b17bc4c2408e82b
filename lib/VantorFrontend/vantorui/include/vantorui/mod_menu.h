#pragma once

// The "Mods" tab of the configuration modal: a list of the current game's mods (thumbnail, name,
// short description) that can be reordered by dragging, a details panel for the selected mod with
// its enable switch and "Configure", and a footer with "Install Mods", a refresh button and
// "Open Mods Folder". Every fact comes from the mod system (mod_services.h); the menu keeps
// nothing across visits. The page is built when the tab is entered and destroyed when it is
// left; at most one exists, and the update requests below reach it while it does.
//
// UI thread, in the configuration modal's context, but for the update requests (any thread) and
// the folder opener's own thread.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "vantor/config/config.h"
#include "vantor/mods/manifest.h"
#include "vantorui/element.h"

namespace vantorui {

class Button;
class IconButton;
class Modal;
class ModDetailsPanel;
class ModEntryButton;
class ModEntrySpacer;
class ModEntryView;

class ModMenu : public Element {
public:
    // Throws std::runtime_error while no game mod id is set.
    ModMenu(ResourceId resource_id, Element* parent);
    ~ModMenu() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ModMenu"; }

    // Releases the thumbnails, rescans the mods folder when asked and no game runs, and lists the
    // game's mods anew.
    void refresh_mod_list(bool rescan);
    void mod_selected(int index);
    void mod_dragged(std::uint32_t index, EventDrag drag);
    // Fills and opens the mod configuration dialog for the selected mod.
    void mod_configure_requested();
    // Switches the selected mod's texture pack when the option is the one that does; whether it is.
    bool apply_texture_pack_option(const vantor::config::ConfigOption& option, const vantor::config::ConfigValue& value);
    // "Install Mods": the chosen files are installed as if dropped on the window.
    void open_install_dialog();
    // The next update refreshes the list, rescanning the folder first when asked.
    void request_refresh(bool rescan) {
        refresh_requested = true;
        rescan_requested = rescan;
    }

    int get_selected_index() const { return selected_index; }
    const std::vector<ModEntryButton*>& get_entry_buttons() const { return entry_buttons; }
    const std::vector<ModEntrySpacer*>& get_entry_spacers() const { return entry_spacers; }
    const std::vector<vantor::mods::ModDetails>& get_mod_details() const { return mod_details; }
    ModDetailsPanel* get_details_panel() const { return details_panel; }
    Element* get_body() const { return body; }
    Element* get_empty_container() const { return empty_container; }
    Element* get_footer() const { return footer; }
    Button* get_install_button() const { return install_button; }
    IconButton* get_refresh_button() const { return refresh_button; }
    Button* get_folder_button() const { return folder_button; }
    ModEntryView* get_drag_view() const { return drag_view; }

private:
    void create_mod_list();
    void fill_entry(ModEntryView& view, const vantor::mods::ModDetails& mod) const;
    void mod_toggled(bool enabled);
    // The spacer that opens for the drag target: after the target when it lies below the
    // dragged entry, before it otherwise.
    ModEntrySpacer* gap_spacer(std::uint32_t dragged) const;

    Element* body = nullptr;
    Element* list_container = nullptr;
    Element* list_scroll_container = nullptr;
    ModDetailsPanel* details_panel = nullptr;
    Element* empty_container = nullptr;
    Element* footer = nullptr;
    Button* install_button = nullptr;
    IconButton* refresh_button = nullptr;
    Button* folder_button = nullptr;
    int selected_index = -1;
    std::vector<ModEntryButton*> entry_buttons;
    std::vector<ModEntrySpacer*> entry_spacers;  // before each entry, then two more
    std::vector<float> entry_positions;
    ModEntryView* drag_view = nullptr;
    float drag_start_y = 0.0f;
    float drag_start_top = 0.0f;
    std::uint32_t drag_target_index = 0;
    std::vector<vantor::mods::ModDetails> mod_details;
    std::set<std::string> loaded_thumbnails;
    std::string game_mod_id;
    bool refresh_requested = false;
    bool rescan_requested = false;
};

// "?/mods/<id>/thumb": the name a mod's thumbnail is queued under.
std::string mod_thumbnail_name(const vantor::mods::ModDetails& mod);

// The game whose mods the menu lists; set by the launcher before the tab is first built.
void update_game_mod_id(const std::string& mod_game_id);
const std::string& get_game_mod_id();

// Any thread: the menu, when there is one, refreshes its list at its next update (rescanning the
// mods folder first when asked). A rescan asked for while there is none is the next menu's first.
void update_mod_list(bool rescan);
// Any thread: the menu, when there is one, looks again at what a running game allows.
void refresh_mod_menu();
// The one mods page, or null.
ModMenu* get_mod_menu();
// The dialog that shows a mod's configuration; null until a mods page first made it.
Modal* get_mod_config_modal();
// The UI's teardown: the dialog is forgotten with its context, and a rescan no menu made.
void release_mod_menu();

// Opens the mods folder in the desktop's file manager from a detached thread and returns at once;
// std::system_error when no thread can be started.
void open_mods_folder();

namespace config {
// Adds the "mods" tab; start-up adds it last.
void create_mods_tab(const std::string& name);
}  // namespace config

}  // namespace vantorui
