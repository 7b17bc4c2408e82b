// The settings pages of the two two-player modes and their texts.

#include <gtest/gtest.h>

#include "front_end_fixture.h"
#include "game/loader.h"

namespace {

using namespace front_end_test;
using game::MenuState;
using testsupport::Element2d;
namespace address = game::address;

// One mode's page as data, so that a test can put both modes through the same steps. Rows count
// from 0 and the start row comes after the rows with values: start_row 4 means that rows 0 to 3
// have one.
struct SettingsPage {
    const char* name;
    std::uint32_t controller;
    std::uint32_t slide_to;
    std::uint32_t restore;
    std::uint32_t cursor;
    std::int16_t start_row;
    // Address of row 0's 16-bit value. The simultaneous four take 8 bytes from 0x8015FD88 and end
    // where the sequential ones begin, at 0x8015FD90, so a row index past the last would land in
    // the other mode's values.
    std::uint32_t values;
};
const SettingsPage simultaneous{"simultaneous", address::run_simultaneous_settings_page,
                                address::slide_to_simultaneous_settings_page,
                                address::restore_simultaneous_settings_page, MenuState::simultaneous_settings_cursor,
                                4, 0x8015FD88};
const SettingsPage sequential{"sequential", address::run_sequential_settings_page,
                              address::slide_to_sequential_settings_page, address::restore_sequential_settings_page,
                              MenuState::sequential_settings_cursor, 3, 0x8015FD90};

// A single page object serves both modes: the controller given to it, the cursor and the stored
// values make it one page or the other.
class SettingsPages : public FrontEndTest {
protected:
    SettingsPages() { page_object = resting_page(settings_page_x, simultaneous.controller); }
    // Changes just the callback, so it also brings the object back to its controller after a test
    // has made it leave for another step.
    void use(const SettingsPage& page) { scroller(page_object).set_callback(page.controller); }
    std::int16_t value(const SettingsPage& page, std::uint32_t row) { return rdram.read_s16(page.values + 2 * row); }
    void set_value(const SettingsPage& page, std::uint32_t row, std::int16_t v) {
        rdram.write_u16(page.values + 2 * row, static_cast<std::uint16_t>(v));
    }
    std::uint32_t page_object = 0;
};

TEST_F(SettingsPages, left_and_right_change_the_rows_value_within_its_last_index_but_not_on_the_start_row) {
    struct ValueCase {
        const SettingsPage* page;
        std::int16_t row;
        std::int16_t from;
        std::uint16_t button;
        std::int16_t to;
    };
    // Rows with more than two values wrap at the ends tried here: 18 goes to 0 in the nineteen of
    // row 2. The two-valued row stops at its end, so 1 stays 1. The last case is a plain step up.
    const ValueCase cases[] = {
        {&simultaneous, 0, 3, button::right, 0},  // four values wrap
        {&simultaneous, 1, 0, button::left, 2},
        {&simultaneous, 2, 18, button::right, 0},
        {&simultaneous, 3, 1, button::right, 1},  // two values clamp
        {&sequential, 0, 2, button::right, 0},
        {&sequential, 1, 0, button::left, 3},
        {&sequential, 2, 1, button::right, 2},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page->name << " row " << c.row);
        use(*c.page);
        menus().set_value(c.page->cursor, c.row);
        set_value(*c.page, static_cast<std::uint32_t>(c.row), c.from);
        rig.press(c.button);
        rig.run_frame();
        EXPECT_EQ(value(*c.page, static_cast<std::uint32_t>(c.row)), c.to);
        EXPECT_EQ(menus().value(c.page->cursor), c.row);
    }
    for (const SettingsPage* page : {&simultaneous, &sequential}) {
        use(*page);
        menus().set_value(page->cursor, page->start_row);
        // The start row has no value to compare, so silence stands for no change; the count is
        // taken afresh because the cases above may have played sounds.
        const std::size_t sounds = rig.fakes.calls_to("play_sound_effect").size();
        rig.press(button::right);
        rig.run_frame();
        EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").size(), sounds) << page->name;
    }
}

TEST_F(SettingsPages, a_on_a_row_jumps_to_the_start_row_where_a_starts_the_mode_and_b_goes_back) {
    for (const SettingsPage* page : {&simultaneous, &sequential}) {
        SCOPED_TRACE(page->name);
        use(*page);
        // Row 1 stands for a row with a value: A there moves the cursor and leaves the controller
        // in place. The second A, now on the start row, starts the mode and records restore as the
        // re-entry step.
        menus().set_value(page->cursor, 1);
        rig.press(button::a);
        rig.run_frame();
        EXPECT_EQ(menus().value(page->cursor), page->start_row);
        EXPECT_EQ(scroller(page_object).callback(), page->controller);
        rig.press(button::a);
        rig.run_frame();
        EXPECT_EQ(scroller(page_object).callback(), address::start_game_mode);
        EXPECT_EQ(menus().reentry(), page->restore);

        // Puts the controller back before another frame can run start_game_mode. The cursor is
        // still on the start row, so B is tried from there.
        use(*page);
        rig.press(button::b);
        rig.run_frame();
        EXPECT_EQ(scroller(page_object).callback(), address::slide_back_to_course_page);
        EXPECT_EQ(scroller(page_object).kill_low(), 0x4600);
        EXPECT_EQ(scroller(page_object).kill_high(), 0x46FF);
    }
}

