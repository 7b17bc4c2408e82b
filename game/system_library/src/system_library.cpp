// The system library's small routines, in address order.

#include "game/system_library.h"

#include <cmath>

#include "game/addresses.h"
#include "game/call.h"

using game::argument;

namespace {

// The console's debug print is compiled out: only the argument home words are written.
void store_argument_homes(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const auto sp = static_cast<std::uint32_t>(ctx->r29);
    for (unsigned i = 0; i < 4; ++i) {
        vantor::write_u32(rdram, sp + 4 * i, argument(rdram, ctx, i));
    }
}

}  // namespace

// A debug message entry with no caller: prints nothing.
GAME_FUNCTION(debug_message_stub) { store_argument_homes(rdram, ctx); }

// The game's debug printf: prints nothing.
GAME_FUNCTION(debug_printf_stub) { store_argument_homes(rdram, ctx); }

// The shared random generator: s' = ((4s + 2)(4s + 3) mod 2^32) >> 2.
GAME_FUNCTION(next_random) {
    const std::uint32_t x = 4 * game::random_seed_u32_800A81E0.get(rdram) + 2;
    const std::uint32_t next = (x * (x + 1)) >> 2;
    game::random_seed_u32_800A81E0.set(rdram, next);
    ctx->r2 = next;
}

// Copies a task record and turns its pointer words into physical addresses (no caller in the game).
GAME_FUNCTION(convert_task_addresses) {
    const std::uint32_t source = argument(rdram, ctx, 0);
    const std::uint32_t copy = game::converted_task_801A1070;
    game::call(rdram, ctx, block_copy, source, copy, 64);
    for (const std::uint32_t offset : {0x10u, 0x18u, 0x20u, 0x28u, 0x2Cu, 0x30u, 0x38u}) {
        const std::uint32_t word = vantor::read_u32(rdram, copy + offset);
        if (word != 0) {
            vantor::write_u32(rdram, copy + offset,
                              game::call(rdram, ctx, game::address::os_virtual_to_physical, word));
        }
    }
    game::set_result(ctx, copy);
}

// v0 = the length of a text: the bytes before its NUL.
GAME_FUNCTION(game_strlen) {
    const std::uint32_t text = argument(rdram, ctx, 0);
    std::uint32_t length = 0;
    while (vantor::read_u8(rdram, text + length) != 0) {
        ++length;
    }
    game::set_result(ctx, length);
}

// Cosine of a binary angle: the sine a quarter turn on.
GAME_FUNCTION(cos_fixed) { game::call(rdram, ctx, sin_fixed, (argument(rdram, ctx, 0) + 0x4000u) & 0xFFFFu); }

// Sine of a binary angle (0x10000 a turn) from the quarter-wave table, without interpolation.
GAME_FUNCTION(sin_fixed) {
    const std::uint32_t angle = argument(rdram, ctx, 0);
    vantor::write_u32(rdram, static_cast<std::uint32_t>(ctx->r29), angle);
    const std::uint32_t x = (angle & 0xFFFFu) >> 4;
    std::uint32_t index = x & 0x3FF;
    if (x & 0x400) {
        index = 1023 - index;
    }
    auto value = static_cast<std::int16_t>(game::sine_table_s16_800A93B0[index].get(rdram));
    if (x & 0x800) {
        value = static_cast<std::int16_t>(-value);
    }
    ctx->r2 = value;
}

// sinf: f12 radians, f0 result. Computed in double and rounded once, so results are the
// correctly rounded sine (the game's own series may differ in the last bit).
GAME_FUNCTION(game_sinf) {
    (void)rdram;
    game::set_result_f32(ctx, static_cast<float>(std::sin(static_cast<double>(ctx->f12.fl))));
}

// cosf: f12 radians, f0 result.
GAME_FUNCTION(game_cosf) {
    (void)rdram;
    game::set_result_f32(ctx, static_cast<float>(std::cos(static_cast<double>(ctx->f12.fl))));
}

// sqrtf: the console's sqrt.s, which is correctly rounded like the host's (NaN for negative input).
GAME_FUNCTION(game_sqrtf) {
    (void)rdram;
    game::set_result_f32(ctx, std::sqrt(ctx->f12.fl));
}

// Controller-pak byte sum (no caller in the game): the low 16 bits of the sum of a1 bytes at a0.
GAME_FUNCTION(pak_byte_sum) {
    const std::uint32_t address = argument(rdram, ctx, 0);
    const auto count = static_cast<std::int32_t>(argument(rdram, ctx, 1));
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        sum += vantor::read_u8(rdram, address + static_cast<std::uint32_t>(i));
    }
    ctx->r2 = sum & 0xFFFF;
}

// Controller-pak id checksums (no caller in the game): the sum and the complement sum of 14 halfwords.
GAME_FUNCTION(pak_id_checksum) {
    const std::uint32_t id = argument(rdram, ctx, 0);
    const std::uint32_t sum = argument(rdram, ctx, 1);
    const std::uint32_t complement = argument(rdram, ctx, 2);
    vantor::write_u16(rdram, sum, 0);
    vantor::write_u16(rdram, complement, 0);
    for (std::uint32_t i = 0; i < 14; ++i) {
        const std::uint16_t d = vantor::read_u16(rdram, id + 2 * i);
        vantor::write_u16(rdram, sum, static_cast<std::uint16_t>(vantor::read_u16(rdram, sum) + d));
        vantor::write_u16(rdram, complement,
                          static_cast<std::uint16_t>(vantor::read_u16(rdram, complement) + (0xFFFF - d)));
    }
    ctx->r2 = 0;
}

// The game's block copy (bcopy): a2 bytes from a0 to a1; overlapping ranges copy as if through a
// buffer.
GAME_FUNCTION(block_copy) {
    const std::uint32_t source = argument(rdram, ctx, 0);
    const std::uint32_t destination = argument(rdram, ctx, 1);
    const auto count = static_cast<std::int32_t>(argument(rdram, ctx, 2));
    if (destination > source && destination - source < static_cast<std::uint32_t>(count > 0 ? count : 0)) {
        for (std::int32_t i = count - 1; i >= 0; --i) {
            const auto at = static_cast<std::uint32_t>(i);
            vantor::write_u8(rdram, destination + at, vantor::read_u8(rdram, source + at));
        }
    } else {
        for (std::int32_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::uint32_t>(i);
            vantor::write_u8(rdram, destination + at, vantor::read_u8(rdram, source + at));
        }
    }
    game::set_result(ctx, destination);
}
