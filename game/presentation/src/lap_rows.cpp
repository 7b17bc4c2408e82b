// The lap rows of a player's HUD: the labels written at the start, and each completed lap's time
// with the race's total after the last lap.

#include "presentation_steps.h"

#include "game/race.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint32_t time_buffer_size = 0x20;

}  // namespace

// Clears the player's timers and writes the label of every lap row and of the total row.
GAME_FUNCTION(init_lap_rows) {
    const RacePlayer player = self(rdram);
    player.lap_timer().set(0);
    player.race_timer().set(0);
    const std::int16_t laps = race_rules_s16_8015FC34.get(rdram);
    if (laps <= 0) {
        return;
    }
    for (std::int32_t lap = 1; lap <= laps; ++lap) {
        if (const auto label = for_language(rdram, lap_row_labels_800AA770)) {
            print(rdram, ctx, player.lap_row(lap - 1), *label, lap);
        }
    }
    if (const auto label = for_language(rdram, total_row_labels_800AA7AC)) {
        print(rdram, ctx, player.lap_row(laps), *label);
    }
}

// Records the lap just completed (a0, the laps done before it): its row and time, and after the
// last lap the race's total.
GAME_FUNCTION(complete_player_lap) {
    const auto [lap] = arguments<std::int32_t>(rdram, ctx);
    if (lap < 0) {
        return;
    }
    const RacePlayer player = self(rdram);
    {
        StackFrame frame{ctx, 0x10 + time_buffer_size};
        const std::uint32_t time = frame.address(0x10);
        call(rdram, ctx, format_time_text, milliseconds(player.lap_timer().get()), time);
        if (const auto row = for_language(rdram, completed_lap_rows_800AA830)) {
            print(rdram, ctx, player.lap_row(lap), *row, lap + 1, time);
        }
    }
    player.lap_time(lap).set(static_cast<std::uint32_t>(player.lap_timer().get()));
    // What lies below a millisecond goes on into the next lap.
    player.lap_timer().set(player.lap_timer().get() % 10);

    const std::int16_t laps = race_rules_s16_8015FC34.get(rdram);
    if (laps < 0 || lap + 1 < laps) {
        return;
    }
    player.lap_time(lap + 1).set(static_cast<std::uint32_t>(player.race_timer().get()));
    call(rdram, ctx, format_time_text, milliseconds(player.race_timer().get()), player.text_buffer());
    if (const auto row = for_language(rdram, race_total_rows_800AA854)) {
        print(rdram, ctx, player.lap_row(lap + 1), *row, player.text_buffer());
    }
}
