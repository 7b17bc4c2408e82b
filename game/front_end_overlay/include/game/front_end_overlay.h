#pragma once

// The front-end code overlay (the game's second code section, loaded over 0x801A2520 while the
// front end runs): the entry objects through which the flow enters the menus, the menu routines
// that every page and prompt moves its cursors with, the page strip that the entry object scrolls,
// the main menu page, the pages from there to the start of a game mode (series, race type and
// two-player pages, list and options pages, car and course pages, the opponents and series
// settings pages, the two-player car and settings pages) with their sprites and texts, the car
// model with its previews, the picture items of the main menu and mode pages, the sprites that
// many screens share and the shared background with its title banners; the mode menus between the
// front end and a game mode's races, the break menu between the races of a series, and the
// settings screen that both call; the screens after a race (the series race result and standings
// screens with the rivals' simulated times, the result screens by game mode, the name entry of a
// new record), the mode 6 end screen, the credits roll and the boot-time controller and
// controller-pak prompts; and the controller-pak screens that save and load a series and a
// player's settings on the game's note.
//
// Every screen is a chain of object steps. The menu pages lie side by side on one horizontal
// strip, 288 pixels apart; the entry object (id 0x4000) is the camera on it and the parent of
// every page element, which places itself relative to the strip.

#include <cstdint>

#include "game/function.h"
#include "game/globals.h"
#include "game/objects.h"
#include "game/race_hud.h"
#include "game/race_setup.h"

namespace game {

// The menu globals that every front-end page shares (signed halfwords unless a word).
class MenuState : public RecordView {
public:
    using RecordView::RecordView;

    // The first four cursors (main menu, series, race type and two-player pages) are the cursor
    // slots 0..3 that light those pages' picture items.
    static constexpr std::uint32_t main_cursor = 0x00;
    static constexpr std::uint32_t series_cursor = 0x02;
    static constexpr std::uint32_t race_type_cursor = 0x04;
    static constexpr std::uint32_t two_player_cursor = 0x06;
    static constexpr std::uint32_t list_cursor = 0x08;
    static constexpr std::uint32_t options_cursor = 0x0A;
    static constexpr std::uint32_t series_settings_cursor = 0x0C;
    static constexpr std::uint32_t car_cursor = 0x0E;
    static constexpr std::uint32_t car_second_choice_cursor = 0x10;
    static constexpr std::uint32_t course_cursor = 0x12;
    static constexpr std::uint32_t opponents_shown_car = 0x14;
    static constexpr std::uint32_t opponents_cursor = 0x16;
    // Bits: a player's car and second value chosen (0x01 << player), and a player backed out
    // of the car choice (0x10 << player).
    static constexpr std::uint32_t two_player_car_status = 0x18;
    static constexpr std::uint32_t simultaneous_settings_cursor = 0x1C;
    static constexpr std::uint32_t sequential_settings_cursor = 0x1E;
    // Car and second-choice cursors of players 1 and 2 on the simultaneous two-player car page.
    static constexpr std::uint32_t player_car_cursors = 0x40;
    static constexpr std::uint32_t player_second_choice_cursors = 0x44;
    // Last row index of the list page: 3, or 6 once the extra rows are unlocked.
    static constexpr std::uint32_t list_count = 0x48;
    // Words: the set-up steps that the car and course pages go back with, and the restore step
    // through which the menus come back to the page that started a game mode.
    static constexpr std::uint32_t car_back_routine = 0x6C;
    static constexpr std::uint32_t course_back_routine = 0x74;
    static constexpr std::uint32_t reentry_routine = 0xD0;
    static constexpr std::uint32_t unlock_marker = 0xD8;
    // A screen called by a menu: the request, and its answer (the request when done, its
    // negative when cancelled).
    static constexpr std::uint32_t called_screen_request = 0xDA;
    static constexpr std::uint32_t called_screen_answer = 0xDC;

    // The value of the unlock marker (and of the saved-data unlock halfword) once unlocked.
    static constexpr std::int16_t unlocked = 0x1234;

    static constexpr std::uint16_t car_chosen(std::uint32_t player) { return static_cast<std::uint16_t>(0x01 << player); }
    static constexpr std::uint16_t backed_out(std::uint32_t player) { return static_cast<std::uint16_t>(0x10 << player); }

    std::uint32_t field_address(std::uint32_t field) const { return address() + field; }
    std::int16_t value(std::uint32_t field) const { return get<std::int16_t>(field); }
    void set_value(std::uint32_t field, std::int16_t value) const { set<std::int16_t>(field, value); }
    // The cursor that lights the items of `slot` (0..3).
    std::int16_t slot_cursor(std::uint32_t slot) const { return value(main_cursor + 2 * slot); }
    std::uint32_t reentry() const { return get<std::uint32_t>(reentry_routine); }
    void set_reentry(std::uint32_t step) const { set<std::uint32_t>(reentry_routine, step); }
    // The back routines (`car_back_routine`, `course_back_routine`).
    std::uint32_t routine(std::uint32_t field) const { return get<std::uint32_t>(field); }
    void set_routine(std::uint32_t field, std::uint32_t step) const { set<std::uint32_t>(field, step); }
};

inline constexpr std::uint32_t menu_state_80162CA0 = 0x80162CA0;
inline MenuState menu_state(std::uint8_t* rdram) { return {rdram, menu_state_80162CA0}; }

// The halfwords of the settings pages: the options page's values, the series settings and the
// settings of the two two-player modes.
class RaceSettings : public RecordView {
public:
    using RecordView::RecordView;

    static constexpr std::uint32_t option_count = 5;
    static constexpr std::uint32_t series_setting_count = 4;
    static constexpr std::uint32_t simultaneous_setting_count = 4;
    static constexpr std::uint32_t sequential_setting_count = 3;
    // Where each group's halfwords start.
    static constexpr std::uint32_t options = 0x00;
    static constexpr std::uint32_t series_settings = 0x10;
    static constexpr std::uint32_t simultaneous_settings = 0x18;
    static constexpr std::uint32_t sequential_settings = 0x20;

    std::uint32_t field_address(std::uint32_t group) const { return address() + group; }
    std::int16_t option(std::uint32_t slot) const { return get<std::int16_t>(options + 2 * slot); }
    void set_option(std::uint32_t slot, std::int16_t value) const { set<std::int16_t>(options + 2 * slot, value); }
    std::int16_t series_setting(std::uint32_t i) const { return get<std::int16_t>(series_settings + 2 * i); }
    void set_series_setting(std::uint32_t i, std::int16_t value) const {
        set<std::int16_t>(series_settings + 2 * i, value);
    }
    std::int16_t simultaneous_setting(std::uint32_t i) const { return get<std::int16_t>(simultaneous_settings + 2 * i); }
    void set_simultaneous_setting(std::uint32_t i, std::int16_t value) const {
        set<std::int16_t>(simultaneous_settings + 2 * i, value);
    }
    std::int16_t sequential_setting(std::uint32_t i) const { return get<std::int16_t>(sequential_settings + 2 * i); }
    void set_sequential_setting(std::uint32_t i, std::int16_t value) const {
        set<std::int16_t>(sequential_settings + 2 * i, value);
    }
};

inline constexpr std::uint32_t race_settings_8015FD70 = 0x8015FD70;
inline RaceSettings race_settings(std::uint8_t* rdram) { return {rdram, race_settings_8015FD70}; }

// The entry object as the camera of the page strip: its x is the scroll position, its step
// state holds the slide, the page frames' directions and pictures, the page alpha and the
// hand-over between a page and its content object.
class PageScroller : public GameObject {
public:
    using GameObject::GameObject;

    // One page of the strip, and the distance a slide covers.
    static constexpr double page_width = 288.0;
    static constexpr std::int32_t slide_distance = 288;
    // Frame directions: forward, and back as the byte and as the second frame's halfword hold it.
    static constexpr std::uint8_t forward = 1;
    static constexpr std::uint8_t back = 255;
    static constexpr std::int16_t second_back = -1;

