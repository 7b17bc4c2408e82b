#pragma once

// A mod's symbol file ("mod_syms.bin", format "N64VSYMS" version 1) and its code image
// ("mod_binary.bin"), read into the translator's code context. The mod system alone reads these
// files, so the reader lives here, under the translator's names, beside the context it fills.
//
// The file comes with the mod: every count, offset, index and name range in it is checked
// before use, a fault ends the read with a line on standard output (some faults print nothing),
// and a failed read leaves the context new and empty.

#include <cstdint>
#include <span>

#include "N64Vantor/code_context.h"
#include "vantor/code_queries.h"

namespace N64Vantor {

enum class SymbolFileStatus : std::uint32_t {
    Ok = 0,
    WrongMagic = 1,        // shorter than 12 bytes, or not starting with "N64VSYMS"
    WrongVersion = 2,      // the version word is not 1
    Malformed = 3,         // the tables could not be read
    CodeOutsideImage = 4,  // a function's words reach past the end of the code image
};

// `game_sections` maps the ROM address of each of the game's code sections to its index, for
// relocations into game code. The inputs are only read; the context receives copies.
//
// Beyond the format's own rules the reader refuses (Malformed) every index that the loader and
// the translator would otherwise follow unchecked: a replacement's, hook's or relocation's
// function, import or event index past its table, and a callback on a dependency event that was
// skipped. Dependencies and dependency events are referred to by their position in the file but
// recorded once per distinct entry; the reader maps each position to the recorded entry, so
// imports, dependency events and callbacks name the right one however the file repeats them.
SymbolFileStatus read_mod_symbols(std::span<const std::uint8_t> symbol_file, std::span<const std::uint8_t> code_image,
                                  const vantor::SectionRomMap& game_sections, CodeContext& context);

}  // namespace N64Vantor
