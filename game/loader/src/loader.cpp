// The loading layer, in address order.

#include "game/loader.h"

#include "game/addresses.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/graphics.h"
#include "game/host_calls.h"

namespace {

struct Bank {
    std::uint32_t rom;
    std::uint32_t size;
};

constexpr Bank common_bank{0x8339D0, 0x140E0};
// Class banks 1, 2 and 3: first and second blocks.
constexpr Bank class_first_banks[3] = {{0x847AB0, 0xE140}, {0x857470, 0x6670}, {0x85ED20, 0x5370}};
constexpr Bank class_second_banks[3] = {{0x855BF0, 0x1880}, {0x85DAE0, 0x1240}, {0x864090, 0x13A0}};
constexpr std::uint8_t skip_class_banks = 49;

bool reads_held(const std::uint8_t* rdram) { return game::rom_read_hold_s8_8011A598.get(rdram) > 0; }

// Reads a bank to `address`; returns the next free address.
std::uint32_t read_into(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t address, const Bank& bank) {
    return game::call(rdram, ctx, read_rom_data, bank.rom, address, bank.size);
}

// Reads the ROM range [start, end) of a table entry to `address`.
std::uint32_t read_entry(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t entry,
                         std::uint32_t address) {
    const std::uint32_t start = vantor::read_u32(rdram, entry);
    const std::uint32_t end = vantor::read_u32(rdram, entry + 4);
    return game::call(rdram, ctx, read_rom_data, start, address, end - start);
}

}  // namespace

// Queues an asynchronous ROM read for the DMA thread (blocking while the queue is full).
GAME_FUNCTION(post_dma_request) {
    game::call(rdram, ctx, game::address::os_send_message, game::dma_queue_800EAAE0, game::argument(rdram, ctx, 0), 1);
}

// The DMA thread: serves requests {RDRAM destination, ROM address, size} in arrival order.
GAME_FUNCTION(dma_thread_entry) {
    using namespace game;
    StackFrame frame{ctx, 0x18};
    const std::uint32_t message = frame.address(0x10);
    for (;;) {
        call(rdram, ctx, address::os_receive_message, dma_queue_800EAAE0, message, 1);
        const std::uint32_t request = vantor::read_u32(rdram, message);
        if (!reads_held(rdram)) {
            call(rdram, ctx, address::read_rom_dma, vantor::read_u32(rdram, request + 4),
                 vantor::read_u32(rdram, request), vantor::read_u32(rdram, request + 8));
        }
    }
}

// Creates the request queue and starts the DMA thread.
GAME_FUNCTION(start_dma_thread) {
    using namespace game;
    call(rdram, ctx, address::os_create_message_queue, dma_queue_800EAAE0, dma_queue_slots_800EAAF8, 8);
    call(rdram, ctx, address::os_create_thread, dma_thread_800E8930, 7, address::dma_thread_entry, 0,
         dma_queue_800EAAE0, 109);
    call(rdram, ctx, address::os_start_thread, dma_thread_800E8930);
}

// Reads a2 bytes of ROM from a0 to a1; v0 = a1 + a2, or 0 while reads are held.
GAME_FUNCTION(read_rom_data) {
    using namespace game;
    const std::uint32_t rom = argument(rdram, ctx, 0);
    const std::uint32_t ram = argument(rdram, ctx, 1);
    const std::uint32_t size = argument(rdram, ctx, 2);
    host_calls().rom_read(rom, ram, size);
    if (reads_held(rdram)) {
        set_result(ctx, 0);
        return;
    }
    call(rdram, ctx, address::read_rom_dma, rom, ram, size);
    set_result(ctx, ram + size);
}

// Reads a ROM range described by a game table and zero-fills an optional range after it;
// v0 = destination + size, or 0 while reads are held.
GAME_FUNCTION(load_rom_segment) {
    using namespace game;
    if (reads_held(rdram)) {
        set_result(ctx, 0);
        return;
    }
    const std::uint32_t range_a = argument(rdram, ctx, 0);
    const std::uint32_t length_a = argument(rdram, ctx, 1);
    const std::uint32_t range_b = argument(rdram, ctx, 2);
    const std::uint32_t length_b = argument(rdram, ctx, 3);
    const std::uint32_t rom = argument(rdram, ctx, 4);
    const std::uint32_t size = argument(rdram, ctx, 5);
    const std::uint32_t clear = argument(rdram, ctx, 6);
    const std::uint32_t clear_length = argument(rdram, ctx, 7);
    const std::uint32_t destination = argument(rdram, ctx, 8);
    if (length_a != 0) {
        call(rdram, ctx, address::os_writeback_data_cache, range_a, length_a);
    }
    if (length_b != 0) {
        call(rdram, ctx, address::os_invalidate_data_cache, range_b, length_b);
    }
    call(rdram, ctx, address::read_rom_dma, rom, destination, size);
    for (std::uint32_t i = 0; i < clear_length; ++i) {
        vantor::write_u8(rdram, clear + i, 0);
    }
    set_result(ctx, destination + size);
}

// Loads the class banks (unless the load variant skips them) and the first block of every model.
GAME_FUNCTION(load_all_model_banks) {
    using namespace game;
    std::uint32_t next = argument(rdram, ctx, 0);
    if (load_variant_u8_800E8839.get(rdram) != skip_class_banks) {
        for (std::uint32_t c = 0; c < 3; ++c) {
            call(rdram, ctx, address::find_free_segment, c + 2, next);
            next = read_into(rdram, ctx, next, class_first_banks[c]);
        }
    }
    for (std::uint32_t model = 1; model <= 14; ++model) {
        model_first_address_u32_80110050[model].set(rdram, next);
        next = read_entry(rdram, ctx, model_first_blocks_80066624 + 8 * model, next);
    }
    set_result(ctx, next);
}