    // Remaining distance of a slide.
    std::int32_t slide_counter() const { return wait(); }
    void set_slide_counter(std::int32_t distance) const { set_wait(distance); }
    double x() const { return get<double>(0x40); }
    void set_x(double x) const { set<double>(0x40, x); }
    std::int16_t opponents_slot() const { return get<std::int16_t>(0x134); }
    void set_opponents_slot(std::int16_t slot) const { set<std::int16_t>(0x134, slot); }
    std::int16_t opponents_remembered_slot() const { return get<std::int16_t>(0x136); }
    void set_opponents_remembered_slot(std::int16_t slot) const { set<std::int16_t>(0x136, slot); }
    double target() const { return get<double>(0x140); }
    void set_target(double x) const { set<double>(0x140, x); }
    double step() const { return get<double>(0x148); }
    void set_step(double step) const { set<double>(0x148, step); }
    // Set when a slide ends; the transition pictures leave then.
    std::uint8_t arrived() const { return get<std::uint8_t>(0x150); }
    void set_arrived(std::uint8_t arrived) const { set<std::uint8_t>(0x150, arrived); }
    std::uint8_t frame_direction() const { return get<std::uint8_t>(0x151); }
    void set_frame_direction(std::uint8_t direction) const { set<std::uint8_t>(0x151, direction); }
    std::int16_t frame_picture() const { return get<std::int16_t>(0x152); }
    void set_frame_picture(std::int16_t picture) const { set<std::int16_t>(0x152, picture); }
    std::int16_t second_frame_direction() const { return get<std::int16_t>(0x154); }
    void set_second_frame_direction(std::int16_t direction) const { set<std::int16_t>(0x154, direction); }
    std::int16_t second_frame_picture() const { return get<std::int16_t>(0x156); }
    void set_second_frame_picture(std::int16_t picture) const { set<std::int16_t>(0x156, picture); }
    // The id block that the end of the slide removes (low 0: none).
    std::uint16_t kill_low() const { return get<std::uint16_t>(0x158); }
    std::uint16_t kill_high() const { return get<std::uint16_t>(0x15A); }
    void set_kill_range(std::uint16_t low, std::uint16_t high) const {
        set<std::uint16_t>(0x158, low);
        set<std::uint16_t>(0x15A, high);
    }
    void clear_kill_range() const { set<std::uint16_t>(0x158, 0); }
    // Page alpha 0..255; its low byte is the alpha of the fading menu sprite.
    std::int16_t page_alpha() const { return get<std::int16_t>(0x15C); }
    void set_page_alpha(std::int16_t alpha) const { set<std::int16_t>(0x15C, alpha); }
    std::uint8_t page_alpha_byte() const { return get<std::uint8_t>(0x15D); }
    std::int16_t alpha_step() const { return get<std::int16_t>(0x15E); }
    void set_alpha_step(std::int16_t step) const { set<std::int16_t>(0x15E, step); }
    std::int16_t page_status() const { return get<std::int16_t>(0x160); }
    void set_page_status(std::int16_t status) const { set<std::int16_t>(0x160, status); }
    // A content object's answer to its page: 1 confirm, -1 back, 0 none.
    std::int16_t answer() const { return get<std::int16_t>(0x162); }
    void set_answer(std::int16_t answer) const { set<std::int16_t>(0x162, answer); }
    // Where content objects that place themselves by it stand: 288 at the start of a forward
    // slide, 0 once the page is in place.
    std::int32_t content_offset() const { return get<std::int32_t>(0x164); }
    void set_content_offset(std::int32_t offset) const { set<std::int32_t>(0x164, offset); }
};

// A sprite object of the front-end screens: the sprite fields that the routines of the 2D layer
// set up and draw from, and the step state of the overlay's items and followers.
class ScreenSprite : public GameObject {
public:
    using GameObject::GameObject;

    // Bit 0 of the flags: a page frame ends (its followers go with it).
    static constexpr std::uint16_t ending = 0x0001;
    // Bit 7 of the animation control byte: start the animation anew at the next update.
    static constexpr std::uint8_t restart_animation = 0x80;
    // The item index of a title, which no cursor lights.
    static constexpr std::uint16_t title = 0xFFFF;

    double x() const { return get<double>(0x40); }
    void set_x(double x) const { set<double>(0x40, x); }
    double y() const { return get<double>(0x48); }
    void set_y(double y) const { set<double>(0x48, y); }
    double z() const { return get<double>(0x50); }
    void set_z(double z) const { set<double>(0x50, z); }
    float x_step() const { return get<float>(0x68); }
    void set_x_step(float step) const { set<float>(0x68, step); }
    std::uint16_t animation() const { return get<std::uint16_t>(0x76); }
    void set_animation(std::uint16_t animation) const { set<std::uint16_t>(0x76, animation); }
    std::uint16_t layer() const { return get<std::uint16_t>(0x80); }
    void set_layer(std::uint16_t layer) const { set<std::uint16_t>(0x80, layer); }
    std::uint8_t attributes() const { return get<std::uint8_t>(0x82); }
    void set_attributes(std::uint8_t attributes) const { set<std::uint8_t>(0x82, attributes); }
    std::uint8_t palette_offset() const { return get<std::uint8_t>(0x83); }
    void set_palette_offset(std::uint8_t offset) const { set<std::uint8_t>(0x83, offset); }
    std::uint8_t alpha() const { return get<std::uint8_t>(0x84); }
    void set_alpha(std::uint8_t alpha) const { set<std::uint8_t>(0x84, alpha); }
    std::uint8_t brightness() const { return get<std::uint8_t>(0x85); }
    void set_brightness(std::uint8_t brightness) const { set<std::uint8_t>(0x85, brightness); }
    // The word at +0x84 of a background sprite (its scissor record, or a table of the game).
    void set_frame_data(std::uint32_t word) const { set<std::uint32_t>(0x84, word); }
    void set_sprite(std::uint32_t image) const { set<std::uint32_t>(0x88, image); }
    std::uint8_t animation_control() const { return get<std::uint8_t>(0x118); }
    void set_animation_control(std::uint8_t control) const { set<std::uint8_t>(0x118, control); }
    // Shows `animation` from its first frame at the next update.
    void start_animation(std::uint16_t animation) const {
        set_animation(animation);
        set_animation_control(animation_control() | restart_animation);
    }

    // Step state: an item's index and cursor slot, a transition picture's descriptor, and the
    // anchor (x in page coordinates) of every sprite that follows the page strip.
    std::uint16_t item_index() const { return get<std::uint16_t>(0x120); }
    void set_item_index(std::uint16_t index) const { set<std::uint16_t>(0x120, index); }
    std::uint16_t cursor_slot() const { return get<std::uint16_t>(0x122); }
    void set_cursor_slot(std::uint16_t slot) const { set<std::uint16_t>(0x122, slot); }
    std::uint32_t descriptor() const { return get<std::uint32_t>(0x120); }
    void set_descriptor(std::uint32_t descriptor) const { set<std::uint32_t>(0x120, descriptor); }
    float anchor() const { return get<float>(0x124); }
    void set_anchor(float anchor) const { set<float>(0x124, anchor); }
    // A picture that a cursor chooses: its table of halfword animation numbers, one per cursor
    // value, and the value shown (`nothing_shown` before the first).
    static constexpr std::uint16_t nothing_shown = 0xFFFF;
    std::uint32_t picture_table() const { return get<std::uint32_t>(0x128); }
    void set_picture_table(std::uint32_t table) const { set<std::uint32_t>(0x128, table); }
    std::uint16_t shown() const { return get<std::uint16_t>(0x12C); }
    void set_shown(std::uint16_t value) const { set<std::uint16_t>(0x12C, value); }
};

// A car shown as a 3D model on a front-end screen: the preview host that a screen creates (a side
// of the two-player car page is one), and the body, wheels and extra part that follow it. The
// placement fields are the GameObject's: the position, the angles (the yaw is the turn) and the
// model set (the car number, 1..14; 0 or less shows nothing).
class PreviewCarModel : public GameObject {
public:
    using GameObject::GameObject;

