// The event and hook tables, their dispatch, and the getters of a hooked function's result.

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "halvane/callbacks.h"
#include "vantor/exports.h"
#include "vantor/mods/events.h"
#include "vantor/mods/manager.h"

namespace vantor::mods {

namespace {

using CallbackList = std::vector<ModCallbackEntry>;

// One hooked point: the callbacks that run_hook calls for it, and whether they run in reverse load
// order.
struct HookSlot {
    CallbackList callbacks;
    // Read only by order_hook_callbacks: a return slot is sorted from last-loaded mod to first.
    // With mods at positions 0, 1, 2 an entry slot runs 0, 1, 2 and a return slot 2, 1, 0, so the
    // mods nest around the function.
    bool at_return = false;
};

// Written by the loader before any game thread runs, read-only afterwards: no lock.
constinit std::vector<CallbackList> event_table;
constinit std::vector<HookSlot> hook_table;

// One context per `run_hook` running on this thread, the innermost last.
thread_local std::vector<RegisterContext> saved_context_stack;

// Pops the context even when a callback unwinds (a game thread being destroyed).
class SavedContext {
public:
    // Stores a copy, so callbacks may change the live context freely while the getters still read
    // the values it had when the hook began.
    explicit SavedContext(const RegisterContext& ctx) { saved_context_stack.push_back(ctx); }
    ~SavedContext() { saved_context_stack.pop_back(); }
    // A copy would pop a second time and remove the context of an enclosing hook.
    SavedContext(const SavedContext&) = delete;
    SavedContext& operator=(const SavedContext&) = delete;
};

// A mod index beyond the position table gets the largest position, so its callbacks sort last in
// ascending order and first in descending order.
std::size_t load_position(const ModManager& manager, std::uint64_t mod_index) {
    return mod_index < manager.mod_positions.size() ? manager.mod_positions[mod_index]
                                                    : std::numeric_limits<std::size_t>::max();
}

void sort_by_position(CallbackList& list, const ModManager& manager, bool descending) {
    // Both directions compare strictly. Negating `left < right` for the descending case would be
    // true for equal positions, which breaks the ordering std::ranges::sort requires.
    std::ranges::sort(list, [&](const ModCallbackEntry& a, const ModCallbackEntry& b) {
        const std::size_t left = load_position(manager, a.mod_index);
        const std::size_t right = load_position(manager, b.mod_index);
        return descending ? left > right : left < right;
    });
}

[[noreturn]] void mod_fault(const char* error, const char* source, int line, const char* function) {
    // Callers print the details with printf first; the flush gets that line out before the error
    // report and the exit.
    std::fflush(stdout);
    halvane::report_error(std::string{"Encountered an error with loaded mods: "} + error);
    halvane::exit_program(source, line, function, 1);
}

// The context saved by the innermost hook running on this thread.
const RegisterContext& hook_context(const char* getter) {
    // Calling back() on an empty vector is undefined, so a getter called outside run_hook ends the
    // program here with its own name in the message.
    if (saved_context_stack.empty()) {
        std::printf("%s called while no hook function runs on this thread!\n", getter);
        mod_fault("hook return value read outside a hook", "lib/N64Oxcart/libvantor/src/mod_hooks", __LINE__,
                  getter);
    }
    // The reference points into the vector and holds only until the next push or pop, so the
    // getters copy what they need at once.
    return saved_context_stack.back();
}

// Drops the upper 32 bits and sign-extends the rest, the form in which a 64-bit MIPS register
// holds a 32-bit value: 0x80000000 becomes 0xFFFFFFFF80000000.
std::int64_t low_word(std::int64_t value) { return static_cast<std::int32_t>(value); }

void get_return_s32(std::uint8_t*, RegisterContext* ctx) {
    ctx->r2 = low_word(hook_context("vantorhook_get_return_s32").r2);
}
// Sign-extended although the value is unsigned, since the register form of a word is the same for
// both; only the mod's own type tells them apart.
void get_return_u32(std::uint8_t*, RegisterContext* ctx) {
    ctx->r2 = low_word(hook_context("vantorhook_get_return_u32").r2);
}
void get_return_ptr(std::uint8_t*, RegisterContext* ctx) {
    ctx->r2 = low_word(hook_context("vantorhook_get_return_ptr").r2);
}
// The cast keeps the low 16 bits and widens with their sign: 0xFFFF gives -1 here and 65535 in the
// unsigned getter.
void get_return_s16(std::uint8_t*, RegisterContext* ctx) {
    ctx->r2 = static_cast<std::int16_t>(hook_context("vantorhook_get_return_s16").r2);
}
void get_return_u16(std::uint8_t*, RegisterContext* ctx) {
    ctx->r2 = static_cast<std::uint16_t>(hook_context("vantorhook_get_return_u16").r2);
}
void get_return_s8(std::uint8_t*, RegisterContext* ctx) {
    ctx->r2 = static_cast<std::int8_t>(hook_context("vantorhook_get_return_s8").r2);
}
void get_return_u8(std::uint8_t*, RegisterContext* ctx) {
    ctx->r2 = static_cast<std::uint8_t>(hook_context("vantorhook_get_return_u8").r2);
}
// A 64-bit result is the word pair in r2 (high) and r3 (low).
void get_return_s64(std::uint8_t*, RegisterContext* ctx) {
    // Refers to the saved copy and not to `*ctx`, so writing r2 first cannot disturb the r3 read
    // after it.
    const RegisterContext& saved = hook_context("vantorhook_get_return_s64");
    ctx->r2 = low_word(saved.r2);
    ctx->r3 = low_word(saved.r3);
}
void get_return_u64(std::uint8_t*, RegisterContext* ctx) {
    const RegisterContext& saved = hook_context("vantorhook_get_return_u64");
    ctx->r2 = low_word(saved.r2);
    ctx->r3 = low_word(saved.r3);
}
void get_return_float(std::uint8_t*, RegisterContext* ctx) {
    // Moves the raw 32 bits, with no floating-point conversion.
    ctx->f0.u32l = hook_context("vantorhook_get_return_float").f0.u32l;
}
// A double result is the register pair f0/f1. In the game's float mode (FR clear) both halves
// live in f0's slot, the odd register being its upper half, so the whole slot is taken; f1's
// own slot holds the odd register in the other mode.
void get_return_double(std::uint8_t*, RegisterContext* ctx) {
    const RegisterContext& saved = hook_context("vantorhook_get_return_double");
    ctx->f0.u64 = saved.f0.u64;
    ctx->f1.u32l = saved.f1.u32l;
}

}  // namespace

// Comes before add_event_callback, which indexes the table without a check. Lists already in the
// table survive a resize that grows it.
void resize_event_table(std::uint64_t event_count) { event_table.resize(event_count); }

void add_event_callback(std::uint64_t event_index, std::uint64_t mod_index, ModFunctionValue function) {
    event_table[event_index].push_back({mod_index, std::move(function)});
}

// Runs after the last callback is added and once the manager's mod positions are up to date; a
// callback added later would stay at the end of its list whatever its mod's position.
void order_event_callbacks(const ModManager& manager) {
    for (CallbackList& listeners : event_table) {
        sort_by_position(listeners, manager, false);
    }
}

void clear_event_table() { event_table.clear(); }

std::size_t event_table_size() { return event_table.size(); }

void resize_hook_table(std::uint64_t slot_count) { hook_table.resize(slot_count); }

// Has to be set before order_hook_callbacks, which takes the sort direction from it; changing it
// later does not reorder the list.
void set_hook_slot_at_return(std::uint64_t slot, bool at_return) { hook_table[slot].at_return = at_return; }

void add_hook_callback(std::uint64_t slot, std::uint64_t mod_index, ModFunctionValue function) {
    hook_table[slot].callbacks.push_back({mod_index, std::move(function)});
}

void order_hook_callbacks(const ModManager& manager) {
    for (HookSlot& slot : hook_table) {
        sort_by_position(slot.callbacks, manager, slot.at_return);
    }
}

void clear_hook_table() { hook_table.clear(); }

std::size_t hook_table_size() { return hook_table.size(); }

void vantor_trigger_event(std::uint8_t* rdram, RegisterContext* ctx, std::uint32_t event_index) {
    // Valid indices run from 0 to size - 1: with 3 events, index 3 already stops the program.
    if (event_index >= event_table.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", event_index,
                    event_table.size());
        mod_fault("event index out of bounds", "lib/N64Oxcart/libvantor/src/mod_events", 30, "vantor_trigger_event");
    }
    // Every listener starts from the same registers, and the restore after the last one hides its
    // changes from the code that triggered the event. A local copy is enough, as no getter needs
    // to find it.
    const RegisterContext saved = *ctx;
    for (const ModCallbackEntry& listener : event_table[event_index]) {
        // By now the entry must hold a plain function pointer; std::get throws
        // std::bad_variant_access for any other alternative.
        std::get<GameFunction*>(listener.function)(rdram, ctx);
        *ctx = saved;
    }
}

