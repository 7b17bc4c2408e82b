#pragma once

// The game this program is made for, as the runtime registers it. The digest, the header name and
// the size belong to the one cartridge image the port runs; the player supplies that image, and a
// maintainer sets the three constants below to the values of the real cartridge.

#include <cstdint>
#include <span>
#include <string_view>

#include "vantor/games.h"

namespace vantor::game {

// XXH3-64 (seed 0) of the whole image in console byte order (80 37 12 40 ...). Until it is set,
// no image passes.
inline constexpr std::uint64_t rom_digest = 0;
// The name in the cartridge header at offset 0x20 (four characters). Until it is set, every image
// with a valid byte order counts as the right game in the wrong version.
inline constexpr std::string_view header_name = "";
// The image's size in bytes, which tells a copy cut short from another version of the game. Until
// it is set, a short copy of the right game counts as the wrong version.
inline constexpr std::uint64_t rom_size = 0;

inline constexpr std::string_view display_name = "Velorix: Ostrand Edition";
inline constexpr std::string_view game_id = "velorix.n64.us";
inline constexpr std::string_view mod_game_id = "velorix";
inline constexpr std::int32_t save_type = 1;  // 4-Kbit EEPROM
inline constexpr std::uint32_t entry_address = 0x80000400u;

// Every game this program defines, the first one being the one the autoboot hook starts.
std::span<const GameEntry> static_games();

}  // namespace vantor::game