    // Placement flags of the wheels and the extra part: placed and lit relative to their parent.
    static constexpr std::uint8_t relative_to_parent = 0xC0;
    // The model data entries a host hands its body: the car as it is chosen, and once confirmed.
    static constexpr std::uint32_t choosing_801C0520 = 0x801C0520;
    static constexpr std::uint32_t confirmed_801C0528 = 0x801C0528;

    // The views it is drawn in (the mask that `add_model_to_render_list` takes).
    Field<std::uint16_t> views() const { return field<std::uint16_t>(0x22); }
    Field<float> scale() const { return field<float>(0x58); }
    // The part of the car's model set: 0 the body, 4 to 7 the wheels, 8 the extra part.
    Field<std::uint16_t> part() const { return field<std::uint16_t>(0x76); }
    Field<std::uint8_t> placement() const { return field<std::uint8_t>(0x80); }
    Field<std::uint8_t> palette_offset() const { return field<std::uint8_t>(0x83); }
    Field<std::uint32_t> model_data() const { return field<std::uint32_t>(0x108); }
    // Starts the part's animation anew at the next update.
    void restart() const {
        set<std::uint8_t>(0x118, static_cast<std::uint8_t>(get<std::uint8_t>(0x118) | ScreenSprite::restart_animation));
    }
    // A host's step state: the anchor of the car page's preview, and a two-player side's state
    // (0 choosing the car, 1 choosing the second value, 2 done).
    Field<float> anchor() const { return field<float>(0x124); }
    Field<std::int16_t> side_state() const { return field<std::int16_t>(0x160); }
};

// One entry of the resident table of localised elements: one column per language.
class LanguageElement : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 24;
    static constexpr std::uint32_t column = 8;
    // A sprite element or a text, and where the language's element stands.
    std::uint32_t element() const { return get<std::uint32_t>(0x0); }
    std::int16_t x() const { return get<std::int16_t>(0x4); }
    std::int16_t y() const { return get<std::int16_t>(0x6); }
};

inline constexpr std::uint32_t language_element_table_80093850 = 0x80093850;

// The next entry of the transition picture list (halfword animation numbers, ended by 0).
inline constexpr GlobalU32 transition_picture_cursor_u32_801CB108{0x801CB108};
inline constexpr std::uint32_t transition_pictures_801C03A0 = 0x801C03A0;

// How often the options page's save row was chosen since the page opened.
inline constexpr GlobalU16 data_row_count_u16_801CB102{0x801CB102};

// The palette offset of the car page's markers and marks: 0 while player 1 chooses, -13 while
// player 2 does.
inline constexpr GlobalS16 car_page_palette_offset_s16_801CB100{0x801CB100};

// The game's shared view-parameter record (a ViewCamera): the single-player previews set its eye
// and target, the rest (projection, screen) keeps what it holds.
inline constexpr std::uint32_t view_parameters_8008E7D0 = 0x8008E7D0;

// The cursors of the mode and break menus' lists, one per list slot: 1 the mode-1 page, 2 and 3
// the pages of game modes 2 and 3, 4 those of modes 4 and 5 (which share it), 5 the break menu.
// Each counts rows from the top of the screen.
inline constexpr GlobalArray<std::int16_t> menu_list_cursors_s16_801CB110{0x801CB110, 8};

// A screen object that shows a menu list (the mode menu's object, the break menu's): the slot of
// its cursor, the index of its last row and its row table (one text address per row, the bottom
// row first), the answer of its yes/no question, and the car that its pictures and preview show.
class MenuListOwner : public GameObject {
public:
    using GameObject::GameObject;

    // The view number its car preview takes over.
    Field<std::uint16_t> views() const { return field<std::uint16_t>(0x22); }
    Field<std::int16_t> cursor_slot() const { return field<std::int16_t>(0x120); }
    Field<std::int16_t> last_row() const { return field<std::int16_t>(0x122); }
    Field<std::uint32_t> row_table() const { return field<std::uint32_t>(0x124); }
    Field<std::int16_t> question_choice() const { return field<std::int16_t>(0x128); }
    // The cursor of its slot (a slot outside the table reads past it, as the game's list does).
    std::uint32_t cursor_address() const {
        return menu_list_cursors_s16_801CB110.address + 2 * static_cast<std::uint32_t>(cursor_slot().get());
    }
    std::int16_t cursor() const { return load<std::int16_t>(rdram(), cursor_address()); }
    void set_cursor(std::int16_t row) const { store<std::int16_t>(rdram(), cursor_address(), row); }
};

// What a race leaves for the screens after it: the players' result blocks (16-byte entries, a text
// 3 or 4 bytes into each). The record times and the places taken in them are
// `best_laps_u32_8015FD30` and `best_lap_numbers_s16_8015FD48`, the outcome of a two-player race
// `race_outcome_s16_80160910` (game/race_hud.h).
inline constexpr std::uint32_t result_blocks_80160450 = 0x80160450;
inline constexpr std::uint32_t result_block_size = 512;
inline constexpr std::uint32_t result_entry_size = 16;

// The records block (`record_text_buffer_u32_80162D80` points at it): 8-byte entries of a name
// (up to three letters and a terminator) and a time word whose top byte is an icon code.
class RecordEntry : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 8;
    std::uint32_t name_address() const { return address(); }
    Field<std::uint32_t> time_word() const { return field<std::uint32_t>(4); }
};

// The series' race times of the participants are `result_words_u32_8015FC48` (milliseconds,
// `no_race_time` for none; while laps are still to be simulated the top byte counts them back from
// the race's lap number); the fastest simulated lap's time (compared unsigned), car and lap index
// from 0 are `best_lap_time_u32_8015FD24`, `best_lap_model_s16_8015FD20` and
// `best_lap_index_s16_8015FD1E` (game/race_setup.h).
inline constexpr std::uint32_t no_race_time = 0xFFFFFFFF;

// The controller-pak screens' image of the game's note (three pages): four series slots from
// the start, four settings records from 0x200. Which part a screen shows is read from the pak
// before the screen comes up; a missing note is all 0xFF.
inline constexpr std::uint32_t pak_note_image_801CB120 = 0x801CB120;
inline constexpr std::uint32_t pak_settings_records_801CB320 = 0x801CB320;
inline constexpr std::uint32_t pak_note_bytes = 0x300;
// 1 while the note does not exist yet (the first save creates it).
inline constexpr GlobalU16 pak_note_missing_u16_801CB420{0x801CB420};
// One per record of the collection on show: 0 usable, 1 empty or unusable.
inline constexpr GlobalArray<std::uint8_t> pak_record_flags_u8_801CB428{0x801CB428, 4};
// The eleven setting values on the settings screen.
inline constexpr GlobalArray<std::uint16_t> pak_settings_view_u16_801CB430{0x801CB430, 11};

// A series slot of the note (120 bytes): the series in progress, a four-letter name, and the
// 103 packed bytes of the series' state. The checksum covers the six halfwords around it and the
// packed bytes.
class PakSeriesSlot : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 120;
    static constexpr std::uint32_t data_bytes = 103;
    static constexpr std::uint16_t empty = 0xFFFF;
    static constexpr std::uint16_t stored_kind = 0x80;

    Field<std::uint16_t> car() const { return field<std::uint16_t>(0x00); }
    Field<std::uint16_t> next_race() const { return field<std::uint16_t>(0x02); }
    Field<std::uint16_t> kind() const { return field<std::uint16_t>(0x04); }
    Field<std::uint16_t> variant() const { return field<std::uint16_t>(0x06); }
    Field<std::uint16_t> checksum() const { return field<std::uint16_t>(0x08); }
    static constexpr std::uint32_t name_offset = 0x0A;
    std::uint32_t name() const { return address() + name_offset; }
    std::uint32_t data() const { return address() + 0x10; }
};

