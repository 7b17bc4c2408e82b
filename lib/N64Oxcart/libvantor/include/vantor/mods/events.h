#pragma once

// The two callback tables through which mods talk to each other and to the game while it runs.
// The event table lists, per global event index, the mod functions listening to that event; the
// hook table lists, per hook slot (the entry or the return of one hooked game function), the mod
// functions hooked there. The loader fills and orders both on the game start thread before any
// game thread runs; afterwards they are only read, so they have no lock.
//
// Every listener and hook function runs on the caller's register context and gets the caller's
// registers back after it: a callback cannot hand anything back through the context. Hook
// functions read the hooked function's result through the `vantorhook_get_return_*` exports,
// which look at the innermost context saved by `run_hook` on the calling thread.

#include <cstddef>
#include <cstdint>
#include <variant>

#include "vantor/register_context.h"

namespace vantor::mods {

class ModManager;

// A mod function as the loader hands it around. Reading a valueless one throws
// std::bad_variant_access.
using ModFunctionValue = std::variant<GameFunction*>;

struct ModCallbackEntry {
    std::uint64_t mod_index = 0;  // opened-mod index of the owner
    ModFunctionValue function;
};

// Table operations of the loader. None checks its index.
void resize_event_table(std::uint64_t event_count);
void add_event_callback(std::uint64_t event_index, std::uint64_t mod_index, ModFunctionValue function);
// Each event's listeners run in load order (the first mod in the order first).
void order_event_callbacks(const ModManager& manager);
void clear_event_table();
std::size_t event_table_size();

void resize_hook_table(std::uint64_t slot_count);
void set_hook_slot_at_return(std::uint64_t slot, bool at_return);
void add_hook_callback(std::uint64_t slot, std::uint64_t mod_index, ModFunctionValue function);
// Entry hooks run in load order, return hooks in reverse, so that hooks nest around the function.
void order_hook_callbacks(const ModManager& manager);
void clear_hook_table();
std::size_t hook_table_size();

// Runs every listener of the event. An index past the table ends the program with status 1.
void vantor_trigger_event(std::uint8_t* rdram, RegisterContext* ctx, std::uint32_t event_index);

// Runs every hook function of the slot with the context saved on the calling thread's stack of
// hook contexts. A slot past the table ends the program with status 1.
void run_hook(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t slot);

// The eleven `vantorhook_get_return_*` exports, registered as base exports. A call while no hook
// runs on the thread ends the program with status 1.
void register_hook_exports();

}  // namespace vantor::mods
