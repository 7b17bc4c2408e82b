// The mode menu before the races of a game mode: its entry, the list it draws, the mode-1 page with
// its save question, the pages of game modes 2 to 5, their pictures, the hand-offs and the exits.

#include <gtest/gtest.h>

#include "front_end_fixture.h"
#include "game/flow.h"
#include "game/loader.h"
#include "game/presentation.h"

namespace {

using namespace front_end_test;
using testsupport::Element2d;
using testsupport::RoutineCall;
namespace address = game::address;

// Sixteen-bit cursors, with slot n at +2n. The menu's entry clears them together with the memory
// up to +32.
constexpr std::uint32_t cursors = 0x801CB110;

// The controller-pak screens: they note how they were called, answer `pak_answer` at once and go.
struct PakVisit {
    // The step is what tells the save flow from the set-up flow, since both are bound to the same
    // routine.
    std::uint32_t step;
    std::uint32_t id;
    std::uint32_t parent;
    std::int16_t request;
};
std::vector<PakVisit> pak_visits;
// -5 is the answer that lets the menu go on. A test sets another value to keep the menu waiting.
std::int16_t pak_answer = -5;
void answering_pak_screen(std::uint8_t* rdram, vantor::RegisterContext*) {
    const game::GameObject screen{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    const game::MenuState menus = game::menu_state(rdram);
    // Noted before the answer is written and before the step is replaced below, or the visit would
    // hold the kill step instead of the flow that was started.
    pak_visits.push_back(
        {screen.callback(), screen.id(), screen.parent(), menus.value(game::MenuState::called_screen_request)});
    menus.set_value(game::MenuState::called_screen_answer, pak_answer);
    screen.set_callback(address::kill_current_object);
}

class ModeMenu : public FrontEndTest {
protected:
    ModeMenu() {
        // Both are at file level, because the bound routine is a plain function, and so outlive a
        // fixture. Setting them here gives each test the same start.
        pak_answer = -5;
        pak_visits.clear();
        rig.bind(address::start_pak_save_flow, answering_pak_screen);
        rig.bind(address::start_pak_setup_flow, answering_pak_screen);
    }

    game::MenuListOwner owner(std::uint32_t object) { return {rdram.base(), object}; }
    std::int16_t cursor(std::uint32_t slot) { return rdram.read_s16(cursors + 2 * slot); }
    void set_cursor(std::uint32_t slot, std::int16_t row) {
        rdram.write_u16(cursors + 2 * slot, static_cast<std::uint16_t>(row));
    }
    void set_mode(std::int16_t mode, std::int16_t sub_mode = 0, std::int32_t time = 0) {
        game::game_mode_s16_800E884C.set(rdram.base(), mode);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), sub_mode);
        game::time_limit_left_s32_8015FC40.set(rdram.base(), time);
    }
    // The menu of the current mode, entered and faded in, waiting in `input_step`.
    std::uint32_t open_menu(std::uint32_t input_step) {
        // Entry, page set-up and fade-in take place inside this wait. A result of 0 or more means
        // that the input step was reached within 30 frames, and the pad is read from then on.
        const std::uint32_t menu = enter(address::start_mode_menu);
        EXPECT_GE(rig.run_until([&] { return scroller(menu).callback() == input_step; }, 30), 0);
        return menu;
    }
    // Presses `buttons` and runs frames until the menu's step is `step`.
    int press_until(std::uint32_t menu, std::uint16_t buttons, std::uint32_t step, int limit = 40) {
        rig.press(buttons);
        return rig.run_until([&] { return scroller(menu).callback() == step; }, limit);
    }
    bool live(std::uint32_t id) const { return rig.object_with_id(id) != 0; }
    bool called_in_frame(const std::string& routine) const {
        for (const RoutineCall& call : rig.fakes.frame().calls) {
            if (call.routine == routine) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::uint32_t> live_ids() const {
        std::vector<std::uint32_t> ids;
        for (const auto& object : rig.objects()) {
            ids.push_back(object.id);
        }
        return ids;
    }
    // The texts of the frame's list rows (the row tables' texts hold a '/'), and those of a table.
    std::vector<std::string> list_texts() const {
        std::vector<std::string> out;
        for (const Element2d& e : rig.fakes.frame().elements) {
            if (e.text.find('/') != std::string::npos) {
                out.push_back(e.text);
            }
        }
        return out;
    }
    static std::vector<std::string> list_of(std::uint32_t table, std::uint32_t language, std::int16_t last_row) {
        // Builds the expected texts from row 0, the bottom one, up to and including last_row, in
        // the order the menu draws them.
        std::vector<std::string> out;
        for (std::int16_t row = 0; row <= last_row; ++row) {
            out.push_back(menu_row_text(table, language, static_cast<std::uint32_t>(row)));
        }
        return out;
    }
    std::vector<RoutineCall> sounds_in_frame() const {
        std::vector<RoutineCall> out;
        for (const RoutineCall& call : rig.fakes.frame().calls) {
            if (call.routine == "play_sound_effect") {
                out.push_back(call);
            }
        }
        return out;
    }
    std::int8_t flow_request() { return game::screen_result_s8_800E8835.get(rdram.base()); }
};

TEST_F(ModeMenu, the_entry_sets_the_series_up_clears_the_cursors_and_chooses_the_page_by_mode) {
    struct EntryCase {
        std::int16_t mode;
        std::uint16_t sub_mode;
        std::int16_t sub_mode_after;
        std::int32_t time_after;
        std::uint32_t page;
    };
    // In mode 1 a sub-mode of 0 becomes 1 with a time of 12000000, and 1 becomes 3 with 9000000.
    // 0x82 loses its 0x80 and becomes 2, and the time of 777 stays. In the other modes both values
    // are left alone, even 0x82 in mode 5.
    const EntryCase cases[] = {
        {1, 0, 1, 12000000, address::start_mode1_page},   {1, 1, 3, 9000000, address::start_mode1_page},
        {1, 0x82, 2, 777, address::start_mode1_page},     {2, 7, 7, 777, address::start_mode_page},
        {3, 0, 0, 777, address::start_mode_page_3},       {4, 1, 1, 777, address::start_mode_page_4},
        {5, 0x82, 0x82, 777, address::start_mode_page_5},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " sub-mode " << c.sub_mode);
        set_mode(c.mode, static_cast<std::int16_t>(c.sub_mode), 777);
        // Nine words are filled and eight must be cleared, so the word at +32 shows where the
        // clearing stops.
        for (std::uint32_t offset = 0; offset < 36; offset += 4) {
            rdram.write_u32(cursors + offset, 0x12345678);
        }
        const std::uint32_t menu = enter(address::start_mode_menu);
        rig.fakes.begin_frame(1);
        // The entry step alone is run, not a frame, so its choice of page is still in the callback
        // and the background still has its first step.
        run_as(menu, start_mode_menu);

        EXPECT_EQ(rdram.read_s16(0x800E884E), c.sub_mode_after);
        EXPECT_EQ(game::time_limit_left_s32_8015FC40.get(rdram.base()), c.time_after);
        EXPECT_EQ(scroller(menu).callback(), c.page);
        for (std::uint32_t offset = 0; offset < 32; offset += 4) {
            EXPECT_EQ(rdram.read_u32(cursors + offset), 0u) << offset;
        }
        EXPECT_EQ(rdram.read_u32(cursors + 32), 0x12345678u) << "the pak note image beyond its first 16 bytes";
        EXPECT_EQ(rig.fakes.frame().calls, (std::vector<RoutineCall>{{"load_music", {2}}, {"start_music", {1}}}));
        const auto background = live_object(0x4001);
        EXPECT_EQ(background.step, address::init_shared_background);
        EXPECT_EQ(background.parent, 0u);
        clear_screens();
    }
}

TEST_F(ModeMenu, a_mode_without_a_page_leaves_for_the_main_menu_after_one_entry) {
    // Mode 6 has no page, so the entry asks for the main menu with result 3. A single load_music
    // shows that the entry step did not run again in the three frames.
    set_mode(6);
    enter(address::start_mode_menu);
    rig.run_frames(3);
    EXPECT_EQ(flow_request(), 3);
    EXPECT_EQ(rig.fakes.calls_to("load_music").size(), 1u);
    EXPECT_EQ(rig.fakes.calls_to("stop_music").size(), 0u);
    EXPECT_TRUE(live_ids().empty());
}

TEST_F(ModeMenu, the_list_lights_the_cursor_row_counted_from_the_top) {
    struct ListCase {
        std::int16_t last_row;
        std::int16_t cursor;
        std::int32_t lit_element;  // -1: none
    };
    // The cursor counts from the top and the elements from the bottom, so the lit element is the
    // last row minus the cursor: 4 - 0 = 4, 4 - 4 = 0 and 4 - 2 = 2. Cursors 5 and -1 lie outside
    // the five rows and light none.
    const ListCase cases[] = {{4, 0, 4}, {4, 4, 0}, {4, 2, 2}, {4, 5, -1}, {4, -1, -1}, {0, 0, 0}, {2, 0, 2}};
    const std::uint32_t table = 0x801C0FEC;
    for (const ListCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "last " << c.last_row << " cursor " << c.cursor);
        const std::uint32_t object = rig.create(address::draw_menu_list, 0x4000);
        owner(object).cursor_slot().set(3);
        owner(object).last_row().set(c.last_row);
        owner(object).row_table().set(table);
        set_cursor(3, c.cursor);
        rig.run_frame();
        const auto& elements = rig.fakes.frame().elements;
        ASSERT_EQ(elements.size(), static_cast<std::size_t>(c.last_row + 1));
        for (std::int32_t element = 0; element <= c.last_row; ++element) {
            const Element2d& e = elements[static_cast<std::size_t>(element)];
            const bool lit = element == c.lit_element;
            EXPECT_EQ(e.text, menu_row_text(table, 0, static_cast<std::uint32_t>(element)));
            EXPECT_EQ(e.x, 72);
            // Element 0 is the bottom row at 168 and the rows go up by 20, so with five rows the
            // top one is at 168 - 80 = 88.
            EXPECT_EQ(e.y, 168 - 20 * element);
            EXPECT_EQ(e.font, 4u);
            EXPECT_EQ(e.palette, lit ? 1 : 9);
            EXPECT_EQ(e.shade, lit ? 255u : 96u);
        }
        clear_screens();
    }
    const std::uint32_t empty = rig.create(address::draw_menu_list, 0x4000);
    owner(empty).last_row().set(-1);
    rig.run_frame();
    EXPECT_TRUE(rig.fakes.frame().elements.empty());
}

