/*
 * Drives player assignment with SDL events and virtual pads: presses collect pending players in
 * the order they arrive, and a commit makes them the real players and gives each a profile. The
 * boolean argument of the query functions chooses the list, true for pending and false for
 * committed. The tests also follow which events reach the UI hook in the meantime.
 */
#include <gtest/gtest.h>

#include "virtual_pads.h"

namespace vantorinput {
namespace {

using testing_pads::InputMappingTest;

class PlayerAssignmentTest : public InputMappingTest {
protected:
    void SetUp() override {
        InputMappingTest::SetUp();
        // The mode is shared by the whole process, so TearDown has to switch it back for later
        // tests.
        set_single_player_mode(false);
    }
    void TearDown() override {
        set_single_player_mode(true);
        InputMappingTest::TearDown();
    }
};

TEST_F(PlayerAssignmentTest, the_first_press_joins_player_zero_and_the_ui_then_hears_events_again) {
    testing_pads::VirtualPad& pad = plug_in();
    std::vector<uint32_t> forwarded;
    FrontendHooks hooks;
    hooks.queue_event = [&](const SDL_Event& event) { forwarded.push_back(event.type); };
    set_frontend_hooks(std::move(hooks));

    start_player_assignment();
    EXPECT_TRUE(can_add_pending_player());
    EXPECT_TRUE(is_next_pending_player(0));
    // This press is used up by the join and not forwarded. From then on can_add_pending_player is
    // false and events go to the UI again.
    handle_sdl_event(button_down(pad.instance_id(), SDL_CONTROLLER_BUTTON_B));
    EXPECT_TRUE(forwarded.empty());
    EXPECT_FALSE(can_add_pending_player());
    EXPECT_EQ(get_player_assignment(0, true).controller, get_controller_from_instance_id(pad.instance_id()));

    // Collecting goes on all the same: the key is forwarded and also joins the keyboard as player
    // 1.
    handle_sdl_event(key_down(SDL_SCANCODE_K));
    EXPECT_EQ(forwarded, std::vector<uint32_t>{SDL_KEYDOWN});
    EXPECT_EQ(get_player_device(1, true), InputDevice::Keyboard);
    // Button-up events reach the UI whatever the assignment does.
    SDL_Event up = button_down(pad.instance_id(), SDL_CONTROLLER_BUTTON_B);
    up.type = SDL_CONTROLLERBUTTONUP;
    start_player_assignment();
    handle_sdl_event(up);
    EXPECT_EQ(forwarded.back(), SDL_CONTROLLERBUTTONUP);
}

TEST_F(PlayerAssignmentTest, the_keyboard_joins_once_arrows_never_join_and_escape_stops_collecting) {
    start_player_assignment();
    handle_sdl_event(key_down(SDL_SCANCODE_LEFT));
    handle_sdl_event(key_down(SDL_SCANCODE_UP));
    EXPECT_FALSE(pending_has_keyboard_player());

    handle_sdl_event(key_down(SDL_SCANCODE_A));
    const uint64_t joined = get_player_assignment(0, true).last_activity;
    // The keyboard is already player 0, so a second key adds nobody. Its activity time may be
    // renewed but never goes back, and equal times are accepted because both presses can fall on
    // one clock tick.
    handle_sdl_event(key_down(SDL_SCANCODE_B));
    EXPECT_TRUE(is_player_index_assigned(0, true));
    EXPECT_FALSE(is_player_index_assigned(1, true));
    EXPECT_GE(get_player_assignment(0, true).last_activity, joined);

    // Escape ends collecting but keeps the pending player; without a commit the player count stays
    // 0.
    handle_sdl_event(key_down(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(is_assigning_players());
    EXPECT_TRUE(has_enough_pending_players());
    EXPECT_EQ(get_player_count(), 0u);
}

TEST_F(PlayerAssignmentTest, committing_gives_players_their_profiles_and_closes_the_modal_at_the_next_event) {
    testing_pads::VirtualPad& pad = plug_in();
    SDL_GameController* controller = get_controller_from_instance_id(pad.instance_id());
    int closes = 0;
    FrontendHooks hooks;
    hooks.close_assign_players_modal = [&] { ++closes; };
    set_frontend_hooks(std::move(hooks));

    start_player_assignment();
    handle_sdl_event(key_down(SDL_SCANCODE_SPACE));
    handle_sdl_event(button_down(pad.instance_id(), SDL_CONTROLLER_BUTTON_A));
    commit_player_assignment();

    EXPECT_EQ(get_player_count(), 2u);
    EXPECT_EQ(get_player_device(0, false), InputDevice::Keyboard);
    EXPECT_EQ(get_player_device(1, false), InputDevice::Controller);
    EXPECT_EQ(get_player_device(5, false), InputDevice::None);
    // The keyboard player gets the multiplayer profile of its own index, the controller player the
    // profile linked to that controller.
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Keyboard), find_input_profile(get_keyboard_mp_profile_key(0)));
    EXPECT_EQ(get_player_profile_index(1, InputDevice::Controller), get_controller_profile_index(controller));
    // The commit itself must not call the hook; the close is carried out while the next event is
    // handled.
    EXPECT_EQ(closes, 0);

    handle_sdl_event(user_event());
    EXPECT_EQ(closes, 1);
}

TEST_F(PlayerAssignmentTest, committing_nobody_leaves_no_player_assigned) {
    start_player_assignment();
    commit_player_assignment();
    EXPECT_EQ(get_player_count(), 0u);
    EXPECT_FALSE(has_enough_players());
    EXPECT_FALSE(is_player_index_assigned(0, false));
}

}  // namespace
}  // namespace vantorinput
