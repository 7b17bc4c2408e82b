#pragma once

// The translated game's code sections and the map from a console code address to the host
// function that runs it. Every indirect call of translated code goes through `get_function`;
// the overlay calls keep the map in step with the code the game has loaded into console memory.

#include <cstddef>
#include <cstdint>

#include "vantor/register_context.h"

namespace vantor {

// A relocation of a section's code: the word at `offset` refers to `target_offset` in section
// `target_section`; `type` is the MIPS ELF relocation number (2 word, 4 jump, 5 high, 6 low).
struct TranslatedRelocation {
    std::uint32_t offset;
    std::uint32_t target_section;
    std::uint32_t target_offset;
    std::uint8_t type;
};

struct TranslatedFunction {
    GameFunction* function;
    std::uint32_t offset;  // from the start of the section
    std::uint32_t size;    // of the console code, in bytes
};

struct TranslatedSection {
    std::uint32_t rom_addr;
    std::uint32_t ram_addr;  // the address the section was linked for
    std::uint32_t size;
    TranslatedFunction* funcs;
    std::size_t num_funcs;
    TranslatedRelocation* relocs;
    std::size_t num_relocs;
    std::size_t index;  // slot in the section-address table
};

// The host function at console address `address`. An unknown address is a call through a stale
// or wrong pointer: it prints "Failed to find function at 0x%08X" and ends the process.
GameFunction* get_function(std::uint32_t address);

// How many console addresses are bound: the placed sections' functions and every other binding.
std::size_t function_count();

// Binds or rebinds `address` (mods place their own and replacement functions with it); a null
// function removes the binding, so a later lookup of the address is fatal.
void set_function_at(std::uint32_t address, GameFunction* function);

namespace overlays {

// Stores the game's tables without copying them; `sections` is sorted in place later.
void register_section_table(TranslatedSection* sections, std::size_t count, std::size_t code_section_count,
                            const std::uint32_t* overlay_index_table, std::size_t overlay_index_count);

// At every game start: empties the function map and resets every section to its link address.
void init_overlays();

// Places every section lying wholly in ROM [rom, rom + size) at ram + (its ROM address - rom);
// returns how many it placed.
std::size_t load_overlays(std::uint32_t rom, std::uint32_t ram, std::uint32_t size);

// Places only the section whose ROM address is `rom`, at `ram`; false when none starts there.
// The boot segment's copy holds the overlay's image as well, which never runs from there.
bool load_section(std::uint32_t rom, std::uint32_t ram);

// Removes every placed section lying wholly in [ram, ram + size); cutting into one is fatal.
void unload_overlays(std::uint32_t ram, std::uint32_t size);

}  // namespace overlays

}  // namespace vantor