// A settings record of the note (16 bytes): a player's car and eleven setting values.
class PakSettingsRecord : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 16;
    static constexpr std::uint32_t values = 11;
    static constexpr std::uint16_t empty = 0xFFFF;

    Field<std::uint16_t> car() const { return field<std::uint16_t>(0x00); }
    Field<std::uint16_t> checksum() const { return field<std::uint16_t>(0x02); }
    std::uint32_t data() const { return address() + 0x04; }
};

}  // namespace game

// Menu cursor, confirm and music-fade routines.
GAME_FUNCTION(move_menu_cursor_horizontally);
GAME_FUNCTION(move_menu_cursor_horizontally_first_pad);
GAME_FUNCTION(move_menu_cursor_horizontally_second_pad);
GAME_FUNCTION(play_menu_sound_for_input);
GAME_FUNCTION(play_menu_sound_for_input_first_pad);
GAME_FUNCTION(play_menu_sound_for_input_second_pad);
GAME_FUNCTION(read_menu_confirm_input);
GAME_FUNCTION(start_music_fade_out);
GAME_FUNCTION(run_music_fade_out);

// Page scroller and page slide.
GAME_FUNCTION(run_page_slide);
GAME_FUNCTION(start_page_slide);

// Entry objects.
GAME_FUNCTION(start_front_end_menus);
GAME_FUNCTION(return_to_front_end_menus);
GAME_FUNCTION(resume_front_end_menus);
GAME_FUNCTION(wait_fade_then_return);
GAME_FUNCTION(enter_main_menu_page);
GAME_FUNCTION(restore_main_menu_page);

// Main menu page.
GAME_FUNCTION(run_main_menu_page);
GAME_FUNCTION(wait_then_run_main_menu);
GAME_FUNCTION(slide_back_to_main_menu_page);
GAME_FUNCTION(leave_front_end_menus);
GAME_FUNCTION(finish_leaving_front_end_menus);

// Series, race type and two-player pages.
GAME_FUNCTION(slide_to_series_page);
GAME_FUNCTION(restore_series_page);
GAME_FUNCTION(run_series_page);
GAME_FUNCTION(slide_back_to_series_page);
GAME_FUNCTION(slide_to_race_type_page);
GAME_FUNCTION(restore_race_type_page);
GAME_FUNCTION(run_race_type_page);
GAME_FUNCTION(slide_back_to_race_type_page);
GAME_FUNCTION(slide_to_two_player_page);
GAME_FUNCTION(restore_two_player_page);
GAME_FUNCTION(run_two_player_page);
GAME_FUNCTION(slide_back_to_two_player_page);

// List page and options page.
GAME_FUNCTION(slide_to_list_page);
GAME_FUNCTION(restore_list_page);
GAME_FUNCTION(run_list_page);
GAME_FUNCTION(confirm_list_page_choice);
GAME_FUNCTION(start_list_mode);
GAME_FUNCTION(finish_list_mode_start);
GAME_FUNCTION(slide_to_options_page);
GAME_FUNCTION(run_options_page);

// Car page and course page.
GAME_FUNCTION(slide_to_car_page);
GAME_FUNCTION(run_car_page);
GAME_FUNCTION(run_car_page_second_choice);
GAME_FUNCTION(count_down_then_return);
GAME_FUNCTION(restore_car_page_for_first_player);
GAME_FUNCTION(wait_then_run_car_page);
GAME_FUNCTION(slide_back_to_car_page);
GAME_FUNCTION(slide_to_course_page);
GAME_FUNCTION(restore_course_page);
GAME_FUNCTION(run_course_page);
GAME_FUNCTION(slide_back_to_course_page);

// Opponents page, series settings page and controller-pak load.
GAME_FUNCTION(draw_random_opponent);
GAME_FUNCTION(slide_to_opponents_page);
GAME_FUNCTION(start_opponents_page);
GAME_FUNCTION(run_opponents_page);
GAME_FUNCTION(edit_opponent);
GAME_FUNCTION(redraw_opponents);
GAME_FUNCTION(slide_back_to_opponents_page);
GAME_FUNCTION(slide_to_series_settings_page);
GAME_FUNCTION(run_series_settings_page);
GAME_FUNCTION(start_pak_load_hand_off);
GAME_FUNCTION(open_pak_load_screen);
GAME_FUNCTION(wait_for_pak_load_screen);
GAME_FUNCTION(wait_fade_then_return_after_pak);
GAME_FUNCTION(start_loaded_series);
GAME_FUNCTION(start_second_player_car_page);
GAME_FUNCTION(wait_then_run_second_player_car_page);
GAME_FUNCTION(run_second_player_car_page);
GAME_FUNCTION(wait_then_leave_second_player_car_page);
GAME_FUNCTION(slide_back_to_second_player_car_page);

// Two-player pages and start of a game mode.
GAME_FUNCTION(slide_to_two_player_car_page);
GAME_FUNCTION(run_two_player_car_page);
GAME_FUNCTION(wait_then_leave_two_player_car_page);
GAME_FUNCTION(slide_back_to_two_player_car_page);
GAME_FUNCTION(slide_to_simultaneous_settings_page);
GAME_FUNCTION(restore_simultaneous_settings_page);
GAME_FUNCTION(run_simultaneous_settings_page);
GAME_FUNCTION(slide_to_sequential_settings_page);
GAME_FUNCTION(restore_sequential_settings_page);
GAME_FUNCTION(run_sequential_settings_page);
GAME_FUNCTION(func_801A5D9C);
GAME_FUNCTION(start_game_mode);
GAME_FUNCTION(finish_game_mode_start);

// Main menu and mode page sprites.
GAME_FUNCTION(start_item_label);
GAME_FUNCTION(run_item_label);
GAME_FUNCTION(start_item_panel);
GAME_FUNCTION(run_item_panel);
GAME_FUNCTION(create_transition_picture);
GAME_FUNCTION(run_transition_picture);
GAME_FUNCTION(slide_out_transition_picture);
GAME_FUNCTION(create_main_menu_items);
GAME_FUNCTION(create_main_menu_transition_pictures);
GAME_FUNCTION(create_main_item_label_0);
GAME_FUNCTION(create_main_item_label_1);
GAME_FUNCTION(create_main_item_label_2);
GAME_FUNCTION(create_main_item_label_3);
GAME_FUNCTION(create_main_item_label_4);
GAME_FUNCTION(create_main_item_panel_0);
GAME_FUNCTION(create_main_item_panel_1);
GAME_FUNCTION(create_main_item_panel_2);
GAME_FUNCTION(create_main_item_panel_3);
GAME_FUNCTION(create_main_item_panel_4);
GAME_FUNCTION(create_series_page_items);
GAME_FUNCTION(create_series_page_transition_pictures);
GAME_FUNCTION(create_series_page_title);
GAME_FUNCTION(create_series_page_label_0);
GAME_FUNCTION(create_series_page_label_1);
GAME_FUNCTION(create_series_page_panel_0);
GAME_FUNCTION(create_series_page_panel_1);
GAME_FUNCTION(create_race_type_page_items);
GAME_FUNCTION(create_race_type_page_transition_pictures);
GAME_FUNCTION(create_race_type_page_title);
GAME_FUNCTION(create_race_type_page_label_0);
GAME_FUNCTION(create_race_type_page_label_1);
GAME_FUNCTION(create_race_type_page_panel_0);
GAME_FUNCTION(create_race_type_page_panel_1);
GAME_FUNCTION(create_two_player_page_items);
GAME_FUNCTION(create_two_player_page_transition_pictures);
GAME_FUNCTION(create_two_player_page_title);
GAME_FUNCTION(create_two_player_page_label_0);
GAME_FUNCTION(create_two_player_page_label_1);
GAME_FUNCTION(create_two_player_page_panel_0);
GAME_FUNCTION(create_two_player_page_panel_1);