TEST_F(SettingsPages, the_page_slides_in_with_its_text_column_and_after_the_mode_stands_in_place) {
    const std::uint32_t entry = resting_page(1152.0, simultaneous.slide_to);
    rig.run_frame();
    // The texts start 288 to the right and come in by 16 a frame. Two frames are checked here, and
    // 288 - 16 * 18 = 0 falls in frame 19, hence 17 more.
    EXPECT_EQ(scroller(entry).content_offset(), 288);
    EXPECT_EQ(rig.fakes.frame().elements.front().x, 288 + 32) << "the first label";
    rig.run_frame();
    EXPECT_EQ(rig.fakes.frame().elements.front().x, 272 + 32);
    EXPECT_EQ(run_until_step(entry, simultaneous.controller), 17);
    EXPECT_EQ(scroller(entry).content_offset(), 0);
    EXPECT_EQ(scroller(entry).x(), 1440.0);
    EXPECT_EQ(rig.fakes.draws_of(0x4080).back().animation, 291);
    clear_screens();

    // Cleared so that the -13 below has to come from the restore routine. The page likewise starts
    // at x 0, to show that restore places it without a slide.
    game::car_page_palette_offset_s16_801CB100.set(rdram.base(), 0);
    const std::uint32_t restored = resting_page(0.0, sequential.restore);
    run_as(restored, sequential.restore);
    EXPECT_EQ(scroller(restored).x(), settings_page_x);
    EXPECT_EQ(scroller(restored).content_offset(), 0);
    EXPECT_EQ(scroller(restored).second_frame_picture(), 336);
    EXPECT_EQ(scroller(restored).callback(), sequential.controller);
    EXPECT_EQ(game::car_page_palette_offset_s16_801CB100.get(rdram.base()), -13) << "for the way back";
    rig.run_frame();
    EXPECT_EQ(rig.fakes.frame().elements.front().x, 32);
}

// Draws a texts step by itself, with an empty step in place of the page's controller, so no slide
// or input handling changes what a test set up.
class SettingsTexts : public FrontEndTest {
protected:
    // The texts of one frame of `draw` as the page at rest shows them.
    std::vector<Element2d> draw(std::uint32_t texts_step) {
        const std::uint32_t page = resting_page(settings_page_x, address::empty_step);
        const std::uint32_t texts = rig.create(texts_step, 0x4610, page);
        rig.run_frame();
        // Copied before the next frame, which records anew. That frame runs the kill steps written
        // into both objects; without it a second draw in the same test would show the old texts
        // too.
        std::vector<Element2d> out = rig.fakes.frame().elements;
        rdram.write_u32(texts, address::kill_current_object);
        rdram.write_u32(page, address::kill_current_object);
        rig.run_frame();
        return out;
    }
    // Gives the first element that matches both coordinates exactly. The pointer goes into the
    // passed vector, so the vector has to outlive it and must not be refilled while the pointer is
    // in use.
    static const Element2d* at(const std::vector<Element2d>& elements, std::int32_t x, std::int32_t y) {
        for (const Element2d& element : elements) {
            if (element.x == x && element.y == y) {
                return &element;
            }
        }
        return nullptr;
    }
};

TEST_F(SettingsTexts, the_simultaneous_third_row_shows_the_middle_text_or_the_distance_from_it) {
    struct DistanceCase {
        std::int16_t value;
        std::uint16_t language;
        const char* text;  // nullptr: nothing drawn
    };
    // 9 is the middle of 0 to 18 and has a text of its own. In language 0 the text below it is B
    // with 9 - value, above it A with value - 9: 8 gives B1 and 18 gives A9. Language 3 has
    // another middle text and draws nothing for a distance.
    const DistanceCase cases[] = {
        {9, 0, "E158"}, {8, 0, "B1"}, {10, 0, "A1"}, {0, 0, "B9"}, {18, 0, "A9"},
        {8, 1, "b1"},   {10, 2, "r1"}, {9, 3, "E159"}, {8, 3, nullptr},
    };
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in language " << c.language);
        game::language_u16_80093790.set(rdram.base(), c.language);
        game::race_settings(rdram.base()).set_simultaneous_setting(2, c.value);
        const auto elements = draw(address::draw_simultaneous_settings_texts);
        const Element2d* shown = at(elements, 176, 120);
        if (c.text == nullptr) {
            EXPECT_EQ(shown, nullptr);
            continue;
        }
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text, c.text);
        EXPECT_TRUE(shown->copied);
        EXPECT_EQ(shown->font, 3);
        EXPECT_EQ(shown->palette, 5);
    }
}