// Loads the common bank, the class banks the first `count` entrants need and each of their
// models once.
GAME_FUNCTION(load_model_banks) {
    using namespace game;
    std::uint32_t next = argument(rdram, ctx, 0);
    const std::uint32_t count = argument(rdram, ctx, 1);
    call(rdram, ctx, address::find_free_segment, 1, next);
    next = read_into(rdram, ctx, next, common_bank);
    if (load_variant_u8_800E8839.get(rdram) != skip_class_banks && count > 0) {
        for (std::uint32_t c = 1; c <= 3; ++c) {
            bool needed = false;
            for (std::uint32_t e = 0; e < count; ++e) {
                needed |= model_class_u16_80066604[entrant_model_u16_800E8858[e].get(rdram)].get(rdram) == c;
            }
            if (needed) {
                call(rdram, ctx, address::find_free_segment, c + 1, next);
                next = read_into(rdram, ctx, next, class_first_banks[c - 1]);
                next = read_into(rdram, ctx, next, class_second_banks[c - 1]);
            }
        }
    }
    std::uint32_t loaded = 0;
    for (std::uint32_t e = 0; e < count; ++e) {
        const std::uint32_t model = entrant_model_u16_800E8858[e].get(rdram);
        if (model == 0 || ((loaded >> model) & 1)) {
            continue;
        }
        model_first_address_u32_80110050[model].set(rdram, next);
        next = read_entry(rdram, ctx, model_first_blocks_80066624 + 8 * model, next);
        model_second_address_u32_80110090[model].set(rdram, next);
        next = read_entry(rdram, ctx, model_second_blocks_8006669C + 8 * model, next);
        loaded |= (1u << model) & 0xFFFF;
    }
    set_result(ctx, next);
}

// Sets the resource windows and loads the models the game mode races with.
GAME_FUNCTION(load_race_banks) {
    using namespace game;
    std::uint32_t next = argument(rdram, ctx, 0);
    const bool marker = variant_marker_u16_800E886E.get(rdram) == 0x1234;
    sections_behind_u16_80162668.set(rdram, marker ? 14 : 9);
    sections_ahead_u16_8016266A.set(rdram, marker ? 9 : 14);

    struct ModeSetup {
        std::uint32_t views;     // 0 = unchanged
        std::uint32_t players;   // entrants taken from the players' models (0 = unchanged)
        std::uint32_t entrants;  // 0 = nothing loaded
        std::uint16_t sections_behind;  // 0 = unchanged
        std::uint16_t sections_ahead;
    };
    static constexpr ModeSetup modes[11] = {
        {}, {1, 0, 8, 0, 0},   {1, 1, 1, 0, 0},   {1, 1, 1, 0, 0},   {2, 2, 2, 8, 10}, {1, 2, 2, 0, 0}, {},
        {}, {1, 1, 1, 24, 24}, {2, 2, 2, 12, 12}, {2, 2, 2, 12, 12},
    };
    const auto mode = static_cast<std::uint16_t>(game_mode_s16_800E884C.get(rdram));
    const ModeSetup setup = mode < 11 ? modes[mode] : ModeSetup{};
    if (setup.entrants != 0) {
        race_asset_set_u32_800E8840.set(rdram, setup.views);
        for (std::uint32_t p = 0; p < setup.players; ++p) {
            entrant_model_u16_800E8858[p].set(rdram, player_model_u16_800E8850[p].get(rdram));
        }
        next = call(rdram, ctx, load_model_banks, next, setup.entrants);
        if (setup.sections_behind != 0) {
            sections_behind_u16_80162668.set(rdram, setup.sections_behind);
            sections_ahead_u16_8016266A.set(rdram, setup.sections_ahead);
        }
    }
    set_result(ctx, next);
}

// Loads data segment a0 (and for segment 0 the language's sub-segment after it).
GAME_FUNCTION(load_data_segment) {
    using namespace game;
    const std::uint32_t n = argument(rdram, ctx, 0);
    auto load = [&](std::uint32_t entry, std::uint32_t destination) {
        const std::uint32_t start = vantor::read_u32(rdram, entry);
        const std::uint32_t end = vantor::read_u32(rdram, entry + 4);
        const std::uint32_t rom = vantor::read_u32(rdram, entry + 8);
        const std::uint32_t rom_end = vantor::read_u32(rdram, entry + 12);
        return call(rdram, ctx, load_rom_segment, 0, 0, start, end - start, rom, rom_end - rom, 0, 0, destination);
    };
    std::uint32_t end = load(data_segments_80066714 + 16 * n, data_segment_address_u32_80066784[n].get(rdram));
    if (n == 0) {
        end = load(data_sub_segments_800667A0 + 16 * language_u16_80093790.get(rdram), end);
    }
    set_result(ctx, end);
}

// Loads a track's three blocks (tracks 2k and 2k + 1 share the second).
GAME_FUNCTION(load_track_blocks) {
    using namespace game;
    const std::uint32_t n = argument(rdram, ctx, 0);
    read_entry(rdram, ctx, track_first_blocks_80066554 + 8 * n, 0x801DB720);
    read_entry(rdram, ctx, track_pair_blocks_80066594 + 8 * (n / 2), 0x801DD020);
    set_result(ctx, read_entry(rdram, ctx, track_third_blocks_80066514 + 8 * n, 0x801DD820));
}

// Walks the current track's record list to its end; changes nothing.
GAME_FUNCTION(walk_track_records) {
    (void)rdram;
    (void)ctx;
}