// Car page and course page sprites.
GAME_FUNCTION(create_car_page_sprites);
GAME_FUNCTION(run_car_marker);
GAME_FUNCTION(create_car_column_marker);
GAME_FUNCTION(create_car_row_marker);
GAME_FUNCTION(start_car_picture);
GAME_FUNCTION(run_car_picture);
GAME_FUNCTION(create_car_picture_0);
GAME_FUNCTION(create_car_picture_1);
GAME_FUNCTION(create_car_picture_2);
GAME_FUNCTION(create_car_picture_3);
GAME_FUNCTION(create_car_picture_4);
GAME_FUNCTION(create_car_picture_5);
GAME_FUNCTION(create_car_picture_6);
GAME_FUNCTION(create_car_picture_7);
GAME_FUNCTION(create_car_picture_8);
GAME_FUNCTION(start_car_page_mark);
GAME_FUNCTION(run_car_page_mark);
GAME_FUNCTION(create_car_page_mark_0);
GAME_FUNCTION(create_car_page_mark_1);
GAME_FUNCTION(create_second_choice_option_1);
GAME_FUNCTION(create_second_choice_option_0);
GAME_FUNCTION(run_second_choice_option);
GAME_FUNCTION(create_course_page_sprites);
GAME_FUNCTION(start_course_picture);
GAME_FUNCTION(run_course_picture);
GAME_FUNCTION(create_course_picture_0);
GAME_FUNCTION(create_course_picture_1);
GAME_FUNCTION(create_course_page_frame);
GAME_FUNCTION(create_course_page_mark_0);
GAME_FUNCTION(create_course_page_mark_1);

// Opponents page sprites.
GAME_FUNCTION(create_opponents_page_sprites);
GAME_FUNCTION(start_opponents_menu_item);
GAME_FUNCTION(run_opponents_menu_item);
GAME_FUNCTION(create_opponents_menu_item_0);
GAME_FUNCTION(create_opponents_menu_item_1);
GAME_FUNCTION(create_opponents_menu_item_2);
GAME_FUNCTION(create_parent_shade_marker);
GAME_FUNCTION(run_parent_shade_marker);
GAME_FUNCTION(start_candidate_car_picture);
GAME_FUNCTION(run_candidate_car_picture);
GAME_FUNCTION(create_candidate_car_picture);
GAME_FUNCTION(start_edit_mark);
GAME_FUNCTION(run_edit_mark);
GAME_FUNCTION(create_edit_mark_0);
GAME_FUNCTION(create_edit_mark_1);
GAME_FUNCTION(start_participant_row);
GAME_FUNCTION(run_participant_row);
GAME_FUNCTION(create_participant_row_0);
GAME_FUNCTION(create_participant_row_1);
GAME_FUNCTION(create_participant_row_2);
GAME_FUNCTION(create_participant_row_3);
GAME_FUNCTION(create_participant_row_4);
GAME_FUNCTION(create_participant_row_5);
GAME_FUNCTION(create_participant_row_6);
GAME_FUNCTION(create_participant_row_7);

// Car model previews of the car page and the opponents page.
GAME_FUNCTION(create_car_model_preview);
GAME_FUNCTION(start_car_model_preview);
GAME_FUNCTION(run_car_model_preview);
GAME_FUNCTION(create_opponent_model_preview);
GAME_FUNCTION(start_opponent_model_preview);
GAME_FUNCTION(run_opponent_model_preview);

// Series settings panel.
GAME_FUNCTION(create_series_settings_panel);
GAME_FUNCTION(draw_series_settings_panel);

// Two-player car page sides.
GAME_FUNCTION(create_two_player_car_page_objects);
GAME_FUNCTION(update_two_player_preview_view);
GAME_FUNCTION(create_two_player_choice_object);
GAME_FUNCTION(start_two_player_choice_sprites);
GAME_FUNCTION(choose_player1_car);
GAME_FUNCTION(choose_player1_car_option);
GAME_FUNCTION(hold_player1_car_choice);
GAME_FUNCTION(set_player2_car_preview_view);
GAME_FUNCTION(init_player2_car_side);
GAME_FUNCTION(create_player2_car_strip);
GAME_FUNCTION(choose_player2_car);
GAME_FUNCTION(choose_player2_car_option);
GAME_FUNCTION(hold_player2_car_choice);

// Two-player car page sprites.
GAME_FUNCTION(init_strip_marker);
GAME_FUNCTION(draw_strip_marker);
GAME_FUNCTION(attach_strip_picture);
GAME_FUNCTION(draw_strip_picture);
GAME_FUNCTION(attach_strip_sprite);
GAME_FUNCTION(draw_strip_sprite);
GAME_FUNCTION(init_strip_picture_first);
GAME_FUNCTION(init_strip_picture_second);
GAME_FUNCTION(init_strip_picture_third);
GAME_FUNCTION(init_strip_sprite_first);
GAME_FUNCTION(init_strip_sprite_second);
GAME_FUNCTION(init_option_sprite_one);
GAME_FUNCTION(init_option_sprite_zero);
GAME_FUNCTION(draw_option_sprite);

// Two-player settings page texts.
GAME_FUNCTION(create_simultaneous_settings_texts);
GAME_FUNCTION(draw_simultaneous_settings_texts);
GAME_FUNCTION(create_sequential_settings_texts);
GAME_FUNCTION(draw_sequential_settings_texts);

// List page content.
GAME_FUNCTION(draw_list_page_rows);
GAME_FUNCTION(init_list_page_sprite);
GAME_FUNCTION(choose_list_row);
GAME_FUNCTION(show_list_rows);
GAME_FUNCTION(choose_list_row_option);
GAME_FUNCTION(show_list_row_choice);

// Options page content.
GAME_FUNCTION(start_sound_mode_change);
GAME_FUNCTION(apply_sound_mode);
GAME_FUNCTION(run_options_menu);
GAME_FUNCTION(confirm_options_data_request);
GAME_FUNCTION(wait_options_data_request);

// Shared page sprites.
GAME_FUNCTION(follow_parent_frame);
GAME_FUNCTION(init_page_frame);
GAME_FUNCTION(init_page_frame_twin);
GAME_FUNCTION(slide_page_frame_in);
GAME_FUNCTION(hold_page_frame);
GAME_FUNCTION(slide_page_frame_out);
GAME_FUNCTION(init_second_page_frame);
GAME_FUNCTION(slide_second_page_frame_in);
GAME_FUNCTION(hold_second_page_frame);
GAME_FUNCTION(slide_second_page_frame_out);
GAME_FUNCTION(attach_to_scroller);
GAME_FUNCTION(follow_scroller);
GAME_FUNCTION(init_main_item_sprite);
GAME_FUNCTION(draw_main_item_sprite);
GAME_FUNCTION(draw_fading_menu_sprite);
GAME_FUNCTION(init_fading_menu_sprite);

// Car model object and mode-menu car preview.
GAME_FUNCTION(start_car_model);
GAME_FUNCTION(run_car_model_body);
GAME_FUNCTION(place_car_model_wheel);
GAME_FUNCTION(run_car_model_wheel);
GAME_FUNCTION(start_car_model_wheel_0);
GAME_FUNCTION(start_car_model_wheel_2);
GAME_FUNCTION(run_car_model_wheel_copy);
GAME_FUNCTION(start_car_model_wheel_1);
GAME_FUNCTION(start_car_model_wheel_3);
GAME_FUNCTION(run_car_model_extra_part);
GAME_FUNCTION(start_car_model_extra_part);
GAME_FUNCTION(run_car_preview_camera);
GAME_FUNCTION(start_car_preview);

// Menu page sprites of the mode and break menus.
GAME_FUNCTION(animate_menu_sprite);
GAME_FUNCTION(start_page_cursor_frame);
GAME_FUNCTION(start_menu_picture);
GAME_FUNCTION(start_menu_course_picture);
GAME_FUNCTION(start_menu_series_picture);
GAME_FUNCTION(delete_menu_object_a);
GAME_FUNCTION(delete_menu_object_b);
GAME_FUNCTION(start_condition_picture);
GAME_FUNCTION(run_condition_picture);
GAME_FUNCTION(start_mode_picture);
GAME_FUNCTION(start_mode_title);
GAME_FUNCTION(start_row_marker);
GAME_FUNCTION(run_row_marker);

