// The pause menu: its texts and layouts by game mode, the highlight's moves with and without wrap,
// the pad that steers, and what each confirmed option reports.

#include <gtest/gtest.h>

#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/scheduler.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;
namespace address = game::address;
using testsupport::RoutineCall;
namespace button = testsupport::button;

constexpr std::uint32_t menu_id = 0xFFF0;

class PauseMenu : public PresentationTest {
protected:
    // Pause state 1 stands for a pause by the first pad, the same pairing the steering test spells
    // out as 1 to pad 0. Tests that need another pad overwrite it before they open a menu.
    PauseMenu() {
        fakes.bind(address::resume_sounds, "resume_sounds");
        rdram.write_string(game::pause_menu_name_800AAB88, "PAUSE");
        game::pause_state_u8_800DB24D.set(rdram.base(), 1);
    }

    // Writes the mode, sub mode and detail before the frame runs, because the menu's init step
    // chooses its heading and layout from them. When it returns that step has run once, so the
    // layout, the heading and the first frame's elements can be checked straight away.
    game::PauseMenu open(std::int16_t mode, std::int16_t sub_mode = 0, std::uint16_t detail = 0) {
        game::game_mode_s16_800E884C.set(rdram.base(), mode);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), sub_mode);
        game::quit_option_u16_8015FD84.set(rdram.base(), detail);
        const game::PauseMenu menu{rdram.base(), rig.create(address::init_pause_menu, menu_id)};
        rig.run_frame();
        return menu;
    }
    // The picture number k of a text halfword in language 0.
    std::uint16_t picture(const game::PauseMenu& menu, std::uint32_t row) const { return menu.text(row).get() >> 8; }
    std::size_t move_sounds() const { return rig.fakes.calls_to("play_sound_effect").size(); }
    // Each press is followed by exactly one frame, so a test can check the cursor after every
    // single move.
    void press(std::uint16_t buttons, std::uint32_t pad = 0) {
        rig.press(buttons, pad);
        rig.run_frame();
    }

    testsupport::RecordingFakes fakes{rdram};
};

TEST_F(PauseMenu, outside_game_mode_1_it_shows_three_options_at_their_places_and_stops_every_sound) {
    const game::PauseMenu menu = open(2);
    std::vector<std::pair<std::int32_t, std::int32_t>> places;
    for (const testsupport::Element2d& element : rig.fakes.frame().elements) {
        places.emplace_back(element.x, element.y);
        EXPECT_EQ(element.font, 9);
        EXPECT_EQ(element.palette, 7);
    }
    // Four elements for three options: the first place is the heading's, the other three belong to
    // the options in rows 1 to 3.
    EXPECT_EQ(places, (std::vector<std::pair<std::int32_t, std::int32_t>>{{118, 80}, {148, 104}, {142, 128}, {118, 152}}));
    EXPECT_EQ(menu.layout().get(), game::PauseMenu::three_options);
    EXPECT_EQ(picture(menu, 0), 1);
    EXPECT_EQ(rig.fakes.calls_to("stop_all_sounds").size(), 1u);
    // The option rows are checked after one more frame. Each option has one picture when selected
    // and another when not: with option 0 selected rows 2 and 3 show 5 and 8, while the wrap test
    // sees 6 and 9 there once the cursor is on them.
    rig.run_frame();
    EXPECT_EQ(picture(menu, 1), 4) << "option 0 selected";
    EXPECT_EQ(picture(menu, 2), 5);
    EXPECT_EQ(picture(menu, 3), 8);
}

TEST_F(PauseMenu, game_mode_1_chooses_its_heading_by_sub_mode_and_detail) {
    struct Case {
        std::int16_t sub_mode;
        std::uint16_t detail;
        std::uint16_t heading;
    };
    // The detail counts only from the value 2 in these cases: with sub mode 1, details 0 and 1
    // both give heading 2 and detail 2 gives heading 7. Sub modes 2 and 4 give heading 1, and sub
    // mode 3 gives 2 like sub mode 1.
    for (const Case c : {Case{1, 0, 2}, Case{1, 1, 2}, Case{1, 2, 7}, Case{2, 0, 1}, Case{3, 0, 2}, Case{4, 0, 1}}) {
        const game::PauseMenu menu = open(1, c.sub_mode, c.detail);
        EXPECT_EQ(picture(menu, 0), c.heading) << c.sub_mode << "/" << c.detail;
        EXPECT_EQ(menu.layout().get(), game::PauseMenu::two_options);
        EXPECT_EQ(rig.fakes.frame().elements.size(), 3u) << "no third option";
        // The menu is ended through its own callback, and the frame after it lets the kill step
        // run. Otherwise the old menu would still draw in the next case and spoil the count of
        // three elements.
        menu.set_callback(address::kill_current_object);
        rig.run_frame();
    }
}

