// The made-up race times of the series' computer-driven participants, in address order. The
// result screens do not wait for them to finish: each of participants 1..7 gets a time from the
// shared generator, its car's speed factor, the race setting's factor and the series' reference
// times. The console's precision is kept: products of factors in single precision, the scaling by
// a reference time in double, truncation toward zero, and the signed remainder of the draw.

#include "front_end.h"
#include "game/flow_chains.h"
#include "game/race.h"
#include "vantor/console_math.h"

namespace {

using namespace game;

constexpr std::uint32_t first_rival = 1;
constexpr std::uint32_t spread_entries = 16;

// Overlay data: the series' reference race and lap times (milliseconds), the spread tables and
// the factors of the fast condition.
constexpr GlobalArray<std::uint32_t> reference_race_times_u32_801C1670{0x801C1670, 9};
constexpr GlobalArray<std::uint32_t> reference_lap_times_u32_801C175C{0x801C175C, 9};
constexpr GlobalArray<float> series_spreads_f32_801C1694{0x801C1694, spread_entries};
constexpr GlobalArray<float> course_spreads_f32_801C16D4{0x801C16D4, spread_entries};
constexpr GlobalArray<float> fast_course_spreads_f32_801C1714{0x801C1714, spread_entries};
constexpr GlobalF64 series_fast_factor_f64_801CB088{0x801CB088};
constexpr GlobalF64 course_fast_factor_f64_801CB090{0x801CB090};
constexpr GlobalF64 standings_fast_factor_f64_801CB098{0x801CB098};

// The first lap of a race is slower by the start.
constexpr std::uint32_t start_penalty = 3000;
constexpr std::int16_t laps_with_blocks = 24;
constexpr std::uint32_t laps_per_block = 8;

// A draw with the mode word added, as every draw of the game's races.
std::uint32_t draw(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    return call(rdram, ctx, address::next_random) + random_salt_u32_800E8830.get(rdram);
}
// Up to 999 ms either way, with the sign of the draw.
std::uint32_t jitter(std::uint32_t v) {
    return static_cast<std::uint32_t>(vantor::rem_s32(static_cast<std::int32_t>(v), 1000));
}

float speed_factor(const std::uint8_t* rdram, std::uint32_t participant) {
    const std::uint16_t car = entrant_model_u16_800E8858[participant].get(rdram);
    return cruise_factors_f32_800919D4[car].get(rdram);
}
float setting_factor(const std::uint8_t* rdram) {
    return level_rating_scales_f32_80091A48[static_cast<std::uint32_t>(race_level_s16_8015FC3A.get(rdram))].get(rdram);
}
bool fast_condition(std::uint32_t condition) { return condition == fast_speed_row_mode; }
float scaled(float factor, double by) { return static_cast<float>(static_cast<double>(factor) * by); }

std::uint32_t series_index(const std::uint8_t* rdram) {
    return static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram));
}

// The reference time stretched by how far `factor` falls short of 1.
std::uint32_t race_time(std::uint32_t reference, float factor, std::uint32_t v) {
    const double reference_d = static_cast<double>(static_cast<float>(reference));
    const auto spread = static_cast<std::uint32_t>(vantor::trunc_to_s32((1.0 - static_cast<double>(factor)) * reference_d));
    return reference + spread + jitter(v);
}

}  // namespace

// Whole race times of participants 1..7 from the series' reference time and the first spread
// table (only its first eight entries in the fast condition).
GAME_FUNCTION(simulate_rival_times_by_series) {
    using namespace game;
    const std::uint32_t reference = reference_race_times_u32_801C1670[series_index(rdram)].get(rdram);
    for (std::uint32_t i = first_rival; i < race_participant_count; ++i) {
        const std::uint32_t v = draw(rdram, ctx);
        float f = speed_factor(rdram, i) * setting_factor(rdram);
        if (fast_condition(flow_cleared_u16_8015FD64.get(rdram))) {
            f *= series_spreads_f32_801C1694[v & 7].get(rdram);
            f = scaled(f, series_fast_factor_f64_801CB088.get(rdram));
        } else {
            f *= series_spreads_f32_801C1694[v & 15].get(rdram);
        }
        result_words_u32_8015FC48[i].set(rdram, race_time(reference, f, v));
    }
}

