#pragma once

// The overlay's screens on the screen rig: every function of the overlay's list bound at its
// address, recorders in place of the model routines of the game's graphics (the views built, the
// models added to the render list, the light sets copied), and the ROM data its screens read
// (sprite descriptors, picture tables, name formats and texts, the localised elements, page
// positions, the tables of the mode start, the car model's wheel tables, the menus' row tables and
// the settings panels' tables), written where the game keeps them; the texts that the tables
// point at lie in a pool of the test's own memory.

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "game/front_end_overlay.h"
#include "testsupport/screen_rig.h"
#include "vantor/overlays.h"

namespace front_end_test {

namespace button = testsupport::button;
using testsupport::ScreenRig;

inline constexpr std::uint32_t entry_id = 0x4000;
// Every page frame's sprite starts at this x (so at rest it stands where it started).
inline constexpr float frame_x = 16.0f;
inline constexpr double second_frame_rest_x = 160.0;
// Main menu items and page items stand at 40 + 8 n.
inline float item_x(std::uint32_t n) { return 40.0f + 8.0f * static_cast<float>(n); }
inline constexpr float picture_x = 100.0f;
// The transition picture list of the test's ROM.
inline const std::vector<std::uint16_t> transition_list = {10, 11, 12, 0};

// The test ROM's pictures: car picture table k (of the nine car pictures; the two-player strip's
// three pictures use the first three) shows 1000 + 100 k + car for the cursor's car, and course
// picture table k 2000 + 100 k + course.
inline std::uint16_t car_picture(std::uint32_t table, std::int32_t car) {
    return static_cast<std::uint16_t>(1000 + 100 * table + static_cast<std::uint32_t>(car));
}
inline std::uint16_t course_picture(std::uint32_t table, std::int32_t course) {
    return static_cast<std::uint16_t>(2000 + 100 * table + static_cast<std::uint32_t>(course));
}
// The opponents page's row picture by car, and the last index of each series setting (the
// words' low bytes).
inline std::uint16_t opponent_row_picture(std::int32_t car) { return static_cast<std::uint16_t>(900 + car); }
inline constexpr std::uint32_t series_setting_maxima[] = {0xAB000002, 0x00000003, 0x00000001, 0x00000000};
// The list page: the localised entries of the normal and the unlocked rows (the back row last),
// and the picture of course row r; the options page's labels (rows 0..2 edit option slots 1..3,
// each with the values 0 and 1).
inline constexpr std::uint32_t list_row_text = 70;
inline constexpr std::uint32_t unlocked_list_row_text = 80;
inline std::uint16_t list_row_picture(std::int32_t row) { return static_cast<std::uint16_t>(950 + row); }
inline constexpr std::uint32_t option_label_text = 90;
// Car picture k's descriptor x; the two-player strip's first picture's.
inline float car_picture_x(std::uint32_t k) { return 60.0f + 20.0f * static_cast<float>(k); }
inline constexpr float strip_picture_x = 100.0f;
inline constexpr float course_picture_x = 150.0f;
inline constexpr std::uint16_t course_picture_layer = 5;
// Where the course page and the settings pages are restored, and player 1's strip row.
inline constexpr double course_page_x = 1152.0;
inline constexpr double settings_page_x = 1440.0;
inline constexpr double first_strip_y = 24.0;
// Table A of the mode start (race classes) and table B (courses).
inline constexpr std::int16_t race_classes[] = {30, 31, 32, 33};
inline constexpr std::int16_t courses[] = {11, 12, 13, 14, 15, 16};
// The last index of each settings value (the words' low bytes).
inline constexpr std::uint32_t simultaneous_maxima[] = {0xAB000003, 0xCD000002, 0x00000012, 0x00000001};
inline constexpr std::uint32_t sequential_maxima[] = {0x00000002, 0xEF000003, 0x00000002};
// Element n of the localised table is the text "E<n>" in every language, standing at x = n.
inline constexpr std::uint32_t language_text_801CA200 = 0x801CA200;
// The factor of the wheel vectors, which car n's table entry points at.
inline constexpr double wheel_scale = 2.0;
inline std::uint32_t wheel_vectors_of(std::uint32_t car) { return 0x806A0000 + 24 * car; }

// The mode and break menus' data. Row `element` (0 = the bottom row) of the row table at `table`
// in `language` is the text "<table in hex>/<language>/<element>".
std::string menu_row_text(std::uint32_t table, std::uint32_t language, std::uint32_t element);
// Series picture by series 1..8 (the second table once unlocked), the row marker's picture by car
// and its y by list row (the bottom row first).
inline std::uint16_t series_picture(std::int16_t series, bool unlocked) {
    return static_cast<std::uint16_t>((unlocked ? 500 : 400) + series);
}
inline std::uint16_t row_marker_picture(std::int16_t car) { return static_cast<std::uint16_t>(600 + car); }
inline double row_marker_y(std::int32_t row) { return 190.0 - 20.0 * row; }
inline constexpr double series_picture_y = 30.0;
// The settings panel: the editor window by edited row (row 10 has none), the cursor bar by row
// (row 0 has none), the last value of each row (rows 0..10), and the defaults of record
// halfwords 4..8 by series; the split panels' last choices (rows 2..10) and defaults.
inline std::uint16_t window_picture(std::int32_t row) {
    return static_cast<std::uint16_t>(row == 10 ? 0xFFFF : 700 + row);
}
inline std::uint16_t bar_picture(std::int32_t row) { return static_cast<std::uint16_t>(row == 0 ? 0xFFFF : 800 + row); }
inline constexpr std::int16_t panel_last_values[] = {1, 1, 2, 3, 4, 4, 2, 1, 3, 4, 9};
inline std::int16_t panel_default(std::int16_t series, std::int32_t i) {
    return static_cast<std::int16_t>((series + i) % 5);
}
inline constexpr std::int16_t split_last_choices[] = {1, 2, 3, 4, 2, 1, 3, 4, 4};
inline std::int16_t split_default(std::int16_t series, std::int32_t i) {
    return static_cast<std::int16_t>(20 * series + i);
}

// The screens after a race: the layer of their sprites, the label animation of event n, the
// letter of the name grid's cell, and the time formatter's text for a time of 0 (others read
// "T<milliseconds>").
inline constexpr std::uint16_t after_race_layer = 6;
inline std::uint16_t event_label_animation(std::uint32_t event) { return static_cast<std::uint16_t>(300 + event); }
inline std::uint8_t grid_letter(std::uint32_t language, std::uint32_t row, std::uint32_t column) {
    return static_cast<std::uint8_t>('A' + 11 * row + column + (language == 0 ? 0 : 1));
}
inline constexpr const char* no_time_text = "NO TIME";

// The controller-pak screens: the START hint's first localised entry, the points by place of a
// loaded series, and the y of the item panel of the y table at `table` by screen kind.
inline constexpr std::uint32_t pak_hint_entry = 30;
inline constexpr std::array<std::uint16_t, 8> pak_points_by_place = {10, 8, 6, 5, 4, 3, 2, 1};
inline std::int32_t pak_panel_y(std::uint32_t table, std::uint32_t kind) {
    return static_cast<std::int32_t>(100 + 20 * ((table - 0x801C14E4) / 16) + kind);
}

// A short text with up to two numbers ("E%u").
inline std::string numbered(const char* format, std::uint32_t first, std::uint32_t second = 0) {
    char text[24];
    std::snprintf(text, sizeof text, format, first, second);
    return text;
}

// The functions of the overlay's list at their addresses.
struct Listed {
    std::uint32_t address;
    vantor::GameFunction* function;
};
std::span<const Listed> overlay_functions();

// The recorders of the model routines, with the calls they record in the fakes' frames:
// build_object_view_matrix(view record), add_model_to_render_list(views, the current object),
// copy_light_set(block, set, lights); and the resident time formatter's stand-in.
std::span<const Listed> model_recorders(testsupport::ScreenFakes& fakes);

// Writes the ROM data that the overlay's screens read.
void write_rom_data(testsupport::ScreenFakes& fakes);

class FrontEndTest : public testsupport::ScreenTest {
protected:
    FrontEndTest();

