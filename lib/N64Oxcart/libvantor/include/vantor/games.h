#pragma once

// Game registration, ROM validation and the stored ROM. The player supplies a cartridge image
// once; `select_rom` checks it, brings it into the console's byte order (80 37 12 40) and keeps
// it in the application folder as "<game id>.z64". Every start checks the stored images again,
// and the game start loads the chosen one as the ROM image that cartridge DMA reads.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantor/register_context.h"

namespace vantor {

struct GameEntry;

// Produces the bytes the mod loader works on instead of the ROM image (when rom_transform_flag).
using RomTransform = void(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> rom, const GameEntry& entry,
                          std::string_view game_mode);

struct GameEntry {
    std::uint64_t rom_hash = 0;  // XXH3-64 (seed 0) of the whole image in console byte order
    std::string internal_name;   // header name at ROM offset 0x20; tells a wrong game from a wrong version
    std::string display_name;    // must not be empty
    std::string game_id;         // registry key, stem of the stored ROM and save file names (UTF-8)
    std::string mod_game_id;     // the name mods use for this game; empty: the game takes no mods
    std::int32_t save_type = 0;  // see save.h
    std::uint8_t extra_name_check = 0;
    RomTransform* rom_transform = nullptr;
    std::uint8_t rom_transform_flag = 0;
    std::int64_t entrypoint_address = 0;  // sign-extended console address
    GameFunction* entrypoint = nullptr;
    GameFunction* thread_start_callback = nullptr;  // on each new game thread, before its entry
    GameFunction* preboot_callback = nullptr;       // at game start, after the boot values are set
    std::uint64_t rom_size = 0;  // bytes of the image; tells a cut-short copy from another version (0: unknown)
};

// Registers a copy of the entry; an id already registered keeps its first entry. An empty display
// name is fatal ("Game display name was not set."). Always returns true.
bool register_game(const GameEntry& entry);

// The registered entry, or null. Entries are never removed, so the pointer stays valid.
const GameEntry* find_game(std::string_view game_id);

// Result codes of `select_rom`, with the launcher's texts from `rom_validation_text`.
enum class RomValidation : int {
    ok = 0,             // digest matches; image stored
    open_failed = 1,    // file empty or unreadable
    not_a_rom = 2,      // first four bytes are no known byte order
    wrong_game = 3,     // digest and header name differ
    not_supported = 4,  // never returned by this program; the launcher still knows its text
    wrong_version = 5,  // digest differs but the header name matches (or the game has none)
    unknown_error = 6,  // game id not registered, or the image could not be stored
    too_large = 7,      // larger than the largest cartridge (64 MiB); refused before it is read
    too_short = 8,      // a known byte order, but shorter than the cartridge header
    incomplete = 9,     // the right game's header, but shorter than the game's image (rom_size)
};

// The text the launcher shows for a result; empty for `ok`.
std::string_view rom_validation_text(RomValidation result);

// Path of a game's stored ROM: application folder / "<game id>.z64".
std::filesystem::path stored_rom_path(std::string_view game_id);

// Validates the image at `path` for the game and, when it is the right one, stores it (with no
// backup copy). Does not touch the valid-ROM set: callers run `check_stored_roms` afterwards.
RomValidation select_rom(const std::filesystem::path& path, std::string_view game_id);

// True when the game's stored ROM has the right digest. A copy that cannot be the game's (a wrong
// digest, larger than any cartridge, no regular file, unreadable) is deleted with a line on
// standard error that says why; one that cannot be deleted is reported so and stays, unused.
bool check_stored_rom(const GameEntry& entry);

// Adds every registered game whose stored ROM passes to the valid-ROM set; never removes ids.
void check_stored_roms();
bool has_valid_rom(std::string_view game_id);

// Makes the game's stored ROM the ROM image when its digest matches; otherwise deletes the file.
// False for an unregistered id or a bad or missing file.
bool load_stored_rom(std::string_view game_id);

// The ROM image that cartridge DMA and the mod loader read: empty until a game starts. It is
// replaced only while no game code runs (game start, mod loading).
std::span<const std::uint8_t> get_rom_image();
void set_rom_image(std::vector<std::uint8_t> image);

// The whole regular file in binary mode; anything else, or a file that cannot be read, gives an
// empty vector.
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);

}  // namespace vantor
