// The last pages of the two-player group and the start of a game mode, in address order: the
// simultaneous two-player car page (both players choose at once, each on a side of their own),
// the settings pages of the two two-player modes, and the routine that turns every choice of the
// menus into the game's mode globals before the front end hands over to the flow.

#include "front_end.h"
#include "game/car.h"
#include "game/car_records.h"
#include "game/flow_chains.h"
#include "game/loader.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint16_t two_player_car_block_low = 0x4B00;
constexpr std::uint16_t two_player_car_block_high = 0x4BFF;
constexpr std::uint16_t settings_block_low = 0x4600;
constexpr std::uint16_t settings_block_high = 0x46FF;
constexpr std::int16_t two_player_car_frame = 273;
constexpr std::int16_t settings_frame = 291;
constexpr std::int16_t settings_second_frame = 336;
constexpr std::int16_t fade_away = -14;
constexpr std::int16_t fade_back = 14;
constexpr std::int32_t both_chosen_frames = 60;
constexpr std::int16_t second_player_palette = -13;

void slide_two_player_car_page_in(std::uint8_t* rdram, vantor::RegisterContext* ctx,
                                  void (*aim)(const PageScroller&)) {
    call(rdram, ctx, address::create_two_player_car_page_objects);
    const PageScroller page = create_page_frame(rdram, ctx, address::init_page_frame, two_player_car_frame);
    aim(page);
    page.set_alpha_step(fade_away);
    menu_state(rdram).set_value(MenuState::two_player_car_status, 0);
    page.set_callback(address::run_two_player_car_page);
    call(rdram, ctx, address::start_page_slide);
}

// A settings page of a two-player mode: its cursor and last item (which starts the mode), the
// words whose low bytes are the last index of each item's value, the values, its text object,
// its steps and where it is restored. The sequential mode's page keeps player 2's palette for
// the way back to the car page.
struct SettingsPage {
    std::uint32_t cursor;
    std::int16_t start_item;
    std::uint32_t value_maxima;
    std::uint32_t values;  // a group of `race_settings`
    std::uint32_t create_texts;
    std::uint32_t controller;
    std::uint32_t restore;
    GlobalF64 restored_x;
    bool second_player_palette;
};

constexpr SettingsPage simultaneous_page{
    MenuState::simultaneous_settings_cursor,
    4,
    0x801C0580,
    RaceSettings::simultaneous_settings,
    address::create_simultaneous_settings_texts,
    address::run_simultaneous_settings_page,
    address::restore_simultaneous_settings_page,
    {0x801C9D10},
    false,
};
constexpr SettingsPage sequential_page{
    MenuState::sequential_settings_cursor,
    3,
    0x801C0590,
    RaceSettings::sequential_settings,
    address::create_sequential_settings_texts,
    address::run_sequential_settings_page,
    address::restore_sequential_settings_page,
    {0x801C9D18},
    true,
};

void slide_to_settings_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SettingsPage& p) {
    const PageScroller page = create_page_frame(rdram, ctx, address::init_page_frame_twin, settings_frame);
    call(rdram, ctx, p.create_texts);
    page.set_content_offset(PageScroller::slide_distance);
    aim_forward(page);
    page.set_callback(p.controller);
    call(rdram, ctx, address::start_page_slide);
}

void restore_settings_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SettingsPage& p) {
    call(rdram, ctx, p.create_texts);
    create_page_frame(rdram, ctx, address::init_page_frame_twin, settings_frame);
    const PageScroller page = create_second_page_frame(rdram, ctx, settings_second_frame);
    page.set_content_offset(0);
    const double x = p.restored_x.get(rdram);
    page.set_target(x);
    page.set_x(x);
    page.set_step(0.0);
    if (p.second_player_palette) {
        car_page_palette_offset_s16_801CB100.set(rdram, second_player_palette);
    }
    page.set_callback(p.controller);
}

