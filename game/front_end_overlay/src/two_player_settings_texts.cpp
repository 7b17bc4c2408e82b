// The texts of the two-player modes' settings pages, in address order: each page's text object
// draws, every frame, the row labels lit by the page's cursor, a fixed element beside each setting
// row, and each setting's value: one of several texts lifted and lit, one element picked by the
// value, or (the simultaneous page's third row) a number either side of the middle value. The
// column slides in with the page's content offset.

#include <array>
#include <span>

#include "front_end.h"
#include "game/loader.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t text_object_id = 0x4610;

constexpr std::uint16_t label_font = 4;
constexpr std::uint16_t label_palette = 9;
constexpr std::uint16_t value_font = 3;
constexpr std::uint16_t value_palette = 5;
constexpr std::uint16_t resting_font = 0;
constexpr std::uint16_t resting_palette = 0;
constexpr std::uint32_t lit = 255;
constexpr std::uint32_t dim_label = 96;
constexpr std::uint32_t dim_value = 128;

// The simultaneous page: its label entries (rows 0..4, then row 3's second label), row 1's value
// entries, row 3's two value entries, row 0's texts, and the fixed element beside its rows.
constexpr std::uint32_t simultaneous_labels_801C0C34 = 0x801C0C34;
constexpr std::uint32_t simultaneous_row1_values_801C0C3C = 0x801C0C3C;
constexpr std::uint32_t simultaneous_row3_values_801C0C40 = 0x801C0C40;
constexpr std::uint32_t simultaneous_row0_texts_801C0C44 = 0x801C0C44;
constexpr std::uint32_t simultaneous_row_element_801C9BF4 = 0x801C9BF4;
// Row 2's number: the middle value 9 shows a text of its own, the others a format per language
// of the distance below or above it.
constexpr std::int16_t middle_value = 9;
constexpr std::uint32_t middle_element = 158;
constexpr std::uint32_t below_middle_formats[] = {0x801C9BF8, 0x801C9C08, 0x801C9C18};
constexpr std::uint32_t above_middle_formats[] = {0x801C9C2C, 0x801C9C3C, 0x801C9C4C};

// The sequential page: its label entries (rows 0..3), row 0's and row 2's value entries, row 1's
// texts, and the fixed element beside its rows.
constexpr std::uint32_t sequential_labels_801C0C54 = 0x801C0C54;
constexpr std::uint32_t sequential_row0_values_801C0C58 = 0x801C0C58;
constexpr std::uint32_t sequential_row2_values_801C0C5C = 0x801C0C5C;
constexpr std::uint32_t sequential_row1_texts_801C0C60 = 0x801C0C60;
constexpr std::uint32_t sequential_row_element_801C9C70 = 0x801C9C70;

std::uint32_t entry_at(const std::uint8_t* rdram, std::uint32_t table, std::int32_t index) {
    return load<std::uint8_t>(rdram, table + static_cast<std::uint32_t>(index));
}

std::uint32_t brightness(bool row_lit, std::uint32_t dim) { return row_lit ? lit : dim; }

// A row's label, by its entry of the localised table.
void queue_label(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t entry, std::int32_t x,
                 std::int32_t y, std::uint32_t alpha) {
    queue_shaded_element(rdram, ctx, localised(rdram, entry).element(), x, y, label_font, label_palette, alpha);
}

// The texts of a row whose value picks one of them: the chosen one lifted to `lifted_y` in the
// value font, the others at `resting_y` in the plain one. A value out of their range lifts none.
struct ChoiceText {
    std::uint32_t source;
    std::int32_t x;
};
void queue_choice_texts(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::span<const ChoiceText> texts,
                        std::int16_t value, std::int32_t lifted_y, std::int32_t resting_y, std::uint32_t alpha) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (static_cast<std::int32_t>(i) == value) {
            queue_shaded_text(rdram, ctx, texts[i].source, texts[i].x, lifted_y, value_font, value_palette, alpha);
        } else {
            queue_shaded_text(rdram, ctx, texts[i].source, texts[i].x, resting_y, resting_font, resting_palette, alpha);
        }
    }
}

// A row of texts from a table of their addresses, `spacing` apart.
template <std::size_t Count>
std::array<ChoiceText, Count> texts_in_row(const std::uint8_t* rdram, std::uint32_t table, std::int32_t x,
                                           std::int32_t spacing) {
    std::array<ChoiceText, Count> texts{};
    for (std::uint32_t i = 0; i < Count; ++i) {
        texts[i] = {load<std::uint32_t>(rdram, table + 4 * i), x + spacing * static_cast<std::int32_t>(i)};
    }
    return texts;
}

std::int32_t content_x(const GameObject& texts) { return parent_of(texts).content_offset(); }

// Row 2 of the simultaneous page: the middle text, or the distance from the middle in the
// language's format (the languages beyond the third have only the middle text).
void queue_distance_from_middle(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t value, std::int32_t x,
                                std::uint32_t alpha) {
    constexpr std::int32_t y = 120;
    if (value == middle_value) {
        queue_shaded_text(rdram, ctx, localised(rdram, middle_element).element(), x, y, value_font, value_palette,
                          alpha);
        return;
    }
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (language >= std::size(below_middle_formats)) {
        return;
    }
    StackFrame frame{ctx, 0x50};
    const std::uint32_t text = frame.address(0x10);  // 64 bytes
    if (value < middle_value) {
        call(rdram, ctx, address::game_sprintf, text, below_middle_formats[language], middle_value - value);
    } else {
        call(rdram, ctx, address::game_sprintf, text, above_middle_formats[language], value - middle_value);
    }
    queue_shaded_text(rdram, ctx, text, x, y, value_font, value_palette, alpha);
}

}  // namespace

