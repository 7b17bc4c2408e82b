#pragma once

// The game (or patch) functions that mods hook, described for the translator so that they can be
// translated again from their MIPS code with the hook calls built in.

#include <cstdint>
#include <span>
#include <vector>

#include "N64Vantor/code_context.h"

namespace vantor::mods {

struct HookWrapperSection {
    std::uint32_t rom = 0;   // of the section in the code image
    std::uint32_t vram = 0;  // its load address
    std::uint16_t game_section = 0;
    std::uint64_t first_function = 0;    // into `functions`
    std::uint64_t first_relocation = 0;  // into `relocations`
    bool relocatable = false;            // a game section with relocations
};

struct HookWrapperFunction {
    std::uint32_t offset = 0;  // within its section
    std::uint32_t size = 0;    // of its MIPS code, in bytes
};

struct HookWrapperRelocation {
    std::uint32_t offset = 0;  // within its section
    std::uint32_t target_section = 0;
    std::uint32_t target_offset = 0;
    std::uint8_t type = 0;
};

// A section's functions and relocations run from its first ones to the next section's.
struct HookWrapperSource {
    std::vector<HookWrapperSection> sections;
    std::vector<HookWrapperFunction> functions;
    std::vector<HookWrapperRelocation> relocations;
};

// Fills `context` (emptied first) with sections named "patch_section_<n>" and functions named
// "patch_function_<n>", their words copied from `code_image`. False, with the context empty, when
// a section's ranges leave their lists or a function leaves the code image.
bool build_hook_wrapper_context(N64Vantor::CodeContext& context, const HookWrapperSource& source,
                                std::span<const std::uint8_t> code_image);

}  // namespace vantor::mods
