// The menu page of game mode 1 (a series of races against a time allowance), in address order:
// its set-up, the four variants of its list (made from the table below), the settings hand-off,
// and the way back, which first asks whether to save the series.
//
// The list's rows from the top: the settings screen, one or two kinds of race, the controller-pak
// screens and the way back (the last row).

#include <array>

#include "front_end.h"
#include "game/input.h"
#include "game/presentation.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::int16_t cursor_slot = 1;

// One list: its last row, its row tables (one block per language), its steps and the sub-mode
// that each race row (rows 1 and, with five rows, 2) starts.
struct Variant {
    std::int16_t last_row;
    std::uint32_t row_tables;
    std::uint32_t input_step;
    std::uint32_t finish_step;
    std::array<std::int16_t, 2> race_sub_modes;
};

// Below sub-mode 3 and from it on, each with and without time left.
constexpr Variant variant_a{4, 0x801C0F14, address::run_mode1_page_a, address::finish_mode1_page_a, {2, 1}};
constexpr Variant variant_b{3, 0x801C0F50, address::run_mode1_page_b, address::finish_mode1_page_b, {1, 0}};
constexpr Variant variant_c{4, 0x801C0F80, address::run_mode1_page_c, address::finish_mode1_page_c, {4, 3}};
constexpr Variant variant_d{3, 0x801C0FBC, address::run_mode1_page_d, address::finish_mode1_page_d, {3, 0}};

const Variant& chosen_variant(const std::uint8_t* rdram) {
    const bool later_series = static_cast<std::uint16_t>(game_sub_mode_s16_800E884E.get(rdram)) >= 3;
    const bool time_left = time_limit_left_s32_8015FC40.get(rdram) > 0;
    if (later_series) {
        return time_left ? variant_c : variant_d;
    }
    return time_left ? variant_a : variant_b;
}

// The pictures that follow the cursor frame (0x4010, which has no parent), in this order.
constexpr Member elements[] = {
    {address::start_menu_picture, 0x4011},        {address::start_menu_course_picture, 0x4012},
    {address::start_menu_series_picture, 0x4013}, {address::delete_menu_object_a, 0x4014},
    {address::delete_menu_object_b, 0x4015},      {address::start_mode_title, 0x4016},
    {address::start_condition_picture, 0x4017},   {address::start_row_marker, 0x4020},
    {address::start_car_preview, 0x4080},
};

// The save question and its two answers (texts of the localised table), each pair by the choice.
constexpr std::uint32_t question_text = 40;
constexpr std::uint32_t yes_answers[] = {42, 45};
constexpr std::uint32_t no_answers[] = {43, 44};

enum class Row { settings, race, pak_screens, exit };

Row row_of(const Variant& v, std::int32_t cursor) {
    if (cursor == 0) {
        return Row::settings;
    }
    if (cursor == v.last_row) {
        return Row::exit;
    }
    return cursor == v.last_row - 1 ? Row::pak_screens : Row::race;
}

void run_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Variant& v) {
    const auto page = self<MenuListOwner>(rdram);
    call(rdram, ctx, address::play_menu_sound_for_input, page.cursor_address(), static_cast<std::uint32_t>(v.last_row),
         0u);
    draw_list(rdram, ctx);
    const std::int32_t choice = menu_choice(rdram, ctx);
    if (choice == 0) {
        return;
    }
    const std::int32_t cursor = page.cursor();
    if (cursor == v.last_row) {
        page.question_choice().set(1);
        call(rdram, ctx, address::set_object_step, address::check_mode1_exit, 0u);
        return;
    }
    if (choice < 0) {
        page.set_cursor(v.last_row);
        return;
    }
    if (row_of(v, cursor) == Row::race) {
        fade_out_music(rdram, ctx, page);
    }
    fade_out(rdram, ctx);
    page.set_callback(v.finish_step);
}

void finish_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Variant& v) {
    draw_list(rdram, ctx);
    if (!fade_is(rdram, fade_covered)) {
        return;
    }
    const auto page = self<MenuListOwner>(rdram);
    const std::int32_t cursor = page.cursor();
    if (cursor < 0 || cursor >= v.last_row) {
        return;
    }
    switch (row_of(v, cursor)) {
        case Row::settings:
            page.set_callback(address::open_settings_from_mode1_page);
            break;
        case Row::race:
            game_sub_mode_s16_800E884E.set(rdram, v.race_sub_modes[static_cast<std::size_t>(cursor - 1)]);
            page.set_callback(address::leave_mode_menu_to_race);
            break;
        case Row::pak_screens:
            call(rdram, ctx, address::set_object_step, address::open_pak_screen_from_menu, address::start_mode1_page);
            break;
        case Row::exit:
            break;
    }
}

// Once the fade-out covers the screen, `next`.
void when_covered(std::uint8_t* rdram, vantor::RegisterContext* ctx, auto next) {
    draw_list(rdram, ctx);
    if (fade_is(rdram, fade_covered)) {
        next();
    }
}

}  // namespace

