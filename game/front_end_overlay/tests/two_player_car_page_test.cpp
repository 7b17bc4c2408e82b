// The simultaneous two-player car page: its controller, both players' sides with their previews,
// and the sides' strips of sprites.

#include <gtest/gtest.h>

#include "front_end_fixture.h"
#include "game/graphics.h"

namespace {

using namespace front_end_test;
using game::MenuState;
using testsupport::RoutineCall;
namespace address = game::address;

// The second side's ids sit 0x10 above the first's: strip sprites from 0x4B30 and 0x4B40, options
// from 0x4B80 and 0x4B90. They all lie in 0x4B00 to 0x4BFF, the range the page names for killing
// when it is left.
constexpr std::uint32_t first_side_id = 0x4B10;
constexpr std::uint32_t second_side_id = 0x4B20;
constexpr std::uint32_t first_view = 0x801C0408;
constexpr std::uint32_t second_view = 0x801C0468;

// Gives the machine two pads and fixed menu cursors, then lets a test read the page through the
// side objects, the shared status word and the recorded draws.
class TwoPlayerCarPage : public FrontEndTest {
protected:
    TwoPlayerCarPage() {
        rig.set_pad_count(2);
        menus().set_value(MenuState::main_cursor, 2);
        menus().set_value(MenuState::two_player_cursor, 0);
    }
    // Slides in from a page at rest at 576, taking 19 steps until the controller takes over. The
    // count is a non-fatal expectation, so a wrong one is reported and the calling test still goes
    // on.
    std::uint32_t on_page() {
        const std::uint32_t entry = resting_page(576.0, address::slide_to_two_player_car_page);
        EXPECT_EQ(run_until_step(entry, address::run_two_player_car_page), 19);
        return entry;
    }
    game::PreviewCarModel side(std::uint32_t id) { return {rdram.base(), rig.object_with_id(id)}; }
    // Bits 0x01 and 0x02 mean that player 1 or player 2 has chosen both values; 0x20 means that
    // player 2 has backed out of the car choice. Thus 0x21 is player 1 chosen and player 2 backed
    // out.
    std::uint16_t status() { return static_cast<std::uint16_t>(menus().value(MenuState::two_player_car_status)); }
    // Both buttons pressed in one frame, on pads 0 and 1.
    void press_both(std::uint16_t first, std::uint16_t second) {
        // A pad that should stay idle gets 0. Both presses come before the one frame, so neither
        // side sees its button a frame ahead of the other.
        rig.press(first, 0);
        rig.press(second, 1);
        rig.run_frame();
    }
    // Draw order is kept, which lets a test tell apart sprites that share an id; draws_of reaches
    // back over earlier frames as well.
    std::vector<testsupport::SpriteDraw> last_frame_draws(std::uint32_t id) const {
        std::vector<testsupport::SpriteDraw> out;
        for (const auto& draw : rig.fakes.frame().sprites) {
            if (draw.id == id) {
                out.push_back(draw);
            }
        }
        return out;
    }
};

TEST_F(TwoPlayerCarPage, the_sides_take_their_places_and_anchor_their_strips_from_the_side_within_one_page) {
    const std::uint32_t entry = resting_page(576.0, address::slide_to_two_player_car_page);
    rig.run_frame();
    EXPECT_EQ(side(second_side_id).position().x().get(), -96.0);
    EXPECT_EQ(side(first_side_id).position().x().get(), 96.0);
    EXPECT_EQ(side(second_side_id).palette_offset().get(), 243);
    EXPECT_EQ(side(second_side_id).views().get(), 2);
    EXPECT_EQ(side(first_side_id).views().get(), 1);
    EXPECT_EQ(side(second_side_id).model_data().get(), 0x801C0520u);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(scroller(entry).alpha_step(), -14);
    EXPECT_EQ(rig.fakes.calls_to("copy_light_set"),
              (std::vector<RoutineCall>{{"copy_light_set", {0x8011A5A0, 0x801C04E0, 1}}}));
    rig.run_frame();
    EXPECT_EQ(side(second_side_id).position().x().get(), 144.0);
    EXPECT_EQ(side(first_side_id).position().x().get(), 0.0);
    EXPECT_EQ(side(first_side_id).position().y().get(), first_strip_y);
    // Descriptor x 100 with the side at 144 is 244 into the page heading for 864.
    EXPECT_EQ(sprite(rig.object_with_id(0x4B41)).anchor(), 244.0f + 864.0f);
    EXPECT_EQ(sprite(rig.object_with_id(0x4B31)).anchor(), strip_picture_x + 864.0f);

    // Two frames have run already, so 17 more make the 19 that on_page counts.
    EXPECT_EQ(run_until_step(entry, address::run_two_player_car_page), 17);
    EXPECT_EQ(last_drawn_x(0x4B41), 244.0);
    EXPECT_EQ(last_drawn_x(0x4B31), strip_picture_x);
    EXPECT_EQ(rig.fakes.draws_of(0x4B41).front().animation, car_picture(0, 0)) << "table entry 0 at once";
    EXPECT_EQ(rig.fakes.draws_of(0x4B43).back().animation, car_picture(2, 0));
    // Taking 0x10 from the id gives the first side's matching sprite, 0x4B34 for 0x4B44, which
    // keeps offset 0 where the second side's has 243.
    for (const std::uint32_t id : {0x4B44u, 0x4B45u}) {
        EXPECT_EQ(rig.fakes.draws_of(id).back().palette_offset, 243);
        EXPECT_EQ(rig.fakes.draws_of(id - 0x10).back().palette_offset, 0);
    }
    EXPECT_EQ(rig.fakes.draws_of(0x4B41).back().palette_offset, 0) << "the pictures keep theirs";
    // Both markers (one id) stand 8 above their pictures, lifted by their side's row; they run
    // before their pictures, so they stand where the pictures stood a frame before.
    rig.run_frame();
    const auto markers = last_frame_draws(0x4B30);
    // Fatal, since the lines below index both markers. The first side's comes first; the second
    // side's row adds nothing to its height, so it stands at 120 - 8 = 112.
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].y, 120.0 + first_strip_y - 8.0);
    EXPECT_EQ(markers[0].palette_offset, 0);
    EXPECT_EQ(markers[1].y, 112.0);
    EXPECT_EQ(markers[1].palette_offset, 243);
    EXPECT_EQ(markers[1].x, 244.0);
}

