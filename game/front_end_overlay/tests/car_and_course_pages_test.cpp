// The car page (player 1's car and second choice, player 2's car in the sequential two-player
// mode) with its pictures, marks and preview, and the course page.

#include <gtest/gtest.h>

#include "front_end_fixture.h"
#include "game/graphics.h"

namespace {

using namespace front_end_test;
using game::MenuState;
using testsupport::RoutineCall;
namespace address = game::address;

// Two 16-bit car numbers, player 1's here and player 2's two bytes further. Each is the cursor
// plus one, so cursor 4 is stored as 5.
constexpr std::uint32_t player_cars = 0x800E8850;
// Player 1's confirmed second choice is stored here as its cursor value, 0 or 1.
constexpr std::uint32_t first_car_settings = 0x8015FD98;

// Tests of the page for player 1, and the base for those where player 2 chooses. The page keeps
// its state in its scroller: status 0 while the car is chosen, 1 while the second choice is open,
// 2 once that is confirmed.
class CarPage : public FrontEndTest {
protected:
    // The car page at rest for player 1, reached from `main_item`'s pages.
    std::uint32_t on_car_page(std::int16_t main_item, std::int16_t two_player_cursor = 1) {
        // The main item and the two-player cursor do not change how the page arrives. They decide
        // where a confirmed choice leads, so they must be set before the choice is made.
        menus().set_value(MenuState::main_cursor, main_item);
        menus().set_value(MenuState::two_player_cursor, two_player_cursor);
        menus().set_routine(MenuState::car_back_routine, address::slide_back_to_race_type_page);
        const std::uint32_t entry = resting_page(576.0, address::slide_to_car_page);
        // The slide starts from a page resting at 576 and ends at 864, and the page takes input
        // from the 19th frame on. The timing checks elsewhere build on this count.
        EXPECT_EQ(run_until_step(entry, address::run_car_page), 19);
        return entry;
    }
    std::int16_t car_cursor() { return menus().value(MenuState::car_cursor); }
    // This looks through the draws of all frames so far and takes the newest, so the id must have
    // been drawn at least once.
    std::uint8_t last_palette(std::uint32_t id) const { return rig.fakes.draws_of(id).back().palette_offset; }
};

TEST_F(CarPage, the_car_page_slides_in_with_every_picture_on_the_cursors_car_and_the_shared_sprite_faded_away) {
    menus().set_value(MenuState::car_cursor, 0);
    const std::uint32_t entry = on_car_page(1);
    EXPECT_EQ(scroller(entry).x(), 864.0);
    EXPECT_EQ(scroller(entry).page_alpha(), 0);
    EXPECT_EQ(scroller(entry).page_status(), 0);
    EXPECT_EQ(rig.fakes.draws_of(0x4080).back().animation, 273);
    EXPECT_EQ(rig.fakes.calls_to("copy_light_set"),
              (std::vector<RoutineCall>{{"copy_light_set", {0x8011A5A0, 0x801C04C8, 1}}}));

    const std::uint32_t picture_ids[] = {0x4810, 0x4811, 0x4812, 0x4820, 0x4821, 0x4822, 0x4823};
    for (std::uint32_t k = 0; k < 7; ++k) {
        // The first draw is checked, not the last, so the pictures must be right from the moment
        // they appear. Car 0 is worth the check because a cursor of 0 does not differ from cleared
        // memory.
        EXPECT_EQ(rig.fakes.draws_of(picture_ids[k]).front().animation, car_picture(k, 0)) << "even for car 0";
        EXPECT_EQ(last_drawn_x(picture_ids[k]), car_picture_x(k));
    }
    // Pictures 7 and 8 share one id.
    const auto shared = rig.fakes.frame().sprites;
    // As the id cannot tell the two apart, the order of drawing in the last frame does: picture 7
    // comes first, then picture 8.
    std::vector<std::uint16_t> last_two;
    for (const auto& draw : shared) {
        if (draw.id == 0x4830) {
            last_two.push_back(draw.animation);
        }
    }
    EXPECT_EQ(last_two, (std::vector<std::uint16_t>{car_picture(7, 0), car_picture(8, 0)}));
}

TEST_F(CarPage, moving_the_cursor_shows_the_new_cars_pictures_in_the_same_frame_and_player_2_recolours_the_marks) {
    on_car_page(1);
    rig.press(button::right);
    rig.run_frame();
    EXPECT_EQ(car_cursor(), 1);
    for (const std::uint32_t id : {0x4810u, 0x4812u, 0x4823u}) {
        // The ids have a gap after the first three pictures, so they are mapped by hand: 0x4810 is
        // picture 0, 0x4812 is picture 2 and 0x4823 is picture 6.
        const std::uint32_t k = id == 0x4810 ? 0 : id == 0x4812 ? 2 : 6;
        EXPECT_EQ(rig.fakes.draws_of(id).back().animation, car_picture(k, 1));
    }
    // The first left goes from car 1 to car 0, the second wraps from 0 to 13.
    rig.press(button::left);
    rig.run_frame();
    rig.press(button::left);
    rig.run_frame();
    EXPECT_EQ(car_cursor(), 13) << "fourteen cars wrap";

    // The markers stand with their pictures; player 2's markers and marks take palette 0xF3.
    EXPECT_EQ(rig.fakes.draws_of(0x4880).back().y, 136.0);
    EXPECT_EQ(rig.fakes.draws_of(0x4881).back().y, 120.0);
    EXPECT_EQ(last_drawn_x(0x4881), last_drawn_x(0x4820));
    EXPECT_EQ(rig.fakes.draws_of(0x4882).back().alpha, 128);
    // The offset is a signed 16-bit value but a sprite takes only its low byte: 256 - 13 = 243,
    // which is 0xF3. Writing it directly gives player 2's colours without going through player 1's
    // choice.
    game::car_page_palette_offset_s16_801CB100.set(rdram.base(), -13);
    rig.run_frame();
    for (const std::uint32_t id : {0x4880u, 0x4881u, 0x4882u, 0x4813u, 0x4814u}) {
        EXPECT_EQ(last_palette(id), 0xF3) << std::hex << id;
    }
    EXPECT_EQ(last_palette(0x4810), 0) << "the pictures keep theirs";
}

// The car is stored when the second choice opens, not when it is confirmed. B then takes back only
// the second choice, so the page and the cursor stay on the chosen car.
TEST_F(CarPage, a_stores_the_car_and_opens_the_second_choice_which_b_closes_alone) {
    const std::uint32_t entry = on_car_page(1);
    menus().set_value(MenuState::car_cursor, 4);
    menus().set_value(MenuState::car_second_choice_cursor, 0);
    rig.press(button::a);
    rig.run_frame();
    EXPECT_EQ(rdram.read_u16(player_cars), 5);
    EXPECT_EQ(scroller(entry).page_status(), 1);
    EXPECT_EQ(scroller(entry).callback(), address::run_car_page_second_choice);
    rig.run_frames(2);  // the options are set up, then drawn
    // The ids run against the values: value 0 is sprite 0x48E1 and value 1 is sprite 0x48E0. A
    // palette offset of 1 marks the one under the cursor.
    EXPECT_EQ(last_palette(0x48E1), 1) << "option 0, under the cursor, lit";
    EXPECT_EQ(last_palette(0x48E0), 0);
    rig.press(button::right);
    rig.run_frame();
    EXPECT_EQ(last_palette(0x48E0), 1);
    EXPECT_EQ(last_palette(0x48E1), 0);
    // Another right at value 1 changes nothing, while the car cursor on the same page wraps.
    rig.press(button::right);
    rig.run_frame();
    EXPECT_EQ(menus().value(MenuState::car_second_choice_cursor), 1) << "two values clamp";

    rig.press(button::b);
    rig.run_frame();
    const auto& calls = rig.fakes.frame().calls;
    // The removal must be queued in the very frame that takes B. Its range covers the options
    // only; the pictures from 0x4810 on lie below it.
    EXPECT_NE(std::find(calls.begin(), calls.end(), RoutineCall{"queue_object_kill_range", {0x48E0, 0x48EF}}),
              calls.end());
    EXPECT_EQ(scroller(entry).callback(), address::run_car_page);
    EXPECT_EQ(scroller(entry).page_status(), 0);
    EXPECT_EQ(rig.object_with_id(0x48E0), 0u);
    EXPECT_NE(rig.object_with_id(0x4810), 0u);
    EXPECT_EQ(car_cursor(), 4);
}

// B does not name the page to return to. It takes the routine that `on_car_page` put in the back
// word, and marks the page's whole id range, 0x4800 to 0x48FF, for removal.
TEST_F(CarPage, b_on_the_car_leaves_through_the_back_word) {
    const std::uint32_t entry = on_car_page(1);
    rig.press(button::b);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).callback(), address::slide_back_to_race_type_page);
    EXPECT_EQ(scroller(entry).kill_low(), 0x4800);
    EXPECT_EQ(scroller(entry).kill_high(), 0x48FF);
    EXPECT_EQ(scroller(entry).alpha_step(), 14);
}

