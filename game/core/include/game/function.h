#pragma once

// How a translated game function is declared, and the entry of a section's function list.

#include <cstdint>

#include "vantor/register_context.h"
#include "vantor/translated_code.h"

// Declares or defines a translated game function: a real host function of its own, bound to its
// game address through the section list (game/sections/main_section.inc).
#define GAME_FUNCTION(name) VANTOR_GAME_FUNCTION void name(std::uint8_t* rdram, vantor::RegisterContext* ctx)

// Marks an inline helper of game code in a header (the calling convention, shared arithmetic).
// Such a helper is no game function: it needs no room for a mod's jump at its entry, and its
// copies in several game libraries must leave no patch records behind (the linker keeps one copy
// and would find the records of the others dangling).
#define GAME_HELPER [[gnu::patchable_function_entry(0, 0)]] inline

namespace game {

// One line of a section's function list: where the function's console code lies and what runs it.
struct FunctionEntry {
    std::uint32_t address;  // game address of the first instruction
    std::uint32_t size;     // of the console code, in bytes; 0 for a replaced console-library function
    vantor::GameFunction* function;
    const char* name;
};

}  // namespace game