TEST_F(ModeMenu, the_list_step_goes_on_only_once_the_fade_is_idle) {
    const std::uint32_t object = rig.create(address::draw_menu_list_until_faded_in, 0x4000);
    scroller(object).set_return_callback(address::empty_step);
    // An empty list, so that the step can be run without a row table and the fade alone decides.
    owner(object).last_row().set(-1);
    // Each of these non-zero fade states holds the menu back, the covered state -4 as well as 1 to
    // 3.
    for (const std::int16_t fade : {-4, 1, 2, 3}) {
        rdram.write_u16(game::fade_state_s16_8015FC0C.address, static_cast<std::uint16_t>(fade));
        run_as(object, draw_menu_list_until_faded_in);
        EXPECT_EQ(scroller(object).callback(), address::draw_menu_list_until_faded_in) << fade;
    }
    rdram.write_u16(game::fade_state_s16_8015FC0C.address, 0);
    run_as(object, draw_menu_list_until_faded_in);
    EXPECT_EQ(scroller(object).callback(), address::empty_step);
}

TEST_F(ModeMenu, the_mode1_list_depends_on_the_sub_mode_and_the_time_left) {
    struct VariantCase {
        std::int16_t sub_mode;  // after the entry's adjustment
        std::int32_t time;
        std::int16_t last_row;
        std::uint32_t table;
        std::uint32_t input_step;
    };
    // Time above 0 gives five rows, and time at 0 or below gives four. Sub-mode 2 takes the first
    // pair of tables and 3 and 5 the second, which makes four input steps.
    const VariantCase cases[] = {
        {2, 1, 4, 0x801C0F14, address::run_mode1_page_a},
        {2, 0, 3, 0x801C0F50, address::run_mode1_page_b},
        {3, 5, 4, 0x801C0F80, address::run_mode1_page_c},
        {5, -1, 3, 0x801C0FBC, address::run_mode1_page_d},
    };
    game::language_u16_80093790.set(rdram.base(), 2);
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.sub_mode);
        // The entry takes the 0x80 off again, as the entry test shows with 0x82, so the page sees
        // the sub-mode of the case and the time is kept.
        set_mode(1, static_cast<std::int16_t>(c.sub_mode | 0x80), c.time);
        const std::uint32_t menu = open_menu(c.input_step);
        EXPECT_EQ(owner(menu).last_row().get(), c.last_row);
        // A table has 4 bytes per row and one block of rows per language. For language 2 and five
        // rows the block starts 5 * 4 * 2 = 40 bytes on: 0x801C0F14 becomes 0x801C0F3C.
        EXPECT_EQ(owner(menu).row_table().get(), c.table + 4 * static_cast<std::uint32_t>(c.last_row + 1) * 2);
        EXPECT_EQ(owner(menu).cursor_slot().get(), 1);
        EXPECT_EQ(list_texts(), list_of(c.table, 2, c.last_row));
        clear_screens();
    }
}