// The next page depends on the mode. The main item alone decides for the series and the race
// types, while for two players the two-player cursor tells racing at once (0) from racing one
// after the other (1).
TEST_F(CarPage, a_confirmed_second_choice_is_stored_blinks_and_leads_on_61_frames_later) {
    struct RouteCase {
        std::int16_t main_item;
        std::int16_t two_player_cursor;
        std::uint32_t next;
        std::uint32_t course_back;  // 0: the back word is left alone
    };
    const RouteCase cases[] = {
        {0, 1, address::slide_to_opponents_page, 0},
        {1, 1, address::slide_to_course_page, address::slide_back_to_car_page},
        {2, 0, address::slide_to_course_page, address::slide_back_to_car_page},
        {2, 1, address::start_second_player_car_page, 0},
    };
    for (const RouteCase& c : cases) {
        // The two values are joined into one number for the failure message, so main item 2 with
        // cursor 1 reads 21.
        SCOPED_TRACE(c.main_item * 10 + c.two_player_cursor);
        const std::uint32_t entry = on_car_page(c.main_item, c.two_player_cursor);
        // With the word cleared first, a 0 afterwards proves that the route did not write it.
        menus().set_routine(MenuState::course_back_routine, 0);
        // Value 1 differs from the cleared default, so the stored setting can be told from memory
        // that was never written. It also makes 0x48E0 the option that blinks.
        menus().set_value(MenuState::car_second_choice_cursor, 1);
        rig.press(button::a);
        rig.run_frame();
        // The first A stored the car and opened the options; this second one confirms the option
        // and starts the countdown.
        rig.press(button::a);
        rig.run_frame();
        EXPECT_EQ(scroller(entry).page_status(), 2);
        EXPECT_EQ(rdram.read_u16(first_car_settings), 1);
        EXPECT_EQ(scroller(entry).kill_low(), 0x4800);
        EXPECT_EQ(scroller(entry).alpha_step(), 14);
        EXPECT_EQ(scroller(entry).callback(), address::count_down_then_return);
        EXPECT_EQ(menus().routine(MenuState::course_back_routine), c.course_back);

        // The chosen option blinks: two frames lit, two not.
        std::vector<std::uint8_t> blink;
        for (int frame = 0; frame < 8; ++frame) {
            rig.run_frame();
            blink.push_back(last_palette(0x48E0));
            EXPECT_EQ(last_palette(0x48E1), 0);
        }
        // Each frame must equal the one four frames later, which fixes the period at four. The sum
        // of 2 below then means two lit frames in each period, wherever in the cycle the blinking
        // starts.
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(blink[i], blink[i + 4]);
        }
        EXPECT_EQ(blink[0] + blink[1] + blink[2] + blink[3], 2);
        // The 61 frames count from the confirmation, and the loop above has already used 8 of
        // them, so 53 remain.
        EXPECT_EQ(run_until_step(entry, c.next), 61 - 8);
        clear_screens();
    }
}

