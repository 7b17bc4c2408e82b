// The series, race type and two-player pages behind main menu items 0 to 2.

#include <gtest/gtest.h>

#include "front_end_fixture.h"
#include "game/input.h"

namespace {

using namespace front_end_test;
using game::MenuState;
using testsupport::RoutineCall;
namespace address = game::address;

// Ties a main menu item to the routine addresses, cursor and object ids of its page, so that the
// tests can loop over the pages and check one behaviour on each.
struct Page {
    const char* name;
    std::int16_t main_item;
    std::uint32_t slide_to;
    std::uint32_t restore;
    std::uint32_t controller;
    std::uint32_t slide_back;
    std::uint32_t cursor;
    // Low end of the page's 256 object ids. The title is looked up at block + 0x10, an item at
    // block + 0x11, and leaving the page must kill block to block + 0xFF, for example 0x4200 to
    // 0x42FF.
    std::uint32_t block;
    // Expected in the first word of object 0x4080 when the car page slides back here; the series
    // page's value differs from that of the other two.
    std::uint32_t back_frame_step;
};

// The order matters: ConfirmCase::page indexes this table, so a row put in between would shift
// those cases to another page.
const Page pages[] = {
    {"series", 0, address::slide_to_series_page, address::restore_series_page, address::run_series_page,
     address::slide_back_to_series_page, MenuState::series_cursor, 0x4200, address::init_page_frame},
    {"race type", 1, address::slide_to_race_type_page, address::restore_race_type_page, address::run_race_type_page,
     address::slide_back_to_race_type_page, MenuState::race_type_cursor, 0x4300, address::init_page_frame_twin},
    {"two-player", 2, address::slide_to_two_player_page, address::restore_two_player_page, address::run_two_player_page,
     address::slide_back_to_two_player_page, MenuState::two_player_cursor, 0x4400, address::init_page_frame_twin},
};

class ModePages : public FrontEndTest {
protected:
    // Two controllers, because with one the two-player cursor does not stay on item 0, which the
    // "both at once" case confirms.
    ModePages() { rig.set_pad_count(2); }
    // Looks for one call with exactly these bounds, so a wider or narrower range does not count as
    // a match.
    bool kill_queued(std::uint32_t low) const {
        const auto kills = rig.fakes.calls_to("queue_object_kill_range");
        return std::find(kills.begin(), kills.end(), RoutineCall{"queue_object_kill_range", {low, low + 0xFF}}) !=
               kills.end();
    }
};

TEST_F(ModePages, a_main_item_slides_its_page_in_and_b_there_slides_back_to_the_main_menu) {
    for (const Page& p : pages) {
        SCOPED_TRACE(p.name);
        // The pages rest 288 units apart: the main menu at 288, these pages at 576, the car page
        // at 864.
        const std::uint32_t entry = resting_page(288.0, address::run_main_menu_page);
        menus().set_value(MenuState::main_cursor, p.main_item);
        rig.press(button::a);
        rig.run_frame();
        // The frame of the press only swaps the callback; the count below starts after it.
        EXPECT_EQ(scroller(entry).callback(), p.slide_to);

        // The 18 frames cover 576 - 288 = 288 units, which is 16 a frame, the size of the step
        // checked on the way back from the car page.
        EXPECT_EQ(run_until_step(entry, p.controller), 19) << "set up, then 18 frames of slide";
        EXPECT_EQ(scroller(entry).x(), 576.0);
        EXPECT_TRUE(kill_queued(0x4100)) << "the main menu's block";
        EXPECT_EQ(rig.fakes.draws_of(0x4080).back().animation, 280);
        EXPECT_FALSE(rig.fakes.draws_of(p.block + 0x10).empty()) << "the page's title";
        EXPECT_NE(rig.object_with_id(0x4010), 0u) << "transition pictures on the way in";

        rig.press(button::b);
        rig.run_frame();
        EXPECT_EQ(scroller(entry).callback(), address::slide_back_to_main_menu_page);
        EXPECT_EQ(run_until_step(entry, address::run_main_menu_page), 19);
        EXPECT_EQ(scroller(entry).x(), 288.0);
        EXPECT_TRUE(kill_queued(p.block));
        // The title was drawn earlier, so finding no object now shows that the queued kill was
        // also carried out.
        EXPECT_EQ(rig.object_with_id(p.block + 0x10), 0u);
        // The rows look up the same ids, such as 0x4010 and 0x4080, so an object left by one page
        // could satisfy or spoil the check of the next.
        clear_screens();
    }
}

TEST_F(ModePages, a_confirmed_item_stores_the_car_pages_way_back_and_goes_on_with_its_next_page) {
    struct ConfirmCase {
        const char* what;
        std::size_t page;
        std::int16_t cursor;
        std::uint16_t buttons;
        std::uint32_t next;
        // When false, the car page's way back must still hold the value put there before the
        // press.
        bool stores_back_word;
        std::int16_t second_frame;  // 0: none created
    };
    // In the third case the cursor starts on 0, down moves it to 1 and A then confirms item 1, so
    // the outcome equals that of "a saved series".
    const ConfirmCase cases[] = {
        {"a new series", 0, 0, button::a, address::slide_to_car_page, true, 314},
        {"a saved series", 0, 1, button::a, address::start_pak_load_hand_off, true, 0},
        {"a move and A in one frame confirm the new item", 0, 0, button::down | button::a,
         address::start_pak_load_hand_off, true, 0},
        {"the first race type", 1, 0, button::a, address::slide_to_car_page, true, 302},
        {"the second race type", 1, 1, button::a, address::slide_to_car_page, true, 302},
        {"one after the other", 2, 1, button::a, address::slide_to_car_page, true, 336},
        {"both at once", 2, 0, button::a, address::slide_to_two_player_car_page, false, 336},
    };
    // Differs from every slide_back expected here, so a word that was left alone can be told from
    // one that was stored.
    constexpr std::uint32_t untouched = 0x80123456;
    for (const ConfirmCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Page& p = pages[c.page];
        const std::uint32_t entry = resting_page(576.0, p.controller);
        menus().set_value(p.cursor, c.cursor);
        menus().set_routine(MenuState::car_back_routine, untouched);
        rig.press(c.buttons);
        rig.run_frame();

        EXPECT_EQ(scroller(entry).callback(), c.next);
        // Confirming already hands the scroller the id range of the page being left.
        EXPECT_EQ(scroller(entry).kill_low(), p.block);
        EXPECT_EQ(scroller(entry).kill_high(), p.block + 0xFF);
        EXPECT_EQ(menus().routine(MenuState::car_back_routine), c.stores_back_word ? p.slide_back : untouched);
        const std::uint32_t frame = rig.object_with_id(0x4080);
        if (c.second_frame != 0) {
            ASSERT_NE(frame, 0u);
            EXPECT_EQ(sprite(frame).animation(), c.second_frame);
            // 1 on the way forward; the way back from the car page expects -1.
            EXPECT_EQ(scroller(entry).second_frame_direction(), 1);
        } else {
            EXPECT_EQ(frame, 0u);
        }
        clear_screens();
    }
}

TEST_F(ModePages, with_one_controller_the_two_player_page_offers_only_its_second_item) {
    const std::uint32_t entry = resting_page(576.0, address::run_two_player_page);
    // Overrides the two controllers of the fixture's constructor.
    rig.set_pad_count(1);
    menus().set_value(MenuState::two_player_cursor, 0);
    rig.press(button::up);
    rig.run_frame();
    // Up from item 0 ends on item 1, and without a sound.
    EXPECT_EQ(menus().value(MenuState::two_player_cursor), 1);
    EXPECT_TRUE(rig.fakes.calls_to("play_sound_effect").empty());

    // The count changes while the page is running and nothing is set up again, so the first item
    // must become reachable on the very next press.
    rig.set_pad_count(2);
    rig.press(button::up);
    rig.run_frame();
    EXPECT_EQ(menus().value(MenuState::two_player_cursor), 0);
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect"), (std::vector<RoutineCall>{{"play_sound_effect", {4, 2, 128}}}));
    EXPECT_EQ(scroller(entry).callback(), address::run_two_player_page);
}

TEST_F(ModePages, a_restore_puts_the_page_in_place_at_once_without_transition_pictures) {
    for (const Page& p : pages) {
        SCOPED_TRACE(p.name);
        // Starts at 0 rather than 576, so the position checked below can only come from the
        // restore.
        const std::uint32_t entry = resting_page(0.0, p.restore);
        run_as(entry, p.restore);
        EXPECT_EQ(scroller(entry).x(), 576.0);
        EXPECT_EQ(scroller(entry).target(), 576.0);
        // With the target equal to x and no step, nothing is left to slide, and the controller is
        // the callback straight away.
        EXPECT_EQ(scroller(entry).step(), 0.0);
        EXPECT_EQ(scroller(entry).callback(), p.controller);
        rig.run_frames(2);  // the items are set up, then drawn
        EXPECT_EQ(rig.object_with_id(0x4010), 0u);
        EXPECT_EQ(last_drawn_x(p.block + 0x11), item_x(1)) << "the items stand in place";
        clear_screens();
    }
}

TEST_F(ModePages, the_series_is_resumed_on_its_page_which_takes_input_once_the_fade_has_ended) {
    menus().set_reentry(address::restore_series_page);
    // Item 1 rather than 0, so that a cursor reset during the resume would show.
    menus().set_value(MenuState::series_cursor, 1);
    const std::uint32_t entry = enter(address::resume_front_end_menus);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).x(), 576.0);
    // The page's controller is parked here while the fade runs; it becomes the callback only 16
    // frames later, and until then the page takes no input.
    EXPECT_EQ(scroller(entry).return_callback(), address::run_series_page);
    EXPECT_EQ(run_until_step(entry, address::run_series_page), 16);
    EXPECT_EQ(menus().value(MenuState::series_cursor), 1) << "as the player left it";
}

TEST_F(ModePages, the_way_back_from_the_car_page_slides_the_next_pages_second_frame_out) {
    for (const Page& p : pages) {
        SCOPED_TRACE(p.name);
        // 864 is the car page's place, one page width to the right of the target 576, hence the
        // negative step.
        const std::uint32_t entry = resting_page(864.0, p.slide_back);
        run_as(entry, p.slide_back);
        EXPECT_EQ(rdram.read_u32(rig.object_with_id(0x4080)), p.back_frame_step);
        EXPECT_EQ(scroller(entry).frame_direction(), 255);
        EXPECT_EQ(scroller(entry).second_frame_direction(), -1);
        EXPECT_EQ(scroller(entry).target(), 576.0);
        EXPECT_EQ(scroller(entry).step(), -16.0);
        EXPECT_EQ(scroller(entry).return_callback(), p.controller);
        // The slide runs first and the controller waits as the return callback, so the page does
        // not take input while it moves.
        EXPECT_EQ(scroller(entry).callback(), address::run_page_slide);
        clear_screens();
    }
}

}  // namespace