TEST_F(ModeMenu, the_mode1_page_shows_its_pictures_and_a_list_that_is_inert_while_it_fades_in) {
    set_mode(1, 2, 600000);
    game::player_model_u16_800E8850[0].set(rdram.base(), 3);
    const std::uint32_t menu = enter(address::start_mode_menu);
    rig.run_frames(3);
    EXPECT_EQ(scroller(menu).callback(), address::draw_menu_list_until_faded_in);
    EXPECT_EQ(rig.fakes.calls_to("start_fade_in"), (std::vector<RoutineCall>{{"start_fade_in", {255, 255, 255, 16}}}));
    rig.press(testsupport::button::down);
    rig.run_frame();
    EXPECT_EQ(cursor(1), 0) << "no input during the fade-in";
    ASSERT_GE(rig.run_until([&] { return scroller(menu).callback() == address::run_mode1_page_a; }, 30), 0);
    for (const std::uint32_t id : {0x4001u, 0x4010u, 0x4011u, 0x4012u, 0x4013u, 0x4016u, 0x4017u, 0x4020u, 0x4080u}) {
        EXPECT_TRUE(live(id)) << std::hex << id;
    }
    EXPECT_EQ(live_object(0x4010).parent, 0u);
    EXPECT_EQ(live_object(0x4020).parent, menu);
    EXPECT_FALSE(live(0x4014));
    EXPECT_FALSE(live(0x4015));
    // The marker beside the list takes its picture from the player's model, 3 here, and its height
    // from the lit element: cursor 0 of five rows is element 4.
    EXPECT_EQ(rig.fakes.draws_of(0x4020).back().animation, row_marker_picture(3));
    EXPECT_EQ(rig.fakes.draws_of(0x4020).back().y, row_marker_y(4)) << "the top row of five";
    EXPECT_EQ(rig.fakes.draws_of(0x4016).back().animation, 314);
    EXPECT_EQ(owner(menu).model_set().get(), 3);
}