TEST_F(CarPage, the_preview_shows_the_cursors_car_turning_and_the_confirmed_paint_once_the_choice_opens) {
    constexpr std::uint32_t view = game::view_parameters_8008E7D0;
    // The 0x50 bytes of the view are filled with a pattern first, so that any word the page does
    // not write can be recognised afterwards.
    for (std::uint32_t offset = 0; offset < 0x50; offset += 4) {
        rdram.write_u32(view + offset, 0x11111111);
    }
    menus().set_value(MenuState::car_cursor, 2);
    const std::uint32_t entry = on_car_page(1);
    const game::PreviewCarModel preview{rdram.base(), rig.object_with_id(0x48F0)};
    const game::ViewCamera camera{rdram.base(), view};
    EXPECT_EQ(camera.eye(), (game::Vector3d{64.0, 96.0, 320.0}));
    EXPECT_EQ(camera.target(), (game::Vector3d{64.0, 64.0, 0.0}));
    // These words lie before and after the part that holds the eye and the target. They must still
    // carry the pattern, since the page has to leave them alone.
    for (const std::uint32_t untouched : {0x00u, 0x04u, 0x38u, 0x3Cu, 0x40u, 0x44u, 0x48u, 0x4Cu}) {
        EXPECT_EQ(rdram.read_u32(view + untouched), 0x11111111u) << untouched;
    }
    // Created in the page's first frame, set up in its second, turning from its third.
    EXPECT_EQ(preview.yaw().get(), 0.5f * 17);
    EXPECT_EQ(views_built(), (std::vector<std::uint32_t>{view}));
    // The model set is the cursor plus one, as in the stored car number: car 2 gives 3, and car 3
    // below gives 4.
    EXPECT_EQ(preview.model_set().get(), 3);
    EXPECT_EQ(preview.views().get(), 3);
    EXPECT_EQ(models_drawn().size(), 5u) << "the body and four wheels";
    EXPECT_EQ(preview.model_data().get(), 0x801C0520u);

    // Both buttons act in one frame: right moves the cursor from 2 to 3, then A opens the second
    // choice for that car. The preview must follow both changes at once.
    rig.press(button::right | button::a);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).page_status(), 1);
    // While the second choice is open the model data lies 8 bytes further on. B brings back the
    // first address, as the last check shows.
    EXPECT_EQ(preview.model_data().get(), 0x801C0528u) << "in the frame the status changes";
    EXPECT_EQ(preview.model_set().get(), 4);
    // The body is an object of its own, next to the preview object 0x48F0, and takes over the set
    // and the data without a frame's delay.
    const game::PreviewCarModel body{rdram.base(), rig.object_with_id(0x48F1)};
    EXPECT_EQ(body.model_set().get(), 4) << "the body follows in the same frame";
    EXPECT_EQ(body.model_data().get(), 0x801C0528u);
    rig.press(button::b);
    rig.run_frame();
    EXPECT_EQ(preview.model_data().get(), 0x801C0520u);
}