// Up and down choose an item, left and right change its value; A on the last item starts the
// mode, A on another jumps to the last; B goes back to the course page.
void run_settings_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SettingsPage& p) {
    const MenuState menus = menu_state(rdram);
    move_cursor_vertically(rdram, ctx, p.cursor, static_cast<std::uint32_t>(p.start_item));
    const std::int16_t item = menus.value(p.cursor);
    if (item != p.start_item) {
        const std::uint32_t last = load<std::uint32_t>(rdram, p.value_maxima + 4 * static_cast<std::uint32_t>(item));
        call(rdram, ctx, address::move_menu_cursor_horizontally_first_pad,
             race_settings(rdram).field_address(p.values) + 2 * static_cast<std::uint32_t>(item), last & 0xFF);
    }
    const std::int32_t answer = menu_choice(rdram, ctx);
    const auto page = self<PageScroller>(rdram);
    if (answer < 0) {
        page.set_kill_range(settings_block_low, settings_block_high);
        page.set_callback(address::slide_back_to_course_page);
    } else if (answer > 0) {
        if (item == p.start_item) {
            menus.set_reentry(p.restore);
            page.set_callback(address::start_game_mode);
        } else {
            menus.set_value(p.cursor, p.start_item);
        }
    }
}

// The mode globals that the start of a game mode writes.
enum GameMode : std::int16_t { series_mode = 1, race_mode = 2, second_race_mode = 3, simultaneous_mode = 4,
                               sequential_mode = 5, list_mode = 6, seventh_mode = 7 };

// The race classes the settings choose from (table A) and the courses by cursor (table B).
constexpr GlobalArray<std::int16_t> race_class_choices_s16_801C059C{0x801C059C, 4};
constexpr GlobalArray<std::int16_t> courses_s16_801C05A4{0x801C05A4, 6};
constexpr std::int16_t extra_courses_from = 6;
constexpr std::uint16_t extra_course = 0x1234;

// A new series starts from empty standings: the eight places (the first is the flow's outcome
// source), the eight points and two blocks of 64 bytes.
constexpr GlobalArray<std::int16_t> series_places{series_outcome_source_s16_8015FC68.address, 8};
constexpr std::uint32_t series_results_8015FC88 = 0x8015FC88;
constexpr std::uint32_t series_results_size = 0x80;

std::int16_t race_class_choice(const std::uint8_t* rdram, std::int16_t choice) {
    return race_class_choices_s16_801C059C[static_cast<std::uint32_t>(choice)].get(rdram);
}

// The course of the cursor; the last six are the extra courses, the first six again.
void choose_course(std::uint8_t* rdram) {
    std::int32_t course = menu_state(rdram).value(MenuState::course_cursor);
    if (course >= extra_courses_from) {
        variant_marker_u16_800E886E.set(rdram, extra_course);
        course -= extra_courses_from;
    }
    track_number_s16_800E8868.set(rdram, courses_s16_801C05A4[static_cast<std::uint32_t>(course)].get(rdram));
}

// The player first, the seven opponents (drawn as car indices) after, as car numbers.
void start_series(std::uint8_t* rdram) {
    const MenuState menus = menu_state(rdram);
    const RaceSettings settings = race_settings(rdram);
    game_mode_s16_800E884C.set(rdram, series_mode);
    game_sub_mode_s16_800E884E.set(rdram, 0);
    if (menus.value(MenuState::series_cursor) == 0) {
        event_number_s16_800E886A.set(rdram, 1);
    }
    for (std::uint32_t slot = 7; slot > 0; --slot) {
        entrant_model_u16_800E8858[slot].set(rdram,
                                             static_cast<std::uint16_t>(entrant_model_u16_800E8858[slot - 1].get(rdram) + 1));
    }
    entrant_model_u16_800E8858[0].set(rdram, player_model_u16_800E8850[0].get(rdram));
    for (std::uint32_t i = 0; i < series_places.count; ++i) {
        series_places[i].set(rdram, 0);
        series_points_u16_8015FD08[i].set(rdram, 0);
    }
    for (std::uint32_t offset = 0; offset < series_results_size; ++offset) {
        store<std::uint8_t>(rdram, series_results_8015FC88 + offset, 0);
    }
    race_class_s16_8015FC38.set(rdram, race_class_choice(rdram, settings.series_setting(1)));
    race_level_s16_8015FC3A.set(rdram, settings.series_setting(0));
}