TEST_F(ModeMenu, b_on_the_mode1_page_moves_to_the_exit_row_and_then_asks_whether_to_save) {
    set_mode(1, 2, 600000);
    const std::uint32_t menu = open_menu(address::run_mode1_page_a);
    // Started on row 2, so that the jump to row 4, the last of five, can be seen. The first B
    // moves the cursor; B on the exit row is what leaves.
    set_cursor(1, 2);
    rig.press(testsupport::button::b);
    rig.run_frame();
    EXPECT_EQ(cursor(1), 4);
    EXPECT_EQ(scroller(menu).callback(), address::run_mode1_page_a);
    EXPECT_EQ(sounds_in_frame(), (std::vector<RoutineCall>{{"play_sound_effect", {4, 0, 128}}}));

    rig.press(testsupport::button::b);
    rig.run_frame();
    EXPECT_EQ(scroller(menu).callback(), address::check_mode1_exit);
    // The page's own input step is kept as the return callback, which is how B in the question
    // gets back to this variant of the page.
    EXPECT_EQ(scroller(menu).return_callback(), address::run_mode1_page_a);
    rig.run_frame();
    EXPECT_EQ(scroller(menu).callback(), address::ask_save_before_exit);

    // The question starts on yes; right keeps it silently, left moves to no.
    const auto question = [&] { return elements_with("E4"); };
    const auto texts = [&] {
        std::vector<std::string> out;
        for (const Element2d& e : question()) {
            out.push_back(e.text);
        }
        return out;
    };
    rig.press(testsupport::button::right);
    rig.run_frame();
    // E42 and E45 are drawn with the cursor on yes, and E43 and E44 with it on no. With two
    // answers the cursor does not wrap, so right on yes is silent.
    EXPECT_EQ(texts(), (std::vector<std::string>{"E40", "E42", "E45"}));
    EXPECT_TRUE(sounds_in_frame().empty());
    EXPECT_EQ(question()[0].font, 4u);
    EXPECT_EQ(question()[0].palette, 4);
    EXPECT_FALSE(question()[0].copied);
    rig.press(testsupport::button::left);
    rig.run_frame();
    EXPECT_EQ(texts(), (std::vector<std::string>{"E40", "E43", "E44"}));
    EXPECT_EQ(sounds_in_frame(), (std::vector<RoutineCall>{{"play_sound_effect", {4, 2, 128}}}));
    EXPECT_EQ(question()[2].font, 9u);
    EXPECT_EQ(question()[2].palette, 7);
    EXPECT_TRUE(question()[2].copied);

    // B returns to the list without a fade, still on the exit row.
    rig.press(testsupport::button::b);
    rig.run_frame();
    EXPECT_EQ(scroller(menu).callback(), address::run_mode1_page_a);
    EXPECT_EQ(cursor(1), 4);
    EXPECT_EQ(rig.fakes.calls_to("start_fade_out").size(), 0u);

    // No: fade out and leave for the main menu.
    rig.press(testsupport::button::a);
    rig.run_frames(2);
    rig.press(testsupport::button::left);
    rig.run_frame();
    rig.press(testsupport::button::a);
    rig.run_frame();
    EXPECT_EQ(scroller(menu).callback(), address::leave_mode1_page);
    ASSERT_GE(rig.run_until([&] { return flow_request() != 0; }, 30), 0);
    EXPECT_EQ(flow_request(), 3);
}

