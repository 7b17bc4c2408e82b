// The children of the controller-pak screens, in address order: three drawers that no code of
// the game creates, the three item panels lit by the menu's item, and the four rows of series
// slots or settings records, lit by the record cursor. A settings row under the cursor shows its
// record's car and values on the screen.

#include <cmath>

#include "game/input.h"
#include "pak_screens.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint8_t lit = 255;
constexpr std::uint8_t dim = 96;

// A row: its index, and its copy of the record's header (a slot row's name is ended by the
// cleared state behind it).
class PakRow : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;
    Field<std::uint16_t> index() const { return field<std::uint16_t>(0x22); }
    Field<std::uint16_t> car() const { return field<std::uint16_t>(0x120); }
    Field<std::uint16_t> next_race() const { return field<std::uint16_t>(0x122); }
    Field<std::uint16_t> kind() const { return field<std::uint16_t>(0x124); }
    Field<std::uint16_t> variant() const { return field<std::uint16_t>(0x126); }
    std::uint32_t name() const { return address() + 0x12A; }
    Field<std::uint32_t> slot_data() const { return field<std::uint32_t>(0x130); }
    Field<std::uint32_t> record_data() const { return field<std::uint32_t>(0x124); }
};

// The item panels: one sprite, a picture and a y by screen kind each.
constexpr std::uint32_t panel_descriptor_801C14D0 = 0x801C14D0;
struct ItemPanel {
    std::uint16_t animation;
    std::uint32_t y_by_screen;
    std::uint32_t draw;
};
constexpr ItemPanel first_item_panel{303, 0x801C14E4, address::draw_pak_first_item_panel};
constexpr ItemPanel second_item_panel{304, 0x801C14F4, address::draw_pak_second_item_panel};
constexpr ItemPanel exit_item_panel{301, 0x801C1504, address::draw_pak_exit_item_panel};

void init_panel(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ItemPanel& panel) {
    const ScreenSprite sprite = start_sprite(rdram, ctx, panel_descriptor_801C14D0, panel.animation, panel.draw);
    const auto kind = static_cast<std::uint32_t>(parent_of<PakController>(sprite).screen_kind().get());
    sprite.set_y(load<std::int16_t>(rdram, panel.y_by_screen + 2 * kind));
}

void draw_panel(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t item) {
    const auto sprite = self(rdram);
    sprite.set_brightness(parent_of<PakController>(sprite).item().get() == item ? lit : dim);
    animate_and_draw(rdram, ctx);
}

// The rows of both kinds: y by row, the car pictures by car, the labels' formats by language.
struct RowKind {
    GlobalArray<std::int16_t> y;
    double top;
    std::uint32_t descriptor;
    std::uint32_t pictures_by_car;
    std::uint32_t label_formats[3];
};
constexpr RowKind slot_rows{{0x801C1550, 4}, 215.0, 0x801C1518, 0x801C07EA, {0x801CAAEC, 0x801CAAF4, 0x801CAAFC}};
constexpr RowKind setup_rows{{0x801C156C, 4}, 214.0, 0x801C1558, 0x801C0796, {0x801CAB04, 0x801CAB0C, 0x801CAB14}};
constexpr std::uint32_t empty_record_entry = 20;
constexpr std::uint32_t race_label_entry = 21;
constexpr std::uint32_t short_series_mark_entry = 22;
constexpr std::uint32_t long_series_mark_entry = 23;
constexpr GlobalArray<std::uint32_t> race_number_elements_u32_801C152C{0x801C152C, 9};
constexpr std::uint16_t short_series_kinds = 3;

// The row's car picture, when its record is usable (an unusable one shows as empty and never
// indexes the picture table with its car).
void init_row_picture(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PakRow& row, const RowKind& kind,
                      std::uint16_t car) {
    const std::uint16_t index = row.index().get();
    if (car == PakSeriesSlot::empty || !pak_record_usable(rdram, index)) {
        row.car().set(PakSeriesSlot::empty);
        return;
    }
    row.car().set(car);
    set_up_sprite(rdram, ctx, row, kind.descriptor, load<std::uint16_t>(rdram, kind.pictures_by_car + 2u * car));
}

// The row's y and brightness (lit under the record cursor), and its number at x 48; the x where
// its record is drawn.
struct RowPlace {
    std::int32_t y;
    std::uint8_t brightness;
    std::int32_t x;
};
RowPlace place_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PakRow& row, const RowKind& kind,
                   bool under_cursor) {
    const std::uint16_t index = row.index().get();
    const std::int16_t y = kind.y[index].get(rdram);
    row.set_y(kind.top - y);
    const std::uint8_t brightness = under_cursor ? lit : dim;
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (language <= 2) {
        StackFrame frame{ctx, 0x20};
        const std::uint32_t label = frame.address(0x10);
        call(rdram, ctx, address::game_sprintf, label, kind.label_formats[language], index + 1u);
        queue_shaded_text(rdram, ctx, label, 48, y, 7, 3, brightness);
    }
    return {y, brightness, language == 2 ? 104 : 96};
}