TEST_F(TwoPlayerCarPage, each_side_chooses_a_car_then_its_second_value_and_tells_the_page) {
    const std::uint32_t entry = on_page();
    rig.press(button::left, 1);
    rig.run_frame();
    // Left from 0 wraps to 13, the last of fourteen cars. The cursors lie two bytes apart, so + 2
    // is player 2's, and the model set is the cursor plus one.
    EXPECT_EQ(menus().value(MenuState::player_car_cursors + 2), 13);
    EXPECT_EQ(side(second_side_id).model_set().get(), 14);
    EXPECT_EQ(rig.fakes.draws_of(0x4B41).back().animation, car_picture(0, 13)) << "in the same frame";
    EXPECT_EQ(rig.fakes.draws_of(0x4B31).back().animation, car_picture(0, 0));

    // Set before A is pressed, since confirming the car brings the second value in: entry 1 puts
    // the model data 8 bytes past 0x801C0520, the address an untouched second side has.
    menus().set_value(MenuState::player_second_choice_cursors, 1);
    rig.press(button::a, 0);
    rig.run_frame();
    EXPECT_EQ(side(first_side_id).model_data().get(), 0x801C0528u);
    EXPECT_EQ(side(first_side_id).side_state().get(), 1);
    EXPECT_NE(rig.object_with_id(0x4B81), 0u);
    EXPECT_NE(rig.object_with_id(0x4B82), 0u);
    // The second A settles the side. Its bit goes into the status and its state becomes 2, but the
    // page stays on its controller because player 2 has not chosen.
    rig.press(button::a, 0);
    rig.run_frame();
    EXPECT_EQ(status(), 0x01);
    EXPECT_EQ(rdram.read_u16(0x8015FD98), 1);
    EXPECT_EQ(side(first_side_id).side_state().get(), 2);
    EXPECT_EQ(scroller(entry).callback(), address::run_two_player_car_page);
}

