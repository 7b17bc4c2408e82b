#pragma once

// The game-mode menu: a full-screen list inside the launcher of the base game and every enabled
// mod that brings a game mode of its own, each with a thumbnail and a name. Choosing an entry
// starts the game in that mode (the base game's is empty); "Go back", Back and Toggle return to
// the launcher's entries. The mode chosen last is preselected.
//
// UI thread, with the launcher's context open.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "vantorui/basic_elements.h"

namespace vantorui {

class GameModeOption : public Element {
public:
    GameModeOption(ResourceId resource_id, Element* parent, std::function<void(const std::string&)> pressed,
                   std::string game_mode_id, const std::string& display_name, const std::string& thumbnail_source);
    ~GameModeOption() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "GameModeOption"; }

    const std::string& get_game_mode_id() const { return game_mode_id; }
    Label* get_name_label() const { return name_label; }
    Image* get_image() const { return image; }
    // The next focus scrolls the entry into view at once instead of smoothly.
    void set_instant_scroll(bool instant) { instant_scroll = instant; }

private:
    std::string game_mode_id;
    std::function<void(const std::string&)> pressed_callback;
    Image* image = nullptr;
    Element* text_container = nullptr;
    Label* name_label = nullptr;
    Style hover_style{no_resource};
    Style focus_style{no_resource};
    bool instant_scroll = false;
};

class GameModeMenu : public Element {
public:
    GameModeMenu(ResourceId resource_id, Element* parent);
    ~GameModeMenu() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "GameModeMenu"; }

    // Shows the menu; the entries are built at its next update.
    void open_for_game(const std::string& game_id, const std::string& display_name,
                       std::span<const std::uint8_t> thumbnail);
    void close();
    void make_options();
    void start_selected_mode();

    const std::vector<GameModeOption*>& get_options() const { return options; }
    const std::string& get_selected_mode() const { return selected_mode; }
    const std::unordered_set<std::string>& get_loaded_thumbnails() const { return loaded_thumbnails; }

private:
    void release_thumbnails();
    void scroll_to_selected();

    Element* frame = nullptr;
    Element* list_container = nullptr;
    std::vector<GameModeOption*> options;
    bool rebuild_requested = false;
    std::int32_t scroll_countdown = 0;
    std::string game_id;
    std::string display_name;
    std::span<const std::uint8_t> thumbnail;
    std::string selected_mode;
    std::unordered_set<std::string> loaded_thumbnails;
};

}  // namespace vantorui