TEST_F(SettingsTexts, the_cursors_row_is_lit_and_the_start_row_lights_only_its_label) {
    const auto settings = game::race_settings(rdram.base());
    settings.set_simultaneous_setting(0, 2);
    settings.set_simultaneous_setting(1, 1);
    settings.set_simultaneous_setting(2, 9);
    settings.set_simultaneous_setting(3, 0);
    // Row 1 stands at y 96: its label, dash and value take shade 255, while row 0's label rests at
    // 96 and row 2's value at 128.
    menus().set_value(MenuState::simultaneous_settings_cursor, 1);
    auto elements = draw(address::draw_simultaneous_settings_texts);
    ASSERT_NE(at(elements, 32, 96), nullptr);
    EXPECT_EQ(at(elements, 32, 96)->text, "E11");
    EXPECT_EQ(at(elements, 32, 96)->shade, 255);
    EXPECT_EQ(at(elements, 32, 72)->shade, 96);
    EXPECT_EQ(at(elements, 156, 96)->text, "-");
    EXPECT_EQ(at(elements, 156, 96)->shade, 255);
    EXPECT_EQ(at(elements, 176, 96)->text, "E21") << "row 1's value entry for 1";
    EXPECT_EQ(at(elements, 176, 96)->shade, 255);
    EXPECT_EQ(at(elements, 176, 120)->shade, 128);

    // Row 0: the chosen text lifted in the value font; row 3: two labels, the value's text lifted.
    EXPECT_EQ(at(elements, 168 + 48, 72)->text, "S2");
    for (const std::int32_t i : {0, 1, 3}) {
        const Element2d* resting = at(elements, 168 + 24 * i, 80);
        ASSERT_NE(resting, nullptr) << i;
        EXPECT_EQ(resting->font, 0);
        EXPECT_EQ(resting->palette, 0);
    }
    EXPECT_EQ(at(elements, 32, 144)->text, "E13");
    EXPECT_EQ(at(elements, 32, 160)->text, "E15");
    EXPECT_EQ(at(elements, 156, 160)->text, "-") << "beside the second label";
    EXPECT_EQ(at(elements, 156, 144), nullptr);
    EXPECT_EQ(at(elements, 176, 160)->text, "E23");
    EXPECT_EQ(at(elements, 208, 168)->text, "E24");
    EXPECT_EQ(at(elements, 156, 184), nullptr) << "the start row has no element beside it";

    menus().set_value(MenuState::simultaneous_settings_cursor, 4);
    elements = draw(address::draw_simultaneous_settings_texts);
    EXPECT_EQ(at(elements, 32, 184)->shade, 255);
    // Goes through all drawn elements but the start label, so a row still lit from the earlier
    // cursor would show up.
    for (const Element2d& element : elements) {
        if (element.x != 32 || element.y != 184) {
            EXPECT_NE(element.shade, 255) << element.text;
        }
    }
}

TEST_F(SettingsTexts, the_sequential_page_places_its_first_rows_texts_by_their_elements) {
    const auto settings = game::race_settings(rdram.base());
    settings.set_sequential_setting(0, 1);
    settings.set_sequential_setting(1, 7);  // out of range: nothing lifted
    settings.set_sequential_setting(2, 2);
    menus().set_value(MenuState::sequential_settings_cursor, 0);
    const auto elements = draw(address::draw_sequential_settings_texts);
    // Element 40 + i stands at its x (40 + i) + 144 + 48 i - 8.
    EXPECT_EQ(at(elements, 176, 78)->text, "E40");
    // Element 41's own x is 41, so i = 1 gives 41 + 144 + 48 - 8 = 225. It is the chosen text, 6
    // above the two at y 78, and its row has the cursor, hence 255.
    EXPECT_EQ(at(elements, 41 + 136 + 48, 72)->text, "E41");
    EXPECT_EQ(at(elements, 41 + 136 + 48, 72)->shade, 255);
    EXPECT_EQ(at(elements, 42 + 136 + 96, 78)->text, "E42");
    const char* const row1[] = {"Q0", "Q1", "Q2", "Q3"};
    // With 7 stored none of the four is raised or lit: they stand at 128, 160, 192 and 224, in one
    // line at y 110.
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(at(elements, 128 + 32 * i, 110)->text, row1[i]);
        EXPECT_EQ(at(elements, 128 + 32 * i, 110)->shade, 128);
    }
    EXPECT_EQ(at(elements, 136, 136)->text, "E45");
    EXPECT_EQ(at(elements, 120, 104)->text, ">");
    EXPECT_EQ(at(elements, 120, 168), nullptr) << "the start row has no element beside it";
    EXPECT_EQ(at(elements, 32, 168)->text, "E33");
}

}  // namespace
