// The record screens' two labels, the course's best lap and best race time with their captions;
// a new record makes its label flash for three seconds (the lap label with a sound).

#include "presentation_steps.h"

#include "game/flow.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::int32_t flash_ticks = 30000;
constexpr std::uint32_t new_record_effect = 35;
constexpr std::uint32_t caption_font = 8;
constexpr std::uint32_t time_font = 0;
constexpr std::uint32_t caption_palette = 3;
constexpr std::uint32_t time_palette = 0;
constexpr std::uint32_t flash_dark_palette = 6;
constexpr std::int32_t time_x = 220;

struct Label {
    std::uint16_t flag;
    GlobalArray<std::uint32_t> records;  // its first entry is the record shown
    std::uint32_t caption;
    std::int32_t time_y;
    bool with_sound;
    std::uint32_t resting_step;
    std::uint32_t flashing_step;
};
constexpr Label lap_label{record_flag::best_lap,  best_laps_u32_8015FD30,  124, 28, true,
                          address::show_record_label_a, address::flash_record_label_a};
constexpr Label race_label{record_flag::best_race, best_races_u32_8015FD3C, 125, 48, false,
                           address::show_record_label_b, address::flash_record_label_b};

void format_record(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Label& label) {
    call(rdram, ctx, format_time_text, label.records[0].get(rdram), self<RecordLabel>(rdram).time_text());
}

void init(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Label& label) {
    format_record(rdram, ctx, label);
    self<RecordLabel>(rdram).set_callback(label.resting_step);
}

void draw(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Label& label, std::uint32_t caption_colour,
          std::uint32_t time_colour) {
    const Caption shown = caption(rdram, label.caption);
    queue_2d_element(rdram, ctx, shown.text().get(), shown.x().get(), shown.y().get(), caption_font, caption_colour);
    queue_2d_element(rdram, ctx, self<RecordLabel>(rdram).time_text(), time_x, label.time_y, time_font, time_colour);
}

// At rest; the record's flag starts a flash with the record shown again.
void rest(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Label& label) {
    const RecordLabel object = self<RecordLabel>(rdram);
    const std::uint16_t flags = record_flags_u16_8015FD1C.get(rdram);
    if ((flags & label.flag) != 0) {
        record_flags_u16_8015FD1C.set(rdram, static_cast<std::uint16_t>(flags & ~label.flag));
        object.flash_left().set(flash_ticks);
        format_record(rdram, ctx, label);
        if (label.with_sound) {
            play_effect(rdram, ctx, new_record_effect);
        }
        object.set_callback(label.flashing_step);
    }
    draw(rdram, ctx, label, caption_palette, time_palette);
}

// Flashes both texts, changing colour every 4096 ticks, until the flash time has run out.
void flash(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Label& label) {
    const RecordLabel object = self<RecordLabel>(rdram);
    object.flash_left().set(object.flash_left().get() - frame_time(rdram));
    std::uint32_t palette = flash_dark_palette;
    if (object.flash_left().get() > 0) {
        palette = (object.flash_left().get() & 0x1000) != 0 ? 0 : flash_dark_palette;
    } else {
        object.flash_left().set(0);
        object.set_callback(label.resting_step);
    }
    draw(rdram, ctx, label, palette, palette);
}

}  // namespace

// The best lap's label.
GAME_FUNCTION(init_record_label_a) { init(rdram, ctx, lap_label); }
GAME_FUNCTION(show_record_label_a) { rest(rdram, ctx, lap_label); }
GAME_FUNCTION(flash_record_label_a) { flash(rdram, ctx, lap_label); }

// The best race's label.
GAME_FUNCTION(init_record_label_b) { init(rdram, ctx, race_label); }
GAME_FUNCTION(show_record_label_b) { rest(rdram, ctx, race_label); }
GAME_FUNCTION(flash_record_label_b) { flash(rdram, ctx, race_label); }
