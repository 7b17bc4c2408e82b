// The break menu between the races of a series, in address order: three rows (the settings screen,
// quit, end), every choice through a yes/no question. Entering costs one minute of the series'
// time, and so does every visit to the settings screen from it; once the time is used up only the
// last row is left. The menu tells the flow its choice in the second result byte.

#include "front_end.h"
#include "game/input.h"
#include "game/presentation.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::int32_t one_minute = 600000;
constexpr std::int16_t cursor_slot = 5;
constexpr std::int16_t last_row = 2;
constexpr std::uint32_t row_tables_801C10DC = 0x801C10DC;

enum Row : std::int16_t { settings_row, quit_row, end_row };
constexpr std::int8_t quit_choice = -1;
constexpr std::int8_t end_choice = -2;
constexpr std::int8_t menu_done = -3;

// The question and its two answers (texts of the localised table); 1 is yes.
constexpr std::uint32_t question_text = 46;
constexpr std::uint32_t no_text = 47;
constexpr std::uint32_t yes_text = 48;

void take_a_minute(std::uint8_t* rdram) {
    time_limit_left_s32_8015FC40.set(rdram, time_limit_left_s32_8015FC40.get(rdram) - one_minute);
}

bool a_pressed(const std::uint8_t* rdram) { return (pad_pressed_u16_800F1410[0].get(rdram) & pad_a) != 0; }

// Text `entry` of the localised table at its own place, in font 4 and palette 8.
void queue_answer(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t entry, std::uint32_t brightness) {
    const LanguageElement text = localised(rdram, entry);
    queue_shaded_text(rdram, ctx, text.element(), text.x(), text.y(), 4u, 8u, brightness);
}

void choose(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int8_t choice) {
    screen_subresult_s8_800E8836.set(rdram, choice);
    screen_result_s8_800E8835.set(rdram, menu_done);
    call(rdram, ctx, address::queue_object_kill_range, screen_object_id, 0x4FFFu);
    self<GameObject>(rdram).set_callback(address::kill_current_object);
}

}  // namespace

// An element of the menu whose step shows nothing.
GAME_FUNCTION(idle_time_object) {
    (void)rdram;
    (void)ctx;
}

// Enters the menu: a minute of the series' time goes.
GAME_FUNCTION(start_break_menu) {
    (void)ctx;
    take_a_minute(rdram);
    // After a race the overlay's globals hold what the race block left there; a cursor above the
    // last row would match no row and leave the screen covered for good.
    menu_list_cursors_s16_801CB110[cursor_slot].set(rdram, 0);
    self<GameObject>(rdram).set_callback(address::build_break_menu);
}

// Builds the menu (again after the settings screen) and fades it in.
GAME_FUNCTION(build_break_menu) {
    const auto menu = self<MenuListOwner>(rdram);
    menu.model_set().set(static_cast<std::int16_t>(player_model_u16_800E8850[0].get(rdram)));
    menu.views().set(1);
    create_unparented(rdram, ctx, address::init_shared_background, 0x4001);
    create_unparented(rdram, ctx, address::start_page_cursor_frame, 0x4010);
    create_child(rdram, ctx, address::start_row_marker, 0x4020);
    create_child(rdram, ctx, address::idle_time_object, 0x4030);
    menu.cursor_slot().set(cursor_slot);
    menu.last_row().set(last_row);
    menu.row_table().set(row_tables_801C10DC + 4 * (last_row + 1) * std::uint32_t{language_u16_80093790.get(rdram)});
    fade_in(rdram, ctx);
    menu.set_callback(address::wait_break_menu_fade_in);
}

// Shows the list until the fade-in has ended; without time left only the last row stays.
GAME_FUNCTION(wait_break_menu_fade_in) {
    draw_list(rdram, ctx);
    if (!fade_is(rdram, fade_idle)) {
        return;
    }
    const auto menu = self<MenuListOwner>(rdram);
    if (time_limit_left_s32_8015FC40.get(rdram) > 0) {
        menu.set_callback(address::run_break_menu);
    } else {
        menu.set_cursor(end_row);
        menu.set_callback(address::run_break_menu_without_time);
    }
}