// Builds the page (again after every hand-off): its pictures, the list that the sub-mode and the
// time left choose, and a fade-in during which the list is inert.
GAME_FUNCTION(start_mode1_page) {
    const auto page = self<MenuListOwner>(rdram);
    page.model_set().set(static_cast<std::int16_t>(player_model_u16_800E8850[0].get(rdram)));
    page.views().set(1);
    create_unparented(rdram, ctx, address::start_page_cursor_frame, 0x4010);
    create_members(rdram, ctx, elements);
    const Variant& v = chosen_variant(rdram);
    page.last_row().set(v.last_row);
    page.row_table().set(v.row_tables +
                         4 * static_cast<std::uint32_t>(v.last_row + 1) * language_u16_80093790.get(rdram));
    call(rdram, ctx, address::set_object_step, address::draw_menu_list_until_faded_in, v.input_step);
    // The cursor keeps its row: 0 when the menu started, the row chosen before a hand-off after it.
    page.cursor_slot().set(cursor_slot);
    fade_in(rdram, ctx);
}

// The five-row list before sub-mode 3 with time left: moves the cursor and takes A and B.
GAME_FUNCTION(run_mode1_page_a) { run_page(rdram, ctx, variant_a); }

// Acts on the chosen row of the five-row list once the screen is covered.
GAME_FUNCTION(finish_mode1_page_a) { finish_page(rdram, ctx, variant_a); }

// The four-row list before sub-mode 3 without time left.
GAME_FUNCTION(run_mode1_page_b) { run_page(rdram, ctx, variant_b); }

// Acts on the chosen row of the four-row list.
GAME_FUNCTION(finish_mode1_page_b) { finish_page(rdram, ctx, variant_b); }

// The five-row list from sub-mode 3 on with time left.
GAME_FUNCTION(run_mode1_page_c) { run_page(rdram, ctx, variant_c); }

// Acts on the chosen row of the later five-row list.
GAME_FUNCTION(finish_mode1_page_c) { finish_page(rdram, ctx, variant_c); }

// The four-row list from sub-mode 3 on without time left.
GAME_FUNCTION(run_mode1_page_d) { run_page(rdram, ctx, variant_d); }

// Acts on the chosen row of the later four-row list.
GAME_FUNCTION(finish_mode1_page_d) { finish_page(rdram, ctx, variant_d); }

// Removes the page's pictures before the settings screen; the series counts as unsaved after it.
GAME_FUNCTION(open_settings_from_mode1_page) {
    prerace_state_s16_800E8882.set(rdram, 0);
    kill_page_elements(rdram, ctx);
    self<GameObject>(rdram).set_callback(address::start_settings_from_mode1_page);
}

// Opens the settings screen.
GAME_FUNCTION(start_settings_from_mode1_page) {
    call_screen(rdram, ctx, settings_request, address::open_settings_screen, settings_screen_id);
    self<GameObject>(rdram).set_callback(address::wait_for_settings_from_mode1_page);
}

// Waits for the settings screen to end, then rebuilds the page.
GAME_FUNCTION(wait_for_settings_from_mode1_page) {
    (void)ctx;
    if (take_screen_answer(rdram, -settings_request)) {
        self<GameObject>(rdram).set_callback(address::start_mode1_page);
    }
}

// The way back: at once when the series is saved, else after the save question.
GAME_FUNCTION(check_mode1_exit) {
    draw_list(rdram, ctx);
    const auto page = self<GameObject>(rdram);
    if (prerace_state_s16_800E8882.get(rdram) != 0) {
        fade_out(rdram, ctx);
        page.set_callback(address::leave_mode1_page);
    } else {
        page.set_callback(address::ask_save_before_exit);
    }
}

// Asks whether to save the series before leaving: yes opens the controller-pak screens, no leaves;
// B goes back to the list.
GAME_FUNCTION(ask_save_before_exit) {
    draw_list(rdram, ctx);
    const auto page = self<MenuListOwner>(rdram);
    call(rdram, ctx, address::move_menu_cursor_horizontally, page.question_choice().address(), 1u, 0u);
    const LanguageElement question = localised(rdram, question_text);
    call(rdram, ctx, address::queue_2d_element, question.element(), static_cast<std::int32_t>(question.x()),
         static_cast<std::int32_t>(question.y()), 4u, 4u);
    const bool yes = page.question_choice().get() == 1;
    for (const std::uint32_t text : yes ? yes_answers : no_answers) {
        const LanguageElement answer = localised(rdram, text);
        call(rdram, ctx, address::queue_text, answer.element(), static_cast<std::int32_t>(answer.x()),
             static_cast<std::int32_t>(answer.y()), 9u, 7u);
    }
    const std::uint16_t pressed = pad_pressed_u16_800F1410[0].get(rdram);
    if ((pressed & pad_a) != 0) {
        play_menu_sound(rdram, ctx, MenuSound::confirm);
        fade_out(rdram, ctx);
        page.set_callback(yes ? address::open_pak_screen_from_question : address::leave_mode1_page);
    } else if ((pressed & pad_b) != 0) {
        play_menu_sound(rdram, ctx, MenuSound::cancel);
        page.set_callback(page.return_callback());
    }
}

// Opens the controller-pak screens to save the series once the screen is covered.
GAME_FUNCTION(open_pak_screen_from_question) {
    when_covered(rdram, ctx, [&] {
        call(rdram, ctx, address::set_object_step, address::open_pak_screen_from_menu, address::start_mode1_page);
    });
}

// Leaves for the main menu once the screen is covered.
GAME_FUNCTION(leave_mode1_page) {
    when_covered(rdram, ctx, [&] { self<GameObject>(rdram).set_callback(address::leave_mode_menu_back); });
}