void start_race(std::uint8_t* rdram) {
    choose_course(rdram);
    entrant_model_u16_800E8858[0].set(rdram, player_model_u16_800E8850[0].get(rdram));
    const bool second_type = menu_state(rdram).value(MenuState::race_type_cursor) != 0;
    game_mode_s16_800E884C.set(rdram, second_type ? second_race_mode : race_mode);
    race_class_s16_8015FC38.set(rdram, second_type ? -1 : 3);
    race_level_s16_8015FC3A.set(rdram, 1);
}

void start_two_player_race(std::uint8_t* rdram) {
    const RaceSettings settings = race_settings(rdram);
    choose_course(rdram);
    entrant_model_u16_800E8858[0].set(rdram, player_model_u16_800E8850[0].get(rdram));
    entrant_model_u16_800E8858[1].set(rdram, player_model_u16_800E8850[1].get(rdram));
    if (menu_state(rdram).value(MenuState::two_player_cursor) != 0) {
        game_mode_s16_800E884C.set(rdram, sequential_mode);
        race_class_s16_8015FC38.set(rdram, race_class_choice(rdram, settings.sequential_setting(1)));
        race_level_s16_8015FC3A.set(rdram, settings.sequential_setting(0));
    } else {
        game_mode_s16_800E884C.set(rdram, simultaneous_mode);
        race_class_s16_8015FC38.set(rdram, race_class_choice(rdram, settings.simultaneous_setting(0)));
        race_level_s16_8015FC3A.set(rdram, 1);
    }
}

// Every start gives both players' car settings (all but the second choice and the last halfword)
// their defaults, whether they race or not.
void reset_car_settings(std::uint8_t* rdram) {
    for (std::uint32_t player = 0; player < 2; ++player) {
        const CarSpecification car{rdram, car_specifications_8015FD98 + CarSpecification::size * player};
        car.steer_rate_row().set(2);
        car.brake_code().set(4);
        car.tyre_model().set(0);
        car.front_load_code().set(3);
        car.rear_load_code().set(1);
        car.aero_row().set(0);
        car.aero_column().set(2);
        car.engine_index().set(2);
        car.fuel_class().set(0);
    }
}

}  // namespace

// Slides the simultaneous two-player car page in, with both players' sides.
GAME_FUNCTION(slide_to_two_player_car_page) { slide_two_player_car_page_in(rdram, ctx, game::front_end::aim_forward); }

// The simultaneous two-player car page: once both players have chosen, their cars are stored and
// the page moves on after a while; once one backs out while neither has chosen, it goes back.
GAME_FUNCTION(run_two_player_car_page) {
    using namespace game;
    (void)ctx;
    const MenuState menus = menu_state(rdram);
    const auto page = self<PageScroller>(rdram);
    const std::uint16_t both_chosen = MenuState::car_chosen(0) | MenuState::car_chosen(1);
    if (static_cast<std::uint16_t>(menus.value(MenuState::two_player_car_status)) == both_chosen) {
        for (std::uint32_t player = 0; player < 2; ++player) {
            player_model_u16_800E8850[player].set(
                rdram, static_cast<std::uint16_t>(menus.value(MenuState::player_car_cursors + 2 * player) + 1));
        }
        page.set_wait(both_chosen_frames);
        page.set_callback(address::wait_then_leave_two_player_car_page);
    }
    const auto status = static_cast<std::uint16_t>(menus.value(MenuState::two_player_car_status));
    const std::uint16_t backed_out = MenuState::backed_out(0) | MenuState::backed_out(1);
    if ((status & backed_out) != 0 && (status & both_chosen) == 0) {
        page.set_kill_range(two_player_car_block_low, two_player_car_block_high);
        page.set_alpha_step(fade_back);
        page.set_callback(address::slide_back_to_two_player_page);
    }
}

