#pragma once

// The dialog in which the players of multiplayer claim their slots. While the input mapping runs
// a player assignment, each controller whose button is pressed, or the keyboard, becomes the next
// pending player; the dialog shows one assignment card per slot and the buttons that keep the
// players, restart the assignment or commit it. It never reads devices itself. It lives alone in
// a context of its own, made once at the UI's start; the controls page opens it and the input
// mapping closes it once a cancel or commit asked for that.

#include <vector>

#include "vantorui/player_card.h"

namespace vantorui {

class AssignPlayersModal : public Element {
public:
    AssignPlayersModal(ResourceId resource_id, Element* parent);
    ~AssignPlayersModal() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "AssignPlayersModal"; }

    // The cards again, for the current maximum player count.
    void build_cards();
    void update_buttons();
    void set_open(bool open) { is_open = open; }
    bool get_open() const { return is_open; }

    Element* get_cards_area() const { return cards_area; }
    Element* get_focus_holder() const { return focus_holder; }
    const std::vector<PlayerCard*>& get_cards() const { return cards; }
    Button* get_keep_button() const { return keep_button; }
    Button* get_retry_button() const { return retry_button; }
    Button* get_confirm_button() const { return confirm_button; }

private:
    void restart();
    // The invisible focus target that keeps Accept from reaching a button while none may be used.
    void engage_focus_holder();
    void release_focus_holder();

    bool is_open = false;
    Element* cards_area = nullptr;
    Element* focus_holder = nullptr;
    std::vector<PlayerCard*> cards;
    Button* keep_button = nullptr;
    Button* retry_button = nullptr;
    Button* confirm_button = nullptr;
};

// The UI's start, once, after the prompt: the modal's context and the modal.
void init_assign_players_modal();
// The UI's teardown: the modal is forgotten with its context.
void release_assign_players_modal();
// Nothing while the modal does not exist. Steps out of the caller's context and back.
void open_assign_players_modal();
void close_assign_players_modal();
ContextId get_assign_players_modal_context();
AssignPlayersModal* get_assign_players_modal();

}  // namespace vantorui
