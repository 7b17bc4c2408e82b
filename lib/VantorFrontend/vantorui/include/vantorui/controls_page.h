#pragma once

// The controls tab's page: it edits the input profiles, two bindings per bindable game input,
// straight in the profile store (the tab saves "controls.json" when it is left). In single-player
// mode it edits the single-player controller or keyboard profile, chosen with a switch in the
// footer. In multiplayer mode it first shows a card per player slot with "Assign players"; a
// card's "Edit Profile" opens the mapping editor for the profile that player uses with its
// device, and "Go back" returns to the cards. The mode and the player count are read once, when
// the page is made.

#include <cstdint>
#include <string>
#include <vector>

#include "vantorui/binding_rows.h"
#include "vantorui/config_page.h"
#include "vantorui/player_card.h"
#include "vantorui/toggle.h"

namespace vantorui {

struct InputSection {
    std::string title;
    std::vector<GameInputContext> inputs;
};

class ConfigPageControls : public ConfigPage {
public:
    ConfigPageControls(ResourceId resource_id, Element* parent);
    ~ConfigPageControls() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ConfigPageControls"; }

    // The page renders again at its next update.
    void request_update() { ++requested_counter; }

    bool is_multiplayer() const { return multiplayer; }
    bool is_editing() const { return editing; }
    std::int32_t get_selected_player() const { return selected_player; }
    std::int32_t get_edited_profile() const { return edited_profile; }
    const std::vector<PlayerCard*>& get_player_cards() const { return player_cards; }
    const std::vector<GameInputRowsWrapper*>& get_section_wrappers() const { return section_wrappers; }
    const std::vector<GameInputRow*>& get_rows() const { return rows; }
    IconToggle* get_device_toggle() const { return device_toggle; }
    Element* get_description() const { return description; }
    Label* get_header_title() const { return header_title; }
    Button* get_go_back_button() const { return go_back_button; }
    Button* get_assign_players_button() const { return assign_players_button; }

private:
    void render_header();
    void render_body();
    void render_body_players();
    void render_footer();
    void render_control_mappings();
    void build_input_sections();
    void update_control_mappings();
    // The edited profile's device: the selected player's committed one, or the switch's.
    InputDevice edited_device() const;
    std::int32_t single_player_profile() const;
    const GameInputContext* find_input_context(GameInput input) const;

    void edit_player(int player);
    void choose_profile(int player, int profile);
    void start_scan(GameInput input, int slot);

    std::uint32_t rendered_counter = 0;
    std::uint32_t requested_counter = 0;
    std::int32_t selected_player = 0;
    std::int32_t edited_profile = -1;
    std::size_t player_count = 1;
    bool multiplayer = false;
    bool editing = true;
    InputDevice device = InputDevice::Controller;
    bool scan_pending = false;
    bool scanned_menu_input = false;
    bool focus_first_binding = false;
    bool refocus_card = false;
    InputSection game_section{"", {}};
    InputSection menu_section{"Menu Inputs", {}};
    std::vector<InputSection> further_sections;
    std::vector<PlayerCard*> player_cards;
    std::vector<GameInputRowsWrapper*> section_wrappers;
    std::vector<GameInputRow*> rows;
    IconToggle* device_toggle = nullptr;
    Element* description = nullptr;
    Label* header_title = nullptr;
    std::string header_title_text;
    Button* go_back_button = nullptr;
    Button* assign_players_button = nullptr;
};

// The page that exists now, or null; the input mapping asks it to render again when the player
// assignment ends.
ConfigPageControls* get_current_controls_page();

}  // namespace vantorui
