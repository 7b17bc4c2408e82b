// The rows of the result screens, in address order: the four result text rows of game modes 2
// and 8 (a label, the marker of a new record and the player's result entry), the lap list panel
// that scrolls through the player's laps three at a time, and the record time rows of game mode 3,
// which stack below one another by pushing their parent down while they draw.

#include "front_end.h"
#include "game/input.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::front_end;

// A row of the result screens: its kind (which entry of the result block it shows), the player
// whose block it reads, and its texts in its step state.
class ResultRow : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;
    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
    Field<std::int16_t> kind() const { return field<std::int16_t>(0x120); }
    std::uint32_t label() const { return address() + 0x130; }
    // The record time rows' texts.
    std::uint32_t time_text() const { return address() + 0x120; }
    std::uint32_t place_text() const { return address() + 0x130; }
    std::uint32_t record_label() const { return address() + 0x160; }
};

// The text `skip` bytes into entry `entry` of player `player`'s result block.
std::uint32_t result_text(std::uint32_t player, std::uint32_t entry, std::uint32_t skip) {
    return result_blocks_80160450 + result_block_size * player + result_entry_size * entry + skip;
}

// The entries' texts start 4 bytes in; the total's (the last row's) one byte earlier.
constexpr std::uint32_t entry_text_skip = 4;
constexpr std::uint32_t total_text_skip = 3;
// The total's label in the localised table.
constexpr std::uint32_t total_label = 192;

// A row takes its player from its parent (the screen's +0x22 counts players from 1).
ResultRow adopt_parent(std::uint8_t* rdram) {
    const auto row = self<ResultRow>(rdram);
    const auto parent = parent_of<ResultRow>(row);
    row.player().set(static_cast<std::uint16_t>(parent.player().get() - 1));
    return row;
}

// The result text rows: their kind and label table (none for the last row).
struct TextRow {
    std::int16_t kind;
    std::uint32_t labels;
};
constexpr TextRow text_rows[] = {{0, 0x801C164C}, {1, 0x801C1658}, {2, 0x801C1664}, {3, 0}};

void init_text_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, const TextRow& spec) {
    const ResultRow row = adopt_parent(rdram);
    const auto parent = ResultRow{rdram, row.parent()};
    row.kind().set(spec.kind);
    row.set_x(parent.x());
    row.set_y(parent.y() + 32.0 * spec.kind);
    if (spec.labels != 0) {
        const std::uint32_t format = load<std::uint32_t>(rdram, spec.labels + 4u * language_u16_80093790.get(rdram));
        call(rdram, ctx, address::game_sprintf, row.label(), format);
        row.set_callback(address::draw_result_text_row);
    } else {
        row.set_callback(address::draw_result_text_row_fourth);
    }
}

// A new record's marker over a row, from localised entry `entry`, blinking.
void queue_marker(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ResultRow& row, std::uint32_t entry) {
    const LanguageElement marker = localised(rdram, entry);
    queue_copied_text(rdram, ctx, marker.element(), screen(row.x() + marker.x()), screen(row.y() - 10.0), 0,
                      blinking_palette(rdram));
}

// The markers of the last row, by record flag: the first flag set gives its marker.
struct FlagMarker {
    std::uint16_t flag;
    std::uint32_t entry;
};
constexpr FlagMarker flag_markers[] = {{0x0008, 195}, {0x0200, 198}, {0x0800, 201}};

// The record time rows: the record category's time and place, and by language its place format
// and label.
struct RecordTimeRow {
    std::uint32_t category;
    std::uint32_t place_formats[3];
    std::uint32_t labels[3];
};
constexpr RecordTimeRow record_time_rows[] = {
    {0, {0x801CADE4, 0x801CADFC, 0x801CAE18}, {0x801CADEC, 0x801CAE08, 0x801CAE20}},
    {1, {0x801CAE30, 0x801CAE48, 0x801CAE68}, {0x801CAE38, 0x801CAE54, 0x801CAE70}},
    {2, {0x801CAE80, 0x801CAE98, 0x801CAEB8}, {0x801CAE88, 0x801CAEA4, 0x801CAEC0}},
};

