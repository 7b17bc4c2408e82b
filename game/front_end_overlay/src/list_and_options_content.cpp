// The contents of the list page and the options page, in address order. The list page's content
// draws the course rows and, once a row is chosen, the choice between its two variants; the
// result is the course index (row x 2 + variant). The options page's content holds three value
// rows (the third is the sound mode, which a short-lived object hands to the sound driver), the
// save row with its yes/no question and save request 6, and the row that leaves.

#include "front_end.h"
#include "game/boot.h"
#include "game/input.h"
#include "game/sound.h"

namespace {

using namespace game;
using namespace game::front_end;

// The list: row texts (localised entries, the back row last) of the unlocked and the normal list,
// the picture of each course row, and the course pictures by course index.
constexpr std::uint32_t unlocked_rows_801C0C84 = 0x801C0C84;
constexpr std::uint32_t normal_rows_801C0C8C = 0x801C0C8C;
constexpr GlobalArray<std::uint16_t> row_pictures_u16_801C0A10{0x801C0A10, 6};
constexpr GlobalArray<std::uint16_t> course_pictures_u16_801C09F8{0x801C09F8, 12};
constexpr std::uint32_t list_descriptor_801C0C70 = 0x801C0C70;
constexpr std::uint32_t variant_texts[] = {159, 160};
constexpr std::int32_t variant_x[] = {176, 240};
constexpr std::int32_t variant_y = 96;

// The options: the last value index of each row (0: no value), the value slot of rows 0..2 and
// the localised label of each row.
constexpr GlobalArray<std::uint16_t> option_maxima_u16_801C0C90{0x801C0C90, 5};
constexpr GlobalArray<std::uint16_t> option_slots_u16_801C0C9C{0x801C0C9C, 3};
constexpr std::uint32_t option_labels_801C0CA4 = 0x801C0CA4;
// The question's two lines in language 2 while the save chip answered.
constexpr std::uint32_t question_line_801C9C7C = 0x801C9C7C;
constexpr std::uint32_t question_line_801C9C90 = 0x801C9C90;

constexpr std::int16_t save_row = 3;
constexpr std::int16_t leave_row = 4;
constexpr std::uint16_t sound_change_pending = 0x80;
constexpr std::int16_t data_request = 6;

enum Answer : std::int16_t { confirmed = 1, back = -1 };

MenuState menus(std::uint8_t* rdram) { return menu_state(rdram); }
std::int16_t list_last(std::uint8_t* rdram) { return menus(rdram).value(MenuState::list_count); }
std::int16_t list_cursor(std::uint8_t* rdram) { return menus(rdram).value(MenuState::list_cursor); }

// The list content's object: its variant cursor.
class ListContent : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;
    Field<std::int16_t> variant() const { return field<std::int16_t>(0x120); }
};

// The options content's object: the question's answer (0 no, 1 yes) and the save request record.
class OptionsContent : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int16_t> answer() const { return field<std::int16_t>(0x1C); }
    Field<std::int16_t> request_code() const { return field<std::int16_t>(0x120); }
    void answer_no() const { set_wait(0); }
};

void draw_rows(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PageScroller& page) {
    call(rdram, ctx, address::draw_list_page_rows, static_cast<std::uint32_t>(page.content_offset() + 48), 64u);
}

void draw_variants(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PageScroller& page, std::int16_t variant) {
    for (std::uint32_t v = 0; v < 2; ++v) {
        queue_shaded_text(rdram, ctx, localised(rdram, variant_texts[v]).element(), page.content_offset() + variant_x[v],
                          variant_y, 3, 5, std::int32_t{variant} == static_cast<std::int32_t>(v) ? 255u : 64u);
    }
}

// Shows `animation`, from its first frame when it changed.
void show(const ScreenSprite& sprite, std::uint16_t animation) {
    if (sprite.animation() != animation) {
        sprite.start_animation(animation);
    }
}

std::int16_t course_index(std::uint8_t* rdram, std::int16_t variant) {
    return static_cast<std::int16_t>(list_cursor(rdram) * 2 + variant);
}