// Shows both chosen cars for a while, then slides to the course page.
GAME_FUNCTION(wait_then_leave_two_player_car_page) {
    using namespace game;
    (void)ctx;
    const auto page = self<PageScroller>(rdram);
    page.set_wait(page.wait() - 1);
    if (page.wait() < 0) {
        page.set_kill_range(two_player_car_block_low, two_player_car_block_high);
        page.set_alpha_step(fade_back);
        menu_state(rdram).set_routine(MenuState::course_back_routine, address::slide_back_to_two_player_car_page);
        page.set_callback(address::slide_to_course_page);
    }
}

// Slides the strip back to the simultaneous two-player car page from the course page.
GAME_FUNCTION(slide_back_to_two_player_car_page) {
    slide_two_player_car_page_in(rdram, ctx, game::front_end::aim_back);
}

// Slides the simultaneous two-player mode's settings page in.
GAME_FUNCTION(slide_to_simultaneous_settings_page) { slide_to_settings_page(rdram, ctx, simultaneous_page); }

// Puts the simultaneous two-player mode's settings page in place at once (the menus come back
// here after game mode 4).
GAME_FUNCTION(restore_simultaneous_settings_page) { restore_settings_page(rdram, ctx, simultaneous_page); }

// The simultaneous two-player mode's settings: four values, then the start.
GAME_FUNCTION(run_simultaneous_settings_page) { run_settings_page(rdram, ctx, simultaneous_page); }

// Slides the sequential two-player mode's settings page in.
GAME_FUNCTION(slide_to_sequential_settings_page) { slide_to_settings_page(rdram, ctx, sequential_page); }

// Puts the sequential two-player mode's settings page in place at once (the menus come back here
// after game mode 5).
GAME_FUNCTION(restore_sequential_settings_page) { restore_settings_page(rdram, ctx, sequential_page); }

// The sequential two-player mode's settings: three values, then the start.
GAME_FUNCTION(run_sequential_settings_page) { run_settings_page(rdram, ctx, sequential_page); }

// Turns the choices of the menus into the mode globals: the game mode by the main menu's item and
// its pages, the participants, the course and the race's class and level.
GAME_FUNCTION(func_801A5D9C) {
    using namespace game;
    (void)ctx;
    variant_marker_u16_800E886E.set(rdram, 0);
    // The game's jump table over the main menu's item; other values choose nothing.
    switch (static_cast<std::uint16_t>(menu_state(rdram).value(MenuState::main_cursor))) {
        case 0:
            start_series(rdram);
            break;
        case 1:
            start_race(rdram);
            break;
        case 2:
            start_two_player_race(rdram);
            break;
        case 3:
            break;
        case 4:
            game_mode_s16_800E884C.set(rdram, list_mode);
            break;
        case 5:
            game_mode_s16_800E884C.set(rdram, seventh_mode);
            break;
        default:
            break;
    }
    reset_car_settings(rdram);
}

// Starts the chosen game mode: its globals, then the fade-out.
GAME_FUNCTION(start_game_mode) {
    using namespace game;
    call(rdram, ctx, func_801A5D9C);
    fade_out(rdram, ctx);
    self<GameObject>(rdram).set_callback(address::finish_game_mode_start);
}

// Once the screen is covered the front end ends and the flow starts the mode.
GAME_FUNCTION(finish_game_mode_start) { leave_front_end_when_covered(rdram, ctx, 2, 0x4FFF); }