// These tests start where player 1 has finished, in the mode where the players race one after the
// other. Player 2 uses the same page and the same cursor, but cannot take player 1's car.
class SecondPlayerCarPage : public CarPage {
protected:
    // Player 1 has chosen `first_car` (a cursor value) and the second choice; player 2 chooses.
    std::uint32_t second_player_choosing(std::int16_t first_car) {
        const std::uint32_t entry = on_car_page(2, 1);
        // The cursor is written after the page has come to rest, so the A below stores exactly
        // this car, as `first_car` + 1.
        menus().set_value(MenuState::car_cursor, first_car);
        rig.press(button::a);
        rig.run_frame();
        rig.press(button::a);
        rig.run_frame();
        EXPECT_EQ(run_until_step(entry, address::start_second_player_car_page), 61);
        // A negative count means the step was never reached, so the lower bound checks both the
        // arrival and the least time it takes.
        EXPECT_GE(run_until_step(entry, address::run_second_player_car_page), 18);
        return entry;
    }
};

TEST_F(SecondPlayerCarPage, player_2_starts_past_player_1s_car_and_skips_it_both_ways) {
    // Player 2's cursor starts at 0, and moves on to 1 here because player 1 holds car 0.
    const std::uint32_t entry = second_player_choosing(0);
    EXPECT_EQ(car_cursor(), 1);
    EXPECT_EQ(game::car_page_palette_offset_s16_801CB100.get(rdram.base()), -13);
    EXPECT_EQ(scroller(entry).x(), 864.0) << "the strip does not move";
    EXPECT_EQ(rig.object_with_id(0x48E0), 0u) << "player 1's options are gone";
    EXPECT_NE(rig.object_with_id(0x4810), 0u);
    EXPECT_EQ(rig.fakes.draws_of(0x4080).back().animation, 274);

    const std::size_t sounds = rig.fakes.calls_to("play_sound_effect").size();
    rig.press(button::left);
    rig.run_frame();
    // Left from car 1 meets the taken car 0 and goes on to 13. Right from 13 meets it again and
    // ends on 1.
    EXPECT_EQ(car_cursor(), 13);
    // Passing over the taken car makes two steps, from 1 to 0 and from 0 to 13, so two sounds are
    // added for one press.
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").size(), sounds + 2) << "one move sound per step";
    rig.press(button::right);
    rig.run_frame();
    EXPECT_EQ(car_cursor(), 1);
    rig.run_frames(3);
    EXPECT_EQ(car_cursor(), 1) << "without input nothing moves";
}