// The two value texts of option row k (first lit for 0, second otherwise); none in a language
// the table has no place for.
void draw_option_values(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int32_t x0, std::uint32_t k,
                        std::uint32_t brightness) {
    struct Values {
        std::uint32_t first;
        std::uint32_t second;
        std::int32_t x[2];
        std::int32_t x_language1[2];
    };
    static constexpr Values switch_row{157, 156, {192, 224}, {216, 248}};
    static constexpr Values sound_row{168, 169, {160, 224}, {176, 240}};
    const Values& values = k < 2 ? switch_row : sound_row;
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (language > 2) {
        return;
    }
    const std::int32_t* x = language == 1 ? values.x_language1 : values.x;
    const bool off = race_settings(rdram).option(1 + k) == 0;
    const std::int32_t y = 64 + 32 * static_cast<std::int32_t>(k);
    queue_shaded_element(rdram, ctx, localised(rdram, values.first).element(), x0 + x[0], y, 3, off ? 5u : 9u, brightness);
    queue_shaded_element(rdram, ctx, localised(rdram, values.second).element(), x0 + x[1], y, 3, off ? 9u : 5u,
                         brightness);
}

void queue_placed(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t entry, std::int32_t y,
                  std::uint32_t font, std::uint32_t palette) {
    const LanguageElement text = localised(rdram, entry);
    queue_element(rdram, ctx, text.element(), text.x(), y, font, palette);
}
void queue_in_place(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t entry, std::uint32_t font,
                    std::uint32_t palette) {
    queue_placed(rdram, ctx, entry, localised(rdram, entry).y(), font, palette);
}

// The save row's question, with an extra line while the save chip answered.
void draw_question(std::uint8_t* rdram, vantor::RegisterContext* ctx, bool yes) {
    std::int32_t answers_y = 120;
    if (completion_marker_s16_800E8870.get(rdram) == MenuState::unlocked) {
        if (language_u16_80093790.get(rdram) == 2) {
            queue_element(rdram, ctx, question_line_801C9C7C, 96, 80, 7, 3);
            queue_element(rdram, ctx, question_line_801C9C90, 76, 100, 7, 3);
        } else {
            queue_in_place(rdram, ctx, 170, 7, 3);
            queue_in_place(rdram, ctx, 172, 7, 3);
        }
        queue_placed(rdram, ctx, 171, 120, 7, 3);
        answers_y = 140;
    } else {
        queue_in_place(rdram, ctx, 170, 7, 3);
        queue_in_place(rdram, ctx, 171, 7, 3);
    }
    queue_placed(rdram, ctx, 173, answers_y, 7, yes ? 3u : 6u);
    queue_placed(rdram, ctx, 174, answers_y, 7, yes ? 6u : 3u);
}

}  // namespace

// Queues the row texts at x a0, the first row 12 above y a1, 24 apart; the cursor's row lit.
GAME_FUNCTION(draw_list_page_rows) {
    using namespace game;
    const auto x = static_cast<std::int32_t>(argument(rdram, ctx, 0));
    const auto y = static_cast<std::int32_t>(argument(rdram, ctx, 1));
    const std::uint32_t rows = extras_unlocked(rdram) ? unlocked_rows_801C0C84 : normal_rows_801C0C8C;
    for (std::int32_t r = 0; r <= list_last(rdram); ++r) {
        const std::uint8_t entry = load<std::uint8_t>(rdram, rows + static_cast<std::uint32_t>(r));
        queue_copied_text(rdram, ctx, localised(rdram, entry).element(), x, y - 12 + 24 * r, 3,
                          r == list_cursor(rdram) ? 6u : 9u);
    }
}

// The list content's set-up: nothing shown yet.
GAME_FUNCTION(init_list_page_sprite) {
    using namespace game;
    call(rdram, ctx, address::init_sprite_object, list_descriptor_801C0C70);
    const auto sprite = self(rdram);
    sprite.set_brightness(96);
    sprite.set_animation(ScreenSprite::nothing_shown);
    sprite.set_callback(address::choose_list_row);
}