// Moves the cursor; A asks the question (B does nothing here).
GAME_FUNCTION(run_break_menu) {
    const auto menu = self<MenuListOwner>(rdram);
    call(rdram, ctx, address::play_menu_sound_for_input, menu.cursor_address(), std::uint32_t{last_row}, 0u);
    draw_list(rdram, ctx);
    if (a_pressed(rdram)) {
        menu.question_choice().set(0);
        menu.set_callback(address::confirm_break_choice);
    }
}

// The yes/no question over the list: yes fades out to the row's action, no returns to the list.
GAME_FUNCTION(confirm_break_choice) {
    const auto menu = self<MenuListOwner>(rdram);
    const std::uint16_t pressed = pad_pressed_u16_800F1410[0].get(rdram);
    if ((pressed & pad_left) != 0) {
        menu.question_choice().set(0);
    }
    if ((pressed & pad_right) != 0) {
        menu.question_choice().set(1);
    }
    draw_list(rdram, ctx);
    const bool yes = menu.question_choice().get() != 0;
    const LanguageElement question = localised(rdram, question_text);
    call(rdram, ctx, address::queue_text, question.element(), std::int32_t{question.x()}, std::int32_t{question.y()},
         7u, 8u);
    queue_answer(rdram, ctx, no_text, yes ? 96u : 255u);
    queue_answer(rdram, ctx, yes_text, yes ? 255u : 96u);
    if (!a_pressed(rdram)) {
        return;
    }
    if (yes) {
        fade_out(rdram, ctx);
        menu.set_callback(address::finish_break_menu);
    } else {
        menu.set_callback(address::wait_break_menu_fade_in);
    }
}

// The list without time left: the cursor stays on the last row and A ends the menu.
GAME_FUNCTION(run_break_menu_without_time) {
    draw_list(rdram, ctx);
    if (a_pressed(rdram)) {
        fade_out(rdram, ctx);
        self<GameObject>(rdram).set_callback(address::finish_break_menu);
    }
}

// Acts on the chosen row once the screen is covered.
GAME_FUNCTION(finish_break_menu) {
    draw_list(rdram, ctx);
    if (!fade_is(rdram, fade_covered)) {
        return;
    }
    const auto menu = self<MenuListOwner>(rdram);
    switch (menu.cursor()) {
        case settings_row:
            menu.set_callback(address::open_settings_from_break_menu);
            break;
        case quit_row:
            menu.set_callback(address::choose_break_quit);
            break;
        case end_row:
            menu.set_callback(address::choose_break_end);
            break;
        default:
            break;
    }
}

// Removes the menu's pictures before the settings screen.
GAME_FUNCTION(open_settings_from_break_menu) {
    kill_page_elements(rdram, ctx);
    self<GameObject>(rdram).set_callback(address::start_settings_from_break_menu);
}

// Opens the settings screen, which costs another minute.
GAME_FUNCTION(start_settings_from_break_menu) {
    call_screen(rdram, ctx, settings_request, address::open_settings_screen, settings_screen_id);
    take_a_minute(rdram);
    self<GameObject>(rdram).set_callback(address::wait_for_settings_from_break_menu);
}

// Waits for the settings screen to end, then rebuilds the menu.
GAME_FUNCTION(wait_for_settings_from_break_menu) {
    (void)ctx;
    if (take_screen_answer(rdram, -settings_request)) {
        self<GameObject>(rdram).set_callback(address::build_break_menu);
    }
}

// Ends the menu with the quit choice.
GAME_FUNCTION(choose_break_quit) { choose(rdram, ctx, quit_choice); }

// Ends the menu with the end choice.
GAME_FUNCTION(choose_break_end) { choose(rdram, ctx, end_choice); }