TEST_F(ModeMenu, yes_in_the_save_question_opens_the_pak_screens_and_comes_back_to_the_page) {
    set_mode(1, 3, 600000);
    const std::uint32_t menu = open_menu(address::run_mode1_page_c);
    set_cursor(1, 4);
    rig.press(testsupport::button::a);
    rig.run_frames(2);
    EXPECT_EQ(scroller(menu).callback(), address::ask_save_before_exit);
    // Yes fades the screen out first, which is why at least 16 frames pass before the pak step is
    // reached.
    ASSERT_GE(press_until(menu, testsupport::button::a, address::open_pak_screen_from_menu), 16);
    // The return goes through the page's set-up rather than straight to its input step, because
    // the menu's pictures are killed for the pak screens and have to be made again.
    EXPECT_EQ(scroller(menu).return_callback(), address::start_mode1_page);
    ASSERT_GE(rig.run_until([&] { return scroller(menu).callback() == address::run_mode1_page_c; }, 30), 0);
    ASSERT_EQ(pak_visits.size(), 1u);
    EXPECT_EQ(pak_visits[0].step, address::start_pak_save_flow);
    EXPECT_EQ(pak_visits[0].id, 0x4001u);
    EXPECT_EQ(pak_visits[0].parent, menu);
    EXPECT_EQ(pak_visits[0].request, 5);
    // The -5 has been taken and cleared, so it cannot answer a later visit. The cursor is still on
    // the exit row, since the page's set-up does not clear the cursors.
    EXPECT_EQ(menus().value(game::MenuState::called_screen_answer), 0);
    EXPECT_EQ(cursor(1), 4);
}