// Creates the simultaneous page's text object.
GAME_FUNCTION(create_simultaneous_settings_texts) {
    game::front_end::create_child(rdram, ctx, game::address::draw_simultaneous_settings_texts, text_object_id);
}

// Draws the simultaneous two-player settings: four setting rows and the start row.
GAME_FUNCTION(draw_simultaneous_settings_texts) {
    using namespace game;
    const std::int32_t x0 = content_x(self(rdram));
    const std::int16_t cursor = menu_state(rdram).value(MenuState::simultaneous_settings_cursor);
    const RaceSettings settings = race_settings(rdram);

    constexpr std::int32_t row_y[] = {72, 96, 120, 144, 184};
    constexpr std::int32_t second_label_y = 160;
    for (std::int32_t row = 0; row < 5; ++row) {
        const std::uint32_t alpha = brightness(row == cursor, dim_label);
        queue_label(rdram, ctx, entry_at(rdram, simultaneous_labels_801C0C34, row), x0 + 32, row_y[row], alpha);
        std::int32_t beside_y = row_y[row];
        if (row == 3) {
            queue_label(rdram, ctx, entry_at(rdram, simultaneous_labels_801C0C34, 5), x0 + 32, second_label_y, alpha);
            beside_y = second_label_y;
        }
        if (row < 4) {
            queue_shaded_element(rdram, ctx, simultaneous_row_element_801C9BF4, x0 + 156, beside_y, label_font,
                                 label_palette, alpha);
        }
    }

    const auto row0 = texts_in_row<4>(rdram, simultaneous_row0_texts_801C0C44, x0 + 168, 24);
    queue_choice_texts(rdram, ctx, row0, settings.simultaneous_setting(0), 72, 80, brightness(cursor == 0, dim_value));

    const std::int16_t row1 = settings.simultaneous_setting(1);
    queue_shaded_element(rdram, ctx,
                         localised(rdram, entry_at(rdram, simultaneous_row1_values_801C0C3C, row1)).element(), x0 + 176,
                         96, value_font, value_palette, brightness(cursor == 1, dim_value));

    queue_distance_from_middle(rdram, ctx, settings.simultaneous_setting(2), x0 + 176,
                               brightness(cursor == 2, dim_value));

    const std::array<ChoiceText, 2> row3 = {{
        {localised(rdram, entry_at(rdram, simultaneous_row3_values_801C0C40, 0)).element(), x0 + 176},
        {localised(rdram, entry_at(rdram, simultaneous_row3_values_801C0C40, 1)).element(), x0 + 208},
    }};
    // Any value but 0 chooses the second text.
    const std::int16_t row3_choice = settings.simultaneous_setting(3) == 0 ? 0 : 1;
    queue_choice_texts(rdram, ctx, row3, row3_choice, 160, 168, brightness(cursor == 3, dim_value));
}

// Creates the sequential page's text object.
GAME_FUNCTION(create_sequential_settings_texts) {
    game::front_end::create_child(rdram, ctx, game::address::draw_sequential_settings_texts, text_object_id);
}

// Draws the sequential two-player settings: three setting rows and the start row.
GAME_FUNCTION(draw_sequential_settings_texts) {
    using namespace game;
    const std::int32_t x0 = content_x(self(rdram));
    const std::int16_t cursor = menu_state(rdram).value(MenuState::sequential_settings_cursor);
    const RaceSettings settings = race_settings(rdram);

    for (std::int32_t row = 0; row < 4; ++row) {
        const std::int32_t y = 72 + 32 * row;
        const std::uint32_t alpha = brightness(row == cursor, dim_label);
        queue_label(rdram, ctx, entry_at(rdram, sequential_labels_801C0C54, row), x0 + 32, y, alpha);
        if (row < 3) {
            queue_shaded_element(rdram, ctx, sequential_row_element_801C9C70, x0 + 120, y, label_font, label_palette,
                                 alpha);
        }
    }

    std::array<ChoiceText, 3> row0{};
    for (std::int32_t i = 0; i < 3; ++i) {
        const LanguageElement e = localised(rdram, entry_at(rdram, sequential_row0_values_801C0C58, i));
        row0[static_cast<std::size_t>(i)] = {e.element(), x0 + e.x() + 144 + 48 * i - 8};
    }
    queue_choice_texts(rdram, ctx, row0, settings.sequential_setting(0), 72, 78, brightness(cursor == 0, dim_value));

    const auto row1 = texts_in_row<4>(rdram, sequential_row1_texts_801C0C60, x0 + 128, 32);
    queue_choice_texts(rdram, ctx, row1, settings.sequential_setting(1), 104, 110, brightness(cursor == 1, dim_value));

    const std::int16_t row2 = settings.sequential_setting(2);
    queue_shaded_element(rdram, ctx, localised(rdram, entry_at(rdram, sequential_row2_values_801C0C5C, row2)).element(),
                         x0 + 136, 136, value_font, value_palette, brightness(cursor == 2, dim_value));
}
