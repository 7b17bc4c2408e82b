// The replays of game modes 9 and 10: mode 9's view states and the two masks that the players
// share, mode 10's followed car chosen every 16 frames, and the HUDs' lap text.

#include "game/front_end_overlay.h"
#include "game/race_setup.h"
#include "scripted_race.h"

namespace {

using namespace presentation_test;
namespace address = game::address;

// The fixture gives player 1 a scripted race plus the data the replay HUDs read. The tests call
// the view and HUD routines directly through run_as when they need one routine alone, and use
// frame() when the object's whole step matters.
class ReplayRaces : public ScriptedRace {
protected:
    ReplayRaces() {
        // The letters N and M differ on purpose: both HUDs can be drawn in one frame, and the
        // letter alone tells the tests which mode drew a lap text.
        rdram.write_string(game::mode9_lap_format_800AA9CC, "N%d");
        rdram.write_string(game::mode9_laps_to_run_format_800AA9D0, "/%d");
        rdram.write_string(game::mode10_lap_format_800AA9D8, "M%d");
        rdram.write_string(game::mode10_laps_to_run_format_800AA9DC, "/%d");
        // The last two numbers come back in the drawn text as its position. LAPS is written at
        // 20,180 and appears at 20,196 in the full-screen layout, so that layout moves it down by
        // 16.
        write_caption(rdram, 110, 0x80610000, "LAPS", 20, 180);
        write_caption(rdram, 117, 0x80610010, "REPLAY", 30, 50);
        write_caption(rdram, 118, 0x80610020, "FIRST", 40, 0);
        write_caption(rdram, 119, 0x80610030, "BEHIND", 42, 0);
        // With both masks at 0 player 1 is neither relayed nor watched, the state in which the HUD
        // is drawn and the keys work.
        game::relay_players_u8_80160850.set(rdram.base(), 0);
        game::relay_players_next_u8_80160851.set(rdram.base(), 0);
        // The view update returns to this remembered camera in view state 0, so it must hold a
        // real camera before a test switches away from it.
        race.player.own_camera().set(race.player.camera_address().get());
        game::leader_laps_s16_8016090E.set(rdram.base(), 0);
    }
    // The value stays in the pad until it is written again, so a test must press 0 before it runs
    // a frame without input.
    void press(std::uint16_t buttons) { game::pad_pressed_u16_800F1410[0].set(rdram.base(), buttons); }
    std::uint8_t watch_mask() { return game::relay_players_next_u8_80160851.get(rdram.base()); }
};

// The presses go through the update one by one, then states 2 and 0 are set by hand to check which
// camera record each of them selects.
TEST_F(ReplayRaces, in_mode_9_c_left_cycles_the_trackside_views_and_c_up_returns_to_the_race_view) {
    struct Press {
        std::uint16_t buttons;
        std::uint8_t state;
        std::uint8_t watch;
    };
    // Each row starts from the state the row before left, so their order matters. C-left goes 0,
    // 1, 2 and then back to 1, not 0; in the last row C-up wins over a C-left pressed with it.
    const Press presses[] = {
        {game::pad_button::c_left, 1, 0},
        {game::pad_button::c_left, 2, 2},  // the shared trackside record watches player 1
        {game::pad_button::c_left, 1, 0},
        {game::pad_button::c_left, 2, 2},
        {game::pad_button::c_up, 0, 0},
        {game::pad_button::c_up | game::pad_button::c_left, 0, 0},
    };
    for (const Press& p : presses) {
        press(p.buttons);
        run_as(race.player.address(), update_mode9_view);
        EXPECT_EQ(race.player.view_state().get(), p.state);
        EXPECT_EQ(watch_mask(), p.watch);
    }
    // The last row left both buttons in the pad, and C-up would take the state set below straight
    // back to 0.
    press(0);
    race.player.view_state().set(2);
    run_as(race.player.address(), update_mode9_view);
    EXPECT_EQ(race.player.camera_address().get(), game::relay_view_8008E8F0) << "the shared trackside record";
    EXPECT_EQ(rdram.read_u16(game::relay_view_8008E8F0), 3u);
    EXPECT_EQ(game::watched_car_u16_8015FD54.get(rdram.base()), 0u);
    race.player.view_state().set(0);
    run_as(race.player.address(), update_mode9_view);
    EXPECT_EQ(race.player.camera_address().get(), race.player.own_camera().get());
    EXPECT_EQ(rdram.read_u16(race.player.own_camera().get()), 1u) << "the player's own camera in its number's mode";
}

// Bit 0 of each mask stands for player 1 and bit 1 for player 2. Being relayed takes away both the
// HUD and the keys, being watched only the keys.
TEST_F(ReplayRaces, in_mode_9_a_relayed_player_has_no_hud_and_no_keys_and_a_watched_one_no_keys) {
    struct Case {
        std::uint8_t relayed;
        std::uint8_t watched;
        bool hud;
        bool keys;
    };
    const Case cases[] = {
        {0x00, 0x00, true, true},
        {0x01, 0x00, false, false},
        {0x00, 0x01, true, false},
        {0x80, 0x00, true, false},  // keys off for everyone
        {0x02, 0x00, true, true},   // the other player relayed: the full-screen layout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.relayed} << "/" << int{c.watched});
        game::relay_players_u8_80160850.set(rdram.base(), c.relayed);
        game::relay_players_next_u8_80160851.set(rdram.base(), c.watched);
        // From state 0 a C-left that is obeyed gives 1 and an ignored one leaves 0, so the state
        // alone shows whether the keys work.
        race.player.view_state().set(0);
        press(game::pad_button::c_left);
        // The fake's call count grows over the rows, so the row's own calls are the difference
        // from this value.
        const std::size_t cameras = fakes.count("update_race_camera");
        // A new frame number keeps the texts of the row before out of frame_shows, which looks at
        // the last frame only.
        rig.fakes.begin_frame(++frame_number);
        run_as(race.player.address(), update_mode9_view);
        run_as(race.player.address(), draw_mode9_hud);
        EXPECT_EQ(race.player.view_state().get(), c.keys ? 1 : 0);
        EXPECT_EQ(frame_shows("N1"), c.hud);
        if ((c.relayed & 1) != 0) {
            EXPECT_EQ(fakes.count("update_race_camera") - cameras, 1u) << "its race camera keeps running";
        }
        if (c.relayed == 0x02) {
            EXPECT_TRUE(frame_shows("LAPS@20,196 8/3") && frame_shows("N1@32,204 7/3"));
        }
    }
}

// The player's place is changed between calls so that a choice made in any wrong frame would show
// up as an extra or a missing change.
TEST_F(ReplayRaces, in_mode_10_the_followed_car_is_chosen_in_the_first_frame_and_then_every_16) {
    const std::uint32_t leader_car = rig.create(address::empty_step, 0x1020, race.scene);
    game::race_car_objects_u32_801608E0[1].set(rdram.base(), leader_car);
    race.player.set_callback(address::start_mode10_player);
    // The start step runs once here, so the loop's frame 0 is the first view update after it.
    frame();
    std::vector<int> changes;
    std::uint32_t followed = race.player.followed_car().get();
    for (int f = 0; f < 40; ++f) {
        // The place flips every frame; at the choices it is 2, 1 and 2.
        const bool choice = f % 16 == 0;
        // Frames 0, 16 and 32 get places 2, 1 and 2; in between, even frames get 2 and odd ones 1.
        // A choice in every frame would already change the car at frame 1, where the place is 1.
        race.player.race_position().set(static_cast<std::int16_t>(choice ? (f / 16 % 2 == 0 ? 2 : 1) : (f % 2 == 0 ? 2 : 1)));
        run_as(race.player.address(), update_mode10_view);
        if (race.player.followed_car().get() != followed) {
            changes.push_back(f);
            followed = race.player.followed_car().get();
        }
    }
    EXPECT_EQ(changes, (std::vector<int>{0, 16, 32}));
    // The choice at frame 32 was made in place 2, which follows the other car; place 1 at frame 16
    // had moved away from it.
    EXPECT_EQ(followed, leader_car);
}

TEST_F(ReplayRaces, the_replays_lap_text_never_shows_less_than_1) {
    // The text is the leader's laps plus 1, held at 1 or more: -1 gives 0 and is raised to 1, 0
    // gives 1, and 2 gives 3.
    for (const auto& [leader, text] : {std::pair{-1, "1"}, std::pair{0, "1"}, std::pair{2, "3"}}) {
        SCOPED_TRACE(leader);
        game::leader_laps_s16_8016090E.set(rdram.base(), static_cast<std::int16_t>(leader));
        rig.fakes.begin_frame(++frame_number);
        run_as(race.player.address(), draw_mode9_hud);
        run_as(race.player.address(), draw_mode10_hud);
        EXPECT_TRUE(frame_shows(std::string("N") + text + "@32,100 7/3"));
        EXPECT_TRUE(frame_shows(std::string("M") + text + "@32,204 7/3"));
    }
}

// Both modes complete the same lap from the same state; only the step that runs differs, and with
// it the player's next step and the car's pending callback.
TEST_F(ReplayRaces, after_the_last_lap_mode_9_races_on_as_a_finisher_and_mode_10_hands_the_car_to_the_finish_drive) {
    struct Case {
        std::uint32_t race_step;
        std::uint32_t next;
        std::uint32_t car_pending;
    };
    const Case cases[] = {
        {address::mode9_race_step, address::mode9_race_step, 0},
        {address::mode10_race_step, address::mode10_race_over_step, address::auto_drive_start_step},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.race_step);
        // These writes undo what the row before changed: the scene byte had become 1 and the pause
        // mask 0, so without them the second row would pass on old values.
        rdram.write_u8(race.scene + 0x121, 0);
        game::pause_mask_u16_8015FC30.set(rdram.base(), 1);
        car(race).set_pending_callback(0);
        // The scripted lap raises this from 2 to 3, which is also the number the fixture writes as
        // the race's rule and the value expected in the leader's laps.
        race.player.laps_done().set(2);
        race.player.set_callback(c.race_step);
        frame(-1, true);
        EXPECT_EQ(step(), c.next);
        EXPECT_EQ(scene_byte(0x121), 1);
        EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 0);
        EXPECT_EQ(car(race).pending_callback(), c.car_pending);
        EXPECT_EQ(game::leader_laps_s16_8016090E.get(rdram.base()), 3);
    }
}

}  // namespace