// Mode menu controller and exits.
GAME_FUNCTION(start_mode_menu);
GAME_FUNCTION(open_pak_screen_from_menu);
GAME_FUNCTION(start_pak_screen_from_menu);
GAME_FUNCTION(wait_for_pak_screen);
GAME_FUNCTION(leave_mode_menu_forward);
GAME_FUNCTION(leave_mode_menu_back);
GAME_FUNCTION(leave_mode_menu_to_race);

// Menu list drawer.
GAME_FUNCTION(draw_menu_list);
GAME_FUNCTION(draw_menu_list_until_faded_in);

// Mode-1 menu page.
GAME_FUNCTION(start_mode1_page);
GAME_FUNCTION(run_mode1_page_a);
GAME_FUNCTION(finish_mode1_page_a);
GAME_FUNCTION(run_mode1_page_b);
GAME_FUNCTION(finish_mode1_page_b);
GAME_FUNCTION(run_mode1_page_c);
GAME_FUNCTION(finish_mode1_page_c);
GAME_FUNCTION(run_mode1_page_d);
GAME_FUNCTION(finish_mode1_page_d);
GAME_FUNCTION(open_settings_from_mode1_page);
GAME_FUNCTION(start_settings_from_mode1_page);
GAME_FUNCTION(wait_for_settings_from_mode1_page);
GAME_FUNCTION(check_mode1_exit);
GAME_FUNCTION(ask_save_before_exit);
GAME_FUNCTION(open_pak_screen_from_question);
GAME_FUNCTION(leave_mode1_page);

// Menu pages of game modes 2 to 5.
GAME_FUNCTION(start_mode_page);
GAME_FUNCTION(wait_mode_page_fade_in);
GAME_FUNCTION(run_mode_page);
GAME_FUNCTION(finish_mode_page);
GAME_FUNCTION(open_settings_from_mode_page);
GAME_FUNCTION(start_settings_from_mode_page);
GAME_FUNCTION(wait_for_settings_from_mode_page);
GAME_FUNCTION(start_mode_page_3);
GAME_FUNCTION(wait_mode_page_3_fade_in);
GAME_FUNCTION(run_mode_page_3);
GAME_FUNCTION(finish_mode_page_3);
GAME_FUNCTION(open_settings_from_mode_page_3);
GAME_FUNCTION(start_settings_from_mode_page_3);
GAME_FUNCTION(wait_for_settings_from_mode_page_3);
GAME_FUNCTION(start_mode_page_4);
GAME_FUNCTION(wait_mode_page_4_fade_in);
GAME_FUNCTION(run_mode_page_4);
GAME_FUNCTION(finish_mode_page_4);
GAME_FUNCTION(open_settings_from_mode_page_4);
GAME_FUNCTION(start_settings_from_mode_page_4);
GAME_FUNCTION(wait_for_settings_from_mode_page_4);
GAME_FUNCTION(start_mode_page_5);
GAME_FUNCTION(wait_mode_page_5_fade_in);
GAME_FUNCTION(run_mode_page_5);
GAME_FUNCTION(finish_mode_page_5);
GAME_FUNCTION(open_settings_from_mode_page_5);
GAME_FUNCTION(start_settings_from_mode_page_5);
GAME_FUNCTION(wait_for_settings_from_mode_page_5);

// Break menu.
GAME_FUNCTION(idle_time_object);
GAME_FUNCTION(start_break_menu);
GAME_FUNCTION(build_break_menu);
GAME_FUNCTION(wait_break_menu_fade_in);
GAME_FUNCTION(run_break_menu);
GAME_FUNCTION(confirm_break_choice);
GAME_FUNCTION(run_break_menu_without_time);
GAME_FUNCTION(finish_break_menu);
GAME_FUNCTION(open_settings_from_break_menu);
GAME_FUNCTION(start_settings_from_break_menu);
GAME_FUNCTION(wait_for_settings_from_break_menu);
GAME_FUNCTION(choose_break_quit);
GAME_FUNCTION(choose_break_end);

// Settings screen.
GAME_FUNCTION(step_settings_background);
GAME_FUNCTION(init_settings_background);
GAME_FUNCTION(open_settings_screen);
GAME_FUNCTION(wait_settings_fade_in);
GAME_FUNCTION(wait_settings_done);
GAME_FUNCTION(close_settings_screen);
GAME_FUNCTION(open_settings_screen_b);
GAME_FUNCTION(wait_settings_fade_in_b);
GAME_FUNCTION(wait_settings_done_b);
GAME_FUNCTION(close_settings_screen_b);

// Split settings panels.
GAME_FUNCTION(draw_settings_choice_row);
GAME_FUNCTION(draw_split_settings_panel);
GAME_FUNCTION(edit_split_settings_panel);
GAME_FUNCTION(wait_split_settings_ready);
GAME_FUNCTION(reset_split_settings);

// Settings panel.
GAME_FUNCTION(store_player_settings);
GAME_FUNCTION(load_player_settings);
GAME_FUNCTION(init_settings_panel);
GAME_FUNCTION(draw_settings_panel);
GAME_FUNCTION(select_settings_row);
GAME_FUNCTION(edit_settings_value);
GAME_FUNCTION(reset_player_settings);
GAME_FUNCTION(finish_settings_panel);
GAME_FUNCTION(hold_settings_panel);
GAME_FUNCTION(init_settings_cursor_bar);
GAME_FUNCTION(step_settings_cursor_bar);
GAME_FUNCTION(init_settings_panel_frame);
GAME_FUNCTION(step_settings_panel_frame);
GAME_FUNCTION(init_settings_player_tag);
GAME_FUNCTION(step_settings_player_tag);
GAME_FUNCTION(init_settings_edit_marker);
GAME_FUNCTION(step_settings_edit_marker);

// Shared background and title banners.
GAME_FUNCTION(title_banner_step);
GAME_FUNCTION(init_title_banner_modes_2_8);
GAME_FUNCTION(init_title_banner_mode3);
GAME_FUNCTION(init_title_banner_modes_4_5_9_10);
GAME_FUNCTION(init_title_banner_series_result);
GAME_FUNCTION(init_title_banner_standings_summary);
GAME_FUNCTION(init_title_banner_standings_table);
GAME_FUNCTION(background_idle_step);
GAME_FUNCTION(init_shared_background);