TEST_F(SecondPlayerCarPage, player_2s_confirmed_car_leads_to_the_course_page_62_frames_later) {
    const std::uint32_t entry = second_player_choosing(5);
    // Car 0 is free this time, so player 2 starts there and not next to player 1's car 5.
    EXPECT_EQ(car_cursor(), 0);
    rig.press(button::right);
    rig.run_frame();
    rig.press(button::a);
    rig.run_frame();
    // Right moved the cursor from 0 to 1, stored as 2 in the second word. Player 1's word still
    // holds 5 + 1 = 6.
    EXPECT_EQ(rdram.read_u16(player_cars + 2), 2);
    EXPECT_EQ(rdram.read_u16(player_cars), 6);
    EXPECT_EQ(scroller(entry).page_status(), 1);
    EXPECT_EQ(menus().routine(MenuState::course_back_routine), address::slide_back_to_second_player_car_page);
    // Player 2 gets no second choice: a single A leads on, one frame later than the 61 of player
    // 1's confirmation.
    EXPECT_EQ(run_until_step(entry, address::slide_to_course_page), 62);
}

TEST_F(SecondPlayerCarPage, b_gives_the_choice_back_to_player_1_on_player_1s_car) {
    const std::uint32_t entry = second_player_choosing(6);
    rig.press(button::b);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).callback(), address::restore_car_page_for_first_player);
    // B only sets the step. The cursor, the palette offset and the page's direction are restored
    // when that step runs, one frame later.
    rig.run_frame();
    // The shared cursor was player 2's until now, so it has to be put back on player 1's car.
    EXPECT_EQ(car_cursor(), 6);
    EXPECT_EQ(game::car_page_palette_offset_s16_801CB100.get(rdram.base()), 0);
    EXPECT_EQ(scroller(entry).frame_direction(), 255);
    EXPECT_EQ(scroller(entry).callback(), address::wait_then_run_car_page);
    EXPECT_GE(run_until_step(entry, address::run_car_page), 17);
    // The frame picture tells whose turn it is: 273 for player 1 and 274 for player 2.
    EXPECT_EQ(rig.fakes.draws_of(0x4080).back().animation, 273);
}

// The course page rests one page further right than the car page, at 1152 instead of 864, and
// keeps its objects in the ids 0x4900 to 0x49FF.
class CoursePage : public FrontEndTest {
protected:
    std::uint32_t on_course_page(std::int16_t main_item, std::int16_t course) {
        menus().set_value(MenuState::main_cursor, main_item);
        menus().set_value(MenuState::course_cursor, course);
        // The cursors are set before the slide, so the pictures are created for the wanted course.
        const std::uint32_t entry = resting_page(864.0, address::slide_to_course_page);
        EXPECT_EQ(run_until_step(entry, address::run_course_page), 19);
        return entry;
    }
    std::int16_t course_cursor() { return menus().value(MenuState::course_cursor); }
};

TEST_F(CoursePage, the_race_type_group_offers_twelve_courses_once_unlocked_and_the_two_player_group_six) {
    struct LastCase {
        const char* what;
        std::int16_t main_item;
        bool unlocked;
        std::int16_t from;
        std::int16_t after_right;
    };
    // The wrap shows the number of courses: from 5, right gives 0 with six courses and 6 with
    // twelve. With two players the unlocking does not count, so course 8 is first reset to 0 and
    // right then makes it 1.
    const LastCase cases[] = {
        {"race type, locked", 1, false, 5, 0},
        {"race type, unlocked", 1, true, 5, 6},
        {"race type, unlocked, last", 1, true, 11, 0},
        {"two-player, unlocked: a course past the six is reset first", 2, true, 8, 1},
    };
    for (const LastCase& c : cases) {
        SCOPED_TRACE(c.what);
        menus().set_value(MenuState::unlock_marker, c.unlocked ? 0x1234 : 0);
        rdram.write_u16(0x800E8870, 0);
        // The page is placed at rest directly in its running step. The routine is then run once by
        // itself, so the result comes from a single press without any slide.
        const std::uint32_t entry = resting_page(1152.0, address::run_course_page);
        menus().set_value(MenuState::main_cursor, c.main_item);
        menus().set_value(MenuState::course_cursor, c.from);
        rig.press(button::right);
        run_as(entry, run_course_page);
        EXPECT_EQ(course_cursor(), c.after_right);
        clear_screens();
    }
}