void init_record_time_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RecordTimeRow& spec) {
    const auto row = self<ResultRow>(rdram);
    call(rdram, ctx, address::format_time_text, best_laps_u32_8015FD30[spec.category].get(rdram), row.time_text());
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (language <= 2) {
        call(rdram, ctx, address::game_sprintf, row.place_text(), spec.place_formats[language],
             std::int32_t{best_lap_numbers_s16_8015FD48[spec.category].get(rdram)} + 1);
        call(rdram, ctx, address::game_sprintf, row.record_label(), spec.labels[language]);
    }
    row.set_callback(address::draw_record_time_row);
}

// The lap list panel: the first entry shown and the last first entry there can be, its own frame
// counter (which blinks the arrows) and the player whose laps it lists.
class LapListPanel : public ResultRow {
public:
    using ResultRow::ResultRow;
    Field<std::int16_t> first_shown() const { return field<std::int16_t>(0x120); }
    Field<std::int16_t> last_first() const { return field<std::int16_t>(0x122); }
    Field<std::int32_t> counter() const { return field<std::int32_t>(0x1C); }
};

constexpr std::int32_t rows_shown = 3;
constexpr std::uint32_t entry_number_formats[] = {0x801CADC8, 0x801CADD0, 0x801CADD8};
constexpr std::uint32_t up_arrow_801CADC4 = 0x801CADC4;
constexpr std::uint32_t down_arrow_801CADE0 = 0x801CADE0;

}  // namespace

// Draws a result text row of the first three: its label, its record's marker and the player's
// entry.
GAME_FUNCTION(draw_result_text_row) {
    const auto row = self<ResultRow>(rdram);
    const std::int32_t x = screen(row.x());
    const std::int32_t y = screen(row.y());
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (language == 0) {
        queue_element(rdram, ctx, row.label(), x, screen(row.y() + 7.0), 0, 0);
    } else if (language <= 2) {
        queue_element(rdram, ctx, row.label(), screen(row.x() - 8.0), screen(row.y() + 7.0), 0, 0);
    }
    const std::int16_t kind = row.kind().get();
    for (std::uint32_t category = 0; category < best_lap_numbers_s16_8015FD48.count; ++category) {
        if (best_lap_numbers_s16_8015FD48[category].get(rdram) == kind) {
            queue_marker(rdram, ctx, row, 183 + 3 * category + language);
            break;
        }
    }
    queue_copied_text(rdram, ctx, result_text(row.player().get(), static_cast<std::uint32_t>(kind), entry_text_skip),
                      screen(row.x() + 32.0), y, 7, 3);
}

// The first result text row.
GAME_FUNCTION(init_result_text_row_first) { init_text_row(rdram, ctx, text_rows[0]); }

// The second result text row, 32 lower.
GAME_FUNCTION(init_result_text_row_second) { init_text_row(rdram, ctx, text_rows[1]); }

// The third result text row, 64 lower.
GAME_FUNCTION(init_result_text_row_third) { init_text_row(rdram, ctx, text_rows[2]); }

// The last result text row, 96 lower: the total.
GAME_FUNCTION(init_result_text_row_fourth) { init_text_row(rdram, ctx, text_rows[3]); }

// Draws the last result text row: the total's label, the marker of the first record flag set
// among its three, and the player's total.
GAME_FUNCTION(draw_result_text_row_fourth) {
    const auto row = self<ResultRow>(rdram);
    const std::uint16_t language = language_u16_80093790.get(rdram);
    const LanguageElement label = localised(rdram, total_label);
    queue_element(rdram, ctx, label.element(), screen(row.x() - 8.0), screen(row.y() + 7.0), 0, 0);
    const std::uint16_t flags = record_flags_u16_8015FD1C.get(rdram);
    for (const FlagMarker& marker : flag_markers) {
        if ((flags & marker.flag) != 0) {
            queue_marker(rdram, ctx, row, marker.entry + language);
            break;
        }
    }
    queue_copied_text(rdram, ctx, result_text(row.player().get(), 3, total_text_skip), screen(row.x() + 32.0),
                      screen(row.y()), 7, 3);
}

// Sets the lap list panel up at x 160 with its first three entries and draws it at once.
GAME_FUNCTION(init_ranking_list_panel) {
    const auto panel = self<LapListPanel>(rdram);
    adopt_parent(rdram);
    panel.set_x(160.0);
    panel.first_shown().set(0);
    panel.last_first().set(static_cast<std::int16_t>(race_class_s16_8015FC38.get(rdram) - rows_shown));
    panel.counter().set(0);
    panel.set_callback(address::run_ranking_list_panel);
    call(rdram, ctx, run_ranking_list_panel);
}

