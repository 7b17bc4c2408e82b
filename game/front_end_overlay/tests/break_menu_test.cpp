// The break menu between the races of a series: its time cost, its question, its choices and its
// visit of the settings screen.

#include <gtest/gtest.h>

#include "front_end_fixture.h"
#include "game/flow.h"
#include "game/presentation.h"

namespace {

using namespace front_end_test;
using testsupport::Element2d;
namespace address = game::address;

// A signed 16-bit cursor over the three rows, 0 to 2. It lies at a fixed address and not in the
// menu object, so a test can set it before the menu exists.
constexpr std::uint32_t break_cursor = 0x801CB11A;

// The menu's progress is followed through the callback of its scroller. An ended menu leaves two
// values: -3 in the result byte, and in the second byte the row's choice, -1 for row 1 and -2 for
// row 2.
class BreakMenu : public FrontEndTest {
protected:
    std::int32_t time_left() { return game::time_limit_left_s32_8015FC40.get(rdram.base()); }
    std::int16_t cursor() { return rdram.read_s16(break_cursor); }
    // The menu entered with `time` left, faded in.
    std::uint32_t open(std::int32_t time) {
        // The time must be in place before the menu is entered, since entering takes 600000 from
        // it and what is left decides which of the two running steps follows. Opening with 3000000
        // leaves 2400000.
        game::time_limit_left_s32_8015FC40.set(rdram.base(), time);
        menu = enter(address::start_break_menu);
        EXPECT_GE(
            rig.run_until(
                [&] { return step() == address::run_break_menu || step() == address::run_break_menu_without_time; },
                30),
            0);
        return menu;
    }
    std::uint32_t step() { return scroller(menu).callback(); }
    void press(std::uint16_t buttons) {
        rig.press(buttons);
        rig.run_frame();
    }
    std::int8_t result() { return game::screen_result_s8_800E8835.get(rdram.base()); }
    std::int8_t choice() { return game::screen_subresult_s8_800E8836.get(rdram.base()); }
    std::uint32_t menu = 0;
};

// 600000 - 600000 = 0, so the menu runs its step without time. The cursor is put on row 2 and
// cannot leave it, and A ends the menu directly.
TEST_F(BreakMenu, with_the_last_minute_spent_on_entering_only_the_end_row_is_left) {
    open(600000);
    EXPECT_EQ(time_left(), 0);
    EXPECT_EQ(step(), address::run_break_menu_without_time);
    EXPECT_EQ(cursor(), 2);
    press(testsupport::button::up);
    EXPECT_EQ(cursor(), 2);
    press(testsupport::button::a);
    EXPECT_EQ(step(), address::finish_break_menu) << "no question";
    // The result is written only some frames after the finishing step begins, so the test waits
    // for it to leave 0.
    ASSERT_GE(rig.run_until([&] { return result() != 0; }, 30), 0);
    EXPECT_EQ(result(), -3);
    EXPECT_EQ(choice(), -2);
    rig.run_frame();
    EXPECT_TRUE(rig.objects().empty());
}

TEST_F(BreakMenu, every_choice_goes_through_the_question_and_b_does_nothing) {
    open(3000000);
    EXPECT_EQ(time_left(), 2400000);
    EXPECT_EQ(rig.fakes.frame().elements.size(), 3u);
    press(testsupport::button::b);
    EXPECT_EQ(step(), address::run_break_menu);
    EXPECT_TRUE(rig.fakes.calls_to("play_sound_effect").empty());
    press(testsupport::button::down);
    EXPECT_EQ(cursor(), 1);
    press(testsupport::button::a);
    EXPECT_EQ(step(), address::confirm_break_choice);

    const auto question = [&] { return elements_with("E4"); };
    // A frame without buttons lets the question be drawn before its texts are read, and leaves its
    // choice as it was.
    press(0);
    auto texts = question();
    // The three texts are the question itself, then no, then yes. A shade of 255 marks the chosen
    // answer and 96 the other.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "E46");
    EXPECT_EQ(texts[0].font, 7u);
    EXPECT_EQ(texts[0].palette, 8);
    EXPECT_EQ(texts[1].text, "E47");
    EXPECT_EQ(texts[1].shade, 255u) << "no is chosen first";
    EXPECT_EQ(texts[2].shade, 96u);

    // No returns to the list with the cursor where it was.
    press(testsupport::button::a);
    // After a no the menu passes through its fade-in wait for one frame only, as nothing was faded
    // out.
    EXPECT_EQ(step(), address::wait_break_menu_fade_in);
    rig.run_frame();
    EXPECT_EQ(step(), address::run_break_menu);
    EXPECT_EQ(cursor(), 1);
    EXPECT_TRUE(rig.fakes.calls_to("start_fade_out").empty());

    // Left and right together choose yes; yes fades out to the row's choice.
    press(testsupport::button::a);
    press(testsupport::button::left | testsupport::button::right);
    texts = question();
    EXPECT_EQ(texts[1].shade, 96u);
    EXPECT_EQ(texts[2].shade, 255u);
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").size(), 1u) << "only the cursor's move";
    press(testsupport::button::a);
    EXPECT_EQ(step(), address::finish_break_menu);
    ASSERT_GE(rig.run_until([&] { return result() != 0; }, 30), 0);
    EXPECT_EQ(result(), -3);
    // The cursor was still on row 1 after the first no, so the confirmed choice is that row's -1.
    EXPECT_EQ(choice(), -1);
}

// Time is taken twice, on entering and on going to the settings: 1500000 - 600000 = 900000, then
// 900000 - 600000 = 300000. Coming back takes nothing more.
TEST_F(BreakMenu, a_settings_visit_costs_another_minute_and_rebuilds_the_full_list) {
    open(1500000);
    EXPECT_EQ(time_left(), 900000);
    // The cursor is on row 0, the settings row. The first A opens the question, right moves from
    // no to yes, and the second A confirms.
    press(testsupport::button::a);
    press(testsupport::button::right);
    press(testsupport::button::a);
    ASSERT_GE(rig.run_until([&] { return step() == address::wait_for_settings_from_break_menu; }, 30), 0);
    EXPECT_EQ(time_left(), 300000);
    EXPECT_EQ(menus().value(game::MenuState::called_screen_request), 1);
    // The settings screen runs as a child of the menu object, which stays alive and waits for its
    // answer. The menu's object 0x4020 is removed meanwhile.
    EXPECT_EQ(live_object(0x4800).parent, menu);
    EXPECT_NE(rig.object_with_id(0x4001), 0u) << "the background stays";
    EXPECT_EQ(rig.object_with_id(0x4020), 0u);

    // The settings screen: B on its row 0 finishes it.
    ASSERT_GE(rig.run_until([&] { return !rig.fakes.frames().empty() && rig.fakes.frame().fade_state == 0; }, 30), 0);
    rig.run_frame();
    press(testsupport::button::b);
    ASSERT_GE(rig.run_until([&] { return step() == address::run_break_menu; }, 60), 0);
    EXPECT_EQ(time_left(), 300000);
    EXPECT_EQ(cursor(), 0);
    // The answer word is back at 0 once the list runs again, so it cannot be taken for the answer
    // of a later visit.
    EXPECT_EQ(menus().value(game::MenuState::called_screen_answer), 0);
    EXPECT_EQ(rig.object_with_id(0x4800), 0u);
}

TEST_F(BreakMenu, a_cursor_left_off_the_list_starts_at_the_top) {
    // 7 lies outside the rows 0 to 2, and the menu replaces it with 0 when it starts.
    rdram.write_u16(break_cursor, 7);
    open(3000000);
    EXPECT_EQ(cursor(), 0);
    // The top row is the last element of the frame's list, not the first.
    EXPECT_EQ(rig.fakes.frame().elements.back().shade, 255u) << "the top row is lit";
}

}  // namespace
