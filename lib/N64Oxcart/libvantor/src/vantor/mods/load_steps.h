#pragma once

// Pieces shared by the stages of a mod load.

#include <string>

#include "vantor/mods/code_handle.h"
#include "vantor/mods/manager.h"

namespace vantor::mods {

// A code error as a load failure's detail: its text, then ":" and the detail when there is one.
std::string code_error_detail(ModCodeError error, const std::string& detail);

// "section: 0x<rom, hex> func: 0x<vram, 8 hex digits>", naming a game function.
std::string game_function_detail(std::uint32_t section_rom, std::uint32_t function_vram);

// Saves the 16 bytes at the host entry into `replaced`, then writes the 12-byte jump to
// `target` over them. False, with nothing written, when the code cannot be made writable.
bool redirect_entry(GameFunction* entry, GameFunction* target, ReplacedFunction& replaced);
bool restore_entry(GameFunction* entry, const ReplacedFunction& replaced);

// The runtime functions and tables every generated body of code calls.
ModCodeLinks runtime_links(std::uint32_t first_event_index);

}  // namespace vantor::mods