void queue_entry(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t entry, std::int32_t x, std::int32_t y,
                 std::uint32_t font, std::uint32_t palette, std::uint8_t brightness) {
    queue_shaded_element(rdram, ctx, localised(rdram, entry).element(), x, y, font, palette, brightness);
}

void start_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint16_t index, vantor::GameFunction* init) {
    self<PakRow>(rdram).index().set(index);
    call(rdram, ctx, init);
}

// The unreferenced details drawer's texts: the two headings and the six value rows' choices.
constexpr std::uint32_t detail_headings[] = {0x801C14A0, 0x801C14A4};
constexpr std::uint32_t detail_last_choices_801C11A4 = 0x801C11A4;
constexpr std::uint32_t detail_font = 13;

bool parent_shows_a_car(const GameObject& object) {
    return static_cast<std::int16_t>(parent_of<PakController>(object).shown_car().get()) > 0;
}

}  // namespace

// Draws the values of the record on show: two headings, the first value choosing their palettes,
// and six rows of choices.
GAME_FUNCTION(draw_pak_setup_details) {
    const auto sprite = self(rdram);
    if (!parent_shows_a_car(sprite)) {
        return;
    }
    const bool first = pak_settings_view_u16_801CB430[0].get(rdram) == 0;
    queue_copied_text(rdram, ctx, load<std::uint32_t>(rdram, detail_headings[0]), 208, 56, detail_font, first ? 3 : 2);
    queue_copied_text(rdram, ctx, load<std::uint32_t>(rdram, detail_headings[1]), 240, 56, detail_font, first ? 2 : 3);
    for (std::uint32_t k = 0; k < 6; ++k) {
        const std::uint32_t last = load<std::uint32_t>(rdram, detail_last_choices_801C11A4 + 4 * k) & 0xFF;
        call(rdram, ctx, address::draw_settings_choice_row, 0u, last,
             static_cast<std::int32_t>(pak_settings_view_u16_801CB430[1 + k].get(rdram)), 208,
             72 + 16 * static_cast<std::int32_t>(k), 255u);
    }
    animate_and_draw(rdram, ctx);
}

// Does nothing.
GAME_FUNCTION(pak_empty_step) {
    (void)rdram;
    (void)ctx;
}

// Draws itself while a car is on show.
GAME_FUNCTION(draw_pak_setup_sprite) {
    if (parent_shows_a_car(self(rdram))) {
        animate_and_draw(rdram, ctx);
    }
}

// A turning 3D preview of the car on show: the view looks at it from the front and above.
GAME_FUNCTION(set_up_pak_preview_view) {
    const auto preview = self<PreviewCarModel>(rdram);
    preview.model_set().set(static_cast<std::int16_t>(parent_of<PakController>(preview).shown_car().get()));
    turn_preview(preview, 0.5);
    aim_preview_camera(rdram, view_parameters_8008E7D0, {{0.0, 208.0, 480.0}, {0.0, 144.0, 0.0}});
    build_preview_view(rdram, ctx, view_parameters_8008E7D0);
}

// The save item's panel.
GAME_FUNCTION(init_pak_first_item_panel) { init_panel(rdram, ctx, first_item_panel); }

// Lit on the save item.
GAME_FUNCTION(draw_pak_first_item_panel) { draw_panel(rdram, ctx, PakController::save_item); }

// The load item's panel.
GAME_FUNCTION(init_pak_second_item_panel) { init_panel(rdram, ctx, second_item_panel); }

// Lit on the load item.
GAME_FUNCTION(draw_pak_second_item_panel) { draw_panel(rdram, ctx, PakController::load_item); }

// The exit item's panel.
GAME_FUNCTION(init_pak_exit_item_panel) { init_panel(rdram, ctx, exit_item_panel); }

// Lit on the exit item.
GAME_FUNCTION(draw_pak_exit_item_panel) { draw_panel(rdram, ctx, PakController::exit_item); }