TEST_F(ModeMenu, a_saved_series_leaves_without_the_question) {
    // No time left gives variant b with four rows, so the exit row is 3 and not 4.
    set_mode(1, 2, 0);
    const std::uint32_t menu = open_menu(address::run_mode1_page_b);
    // The value -1 makes the exit check go straight to the leaving step. It is read after A is
    // pressed, so setting it once the menu is open is early enough.
    game::prerace_state_s16_800E8882.set(rdram.base(), -1);
    set_cursor(1, 3);
    rig.press(testsupport::button::a);
    rig.run_frames(2);
    EXPECT_EQ(scroller(menu).callback(), address::leave_mode1_page);
    ASSERT_GE(rig.run_until([&] { return flow_request() != 0; }, 30), 0);
    EXPECT_EQ(flow_request(), 3);
    EXPECT_TRUE(live_ids().empty());
}

TEST_F(ModeMenu, a_race_row_fades_the_music_and_leaves_for_the_race_with_its_sub_mode) {
    struct RaceCase {
        std::int16_t mode;
        std::int16_t sub_mode;
        std::int32_t time;
        std::uint32_t input_step;
        std::int16_t row;
        std::int16_t race_sub_mode;
    };
    // With time left, row 1 keeps the sub-mode and row 2 gives one less: 2 gives 2 and 1, 4 gives
    // 4 and 3. With no time left the first of these rows is missing, and row 1 gives the lower
    // value. Modes 2 and 3 race with 2, modes 4 and 5 with 3.
    const RaceCase cases[] = {
        {1, 2, 1, address::run_mode1_page_a, 1, 2}, {1, 2, 1, address::run_mode1_page_a, 2, 1},
        {1, 2, 0, address::run_mode1_page_b, 1, 1}, {1, 4, 1, address::run_mode1_page_c, 1, 4},
        {1, 4, 1, address::run_mode1_page_c, 2, 3}, {1, 4, 0, address::run_mode1_page_d, 1, 3},
        {2, 0, 0, address::run_mode_page, 1, 2},    {3, 0, 0, address::run_mode_page_3, 1, 2},
        {4, 0, 0, address::run_mode_page_4, 1, 3},  {5, 0, 0, address::run_mode_page_5, 1, 3},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " row " << c.row);
        set_mode(c.mode, c.sub_mode, c.time);
        const std::uint32_t menu = open_menu(c.input_step);
        // The slot is read from the menu, because the modes use different cursors: mode 1 uses
        // slot 1 and mode 5 slot 4.
        set_cursor(static_cast<std::uint32_t>(owner(menu).cursor_slot().get()), c.row);
        rig.press(testsupport::button::a);
        rig.run_frame();
        // This field is the step of the music fade, which the child 0x4FFF reads from its parent:
        // 16 a frame takes 255 to silence in 16 frames, as long as the screen fade.
        EXPECT_EQ(scroller(menu).wait(), 16);
        EXPECT_EQ(live_object(0x4FFF).parent, menu);
        EXPECT_TRUE(called_in_frame("start_fade_out"));
        ASSERT_GE(rig.run_until([&] { return flow_request() != 0; }, 30), 0);
        EXPECT_EQ(flow_request(), -3);
        EXPECT_EQ(rdram.read_s16(0x800E884E), c.race_sub_mode);
        EXPECT_TRUE(called_in_frame("stop_music")) << "in the frame of the request";
        rig.run_frame();
        EXPECT_TRUE(live_ids().empty());
        // Left at -3, it would end the next case's wait at once.
        game::screen_result_s8_800E8835.set(rdram.base(), 0);
        clear_screens();
    }
}

