// The notices of a player's view: the time of the lap just completed and the split against the
// reference, both blinking with a beep, the laps-left banner, and the split feed that shows each
// tagged split entry once it is filled.

#include "presentation_steps.h"

#include "game/flow.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::int32_t notice_frames = 96;
constexpr std::int32_t banner_frames = 48;
constexpr std::int32_t feed_entry_ticks = 50000;
constexpr std::int16_t slower_palette = 8;
constexpr std::int16_t plain_palette = 6;
constexpr std::int16_t equal_palette = 3;
constexpr std::uint32_t notice_font = 7;
constexpr std::int32_t notice_x = 120;

// The player object whose view a notice shows in.
RacePlayer player_of(const GameObject& notice) { return {notice.rdram(), notice.parent()}; }

// Game mode 4 shares the screen between two players, one half each.
bool shared_screen(const std::uint8_t* rdram) { return game_mode_s16_800E884C.get(rdram) == 4; }

// The row a notice stands in: its place below the player's HUD base line.
double notice_row(const RacePlayer& player) {
    return static_cast<double>(player.hud_base().get()) + (player.full_screen() ? 104.0 : 72.0);
}

// Shows the notice's texts for 16 frames and hides them for 16, with a beep at each showing,
// for 96 frames.
template <typename Draw>
void blink(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceNotice& notice, Draw draw) {
    const std::int32_t counter = notice.counter().get();
    if ((counter & 0x10) == 0) {
        draw();
    }
    if ((counter & 0x1F) == 0) {
        play_effect(rdram, ctx, effect::notice);
    }
    notice.counter().set(counter + 1);
    if (counter + 1 == notice_frames) {
        end_object(notice);
    }
}

// A split feed row takes an entry: its time (or the empty text), its label with the entry's
// number, a beep, and the next index.
void take_feed_entry(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SplitFeedRow& row, std::uint32_t entry,
                     std::uint32_t empty_time, std::uint32_t label_format, std::int32_t number) {
    const std::uint32_t time = entry & 0xFFFFFF;
    if (time == 0) {
        print(rdram, ctx, row.time_text(), empty_time);
    } else {
        call(rdram, ctx, format_time_text, time, row.time_text());
    }
    print(rdram, ctx, row.label(), label_format, number);
    row.timer().set(feed_entry_ticks);
    play_effect(rdram, ctx, effect::notice);
    row.index().set(static_cast<std::int16_t>(row.index().get() + 1));
}

// The entry at the row's index, or none past the end of the split tables (where the game would
// read on into whatever follows them).
std::optional<std::uint32_t> feed_entry(const std::uint8_t* rdram, const SplitFeedRow& row,
                                        GlobalArray<std::uint32_t> table) {
    const auto index = static_cast<std::uint16_t>(row.index().get());
    if (index >= table.count) {
        return std::nullopt;
    }
    return table[index].get(rdram);
}

std::int8_t feed_tag(std::uint32_t entry) { return static_cast<std::int8_t>(entry >> 24); }

void draw_feed_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SplitFeedRow& row, std::int32_t y,
                   std::uint32_t palette) {
    if (row.timer().get() <= 0) {
        return;
    }
    queue_text(rdram, ctx, row.label(), 32, y, 0, palette);
    queue_text(rdram, ctx, row.time_text(), 64, y, 0, palette);
    row.timer().set(row.timer().get() - frame_ticks);
}

}  // namespace

// Starts the lap time notice.
GAME_FUNCTION(init_lap_time_notice) {
    (void)ctx;
    const RaceNotice notice = self<RaceNotice>(rdram);
    notice.counter().set(0);
    notice.set_callback(address::show_lap_time_notice);
}

// Blinks the time of the player's last completed lap.
GAME_FUNCTION(show_lap_time_notice) {
    const RaceNotice notice = self<RaceNotice>(rdram);
    const RacePlayer player = player_of(notice);
    const std::int16_t laps = player.laps_done().get();
    double y = notice_row(player);
    if (game_mode_s16_800E884C.get(rdram) == 1 && game_sub_mode_s16_800E884E.get(rdram) == 3 &&
        laps == race_rules_s16_8015FC34.get(rdram)) {
        y += 24.0;
    }
    // The row's text from its fifth byte: the time without the lap number.
    const std::uint32_t time = player.lap_row(laps - 1) + 4;
    blink(rdram, ctx, notice, [&] { queue_text(rdram, ctx, time, notice_x, screen(y), notice_font, plain_palette); });
}

// Formats the player's last split against its reference: the difference with its sign and
// colour (slower: "+" in palette 8), the plain time without a reference.
GAME_FUNCTION(init_split_notice) {
    const RaceNotice notice = self<RaceNotice>(rdram);
    const RacePlayer player = player_of(notice);
    const auto split = static_cast<std::uint32_t>(player.last_split().get());
    const std::uint32_t run = split_times_u32_801601F8[split].get(rdram);
    const std::uint32_t reference = reference_splits_u32_80160318[split].get(rdram);
    char sign = ' ';
    std::int16_t palette = plain_palette;
    if (reference == 0) {
        call(rdram, ctx, format_time_text, run, notice.time_text());
    } else if (run == 0) {
        call(rdram, ctx, format_time_text, 0u, notice.time_text());
    } else if (run > reference) {
        sign = '+';
        palette = slower_palette;
        call(rdram, ctx, format_time_text, run - reference, notice.time_text());
    } else if (run < reference) {
        sign = '-';
        call(rdram, ctx, format_time_text, reference - run, notice.time_text());
    } else {
        palette = equal_palette;
        print(rdram, ctx, notice.time_text(), split_equal_text_800AAAE8);
    }
    notice.palette().set(palette);
    if (shared_screen(rdram)) {
        print(rdram, ctx, notice.text(), upper_half_split_format_800AAAFC, notice.time_text());
        print(rdram, ctx, notice.second_text(), lower_half_split_format_800AAB00, notice.time_text());
        notice.set_callback(address::show_split_notice_shared);
    } else {
        print(rdram, ctx, notice.text(), signed_split_format_800AAAF4, static_cast<std::int32_t>(sign),
              notice.time_text());
        notice.set_callback(address::show_split_notice);
    }
    notice.counter().set(0);
}