// The rows with the picture of the cursor's course row. A on a course row opens its variants; B
// there moves to the back row; either on the back row leaves.
GAME_FUNCTION(choose_list_row) {
    using namespace game;
    const auto sprite = self<ListContent>(rdram);
    const PageScroller page = parent_of(sprite);
    draw_rows(rdram, ctx, page);
    if (page.page_status() != 0) {
        const std::int32_t answer = menu_choice(rdram, ctx);
        if (answer != 0 && list_cursor(rdram) == list_last(rdram)) {
            page.set_answer(back);
            sprite.set_callback(address::show_list_rows);
        } else if (answer == back) {
            menus(rdram).set_value(MenuState::list_cursor, list_last(rdram));
        } else if (answer == confirmed) {
            sprite.variant().set(0);
            page.set_answer(confirmed);
            sprite.set_callback(address::choose_list_row_option);
        }
    }
    if (list_cursor(rdram) != list_last(rdram)) {
        show(sprite, row_pictures_u16_801C0A10[static_cast<std::uint32_t>(list_cursor(rdram))].get(rdram));
        animate_and_draw(rdram, ctx);
    }
}

// After leaving: the rows only.
GAME_FUNCTION(show_list_rows) {
    using namespace game;
    draw_rows(rdram, ctx, parent_of(self(rdram)));
}

// The chosen row's two variants: A stores the course index, B goes back to the rows.
GAME_FUNCTION(choose_list_row_option) {
    using namespace game;
    const auto sprite = self<ListContent>(rdram);
    const PageScroller page = parent_of(sprite);
    draw_rows(rdram, ctx, page);
    call(rdram, ctx, address::move_menu_cursor_horizontally_first_pad, sprite.variant().address(), 1u);
    const std::int16_t variant = sprite.variant().get();
    draw_variants(rdram, ctx, page, variant);
    show(sprite, course_pictures_u16_801C09F8[static_cast<std::uint32_t>(course_index(rdram, variant))].get(rdram));
    const std::int32_t answer = menu_choice(rdram, ctx);
    if (answer == back) {
        page.set_answer(back);
        sprite.set_callback(address::choose_list_row);
    } else if (answer == confirmed) {
        page.set_answer(confirmed);
        record_slot_s16_800E886C.set(rdram, course_index(rdram, variant));
        sprite.set_callback(address::show_list_row_choice);
    }
    animate_and_draw(rdram, ctx);
}

// The chosen course stays shown until the page starts the mode.
GAME_FUNCTION(show_list_row_choice) {
    using namespace game;
    const auto sprite = self<ListContent>(rdram);
    const PageScroller page = parent_of(sprite);
    draw_rows(rdram, ctx, page);
    draw_variants(rdram, ctx, page, sprite.variant().get());
    animate_and_draw(rdram, ctx);
}

// The sound-change object's first frame: every sound stops.
GAME_FUNCTION(start_sound_mode_change) {
    using namespace game;
    call(rdram, ctx, address::stop_all_sounds);
    self<GameObject>(rdram).set_callback(address::apply_sound_mode);
}

// Its second and last: the new mode reaches the sound driver, and a pending effect plays.
GAME_FUNCTION(apply_sound_mode) {
    using namespace game;
    const auto mode = static_cast<std::uint16_t>(sound_mode_setting_u16_800DB3D8.get(rdram) & ~sound_change_pending);
    sound_mode_setting_u16_800DB3D8.set(rdram, mode);
    call(rdram, ctx, address::set_sound_mono, std::uint32_t{mode});
    call(rdram, ctx, address::resume_sounds);
    self<GameObject>(rdram).set_callback(address::kill_current_object);
}

