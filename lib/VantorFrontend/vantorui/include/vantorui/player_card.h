#pragma once

// One player slot of multiplayer input: a square frame with an icon for the slot's device
// (controller, keyboard, empty, or waiting for the next device) that jumps when the device is
// used. The assignment form is the small card of the player-assignment modal, which follows the
// pending list while an assignment runs; the settings form is the large card of the controls
// page, which follows the committed list and adds a choice of input profile and "Edit Profile".
// The card keeps no assignment state of its own: its owner calls `update` on every update.

#include <cstdint>
#include <functional>

#include "vantorui/button.h"
#include "vantorui/select.h"

namespace vantorui {

enum class PlayerIconState : std::uint32_t { Hidden = 0, Keyboard = 1, Controller = 2, Empty = 3, Waiting = 4 };

class PlayerCard : public Element {
public:
    PlayerCard(ResourceId resource_id, Element* parent, int player, bool is_assignment);
    ~PlayerCard() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "PlayerCard"; }

    void update();

    // The owner's: a profile was chosen (player, profile index); "Edit Profile" (player).
    void set_profile_selected_callback(std::function<void(int, int)> callback) {
        profile_selected_callback = std::move(callback);
    }
    void set_edit_profile_callback(std::function<void(int)> callback) { edit_profile_callback = std::move(callback); }
    // "Edit Profile" takes the focus at the card's next update.
    void request_edit_focus() { focus_edit_requested = true; }

    int get_player() const { return player; }
    bool is_assignment_card() const { return is_assignment; }
    PlayerIconState get_icon_state() const { return icon_state; }
    Element* get_frame() const { return frame; }
    Svg* get_icon() const { return icon; }
    PillButton* get_add_keyboard_pill() const { return add_keyboard_pill; }
    Button* get_edit_profile_button() const { return edit_profile_button; }
    Select* get_profile_select() const { return profile_select; }

private:
    // The list the card shows: a settings card the committed one, an assignment card the pending
    // one while players join.
    bool reads_pending() const;
    void update_icon();
    void update_next_slot(bool next);
    void update_colours(bool next);
    std::vector<SelectOption> profile_choices() const;

    Element* frame = nullptr;
    Svg* icon = nullptr;
    PillButton* add_keyboard_pill = nullptr;
    Button* edit_profile_button = nullptr;
    Select* profile_select = nullptr;
    int player;
    bool is_assignment;
    PlayerIconState icon_state = PlayerIconState::Hidden;
    bool was_next = false;
    bool focus_edit_requested = false;
    bool focus_is_programmatic = false;
    std::function<void(int, int)> profile_selected_callback;
    std::function<void(int)> edit_profile_callback;
};

}  // namespace vantorui