void run_hook(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t slot) {
    if (slot >= hook_table.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n",
                    static_cast<std::size_t>(slot), hook_table.size());
        mod_fault("hook slot out of bounds", "lib/N64Oxcart/libvantor/src/mod_hooks", 34, "run_hook");
    }
    // The copy serves twice: it is what the vantorhook getters read, and what the context is reset
    // to after each callback. A getter's own result in r2 or f0 is therefore undone before the
    // next callback runs.
    const SavedContext saved{*ctx};
    // A callback may call another hooked function, which re-enters run_hook on this thread. The
    // stack then grows from 1 to 2, the inner getters read the inner context, and the pop makes
    // the outer one the top again.
    for (const ModCallbackEntry& hook : hook_table[slot].callbacks) {
        std::get<GameFunction*>(hook.function)(rdram, ctx);
        // A nested hook may have grown the stack, so the top is looked up again.
        *ctx = saved_context_stack.back();
    }
}

// The names repeat the strings the getters pass to hook_context, so a rename must change both or
// the error message names the wrong export.
void register_hook_exports() {
    register_base_export("vantorhook_get_return_s32", get_return_s32);
    register_base_export("vantorhook_get_return_u32", get_return_u32);
    register_base_export("vantorhook_get_return_ptr", get_return_ptr);
    register_base_export("vantorhook_get_return_s16", get_return_s16);
    register_base_export("vantorhook_get_return_u16", get_return_u16);
    register_base_export("vantorhook_get_return_s8", get_return_s8);
    register_base_export("vantorhook_get_return_u8", get_return_u8);
    register_base_export("vantorhook_get_return_s64", get_return_s64);
    register_base_export("vantorhook_get_return_u64", get_return_u64);
    register_base_export("vantorhook_get_return_float", get_return_float);
    register_base_export("vantorhook_get_return_double", get_return_double);
}

}  // namespace vantor::mods