// The rows, their values and the row actions. While a sound mode change is under way no cursor
// moves.
GAME_FUNCTION(run_options_menu) {
    using namespace game;
    const auto content = self<OptionsContent>(rdram);
    const PageScroller page = parent_of(content);
    const std::int32_t x0 = page.content_offset();
    const std::int16_t row = menus(rdram).value(MenuState::options_cursor);
    const auto c0 = static_cast<std::uint32_t>(row);
    const std::uint16_t sound_mode = sound_mode_setting_u16_800DB3D8.get(rdram);
    if ((sound_mode & sound_change_pending) == 0) {
        move_cursor_vertically(rdram, ctx, MenuState::options_cursor, 4);
        const std::uint16_t last = option_maxima_u16_801C0C90[c0].get(rdram);
        if (last != 0) {
            call(rdram, ctx, address::move_menu_cursor_horizontally_first_pad,
                 race_settings(rdram).field_address(RaceSettings::options) + 2u * option_slots_u16_801C0C9C[c0].get(rdram),
                 std::uint32_t{last});
        }
    }
    for (std::uint32_t k = 0; k < 5; ++k) {
        const std::uint8_t label = load<std::uint8_t>(rdram, option_labels_801C0CA4 + k);
        const bool lit = menus(rdram).value(MenuState::options_cursor) == static_cast<std::int16_t>(k);
        queue_shaded_element(rdram, ctx, localised(rdram, label).element(), x0 + 32, 64 + 32 * static_cast<std::int32_t>(k),
                             4, 9, lit ? 255u : 96u);
    }
    for (std::uint32_t k = 0; k < 3; ++k) {
        draw_option_values(rdram, ctx, x0, k, k == c0 ? 255u : 128u);
    }
    const auto wanted = static_cast<std::uint16_t>(race_settings(rdram).option(3));
    const std::uint16_t in_force = sound_mode_setting_u16_800DB3D8.get(rdram);
    if ((in_force & 0x7F) != wanted && (in_force & sound_change_pending) == 0) {
        sound_mode_setting_u16_800DB3D8.set(rdram, static_cast<std::uint16_t>(wanted | sound_change_pending));
        create_child(rdram, ctx, address::start_sound_mode_change, 0x4FFF);
    }
    const std::int32_t answer = menu_choice(rdram, ctx);
    const std::int16_t cursor = menus(rdram).value(MenuState::options_cursor);
    if (answer == confirmed && cursor == save_row) {
        content.answer_no();
        content.set_callback(address::confirm_options_data_request);
        data_row_count_u16_801CB102.set(rdram, static_cast<std::uint16_t>(data_row_count_u16_801CB102.get(rdram) + 1));
    } else if (answer != 0 && cursor == leave_row) {
        page.set_answer(back);
    } else if (answer != 0) {
        menus(rdram).set_value(MenuState::options_cursor, leave_row);
    }
}

// The save row's question: yes posts save request 6, no goes back to the rows.
GAME_FUNCTION(confirm_options_data_request) {
    using namespace game;
    const auto content = self<OptionsContent>(rdram);
    call(rdram, ctx, address::move_menu_cursor_horizontally_first_pad, content.answer().address(), 1u);
    const bool yes = content.wait() != 0;
    const std::int32_t answer = menu_choice(rdram, ctx);
    if (answer == confirmed && yes) {
        content.request_code().set(data_request);
        call(rdram, ctx, address::os_send_message, save_request_queue_800F1330, content.request_code().address(), 1u);
        content.set_callback(address::wait_options_data_request);
    } else if (answer == back && yes) {
        content.answer_no();
    } else if (answer != 0) {
        content.set_callback(address::run_options_menu);
    }
    draw_question(rdram, ctx, content.wait() != 0);
}

// Until the request is done only a notice shows; then the rows again, the list back to three
// rows unless the options unlocked it.
GAME_FUNCTION(wait_options_data_request) {
    using namespace game;
    const auto content = self<OptionsContent>(rdram);
    if (content.request_code().get() == 0) {
        completion_marker_s16_800E8870.set(rdram, 0);
        if (menus(rdram).value(MenuState::unlock_marker) != MenuState::unlocked) {
            menus(rdram).set_value(MenuState::list_count, 3);
            menus(rdram).set_value(MenuState::list_cursor, 3);
        }
        content.set_callback(address::run_options_menu);
    }
    queue_in_place(rdram, ctx, 175, 6, 9);
}
