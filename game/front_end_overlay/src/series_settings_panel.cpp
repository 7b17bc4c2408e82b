// The text panel of the series settings page: the four row labels, every value of the first two
// settings and the current value of the third, in the current language. The row under the cursor
// is opaque, the others translucent; a setting's current value is drawn larger, on the row's line,
// the others smaller and a little lower.

#include "front_end.h"

namespace {

using namespace game;
using namespace game::front_end;

// Overlay data: the localised entries of the row labels and of settings 0 and 2's values, the
// texts of setting 1's values (one for all languages), and the values' y by language.
constexpr std::uint32_t label_entries_801C0B34 = 0x801C0B34;
constexpr std::uint32_t setting0_entries_801C0B38 = 0x801C0B38;
constexpr std::uint32_t setting2_entries_801C0B3C = 0x801C0B3C;
constexpr GlobalArray<std::uint32_t> setting1_texts_u32_801C0B44{0x801C0B44, 4};
constexpr GlobalArray<std::int16_t> setting0_y_s16_801C0B54{0x801C0B54, 3};
constexpr GlobalArray<std::int16_t> setting1_y_s16_801C0B5C{0x801C0B5C, 3};
constexpr GlobalArray<std::int16_t> setting2_y_s16_801C0B64{0x801C0B64, 3};
// The short texts after a label on one line and on two.
constexpr std::uint32_t label_tail_801C9BE0 = 0x801C9BE0;
constexpr std::uint32_t two_line_label_tail_801C9BDC = 0x801C9BDC;
// A label that takes two lines outside language 0, and its second line.
constexpr std::uint8_t two_line_label = 138;
constexpr std::uint32_t second_label_line = 176;

constexpr std::uint32_t label_font = 4;
constexpr std::uint32_t label_palette = 9;
constexpr std::uint32_t current_font = 3;
constexpr std::uint32_t current_palette = 5;
constexpr std::uint32_t row_count = 4;
constexpr std::uint32_t start_row = 3;

std::uint32_t alpha_of(std::int16_t cursor, std::uint32_t row, std::uint32_t dimmed) {
    return std::int32_t{cursor} == static_cast<std::int32_t>(row) ? 255u : dimmed;
}

// A value: the current one on the row's line in the large font, the others 6 lower and small.
void queue_value(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t text, std::int32_t x, std::int32_t y,
                 bool current, std::uint32_t alpha) {
    if (current) {
        queue_shaded_text(rdram, ctx, text, x, y, current_font, current_palette, alpha);
    } else {
        queue_shaded_text(rdram, ctx, text, x, y + 6, 0, 0, alpha);
    }
}

}  // namespace

// Creates the panel object.
GAME_FUNCTION(create_series_settings_panel) {
    game::front_end::create_child(rdram, ctx, game::address::draw_series_settings_panel, 0x4610);
}

// Draws the labels, the values and the highlights every frame.
GAME_FUNCTION(draw_series_settings_panel) {
    using namespace game;
    const std::int32_t x0 = parent_of(self<GameObject>(rdram)).content_offset();
    const std::uint16_t language = language_u16_80093790.get(rdram);
    const std::int16_t cursor = menu_state(rdram).value(MenuState::series_settings_cursor);
    const RaceSettings settings = race_settings(rdram);

    std::int32_t y = 72;
    for (std::uint32_t row = 0; row < row_count; ++row) {
        const std::uint32_t alpha = alpha_of(cursor, row, 96);
        const std::uint8_t entry = load<std::uint8_t>(rdram, label_entries_801C0B34 + row);
        queue_shaded_element(rdram, ctx, localised(rdram, entry).element(), x0 + 32, y, label_font, label_palette, alpha);
        if (language != 0 && entry == two_line_label) {
            const LanguageElement second = localised(rdram, second_label_line);
            queue_shaded_element(rdram, ctx, second.element(), x0 + second.x() + 32, y + 16, label_font, label_palette,
                                 alpha);
            queue_shaded_element(rdram, ctx, two_line_label_tail_801C9BDC, x0 + 120, y + 8, label_font, label_palette,
                                 alpha);
            y += 16;
        } else if (row != start_row) {
            queue_shaded_element(rdram, ctx, label_tail_801C9BE0, x0 + 120, y, label_font, label_palette, alpha);
        }
        y += 32;
    }

    const std::uint32_t alpha0 = alpha_of(cursor, 0, 128);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const LanguageElement value = localised(rdram, load<std::uint8_t>(rdram, setting0_entries_801C0B38 + i));
        const std::int32_t x = x0 + value.x() + 144 + 48 * static_cast<std::int32_t>(i) - 8;
        queue_value(rdram, ctx, value.element(), x, setting0_y_s16_801C0B54[language].get(rdram),
                    settings.series_setting(0) == static_cast<std::int16_t>(i), alpha0);
    }
    const std::uint32_t alpha1 = alpha_of(cursor, 1, 128);
    for (std::uint32_t i = 0; i < 4; ++i) {
        queue_value(rdram, ctx, setting1_texts_u32_801C0B44[i].get(rdram), x0 + 128 + 32 * static_cast<std::int32_t>(i),
                    setting1_y_s16_801C0B5C[language].get(rdram),
                    settings.series_setting(1) == static_cast<std::int16_t>(i), alpha1);
    }
    const auto setting2 = static_cast<std::uint16_t>(settings.series_setting(2));
    const LanguageElement value2 = localised(rdram, load<std::uint8_t>(rdram, setting2_entries_801C0B3C + setting2));
    queue_shaded_text(rdram, ctx, value2.element(), x0 + 136, setting2_y_s16_801C0B64[language].get(rdram), current_font,
                      current_palette, alpha_of(cursor, 2, 128));
}
