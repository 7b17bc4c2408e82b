#pragma once

// Run-time functions offered to mods by name, and the events the game declares for them (none
// in this program). Filled before any game thread exists and only read afterwards.

#include <cstdint>
#include <string_view>

#include "vantor/register_context.h"

namespace vantor {

// An export that needs to know which mod calls it; the index is bound when the import is linked.
using ExtendedGameFunction = void(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t mod_index);

// A name already registered keeps its first function.
void register_base_export(std::string_view name, GameFunction* function);
void register_ext_export(std::string_view name, ExtendedGameFunction* function);

GameFunction* find_base_export(std::string_view name);
ExtendedGameFunction* find_ext_export(std::string_view name);

// -1 when the game declares no event by that name.
std::int64_t get_base_event_index(std::string_view name);
std::uint64_t count_base_events();

}  // namespace vantor