// Scrolls the lap list with up and down, draws three entries with their numbers, the arrows
// while more lie above or below, and the total beneath.
GAME_FUNCTION(run_ranking_list_panel) {
    const auto panel = self<LapListPanel>(rdram);
    const std::uint32_t pad = game_mode_s16_800E884C.get(rdram) == 5 ? 0u : panel.player().get();
    const std::uint16_t buttons = pad_repeat_u16_800F1418[pad].get(rdram);
    const std::int16_t entries = race_class_s16_8015FC38.get(rdram);
    const std::int16_t first = panel.first_shown().get();
    if (entries > rows_shown) {
        if ((buttons & pad_down) != 0 && first < panel.last_first().get()) {
            play_menu_sound(rdram, ctx, MenuSound::move);
            panel.first_shown().set(static_cast<std::int16_t>(first + 1));
        } else if ((buttons & pad_up) != 0 && first > 0) {
            play_menu_sound(rdram, ctx, MenuSound::move);
            panel.first_shown().set(static_cast<std::int16_t>(first - 1));
        }
    }
    const std::int32_t shown = panel.first_shown().get();
    const bool arrows_lit = (panel.counter().get() & 0x10) != 0;
    const std::int32_t x = screen(panel.x());
    const std::int32_t arrow_x = screen(panel.x() + 56.0 - 5.0);
    if (shown > 0 && arrows_lit) {
        queue_element(rdram, ctx, load<std::uint32_t>(rdram, up_arrow_801CADC4), arrow_x, 86, 0, 0);
    }
    const std::uint32_t player = panel.player().get() & 0x7Fu;
    const std::uint16_t language = language_u16_80093790.get(rdram);
    for (std::int32_t r = 0; r < rows_shown; ++r) {
        const std::int32_t y = 94 + 24 * r;
        const std::int32_t entry = shown + r;
        if (language <= 2) {
            StackFrame frame{ctx, 0x30};
            const std::uint32_t number = frame.address(0x18);
            call(rdram, ctx, address::game_sprintf, number, entry_number_formats[language], entry + 1);
            queue_copied_text(rdram, ctx, number, x, y + 6, 0, 0);
        }
        queue_copied_text(rdram, ctx, result_text(player, static_cast<std::uint32_t>(entry), entry_text_skip),
                          screen(panel.x() + 40.0), y, 7, 0);
    }
    if (shown + rows_shown < entries && arrows_lit) {
        queue_element(rdram, ctx, load<std::uint32_t>(rdram, down_arrow_801CADE0), arrow_x, 160, 0, 0);
    }
    queue_copied_text(rdram, ctx, localised(rdram, total_label).element(), x, 180, 0, 0);
    const auto total = static_cast<std::uint32_t>(race_rules_s16_8015FC34.get(rdram));
    queue_copied_text(rdram, ctx, result_text(player, total, total_text_skip), screen(panel.x() + 40.0), 174, 7, 0);
    panel.counter().set(panel.counter().get() + 1);
}

// The record time row of the first record category.
GAME_FUNCTION(init_record_time_row_first) { init_record_time_row(rdram, ctx, record_time_rows[0]); }

// The record time row of the second record category.
GAME_FUNCTION(init_record_time_row_second) { init_record_time_row(rdram, ctx, record_time_rows[1]); }

// The record time row of the third record category.
GAME_FUNCTION(init_record_time_row_third) { init_record_time_row(rdram, ctx, record_time_rows[2]); }

// Draws a record time row at its parent's y, then moves the parent 32 down for the next row.
GAME_FUNCTION(draw_record_time_row) {
    const auto row = self<ResultRow>(rdram);
    const auto parent = parent_of<ResultRow>(row);
    const double y = parent.y();
    queue_element(rdram, ctx, row.record_label(), 168, screen(y - 10.0), 0, blinking_palette(rdram));
    queue_element(rdram, ctx, row.place_text(), 168, screen(y + 8.0), 0, 0);
    queue_element(rdram, ctx, row.time_text(), 216, screen(y), 7, 3);
    parent.set_y(y + 32.0);
}