// Controller-pak screens: the message screen, the yes/no choice, the scans of the save, load and
// settings flows, their screens, the panels and record rows, and the packing of the records.
GAME_FUNCTION(run_pak_screen_sprite);
GAME_FUNCTION(init_pak_screen_frame);
GAME_FUNCTION(init_pak_screen_mode_title);
GAME_FUNCTION(run_pak_yes_no_choice);
GAME_FUNCTION(run_pak_port_switch_hint);
GAME_FUNCTION(init_pak_port_banner);
GAME_FUNCTION(draw_pak_port_banner);
GAME_FUNCTION(create_pak_message_elements);
GAME_FUNCTION(start_pak_message_screen);
GAME_FUNCTION(pak_message_wait_fade);
GAME_FUNCTION(run_pak_message_screen);
GAME_FUNCTION(leave_pak_message_screen);
GAME_FUNCTION(finish_pak_message_screen);
GAME_FUNCTION(check_pak_slot_record);
GAME_FUNCTION(start_pak_save_flow);
GAME_FUNCTION(send_pak_save_find_request);
GAME_FUNCTION(handle_pak_save_find_result);
GAME_FUNCTION(send_pak_save_probe_request);
GAME_FUNCTION(handle_pak_save_probe_result);
GAME_FUNCTION(check_pak_slots_for_save);
GAME_FUNCTION(set_up_blank_pak_note_for_save);
GAME_FUNCTION(start_pak_save_screen);
GAME_FUNCTION(pak_save_wait_fade);
GAME_FUNCTION(run_pak_save_menu);
GAME_FUNCTION(run_pak_save_slot_cursor);
GAME_FUNCTION(confirm_pak_save_slot);
GAME_FUNCTION(start_pak_save_name_entry);
GAME_FUNCTION(store_pak_save_slot);
GAME_FUNCTION(send_pak_create_note_request);
GAME_FUNCTION(handle_pak_create_note_result);
GAME_FUNCTION(send_pak_write_slots_request);
GAME_FUNCTION(handle_pak_write_slots_result);
GAME_FUNCTION(start_pak_save_failure_message);
GAME_FUNCTION(run_pak_save_failure_message);
GAME_FUNCTION(leave_pak_save_screen);
GAME_FUNCTION(finish_pak_save_screen);
GAME_FUNCTION(start_pak_load_flow);
GAME_FUNCTION(send_pak_load_find_request);
GAME_FUNCTION(handle_pak_load_find_result);
GAME_FUNCTION(send_pak_load_probe_request);
GAME_FUNCTION(handle_pak_load_probe_result);
GAME_FUNCTION(check_pak_slots_for_load);
GAME_FUNCTION(start_pak_load_screen);
GAME_FUNCTION(pak_load_wait_fade);
GAME_FUNCTION(run_pak_load_menu);
GAME_FUNCTION(run_pak_load_slot_cursor);
GAME_FUNCTION(confirm_pak_load_slot);
GAME_FUNCTION(leave_pak_load_screen_loaded);
GAME_FUNCTION(finish_pak_load_screen_loaded);
GAME_FUNCTION(leave_pak_load_screen);
GAME_FUNCTION(finish_pak_load_screen);
GAME_FUNCTION(check_pak_setup_record);
GAME_FUNCTION(start_pak_setup_flow);
GAME_FUNCTION(send_pak_setup_find_request);
GAME_FUNCTION(handle_pak_setup_find_result);
GAME_FUNCTION(send_pak_setup_probe_request);
GAME_FUNCTION(handle_pak_setup_probe_result);
GAME_FUNCTION(check_pak_setups);
GAME_FUNCTION(set_up_blank_pak_note_for_setups);
GAME_FUNCTION(start_pak_setup_screen);
GAME_FUNCTION(pak_setup_wait_fade);
GAME_FUNCTION(run_pak_setup_menu);
GAME_FUNCTION(leave_pak_setup_screen_for_port);
GAME_FUNCTION(rescan_pak_setup_port);
GAME_FUNCTION(run_pak_setup_save_cursor);
GAME_FUNCTION(confirm_pak_setup_save);
GAME_FUNCTION(send_pak_setup_create_request);
GAME_FUNCTION(handle_pak_setup_create_result);
GAME_FUNCTION(send_pak_setup_write_request);
GAME_FUNCTION(handle_pak_setup_write_result);
GAME_FUNCTION(rescan_pak_setup_after_write);
GAME_FUNCTION(start_pak_setup_failure_message);
GAME_FUNCTION(run_pak_setup_failure_message);
GAME_FUNCTION(run_pak_setup_load_cursor);
GAME_FUNCTION(confirm_pak_setup_load);
GAME_FUNCTION(leave_pak_setup_screen);
GAME_FUNCTION(finish_pak_setup_screen);
GAME_FUNCTION(draw_pak_setup_details);
GAME_FUNCTION(pak_empty_step);
GAME_FUNCTION(draw_pak_setup_sprite);
GAME_FUNCTION(set_up_pak_preview_view);
GAME_FUNCTION(init_pak_first_item_panel);
GAME_FUNCTION(draw_pak_first_item_panel);
GAME_FUNCTION(init_pak_second_item_panel);
GAME_FUNCTION(draw_pak_second_item_panel);
GAME_FUNCTION(init_pak_exit_item_panel);
GAME_FUNCTION(draw_pak_exit_item_panel);
GAME_FUNCTION(draw_pak_message_lines_3);
GAME_FUNCTION(draw_pak_message_line_4);
GAME_FUNCTION(draw_pak_message_lines_5);
GAME_FUNCTION(draw_pak_message_line_6);
GAME_FUNCTION(draw_pak_message_lines_8);
GAME_FUNCTION(draw_pak_message_lines_7);
GAME_FUNCTION(init_pak_slot_row);
GAME_FUNCTION(init_pak_slot_row_0);
GAME_FUNCTION(init_pak_slot_row_1);
GAME_FUNCTION(init_pak_slot_row_2);
GAME_FUNCTION(init_pak_slot_row_3);
GAME_FUNCTION(draw_pak_slot_row);
GAME_FUNCTION(init_pak_setup_row);
GAME_FUNCTION(init_pak_setup_row_0);
GAME_FUNCTION(init_pak_setup_row_1);
GAME_FUNCTION(init_pak_setup_row_2);
GAME_FUNCTION(init_pak_setup_row_3);
GAME_FUNCTION(draw_pak_setup_row);
GAME_FUNCTION(pack_pak_slot_data);
GAME_FUNCTION(unpack_pak_slot_data);
GAME_FUNCTION(pack_pak_setup_data);
GAME_FUNCTION(unpack_pak_setup_data);
GAME_FUNCTION(expand_pak_setup_bytes);

// Per-frame step of a sprite element.
GAME_FUNCTION(animate_and_draw_sprite_step);

// Mode-screen dispatch.
GAME_FUNCTION(dispatch_mode_screen);
GAME_FUNCTION(finish_mode_screen_immediately);

// Result text rows.
GAME_FUNCTION(draw_result_text_row);
GAME_FUNCTION(init_result_text_row_first);
GAME_FUNCTION(init_result_text_row_second);
GAME_FUNCTION(init_result_text_row_third);
GAME_FUNCTION(init_result_text_row_fourth);
GAME_FUNCTION(draw_result_text_row_fourth);

// Scrolling lap list panel.
GAME_FUNCTION(init_ranking_list_panel);
GAME_FUNCTION(run_ranking_list_panel);

// Record time rows.
GAME_FUNCTION(init_record_time_row_first);
GAME_FUNCTION(init_record_time_row_second);
GAME_FUNCTION(init_record_time_row_third);
GAME_FUNCTION(draw_record_time_row);

// Simulated rival times.
GAME_FUNCTION(simulate_rival_times_by_series);
GAME_FUNCTION(simulate_rival_times_by_course);
GAME_FUNCTION(simulate_rival_times_for_standings);

// Series race result screen.
GAME_FUNCTION(start_series_race_result_screen);
GAME_FUNCTION(series_result_wait_fade);
GAME_FUNCTION(series_result_wait_button);
GAME_FUNCTION(series_result_finish);
GAME_FUNCTION(init_series_result_text);
GAME_FUNCTION(draw_series_result_text);

// Series standings screen, its summary page, rows and final page.
GAME_FUNCTION(start_series_standings_screen);
GAME_FUNCTION(standings_open_summary_page);
GAME_FUNCTION(standings_summary_wait_fade);
GAME_FUNCTION(standings_summary_wait_button);
GAME_FUNCTION(standings_summary_wait_cover);
GAME_FUNCTION(standings_open_table_page);
GAME_FUNCTION(standings_table_wait_fade);
GAME_FUNCTION(standings_table_wait_button);
GAME_FUNCTION(standings_table_wait_cover);
GAME_FUNCTION(standings_open_final_page);
GAME_FUNCTION(standings_final_wait_fade);
GAME_FUNCTION(standings_final_wait_button);
GAME_FUNCTION(standings_final_wait_cover);
GAME_FUNCTION(standings_finish);
GAME_FUNCTION(init_standings_summary_text);
GAME_FUNCTION(draw_standings_summary_text);
GAME_FUNCTION(init_standings_row);
GAME_FUNCTION(start_standings_row_first);
GAME_FUNCTION(start_standings_row_second);
GAME_FUNCTION(start_standings_row_third);
GAME_FUNCTION(start_standings_row_fourth);
GAME_FUNCTION(start_standings_row_fifth);
GAME_FUNCTION(start_standings_row_sixth);
GAME_FUNCTION(start_standings_row_seventh);
GAME_FUNCTION(start_standings_row_eighth);
GAME_FUNCTION(init_standings_row_marker);
GAME_FUNCTION(standings_row_marker_step);
GAME_FUNCTION(draw_standings_row);
GAME_FUNCTION(init_standings_row_icon);
GAME_FUNCTION(init_standings_row_sprite_b);
GAME_FUNCTION(init_standings_row_sprite_c);
GAME_FUNCTION(init_standings_final_page);
GAME_FUNCTION(draw_standings_final_page);

