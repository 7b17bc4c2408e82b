#pragma once

// The game's code sections as the runtime needs them, made from the section lists
// (game/core/include/game/main_section.inc and overlay_section.inc).

#include <cstddef>
#include <cstdint>
#include <span>

#include "game/function.h"
#include "vantor/overlays.h"

namespace game {

struct CodeSection {
    std::uint32_t rom;
    std::uint32_t ram;  // the address the section was linked for
    std::uint32_t size;
    std::span<const FunctionEntry> functions;  // the list's translated functions, in address order
};

// The main code section and the front-end code overlay.
CodeSection main_code_section();
CodeSection overlay_code_section();

// The runtime's section table: each list's functions with, in the main section, every replaced
// console-library routine at size 0 (halvane's replacement table), ordered by offset. Built once;
// the runtime keeps pointers into it.
struct SectionTable {
    std::span<vantor::TranslatedSection> sections;
    std::size_t code_section_count;
    std::span<const std::uint32_t> overlay_index_table;
};
SectionTable section_table();

// Hands the table to the runtime (once, before the game starts).
void register_code_sections();

}  // namespace game
