/*
 * Describes the one game built into the program, for `run_program` to register and to take its
 * game id from the first entry.
 */
#include "main/game_registration.h"

#include <string>

#include "game/boot.h"

namespace vantor::game {

namespace {

GameEntry velorix_entry() {
    GameEntry entry;
    entry.rom_hash = rom_digest;
    entry.internal_name = std::string{header_name};
    entry.display_name = std::string{display_name};
    entry.game_id = std::string{game_id};
    entry.mod_game_id = std::string{mod_game_id};
    entry.save_type = save_type;
    entry.extra_name_check = 1;
    // An address from 0x80000000 up becomes negative here.
    entry.entrypoint_address = static_cast<std::int32_t>(entry_address);
    entry.entrypoint = &::game_entry;
    entry.rom_size = rom_size;
    return entry;
}

}  // namespace

std::span<const GameEntry> static_games() {
    // Static, so the returned span stays valid.
    static const GameEntry games[] = {velorix_entry()};
    return games;
}

}  // namespace vantor::game
