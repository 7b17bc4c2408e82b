#pragma once

// The cartridge save memory (EEPROM or SRAM): one byte buffer in the console's byte order,
// mirrored to the save file by the save thread a short while after the last change, so that game
// threads never wait for the disk.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vantor {

// The save type of the running game: 1 EEPROM 4 Kbit, 2 EEPROM 16 Kbit, 3 SRAM, 4 flash, 5 all
// kinds; any other value is no save memory.
int get_save_type();
bool save_type_uses_eeprom();
bool save_type_uses_sram();
// Bytes of save memory that a save type has.
std::size_t save_buffer_size(int save_type);

// The current save file: application folder / "saves" / subfolder (when not empty) / stem ".bin".
void set_save_file_path(std::string_view subfolder, std::string_view stem);
std::filesystem::path get_save_file_path();

// Loads the buffer from the save file, or from its backup when the file is missing or not of the
// buffer's size (such a file is kept aside, see file_io.h). With neither usable, the buffer holds
// what the file still has and zeros elsewhere.
// Throws the file-system error when the save folder cannot be created.
void read_save_file();

// Once per process, after the game's save type is known and before its code runs: sizes the
// buffer, loads "<game id>.bin" and starts the save thread.
void init_saving(std::uint8_t* rdram, int save_type, std::string_view game_id);
// Joins the save thread once the runtime's exit flag is set. Writes still pending then reach the
// disk before it returns.
void join_save_thread();

// Copy `count` bytes between console memory at `address` and the buffer from `offset`. A range
// that does not lie inside the buffer moves nothing and returns false. A write schedules the
// file's writing (also for a count of 0).
bool save_write(std::uint8_t* rdram, std::uint32_t address, std::uint32_t offset, std::uint32_t count);
bool save_read(std::uint8_t* rdram, std::uint32_t address, std::uint32_t offset, std::uint32_t count);

// Writes the whole buffer through a temporary file; a failure is reported and keeps the old file.
void write_save_file();

// Waits until every write requested so far is in the current file, then points the save file at
// "saves/<subfolder>/<stem>.bin" and reloads the buffer from it. False, changing nothing, when the
// subfolder or the stem is not a plain file name (they come from mods).
bool switch_save_file(std::string_view subfolder, std::string_view stem);

}  // namespace vantor
