#pragma once

// Helpers that the sound interface's and the audio manager's threads share.

#include "game/addresses.h"
#include "game/call.h"
#include "game/flow.h"

namespace game {

// Waits for one message of the game's scheduler on `queue` into the word at `message`; the
// thread is the scheduler's client (`client`, 16 bytes) only while it waits.
GAME_HELPER void wait_for_scheduler_message(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t client,
                                            std::uint32_t queue, std::uint32_t message) {
    call(rdram, ctx, address::add_scheduler_client, client, queue, 0);
    call(rdram, ctx, address::os_receive_message, queue, message, 1);
    call(rdram, ctx, address::remove_scheduler_client, client);
}

// Bit 0 of the game's flag word 0x800E8834 (its last byte) mutes the sound effects.
GAME_HELPER bool effects_muted(const std::uint8_t* rdram) { return (sound_mute_u8_800E8837.get(rdram) & 1) != 0; }

}  // namespace game