// A series slot's row: a copy of the slot's header, and its car's picture.
GAME_FUNCTION(init_pak_slot_row) {
    const auto row = self<PakRow>(rdram);
    const PakSeriesSlot slot = pak_slot(rdram, row.index().get());
    row.next_race().set(slot.next_race().get());
    row.kind().set(slot.kind().get());
    row.variant().set(slot.variant().get());
    for (std::uint32_t i = 0; i < 4; ++i) {
        store<std::uint8_t>(rdram, row.name() + i, load<std::uint8_t>(rdram, slot.name() + i));
    }
    row.slot_data().set(slot.data());
    init_row_picture(rdram, ctx, row, slot_rows, slot.car().get());
    row.set_callback(address::draw_pak_slot_row);
}

// Slot row 0.
GAME_FUNCTION(init_pak_slot_row_0) { start_row(rdram, ctx, 0, init_pak_slot_row); }
// Slot row 1.
GAME_FUNCTION(init_pak_slot_row_1) { start_row(rdram, ctx, 1, init_pak_slot_row); }
// Slot row 2.
GAME_FUNCTION(init_pak_slot_row_2) { start_row(rdram, ctx, 2, init_pak_slot_row); }
// Slot row 3.
GAME_FUNCTION(init_pak_slot_row_3) { start_row(rdram, ctx, 3, init_pak_slot_row); }

// Draws a slot: its number, and its name, race number, kind of series and car, or the empty mark.
GAME_FUNCTION(draw_pak_slot_row) {
    const auto row = self<PakRow>(rdram);
    const PakController controller = parent_of<PakController>(row);
    const RowPlace at = place_row(rdram, ctx, row, slot_rows, controller.record_cursor().get() == row.index().get());
    if (row.car().get() == PakSeriesSlot::empty) {
        queue_entry(rdram, ctx, empty_record_entry, at.x, at.y, 7, 3, at.brightness);
        return;
    }
    queue_shaded_element(rdram, ctx, row.name(), at.x, at.y, 7, 3, at.brightness);
    row.set_x(at.x + 32);
    queue_entry(rdram, ctx, race_label_entry, at.x + 72, at.y, 7, 3, at.brightness);
    queue_shaded_element(rdram, ctx, race_number_elements_u32_801C152C[row.next_race().get()].get(rdram), at.x + 128,
                         at.y, 7, 3, at.brightness);
    const bool short_series = (row.kind().get() & (PakSeriesSlot::stored_kind - 1)) < short_series_kinds;
    queue_entry(rdram, ctx, short_series ? short_series_mark_entry : long_series_mark_entry,
                static_cast<std::int32_t>(std::lround(row.x() + 24.0)), at.y + 8, 0, short_series ? 3 : 6,
                at.brightness);
    row.set_brightness(at.brightness);
    animate_and_draw(rdram, ctx);
}

// A settings record's row: the record's car and where its values lie, and the car's picture.
GAME_FUNCTION(init_pak_setup_row) {
    const auto row = self<PakRow>(rdram);
    const PakSettingsRecord record = pak_setup(rdram, row.index().get());
    row.record_data().set(record.data());
    init_row_picture(rdram, ctx, row, setup_rows, record.car().get());
    if (row.car().get() != PakSettingsRecord::empty) {
        row.set_x(160.0);
    }
    row.set_callback(address::draw_pak_setup_row);
}

// Settings row 0.
GAME_FUNCTION(init_pak_setup_row_0) { start_row(rdram, ctx, 0, init_pak_setup_row); }
// Settings row 1.
GAME_FUNCTION(init_pak_setup_row_1) { start_row(rdram, ctx, 1, init_pak_setup_row); }
// Settings row 2.
GAME_FUNCTION(init_pak_setup_row_2) { start_row(rdram, ctx, 2, init_pak_setup_row); }
// Settings row 3.
GAME_FUNCTION(init_pak_setup_row_3) { start_row(rdram, ctx, 3, init_pak_setup_row); }

// Draws a settings record: its number and its car's picture, or the empty mark; under the cursor
// it puts its car and values on show.
GAME_FUNCTION(draw_pak_setup_row) {
    const auto row = self<PakRow>(rdram);
    const PakController controller = parent_of<PakController>(row);
    const bool under_cursor = controller.record_cursor().get() == row.index().get();
    if (under_cursor) {
        controller.shown_car().set(row.car().get());
        call(rdram, ctx, address::expand_pak_setup_bytes, row.record_data().get());
    }
    const RowPlace at = place_row(rdram, ctx, row, setup_rows, under_cursor);
    if (row.car().get() == PakSettingsRecord::empty) {
        queue_entry(rdram, ctx, empty_record_entry, at.x, at.y, 7, 3, at.brightness);
        return;
    }
    row.set_x(at.x + 54);
    row.set_brightness(at.brightness);
    animate_and_draw(rdram, ctx);
}