TEST_F(ModeMenu, the_other_rows_fade_the_screen_but_not_the_music) {
    struct RowCase {
        std::int16_t mode;
        std::uint32_t input_step;
        std::int16_t row;
        std::uint32_t step;  // reached once covered
        std::uint32_t return_step;
    };
    const RowCase cases[] = {
        {1, address::run_mode1_page_a, 0, address::open_settings_from_mode1_page, 0},
        {1, address::run_mode1_page_a, 3, address::open_pak_screen_from_menu, address::start_mode1_page},
        {2, address::run_mode_page, 0, address::open_settings_from_mode_page, 0},
        {2, address::run_mode_page, 2, address::open_pak_screen_from_menu, address::start_mode_page},
        {3, address::run_mode_page_3, 3, address::leave_mode_menu_forward, 0},
        {5, address::run_mode_page_5, 4, address::leave_mode_menu_back, 0},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " row " << c.row);
        set_mode(c.mode, 2, 1);
        const std::uint32_t menu = open_menu(c.input_step);
        set_cursor(static_cast<std::uint32_t>(owner(menu).cursor_slot().get()), c.row);
        rig.press(testsupport::button::a);
        rig.run_frame();
        // Without the 0x4FFF object the music plays on while the screen still takes its 16 frames
        // to be covered.
        EXPECT_FALSE(live(0x4FFF));
        EXPECT_GE(rig.run_until([&] { return scroller(menu).callback() == c.step; }, 30), 16);
        // A return step of 0 means that it is not compared. The pak rows carry the page's own
        // set-up there, so the menu comes back to the page it left.
        if (c.return_step != 0) {
            EXPECT_EQ(scroller(menu).return_callback(), c.return_step);
        }
        clear_screens();
    }
}

TEST_F(ModeMenu, b_on_a_mode_page_moves_to_row_3_and_b_again_goes_back_to_the_page_that_started_the_mode) {
    set_mode(2);
    const std::uint32_t menu = open_menu(address::run_mode_page);
    rig.press(testsupport::button::b);
    rig.run_frame();
    EXPECT_EQ(cursor(2), 3);
    EXPECT_EQ(scroller(menu).callback(), address::run_mode_page);
    EXPECT_EQ(sounds_in_frame(), (std::vector<RoutineCall>{{"play_sound_effect", {4, 0, 128}}}));
    rig.press(testsupport::button::b);
    ASSERT_GE(rig.run_until([&] { return flow_request() != 0; }, 30), 0);
    // Mode 1 leaves with 3 for the main menu; this mode asks with 30 for the page that started it,
    // and the music is not stopped on the way.
    EXPECT_EQ(flow_request(), 30);
    EXPECT_EQ(rig.fakes.calls_to("stop_music").size(), 0u);
}

TEST_F(ModeMenu, the_mode_pages_show_their_sets_of_pictures_and_modes_4_and_5_share_a_cursor) {
    struct PageCase {
        std::int16_t mode;
        std::uint32_t input_step;
        std::uint32_t cursor_slot;
        std::uint32_t table;
        bool condition;
        bool preview;
        std::uint16_t mode_picture;
        std::uint16_t title;
    };
    // The condition picture comes with modes 4 and 5 only, and of these four modes only mode 4
    // lacks the preview.
    const PageCase cases[] = {
        {2, address::run_mode_page, 2, 0x801C0FEC, false, true, 283, 302},
        {3, address::run_mode_page_3, 3, 0x801C1028, false, true, 284, 335},
        {4, address::run_mode_page_4, 4, 0x801C1064, true, false, 292, 336},
        {5, address::run_mode_page_5, 4, 0x801C10A0, true, true, 293, 337},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.mode);
        set_mode(c.mode);
        const std::uint32_t menu = open_menu(c.input_step);
        EXPECT_EQ(owner(menu).cursor_slot().get(), static_cast<std::int16_t>(c.cursor_slot));
        EXPECT_EQ(owner(menu).row_table().get(), c.table);
        EXPECT_EQ(live(0x4017), c.condition);
        EXPECT_EQ(live(0x4080), c.preview);
        EXPECT_EQ(rig.fakes.draws_of(0x4018).back().animation, c.mode_picture);
        EXPECT_EQ(rig.fakes.draws_of(0x4016).back().animation, c.title);
        for (const std::uint32_t id : {0x4010u, 0x4013u, 0x4020u}) {
            EXPECT_TRUE(live(id)) << std::hex << id;
        }
        clear_screens();
    }
}