// Whole race times of participants 1..7 from the second spread table (the third in the fast
// condition); a zero factor means the participant has no time.
GAME_FUNCTION(simulate_rival_times_by_course) {
    using namespace game;
    for (std::uint32_t i = first_rival; i < race_participant_count; ++i) {
        const std::uint32_t reference = reference_race_times_u32_801C1670[series_index(rdram)].get(rdram);
        const std::uint32_t v = draw(rdram, ctx);
        const bool fast = fast_condition(flow_cleared_u16_8015FD64.get(rdram));
        const auto& spreads = fast ? fast_course_spreads_f32_801C1714 : course_spreads_f32_801C16D4;
        float g = spreads[v & 15].get(rdram) * setting_factor(rdram);
        if (g == 0.0f) {
            result_words_u32_8015FC48[i].set(rdram, no_race_time);
            continue;
        }
        g *= speed_factor(rdram, i);
        if (fast) {
            g = scaled(g, course_fast_factor_f64_801CB090.get(rdram));
        }
        result_words_u32_8015FC48[i].set(rdram, race_time(reference, g, v));
    }
}

// Completes the laps that participants 1..7 had left (the top byte of a time word counts laps
// back from the race's lap number) and keeps the fastest simulated lap.
GAME_FUNCTION(simulate_rival_times_for_standings) {
    using namespace game;
    const std::int32_t laps = race_class_s16_8015FC38.get(rdram);
    const std::uint32_t lap_reference = reference_lap_times_u32_801C175C[series_index(rdram)].get(rdram);
    const double reference = static_cast<double>(static_cast<float>(lap_reference));
    for (std::uint32_t i = first_rival; i < race_participant_count; ++i) {
        const float f = speed_factor(rdram, i) * setting_factor(rdram);
        std::uint32_t time = result_words_u32_8015FC48[i].get(rdram);
        const std::uint32_t laps_back = time >> 24;
        std::int32_t k = laps_back != 0 ? race_rules_s16_8015FC34.get(rdram) - static_cast<std::int32_t>(laps_back) : 0;
        time &= 0x00FFFFFF;
        for (; k < laps; ++k) {
            const std::uint32_t v = draw(rdram, ctx);
            const double d = static_cast<double>(v & 3) / 100.0;
            float lap_factor = static_cast<float>((v & 4) != 0 ? static_cast<double>(f) - d : static_cast<double>(f) + d);
            const std::uint32_t condition =
                laps == laps_with_blocks
                    ? load<std::uint8_t>(rdram, race_conditions_8015FD68 + static_cast<std::uint32_t>(k) / laps_per_block)
                    : flow_cleared_u16_8015FD64.get(rdram);
            if (fast_condition(condition)) {
                lap_factor = scaled(lap_factor, standings_fast_factor_f64_801CB098.get(rdram));
            }
            const double stretched = (2.0 - static_cast<double>(lap_factor)) * reference;
            std::uint32_t lap = stretched < 0.0 || stretched >= 4294967296.0 ? no_race_time : static_cast<std::uint32_t>(std::trunc(stretched));
            lap += jitter(v);
            if (k == 0) {
                lap += start_penalty;
            }
            time += lap;
            if (lap < best_lap_time_u32_8015FD24.get(rdram)) {
                best_lap_time_u32_8015FD24.set(rdram, lap);
                best_lap_model_s16_8015FD20.set(rdram, entrant_model_u16_800E8858[i].get(rdram));
                best_lap_index_s16_8015FD1E.set(rdram, static_cast<std::int16_t>(k));
            }
        }
        result_words_u32_8015FC48[i].set(rdram, time);
    }
}