TEST_F(TwoPlayerCarPage, b_on_a_second_choice_removes_that_sides_options_only) {
    on_page();
    press_both(button::a, button::a);
    rig.run_frame();
    press_both(0, button::b);
    EXPECT_EQ(rig.fakes.calls_to("queue_object_kill_range").back(),
              (RoutineCall{"queue_object_kill_range", {0x4B90, 0x4B9F}}));
    EXPECT_EQ(rig.object_with_id(0x4B91), 0u);
    EXPECT_NE(rig.object_with_id(0x4B81), 0u);
    EXPECT_EQ(side(second_side_id).model_data().get(), 0x801C0520u);
    // State 1 does not by itself mean that the options are open: after B the side is back at its
    // car step with the state still 1. The step, held in the object's first word, tells the two
    // apart.
    EXPECT_EQ(side(second_side_id).side_state().get(), 1) << "kept";
    EXPECT_EQ(rdram.read_u32(rig.object_with_id(second_side_id)), address::choose_player2_car);
}

TEST_F(TwoPlayerCarPage, the_page_stores_both_cars_and_moves_on_61_frames_after_it_sees_both_chosen) {
    const std::uint32_t entry = on_page();
    rig.press(button::right, 0);
    rig.press(button::left, 1);
    rig.run_frame();
    press_both(button::a, button::a);
    press_both(button::a, button::a);
    EXPECT_EQ(status(), 0x03);
    // The controller acts on the status a frame later. It stores cursor plus one: 1 becomes 2 for
    // player 1, and 13 becomes 14 for player 2.
    rig.run_frame();
    EXPECT_EQ(rdram.read_u16(0x800E8850), 2);
    EXPECT_EQ(rdram.read_u16(0x800E8852), 14);
    EXPECT_EQ(scroller(entry).callback(), address::wait_then_leave_two_player_car_page);
    EXPECT_EQ(run_until_step(entry, address::slide_to_course_page), 61);
    EXPECT_EQ(scroller(entry).kill_low(), 0x4B00);
    EXPECT_EQ(scroller(entry).kill_high(), 0x4BFF);
    EXPECT_EQ(scroller(entry).alpha_step(), 14);
    EXPECT_EQ(menus().routine(MenuState::course_back_routine), address::slide_back_to_two_player_car_page);
}

TEST_F(TwoPlayerCarPage, backing_out_leaves_the_page_only_while_neither_player_has_chosen) {
    const std::uint32_t entry = on_page();
    press_both(button::a, button::a);
    press_both(button::a, 0);
    press_both(0, button::b);  // player 2 backs out of the second choice...
    press_both(0, button::b);  // ...and of the car
    EXPECT_EQ(status(), 0x21);
    // Two frames give the controller time to act on 0x20; player 1's 0x01 beside it holds the page
    // back.
    rig.run_frames(2);
    EXPECT_EQ(scroller(entry).callback(), address::run_two_player_car_page) << "player 1 has chosen";

    // Player 2's backed-out bit stays: once player 1 reopens the second value, neither has chosen.
    press_both(button::b, 0);
    EXPECT_EQ(status(), 0x20);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).callback(), address::slide_back_to_two_player_page);
    EXPECT_EQ(scroller(entry).kill_low(), 0x4B00);
    EXPECT_EQ(scroller(entry).alpha_step(), 14);
}

TEST_F(TwoPlayerCarPage, a_car_confirmed_after_backing_out_clears_the_backed_out_bit) {
    on_page();
    rig.press(button::b, 1);
    rig.run_frame();
    EXPECT_EQ(status(), 0x20);
    rig.press(button::a, 1);
    rig.run_frame();
    // Confirming a car sets no chosen bit yet: the status falls to 0x00, not to 0x02, which waits
    // for the second value.
    EXPECT_EQ(status(), 0x00);
}