// Blinks the split in the player's view.
GAME_FUNCTION(show_split_notice) {
    const RaceNotice notice = self<RaceNotice>(rdram);
    const std::int32_t y = screen(notice_row(player_of(notice)));
    const auto palette = static_cast<std::uint32_t>(notice.palette().get());
    blink(rdram, ctx, notice, [&] { queue_text(rdram, ctx, notice.text(), notice_x, y, notice_font, palette); });
}

// Blinks the split in both halves of a shared screen: in palette 8 in the player's own half.
GAME_FUNCTION(show_split_notice_shared) {
    const RaceNotice notice = self<RaceNotice>(rdram);
    const bool first_player = player_of(notice).player().get() == 1;
    const std::uint32_t upper = first_player ? notice.text() : notice.second_text();
    const std::uint32_t lower = first_player ? notice.second_text() : notice.text();
    const std::uint32_t upper_palette = first_player ? slower_palette : plain_palette;
    const std::uint32_t lower_palette = first_player ? plain_palette : slower_palette;
    blink(rdram, ctx, notice, [&] {
        queue_text(rdram, ctx, upper, notice_x, 48, notice_font, upper_palette);
        queue_text(rdram, ctx, lower, notice_x, 152, notice_font, lower_palette);
    });
}

// Sets the laps-left banner up: the laps left, or the final lap with its sound; none after the
// last lap.
GAME_FUNCTION(init_laps_left_banner) {
    const RaceNotice banner = self<RaceNotice>(rdram);
    const RacePlayer player = player_of(banner);
    print(rdram, ctx, banner.name_address(), laps_left_banner_name_800AAB04);
    const std::int32_t left = race_rules_s16_8015FC34.get(rdram) - player.laps_done().get();
    const bool shared = shared_screen(rdram);
    double x = 0.0;
    if (left > 1) {
        x = left < 10 ? (shared ? 116.0 : 72.0) : (shared ? 112.0 : 64.0);
        print(rdram, ctx, banner.text(), laps_left_format_800AAB14, left);
    } else if (left == 1) {
        x = shared ? 124.0 : 88.0;
        play_effect(rdram, ctx, effect::final_lap);
        print(rdram, ctx, banner.text(), final_lap_format_800AAB24, 1);
    } else {
        end_object(banner);
        return;
    }
    banner.position().x().set(x);
    banner.position().y().set(static_cast<double>(player.hud_base().get()) + (player.full_screen() ? 88.0 : 64.0));
    banner.counter().set(banner_frames);
    banner.set_callback(address::show_laps_left_banner);
}

// Shows the laps-left banner for its 48 frames.
GAME_FUNCTION(show_laps_left_banner) {
    const RaceNotice banner = self<RaceNotice>(rdram);
    queue_text(rdram, ctx, banner.text(), screen(banner.position().x().get()), screen(banner.position().y().get()),
               shared_screen(rdram) ? 0 : 6, 1);
    banner.counter().set(banner.counter().get() - 1);
    if (banner.counter().get() <= 0) {
        end_object(banner);
    }
}

// Starts the split feed at the first entries.
GAME_FUNCTION(init_split_feed) {
    (void)ctx;
    const SplitFeed feed = self<SplitFeed>(rdram);
    for (const SplitFeedRow& row : {feed.run_row(), feed.reference_row()}) {
        row.index().set(0);
        row.timer().set(0);
    }
    feed.set_callback(address::show_split_feed);
}

// Shows each tagged split entry of the run and of the reference in turn once it is filled.
GAME_FUNCTION(show_split_feed) {
    const SplitFeed feed = self<SplitFeed>(rdram);
    const SplitFeedRow run = feed.run_row();
    if (run.timer().get() <= 0) {
        if (const auto entry = feed_entry(rdram, run, split_times_u32_801601F8)) {
            // A tag of 0 or more: not filled yet. Tags -1 to -7 show as entries 1 to 7; lower
            // ones are passed over.
            const std::int8_t tag = feed_tag(*entry);
            if (tag <= -8) {
                run.index().set(static_cast<std::int16_t>(run.index().get() + 1));
            } else if (tag < 0) {
                take_feed_entry(rdram, ctx, run, *entry, feed_empty_time_800AAB30, feed_label_format_800AAB3C, -tag);
            }
        }
    }
    const SplitFeedRow reference = feed.reference_row();
    if (reference.timer().get() <= 0) {
        if (const auto entry = feed_entry(rdram, reference, reference_splits_u32_80160318)) {
            const std::int8_t tag = feed_tag(*entry);
            if (tag < 0) {
                take_feed_entry(rdram, ctx, reference, *entry, feed_reference_empty_time_800AAB44,
                                feed_reference_label_format_800AAB50, -tag);
            } else if (tag == 8) {
                reference.index().set(static_cast<std::int16_t>(reference.index().get() + 1));
            }
        }
    }
    draw_feed_row(rdram, ctx, run, 72, 4);
    draw_feed_row(rdram, ctx, reference, 80, 6);
}