TEST_F(ModeMenu, the_pak_screens_are_waited_for_until_they_answer_minus_5) {
    set_mode(2);
    const std::uint32_t menu = open_menu(address::run_mode_page);
    // The screen answers with 5, which is not -5, so the menu must go on waiting after the screen
    // is gone.
    pak_answer = 5;
    set_cursor(2, 2);
    rig.press(testsupport::button::a);
    ASSERT_GE(rig.run_until([&] { return scroller(menu).callback() == address::wait_for_pak_screen; }, 30), 0);
    EXPECT_EQ(rig.fakes.calls_to("queue_object_kill_range").back().args, (std::vector<std::uint32_t>{0x4010, 0x47FF}));
    EXPECT_TRUE(live(0x4001)) << "the background stays";
    rig.run_frames(5);
    EXPECT_EQ(scroller(menu).callback(), address::wait_for_pak_screen);
    // Written by the test itself, as the screen has already run and gone. One frame is enough to
    // install the page's set-up and clear the answer.
    menus().set_value(game::MenuState::called_screen_answer, -5);
    rig.run_frame();
    EXPECT_EQ(scroller(menu).callback(), address::start_mode_page);
    EXPECT_EQ(menus().value(game::MenuState::called_screen_answer), 0);
}

TEST_F(ModeMenu, the_condition_picture_follows_the_track_condition_and_the_title_needs_a_mode_with_a_page) {
    struct ConditionCase {
        std::int16_t mode;
        std::int16_t sub_mode;
        std::uint8_t condition_0;
        std::uint8_t condition_3;
        std::uint16_t picture;  // 0: the descriptor's
    };
    // In modes 4 and 5 the first condition byte decides, not the 9 in the second: 0 and 2 give
    // 130, 3 and 6 give 131, 7 gives 132. In mode 1 with sub-mode 3, the bytes 2 and 7 also give
    // the picture of the first, 130. Mode 2 sets no picture.
    const ConditionCase cases[] = {
        {4, 0, 0, 9, 130}, {4, 0, 2, 9, 130}, {5, 0, 3, 9, 131}, {4, 0, 6, 9, 131},
        {5, 0, 7, 9, 132}, {1, 2, 9, 7, 132}, {1, 3, 2, 7, 130}, {2, 0, 7, 7, 0},
    };
    for (const ConditionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " condition " << int{c.condition_0});
        set_mode(c.mode, c.sub_mode);
        rdram.write_u8(0x8015FD68, c.condition_0);
        rdram.write_u8(0x8015FD6B, c.condition_3);
        const std::uint32_t picture = rig.create(address::start_condition_picture, 0x4017);
        // Both fields are cleared first, so a picture of 0 after the frame means that the step
        // left them alone.
        sprite(picture).set_animation(0);
        sprite(picture).set_animation_control(0);
        rig.run_frame();
        EXPECT_EQ(sprite(picture).animation(), c.picture);
        EXPECT_EQ(sprite(picture).animation_control() & 0x80, c.picture != 0 ? 0x80 : 0);
        rig.run_frame();
        const auto& elements = rig.fakes.frame().elements;
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_EQ(elements[0].text, "E39");
        EXPECT_EQ(elements[0].font, 8u);
        EXPECT_EQ(elements[0].palette, 3);
        clear_screens();
    }
    set_mode(6);
    // The title object for a mode without a page removes itself without being drawn once.
    rig.create(address::start_mode_title, 0x4016);
    rig.run_frames(2);
    EXPECT_FALSE(live(0x4016));
    EXPECT_TRUE(rig.fakes.draws_of(0x4016).empty());
}

TEST_F(ModeMenu, the_series_picture_takes_the_second_table_once_unlocked) {
    for (const bool unlocked : {false, true}) {
        game::track_number_s16_800E8868.set(rdram.base(), 6);
        // 0x1234 itself is needed for the second table; 0x1233 rules out a plain test against
        // zero.
        game::variant_marker_u16_800E886E.set(rdram.base(), unlocked ? 0x1234 : 0x1233);
        const std::uint32_t picture = rig.create(address::start_menu_series_picture, 0x4013);
        rig.run_frames(2);
        EXPECT_EQ(sprite(picture).animation(), series_picture(6, unlocked));
        EXPECT_EQ(rig.fakes.draws_of(0x4013).back().x, 144.0);
        EXPECT_EQ(rig.fakes.draws_of(0x4013).back().y, series_picture_y);
        clear_screens();
    }
}

}  // namespace
