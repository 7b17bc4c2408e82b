// The course's best lap and race times: a completed lap or race enters the three-place tables
// where it belongs, in the working tables and in the course's record block together, and the
// record flags tell the record labels and the post-race screens which entries are new.

#include "presentation_steps.h"

#include "game/flow.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint32_t places = 3;
constexpr std::int16_t record_mode = 3;
constexpr std::uint32_t reference_splits_id = 0xFFFE;

// A table of three places: the working times, the record block's entries, the place names.
struct BestTable {
    GlobalArray<std::uint32_t> times;
    std::uint32_t block_entries;
    GlobalArray<std::uint8_t> names;
};
constexpr BestTable lap_table{best_laps_u32_8015FD30, CourseBests::laps, lap_place_names_800AA8CC};
constexpr BestTable race_table{best_races_u32_8015FD3C, CourseBests::races, race_place_names_800AA8D8};

// The place a time takes: the first whose entry it is below, or which is empty (an empty place is
// beaten by any time; the game's test of the second place forgot the empty case and left it empty
// under a filled third place).
std::optional<std::uint32_t> place_of(const std::uint8_t* rdram, const BestTable& table, std::uint32_t time) {
    for (std::uint32_t place = 0; place < places; ++place) {
        const std::uint32_t entry = table.times[place].get(rdram);
        if (entry == 0 || time < entry) {
            return place;
        }
    }
    return std::nullopt;
}

// The entries from `place` on move down one place, in the working table (with the lap numbers of
// the lap table) and the record block, and `place` takes the time (the block's with the car model
// in its top byte) and its name. An empty place is only filled: moving it down would push a
// filled place below it out.
void enter(std::uint8_t* rdram, vantor::RegisterContext* ctx, const BestTable& table, std::uint32_t place,
           std::uint32_t time, std::optional<std::int16_t> lap = std::nullopt) {
    const CourseBests block{rdram, record_text_buffer_u32_80162D80.get(rdram)};
    if (table.times[place].get(rdram) != 0) {
        for (std::uint32_t below = places - 1; below > place; --below) {
            table.times[below].set(rdram, table.times[below - 1].get(rdram));
            if (lap) {
                best_lap_numbers_s16_8015FD48[below].set(rdram, best_lap_numbers_s16_8015FD48[below - 1].get(rdram));
            }
            block.time(table.block_entries, below).set(block.time(table.block_entries, below - 1).get());
            block.name_word(table.block_entries, below).set(block.name_word(table.block_entries, below - 1).get());
        }
    }
    table.times[place].set(rdram, time);
    if (lap) {
        best_lap_numbers_s16_8015FD48[place].set(rdram, *lap);
    }
    const auto model = static_cast<std::uint16_t>(self<GameObject>(rdram).model_set().get());
    block.time(table.block_entries, place).set(time | static_cast<std::uint32_t>(model) << 24);
    print(rdram, ctx, block.name(table.block_entries, place), table.names[place].address);
}

void set_record_flags(std::uint8_t* rdram, std::uint32_t flags) {
    record_flags_u16_8015FD1C.set(rdram, static_cast<std::uint16_t>(flags));
}

}  // namespace

// Makes the best lap's checkpoint splits and time the reference for the next lap, once.
GAME_FUNCTION(copy_reference_splits) {
    (void)ctx;
    for (std::uint32_t split = 0; split < 3; ++split) {
        reference_splits_u32_80160318[split].set(rdram, completed_lap_splits_u32_80160438[split].get(rdram));
    }
    end_object(self<GameObject>(rdram));
}

// Enters the lap just completed (lap number a0) into the best laps; v0 = its time.
GAME_FUNCTION(rank_lap_time) {
    const auto lap = static_cast<std::int16_t>(argument(rdram, ctx, 0));
    const std::uint32_t time = completed_lap_splits_u32_80160438[2].get(rdram);
    const std::uint32_t flags = record_flags_u16_8015FD1C.get(rdram);
    if (const auto place = place_of(rdram, lap_table, time)) {
        if (*place == 0) {
            for (std::uint32_t split = 0; split < 3; ++split) {
                best_lap_splits_u32_80160444[split].set(rdram, completed_lap_splits_u32_80160438[split].get(rdram));
            }
            if (game_mode_s16_800E884C.get(rdram) == record_mode) {
                call(rdram, ctx, address::create_game_object, address::copy_reference_splits, reference_splits_id, 0u);
            }
            const CourseBests block{rdram, record_text_buffer_u32_80162D80.get(rdram)};
            for (std::uint32_t checkpoint = 0; checkpoint < 2; ++checkpoint) {
                block.best_lap_split(checkpoint).set(completed_lap_splits_u32_80160438[checkpoint].get(rdram));
            }
            set_record_flags(rdram, ((flags << 2) & 0xF00) | ((flags & 0x04) != 0 ? 0x100 : 0) | 0x44);
        } else if (*place == 1) {
            set_record_flags(rdram, ((flags << 2) & 0xF00) | (flags & 0xFF) | 0x100);
        } else {
            set_record_flags(rdram, flags | 0x400);
        }
        enter(rdram, ctx, lap_table, *place, time, lap);
    }
    set_result(ctx, time);
}

// Enters the race just completed into the best races; v0 = its time.
GAME_FUNCTION(rank_race_time) {
    const std::uint32_t time = split_times_u32_801601F8[race_split].get(rdram);
    const std::uint32_t flags = record_flags_u16_8015FD1C.get(rdram);
    if (const auto place = place_of(rdram, race_table, time)) {
        if (*place == 0) {
            const CourseBests block{rdram, record_text_buffer_u32_80162D80.get(rdram)};
            for (std::uint32_t split = 0; split < race_split; ++split) {
                block.best_race_split(split).set(split_times_u32_801601F8[split].get(rdram));
            }
        }
        constexpr std::uint32_t new_place[places] = {0x88, 0x200, 0x800};
        set_record_flags(rdram, flags | new_place[*place]);
        enter(rdram, ctx, race_table, *place, time);
    }
    set_result(ctx, time);
}
