// The game's sound code as far as the core needs it, in address order.

#include "game/sound.h"

#include "game/addresses.h"
#include "game/call.h"

// Starts the game sound: its queues and its thread.
GAME_FUNCTION(init_sound) {
    using namespace game;
    call(rdram, ctx, address::os_create_message_queue, rom_dma_reply_queue_801675B8, rom_dma_reply_slot_801675D0, 1);
    call(rdram, ctx, address::os_create_message_queue, sound_queue_801675D8, sound_queue_slot_801675F0, 1);
    call(rdram, ctx, address::os_create_thread, sound_thread_801653D0, 40, address::sound_thread, 0,
         sound_stack_80167580, 70);
    call(rdram, ctx, address::os_start_thread, sound_thread_801653D0);
}

// The sound thread: waits for work on its queue (the sound driver belongs to the sound subsystem).
GAME_FUNCTION(sound_thread) {
    using namespace game;
    for (;;) {
        call(rdram, ctx, address::os_receive_message, sound_queue_801675D8, 0, 1);
    }
}

// Copies a2 bytes of ROM from a0 to RDRAM a1, one cartridge DMA of at most 4096 bytes at a time,
// each awaited before the next.
GAME_FUNCTION(read_rom_dma) {
    using namespace game;
    std::uint32_t rom = argument(rdram, ctx, 0);
    std::uint32_t ram = argument(rdram, ctx, 1);
    std::uint32_t left = argument(rdram, ctx, 2);
    while (left != 0) {
        const std::uint32_t piece = left < rom_dma_piece ? left : rom_dma_piece;
        call(rdram, ctx, address::os_start_pi_dma, 0, 0, 0, rom, ram, piece, rom_dma_reply_queue_801675B8);
        call(rdram, ctx, address::os_receive_message, rom_dma_reply_queue_801675B8, 0, 1);
        rom += piece;
        ram += piece;
        left -= piece;
    }
}

// Stops the music; v0 = 1: no music is playing.
GAME_FUNCTION(stop_music) {
    (void)rdram;
    game::set_result(ctx, 1);
}

// Stops every sound effect slot; no slot holds a voice.
GAME_FUNCTION(stop_all_sound_effects) {
    (void)rdram;
    (void)ctx;
}