TEST_F(PauseMenu, two_options_do_not_wrap_and_three_options_wrap_with_the_move_sound) {
    const game::PauseMenu two = open(1, 2);
    press(button::up);
    EXPECT_EQ(two.cursor().get(), 0);
    EXPECT_EQ(move_sounds(), 0u);
    press(button::down);
    EXPECT_EQ(two.cursor().get(), 1);
    press(button::down);
    EXPECT_EQ(two.cursor().get(), 1);
    // Three presses but one sound: up at option 0 and down at option 1 leave the cursor where it
    // is and stay silent.
    EXPECT_EQ(move_sounds(), 1u);
    EXPECT_EQ(picture(two, 2), 6) << "option 1 selected";
    two.set_callback(address::kill_current_object);
    rig.run_frame();

    const game::PauseMenu three = open(3);
    // Up from option 0 wraps to option 2, and the down that follows wraps from 2 back to 0.
    press(button::up);
    EXPECT_EQ(three.cursor().get(), 2);
    EXPECT_EQ(picture(three, 3), 9);
    press(button::down);
    EXPECT_EQ(three.cursor().get(), 0);
    // The recorded calls run on across both menus: one move in the two-option menu and two wraps
    // in the three-option menu make three identical entries.
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect"),
              (std::vector<RoutineCall>{{"play_sound_effect", {4, 2, 128}}, {"play_sound_effect", {4, 2, 128}},
                                        {"play_sound_effect", {4, 2, 128}}}));
}

TEST_F(PauseMenu, the_pad_that_paused_steers_and_the_first_pad_steers_when_both_paused) {
    // Pairs of pause state and steering pad: state 1 gives pad 0, state 2 gives pad 1, and state
    // 3, both pads, gives pad 0.
    for (const auto& [paused, steering] : {std::pair{1u, 0u}, {2u, 1u}, {3u, 0u}}) {
        game::pause_state_u8_800DB24D.set(rdram.base(), static_cast<std::uint8_t>(paused));
        const game::PauseMenu menu = open(2);
        // The other pad presses first. The cursor must still be 0 after it, so the later move to 1
        // can come only from the steering pad.
        press(button::down, 1 - steering);
        EXPECT_EQ(menu.cursor().get(), 0) << paused;
        press(button::down, steering);
        EXPECT_EQ(menu.cursor().get(), 1) << paused;
        menu.set_callback(address::kill_current_object);
        rig.run_frame();
    }
}

TEST_F(PauseMenu, resuming_ends_at_once_and_the_other_options_report_after_the_fade_has_covered_the_screen) {
    struct Case {
        std::int16_t mode, sub_mode;
        int downs;
        std::uint8_t flag;
    };
    // The same option can report different flags. Option 1 gives 0x40 in mode 1 with sub modes 1
    // and 3, but 0x20 with sub mode 2 and in mode 4. Option 0 gives 0x10 in either layout, and
    // 0x80 takes two downs to option 2.
    const Case cases[] = {{1, 1, 0, 0x10}, {2, 0, 0, 0x10}, {1, 1, 1, 0x40}, {1, 3, 1, 0x40},
                          {1, 2, 1, 0x20}, {4, 0, 1, 0x20}, {5, 0, 2, 0x80}};
    for (const Case& c : cases) {
        // The case before left its flag in the pause state, for example 0x11 after resuming, so
        // each case starts again from 1.
        game::pause_state_u8_800DB24D.set(rdram.base(), 1);
        rig.fakes.init_2d_layers();
        const game::PauseMenu menu = open(c.mode, c.sub_mode);
        for (int i = 0; i < c.downs; ++i) {
            press(button::down);
        }
        // The rig keeps its calls from earlier cases, so resuming is checked against the count
        // taken just before the press.
        const std::size_t fades = rig.fakes.calls_to("start_fade_out").size();
        press(button::a);
        EXPECT_EQ(fakes.count("resume_sounds"), 1u);
        fakes.calls.clear();
        if (c.flag == 0x10) {
            EXPECT_EQ(game::pause_state_u8_800DB24D.get(rdram.base()), 0x11);
            EXPECT_EQ(rig.fakes.calls_to("start_fade_out").size(), fades) << "resuming never fades";
            EXPECT_EQ(menu.callback(), address::kill_current_object);
        } else {
            EXPECT_EQ(rig.fakes.calls_to("start_fade_out").back(), (RoutineCall{"start_fade_out", {255, 255, 255, 16}}));
            // The flag must wait until the fade layer is held, at most 40 frames on. It is then
            // joined to the state two frames later: flag 0x40 turns 1 into 0x41.
            rig.run_until([&] { return game::fade_state_s16_8015FC0C.get(rdram.base()) == game::layer_held; }, 40);
            EXPECT_EQ(game::pause_state_u8_800DB24D.get(rdram.base()), 1) << "nothing before the cover";
            rig.run_frames(2);
            EXPECT_EQ(game::pause_state_u8_800DB24D.get(rdram.base()), 1 | c.flag) << c.mode << "/" << c.sub_mode;
        }
        rig.run_frames(2);
        EXPECT_EQ(rig.object_with_id(menu_id), 0u);
    }
}

}  // namespace