TEST_F(TwoPlayerCarPage, a_chosen_side_reopens_only_on_a_newly_pressed_b) {
    on_page();
    rig.press(button::a, 0);
    rig.run_frame();
    rig.press(button::a, 0);
    rig.run_frame();
    const std::uint32_t first = rig.object_with_id(first_side_id);
    EXPECT_EQ(rdram.read_u32(first), address::hold_player1_car_choice);
    // A is new and B is merely held, so a side that looked at held buttons would reopen here.
    rig.press(button::a, 0);
    rig.hold(button::b, 0);
    rig.run_frame();
    EXPECT_EQ(rdram.read_u32(first), address::hold_player1_car_choice);
    EXPECT_EQ(status(), 0x01);
    // Letting go first makes the next B a fresh press. It reopens the second value, not the car,
    // and the count taken beforehand shows exactly one new sound.
    rig.release(0);
    const std::size_t sounds = rig.fakes.calls_to("play_sound_effect").size();
    rig.press(button::b, 0);
    rig.run_frame();
    EXPECT_EQ(status(), 0x00);
    EXPECT_EQ(side(first_side_id).side_state().get(), 1);
    EXPECT_EQ(rdram.read_u32(first), address::choose_player1_car_option);
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").size(), sounds + 1);
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").back(), (RoutineCall{"play_sound_effect", {4, 0, 128}}));
}

TEST_F(TwoPlayerCarPage, the_two_previews_turn_opposite_ways_under_their_own_cameras) {
    on_page();
    const float first_turn = side(first_side_id).yaw().get();
    const float second_turn = side(second_side_id).yaw().get();
    rig.run_frames(4);
    // Four frames at half a unit each give 2.0, added for the first side and taken off for the
    // second.
    EXPECT_EQ(side(first_side_id).yaw().get(), first_turn + 2.0f);
    EXPECT_EQ(side(second_side_id).yaw().get(), second_turn - 2.0f);
    EXPECT_EQ(views_built(), (std::vector<std::uint32_t>{first_view, second_view}));
    EXPECT_EQ(game::ViewCamera(rdram.base(), first_view).eye(), (game::Vector3d{-32.0, 96.0, -320.0}));
    EXPECT_EQ(game::ViewCamera(rdram.base(), first_view).target(), (game::Vector3d{-32.0, -32.0, 0.0}));
    EXPECT_EQ(game::ViewCamera(rdram.base(), second_view).eye(), (game::Vector3d{32.0, 96.0, -320.0}));
    EXPECT_EQ(game::ViewCamera(rdram.base(), second_view).target(), (game::Vector3d{32.0, -32.0, 0.0}));
    EXPECT_EQ(models_drawn().size(), 10u) << "two bodies with four wheels each";
}

TEST_F(TwoPlayerCarPage, the_option_under_a_sides_cursor_is_lit_while_choosing_and_blinks_once_chosen) {
    on_page();
    rig.press(button::a, 1);
    rig.run_frame();
    rig.run_frame();  // set up, not drawn
    rig.run_frame();
    EXPECT_EQ(rig.fakes.draws_of(0x4B92).back().palette_offset, 1) << "value 0, under the cursor";
    EXPECT_EQ(rig.fakes.draws_of(0x4B91).back().palette_offset, 0);
    // Descriptor x 120 from the side at 144, within one page.
    EXPECT_EQ(last_drawn_x(0x4B92), 264.0);
    rig.press(button::a, 1);
    rig.run_frame();
    std::vector<std::uint8_t> blink;
    for (int frame = 0; frame < 8; ++frame) {
        rig.run_frame();
        blink.push_back(rig.fakes.draws_of(0x4B92).back().palette_offset);
        EXPECT_EQ(rig.fakes.draws_of(0x4B91).back().palette_offset, 0);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(blink[i], blink[i + 4]);
    }
    // The loop spans two periods of four frames. Summing one period asks for two lit frames in
    // four without fixing which come first.
    EXPECT_EQ(blink[0] + blink[1] + blink[2] + blink[3], 2);
}

}  // namespace
