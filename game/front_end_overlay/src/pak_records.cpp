// The packing of the controller-pak records, in address order: a series slot's 103 bytes of
// series state and a settings record's eleven values, each value stored as its low byte, and the
// values of a settings record spread out for the settings screen. A record's checksum adds up the
// bytes as stored, so a value above 255 does not make the next scan wipe the record.

#include <array>

#include "game/flow_chains.h"
#include "game/loader.h"
#include "game/presentation.h"
#include "game/race.h"
#include "pak_screens.h"

namespace {

using namespace game;
using namespace game::front_end;

// The packed series data of a slot, in order: runs of halfwords (stored as their low bytes) or of
// bytes; the player's setting record is the one run that depends on the player.
struct PackedRun {
    std::uint32_t source;
    std::uint32_t count;
    std::uint32_t width;
    bool player_record;

    std::uint32_t at(std::uint32_t player, std::uint32_t i) const {
        return source + (player_record ? CarSpecification::size * player : 0) + width * i;
    }
};
constexpr std::array<PackedRun, 7> packed_series = {{
    {entrant_model_u16_800E8858.address, 8, 2, false},
    {race_settings_8015FD70 + RaceSettings::series_settings, 4, 2, false},
    {series_places_8015FCC8, 64, 1, false},
    {car_specifications_8015FD98, PakSettingsRecord::values, 2, true},
    {participant_order_s16_8015FC78.address, 8, 2, false},
    {race_conditions_8015FD68, 4, 1, false},
    {time_limit_left_s32_8015FC40.address, 4, 1, false},
}};
constexpr PackedRun player_settings = packed_series[3];

// Stores the runs' values from `runs` at `destination` as bytes; the sum of the bytes stored.
std::uint16_t pack(std::uint8_t* rdram, std::span<const PackedRun> runs, std::uint32_t destination,
                   std::uint32_t player) {
    std::uint16_t sum = 0;
    for (const PackedRun& run : runs) {
        for (std::uint32_t i = 0; i < run.count; ++i, ++destination) {
            const std::uint32_t source = run.at(player, i);
            const auto value = run.width == 2 ? static_cast<std::uint8_t>(load<std::uint16_t>(rdram, source))
                                              : load<std::uint8_t>(rdram, source);
            store<std::uint8_t>(rdram, destination, value);
            sum = static_cast<std::uint16_t>(sum + value);
        }
    }
    return sum;
}

// The reverse: halfwords get their bytes zero-extended.
void unpack(std::uint8_t* rdram, std::span<const PackedRun> runs, std::uint32_t source, std::uint32_t player) {
    for (const PackedRun& run : runs) {
        for (std::uint32_t i = 0; i < run.count; ++i, ++source) {
            const std::uint8_t value = load<std::uint8_t>(rdram, source);
            if (run.width == 2) {
                store<std::uint16_t>(rdram, run.at(player, i), value);
            } else {
                store<std::uint8_t>(rdram, run.at(player, i), value);
            }
        }
    }
}

}  // namespace

// Packs the series in progress and player a1's settings into the 103 bytes at a0; v0 = the sum of
// the stored bytes.
GAME_FUNCTION(pack_pak_slot_data) {
    const auto [destination, player] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    set_result(ctx, pack(rdram, packed_series, destination, player));
}

// Restores the series state and player a1's settings from the 103 bytes at a0.
GAME_FUNCTION(unpack_pak_slot_data) {
    const auto [source, player] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    unpack(rdram, packed_series, source, player);
}

// Packs player a1's eleven setting values into the bytes at a0; v0 = the sum of the stored bytes.
GAME_FUNCTION(pack_pak_setup_data) {
    const auto [destination, player] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    set_result(ctx, pack(rdram, {&player_settings, 1}, destination, player));
}

// Restores player a1's eleven setting values from the bytes at a0.
GAME_FUNCTION(unpack_pak_setup_data) {
    const auto [source, player] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    unpack(rdram, {&player_settings, 1}, source, player);
}

// Shows the eleven values at a0 on the settings screen.
GAME_FUNCTION(expand_pak_setup_bytes) {
    const std::uint32_t source = argument(rdram, ctx, 0);
    for (std::uint32_t i = 0; i < pak_settings_view_u16_801CB430.count; ++i) {
        pak_settings_view_u16_801CB430[i].set(rdram, load<std::uint8_t>(rdram, source + i));
    }
}