// A leads on by mode, and only the race type case also writes the re-entry word, because the menus
// are left for the race and must find their way back to this page.
TEST_F(CoursePage, a_starts_the_race_type_mode_or_opens_the_two_player_settings_and_b_follows_the_back_word) {
    struct AnswerCase {
        const char* what;
        std::int16_t main_item;
        std::int16_t two_player_cursor;
        std::uint16_t button;
        std::uint32_t next;
        std::uint32_t reentry;
    };
    // A marker value put in the re-entry word before each case. Finding it again shows that the
    // word was not written.
    constexpr std::uint32_t untouched = 0x80123456;
    const AnswerCase cases[] = {
        {"race type", 1, 1, button::a, address::start_game_mode, address::restore_course_page},
        {"both at once", 2, 0, button::a, address::slide_to_simultaneous_settings_page, untouched},
        {"one after the other", 2, 1, button::a, address::slide_to_sequential_settings_page, untouched},
        {"a series never gets here: the page stays", 0, 1, button::a, address::run_course_page, untouched},
        {"back", 1, 1, button::b, address::slide_back_to_car_page, untouched},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        menus().set_reentry(untouched);
        // B takes its target from this word, so it is filled in by hand here; on the way through
        // the car page, confirming the second choice would have written it.
        menus().set_routine(MenuState::course_back_routine, address::slide_back_to_car_page);
        menus().set_value(MenuState::two_player_cursor, c.two_player_cursor);
        const std::uint32_t entry = on_course_page(c.main_item, 0);
        rig.press(c.button);
        run_as(entry, run_course_page);
        EXPECT_EQ(scroller(entry).callback(), c.next);
        EXPECT_EQ(scroller(entry).kill_low(), 0x4900);
        EXPECT_EQ(scroller(entry).kill_high(), 0x49FF);
        EXPECT_EQ(menus().reentry(), c.reentry);
        clear_screens();
    }
}

TEST_F(CoursePage, its_pictures_show_the_cursors_course_above_the_frame) {
    const std::uint32_t entry = on_course_page(1, 3);
    EXPECT_EQ(scroller(entry).x(), 1152.0);
    EXPECT_EQ(rig.fakes.draws_of(0x4910).front().animation, course_picture(0, 3));
    EXPECT_EQ(rig.fakes.draws_of(0x4920).back().animation, course_picture(1, 3));
    // This sprite keeps its own animation whatever the course is. It shares the x of course
    // picture 1 and lies one layer below it in number.
    EXPECT_EQ(rig.fakes.draws_of(0x4930).back().animation, 124);
    EXPECT_EQ(last_drawn_x(0x4930), course_picture_x) << "with course picture 1";
    EXPECT_EQ(sprite(rig.object_with_id(0x4930)).layer(), course_picture_layer - 1);
    EXPECT_EQ(sprite(rig.object_with_id(0x4920)).layer(), course_picture_layer);
    EXPECT_EQ(rig.fakes.draws_of(0x4080).back().animation, 275);
    // Left moves the cursor from 3 to 2, and both pictures must change in the frame of the press.
    rig.press(button::left);
    rig.run_frame();
    EXPECT_EQ(rig.fakes.draws_of(0x4910).back().animation, course_picture(0, 2));
    EXPECT_EQ(rig.fakes.draws_of(0x4920).back().animation, course_picture(1, 2));
}

TEST_F(CoursePage, after_a_race_the_menus_come_back_on_the_course_page_at_once) {
    // This is the value that starting a race type race leaves behind, so the test picks up where
    // that start ended.
    menus().set_reentry(address::restore_course_page);
    menus().set_value(MenuState::main_cursor, 1);
    const std::uint32_t entry = enter(address::resume_front_end_menus);
    rig.run_frame();
    // The position and its target are already equal after one frame, so no slide takes place. The
    // page still waits 16 more frames before it takes input.
    EXPECT_EQ(scroller(entry).x(), course_page_x);
    EXPECT_EQ(scroller(entry).target(), course_page_x);
    EXPECT_EQ(scroller(entry).page_alpha(), 0);
    EXPECT_EQ(scroller(entry).second_frame_picture(), 302);
    EXPECT_EQ(scroller(entry).frame_picture(), 275);
    EXPECT_EQ(run_until_step(entry, address::run_course_page), 16);
    // The frame is drawn twice under one id, so the animations are collected in drawing order: the
    // page's own picture 275 first, then the second picture 302.
    std::vector<std::uint16_t> frames;
    for (const auto& draw : rig.fakes.frame().sprites) {
        if (draw.id == 0x4080) {
            frames.push_back(draw.animation);
        }
    }
    EXPECT_EQ(frames, (std::vector<std::uint16_t>{275, 302}));
}

}  // namespace