// Result screens of game modes 2, 3 and 8, and the two-choice prompt.
GAME_FUNCTION(run_two_choice_prompt);
GAME_FUNCTION(start_result_screen_mode3);
GAME_FUNCTION(result_screen_mode3_wait_fade);
GAME_FUNCTION(result_screen_mode3_wait_button);
GAME_FUNCTION(result_screen_mode3_finish);
GAME_FUNCTION(start_result_screen_modes_2_8);
GAME_FUNCTION(result_screen_modes_2_8_wait_fade);
GAME_FUNCTION(result_screen_modes_2_8_prompt);
GAME_FUNCTION(result_screen_modes_2_8_wait_button);
GAME_FUNCTION(result_screen_modes_2_8_finish);
GAME_FUNCTION(init_car_preview);
GAME_FUNCTION(car_preview_step);

// Event sprites and record entry rows of the result screens.
GAME_FUNCTION(init_event_label_sprite);
GAME_FUNCTION(init_event_picture_sprite);
GAME_FUNCTION(event_sprite_step);
GAME_FUNCTION(init_event_picture_sprite_alt);
GAME_FUNCTION(init_record_entry_row);
GAME_FUNCTION(draw_record_entry_row_c);
GAME_FUNCTION(draw_record_entry_row_d);
GAME_FUNCTION(init_record_entry_row_a);
GAME_FUNCTION(draw_record_entry_row_a);
GAME_FUNCTION(init_record_entry_row_b);
GAME_FUNCTION(draw_record_entry_row_b);

// Result screen of game modes 4, 5, 9 and 10.
GAME_FUNCTION(start_result_screen_modes_4_5_9_10);
GAME_FUNCTION(result_screen_modes_4_5_9_10_wait_fade);
GAME_FUNCTION(result_screen_modes_4_5_9_10_prompt);
GAME_FUNCTION(result_screen_modes_4_5_9_10_wait_button);
GAME_FUNCTION(result_screen_modes_4_5_9_10_finish);
GAME_FUNCTION(draw_result_variant_three_title);
GAME_FUNCTION(init_variant_badge);
GAME_FUNCTION(variant_badge_step);
GAME_FUNCTION(start_result_variant_one);
GAME_FUNCTION(start_result_variant_two);
GAME_FUNCTION(setup_result_variant);
GAME_FUNCTION(draw_result_variant);
GAME_FUNCTION(draw_result_variant_label);

// Mode 6 end screen.
GAME_FUNCTION(init_mode6_end_icon);
GAME_FUNCTION(mode6_end_icon_step);
GAME_FUNCTION(init_mode6_end_title);
GAME_FUNCTION(mode6_end_title_step);
GAME_FUNCTION(post_records_request);
GAME_FUNCTION(wait_records_save);
GAME_FUNCTION(start_mode6_end_screen);
GAME_FUNCTION(mode6_end_show_tables);
GAME_FUNCTION(mode6_end_wait_fade);
GAME_FUNCTION(mode6_end_wait_input);
GAME_FUNCTION(mode6_end_fade_out);
GAME_FUNCTION(mode6_end_finish);

// Record tables of the mode 6 end screen.
GAME_FUNCTION(format_record_entry_time);
GAME_FUNCTION(init_record_table_a_row);
GAME_FUNCTION(start_record_table_a_row_first);
GAME_FUNCTION(start_record_table_a_row_second);
GAME_FUNCTION(start_record_table_a_row_third);
GAME_FUNCTION(draw_record_table_a_row);
GAME_FUNCTION(init_record_table_b_row);
GAME_FUNCTION(start_record_table_b_row_first);
GAME_FUNCTION(start_record_table_b_row_second);
GAME_FUNCTION(start_record_table_b_row_third);
GAME_FUNCTION(draw_record_table_b_row);
GAME_FUNCTION(start_record_tables);
GAME_FUNCTION(draw_record_tables);

// Name-entry screen, name display, name hand-over and new-record notice.
GAME_FUNCTION(name_entry_sprite_step);
GAME_FUNCTION(init_name_entry_title);
GAME_FUNCTION(init_name_entry_panel);
GAME_FUNCTION(init_name_entry_panel_top);
GAME_FUNCTION(init_name_entry_letters);
GAME_FUNCTION(start_name_entry_screen);
GAME_FUNCTION(name_entry_wait_fade);
GAME_FUNCTION(run_name_entry);
GAME_FUNCTION(name_entry_confirm_wait);
GAME_FUNCTION(name_entry_release_flow);
GAME_FUNCTION(name_entry_idle_step);
GAME_FUNCTION(init_name_entry_cursor);
GAME_FUNCTION(name_entry_cursor_step);
GAME_FUNCTION(start_new_record_notice);
GAME_FUNCTION(new_record_notice_delay);
GAME_FUNCTION(draw_new_record_notice);
GAME_FUNCTION(draw_name_entry_hint);

// Credits roll.
GAME_FUNCTION(start_credits_roll);
GAME_FUNCTION(wait_credits_intro);
GAME_FUNCTION(start_credits_pages);
GAME_FUNCTION(advance_credits_page);
GAME_FUNCTION(watch_credits_skip);
GAME_FUNCTION(wait_credits_last_page);
GAME_FUNCTION(wait_credits_end_start);
GAME_FUNCTION(fade_out_credits_music);
GAME_FUNCTION(idle_credits_step);
GAME_FUNCTION(wait_credits_next_page);
GAME_FUNCTION(init_credits_page_picture);
GAME_FUNCTION(fade_in_credits_page);
GAME_FUNCTION(hold_credits_page);
GAME_FUNCTION(fade_out_credits_page);
GAME_FUNCTION(wait_credits_page_gap);
GAME_FUNCTION(draw_credit_entries);
GAME_FUNCTION(empty_overlay_routine);

// Boot-time prompts and notices.
GAME_FUNCTION(open_pak_check_prompt);
GAME_FUNCTION(choose_pak_check_prompt);
GAME_FUNCTION(show_pak_check_wait_message);
GAME_FUNCTION(wait_pak_check_message);
GAME_FUNCTION(init_prompt_choice_left);
GAME_FUNCTION(step_prompt_choice_left);
GAME_FUNCTION(init_prompt_choice_right);
GAME_FUNCTION(step_prompt_choice_right);
GAME_FUNCTION(open_pak_space_warning);
GAME_FUNCTION(open_pak_note_warning);
GAME_FUNCTION(arm_pak_warning);
GAME_FUNCTION(wait_pak_warning);
GAME_FUNCTION(open_pak_error_prompt);
GAME_FUNCTION(choose_pak_error_prompt);
GAME_FUNCTION(show_pak_error_wait_message);
GAME_FUNCTION(wait_pak_error_message);
GAME_FUNCTION(open_pak_error_confirm);
GAME_FUNCTION(choose_pak_error_confirm);
GAME_FUNCTION(init_prompt_option_first);
GAME_FUNCTION(step_prompt_option_first);
GAME_FUNCTION(init_prompt_option_second);
GAME_FUNCTION(step_prompt_option_second);
GAME_FUNCTION(init_prompt_option_third);
GAME_FUNCTION(step_prompt_option_third);
GAME_FUNCTION(open_pak_notice);
GAME_FUNCTION(wait_pak_notice);
GAME_FUNCTION(open_no_controller_notice);
GAME_FUNCTION(step_no_controller_notice);