    game::MenuState menus() { return game::menu_state(rdram.base()); }
    game::PageScroller scroller(std::uint32_t object) { return {rdram.base(), object}; }
    game::ScreenSprite sprite(std::uint32_t object) { return {rdram.base(), object}; }
    // The object the flow creates to enter the menus, with `step` as its first step.
    std::uint32_t enter(std::uint32_t step) { return rig.create(step, entry_id); }
    // Runs `function` (or the function bound at `step`) once as the step of `object`, as the
    // runner would.
    void run_as(std::uint32_t object, vantor::GameFunction* function);
    void run_as(std::uint32_t object, std::uint32_t step) { run_as(object, vantor::get_function(step)); }
    // Removes every object of the screens (ids 0x4000..0x6FFF) in one frame without running their
    // steps, for the next case of a table.
    void clear_screens();
    // Puts the entry object at rest at `x` with its page controller `step`, fully lit, with the
    // transition pictures at the start of their list (as the menus' start leaves them).
    std::uint32_t resting_page(double x, std::uint32_t step);

    // The 2D elements of the last frame whose text starts with `prefix`, in order.
    std::vector<testsupport::Element2d> elements_with(const std::string& prefix) const;
    // The live object with `id` (a failure when there is none).
    testsupport::ScreenRig::LiveObject live_object(std::uint32_t id) const;

    // Where the object with `id` was last drawn.
    double last_drawn_x(std::uint32_t id) const;

    // The objects added to the model render list in the last frame run, and the view records
    // built then.
    std::vector<std::uint32_t> models_drawn() const;
    std::vector<std::uint32_t> views_built() const;
    // Runs frames until the entry object's step is `step`: the frames run, or -1 after `limit`.
    int run_until_step(std::uint32_t entry, std::uint32_t step, int limit = 200);
};

}  // namespace front_end_test
