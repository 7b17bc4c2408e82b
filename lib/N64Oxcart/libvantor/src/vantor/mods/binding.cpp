// Turning each placed code mod into host code and linking it with the game, the runtime and the
// other mods: imports, event callbacks, hooks, section addresses and replaced game functions.

#include <cstdio>
#include <cstring>
#include <string>

#include "halvane/callbacks.h"
#include "load_steps.h"
#include "platform/code_patch.h"
#include "vantor/code_queries.h"
#include "vantor/exports.h"
#include "vantor/mods.h"
#include "vantor/mods/events.h"
#include "vantor/overlays.h"
#include "vantor/translated_code.h"

namespace vantor::mods {

namespace {

constexpr std::string_view offline_suffix = ".offline.nvm";

// Bit 0 of a replacement's flags: it may stand where the program's own patches replace the function.
constexpr std::uint32_t replaces_patched_function = 1;

// Decides by file name alone: a mod at "sample.offline.nvm" takes its code from a dynamic library
// instead of having it translated at load.
bool has_offline_library(const OpenedMod& mod) {
    const std::string name = mod.manifest.root_path.filename().string();
    return name.ends_with(offline_suffix);
}

// std::get throws std::bad_variant_access when the value holds another alternative, so this is
// only for values known to be plain host functions.
GameFunction* host_function(const ModFunctionValue& function) { return std::get<GameFunction*>(function); }

}  // namespace

// Section 0x1000 and function 0x80001234 give "section: 0x1000 func: 0x80001234". Two full 32-bit
// values need 36 characters, so the buffer never truncates.
std::string game_function_detail(std::uint32_t section_rom, std::uint32_t function_vram) {
    char text[64];
    std::snprintf(text, sizeof text, "section: 0x%x func: 0x%08x", section_rom, function_vram);
    return text;
}

// The entry's bytes are saved before the jump is written over them; in the other order the record
// would hold the jump. The result is false when the patch could not be written.
bool redirect_entry(GameFunction* entry, GameFunction* target, ReplacedFunction& replaced) {
    std::memcpy(replaced.original_code.data(), reinterpret_cast<const void*>(entry), saved_entry_size);
    return platform::patch_code(reinterpret_cast<void*>(entry),
                                platform::absolute_jump(reinterpret_cast<const void*>(target)));
}

ModCodeLinks runtime_links(std::uint32_t first_event_index) {
    return {first_event_index, vantor_trigger_event, get_function, cop0_status_write,
            cop0_status_read,  switch_error,         do_break,     game_section_addresses()};
}

// First of the two steps for a mod: builds its code handle, then registers each of its functions
// at the address where it was placed. The hook slots must already be assigned, and bind_mod_links
// relies on the handle stored here.
ModCodeError ModManager::create_mod_code(OpenedMod& mod, std::int32_t first_event_index, std::string& detail) {
    const N64Vantor::CodeContext& context = mod.code_context;
    FunctionHookSlots entry_hooks;
    FunctionHookSlots return_hooks;
    for (const N64Vantor::ReplacementEntry& replacement : context.replacements) {
        // A replacement takes the place of the game function, so hooks on that function have to be
        // built into the replacement's own code. They are keyed by the replacement's function
        // index, with entry and return kept apart.
        for (const bool at_return : {false, true}) {
            const auto slot = hook_slots.find({replacement.game_section_rom, replacement.game_vram, at_return});
            if (slot != hook_slots.end()) {
                (at_return ? return_hooks : entry_hooks)[replacement.func_index] = slot->second;
                used_hook_slots[slot->second] = true;
            }
        }
    }

    const ModCodeLinks links = runtime_links(static_cast<std::uint32_t>(first_event_index));
    if (has_offline_library(mod)) {
        // Library code is already compiled and its handle accepts no hook slots, so a hooked
        // replacement cannot be honoured here and the mod is refused.
        if (!entry_hooks.empty() || !return_hooks.empty()) {
            return ModCodeError::OfflineModHooked;
        }
        const std::filesystem::path library = offline_library_path(mod.manifest.root_path);
        auto handle = std::make_unique<DynamicLibraryCodeHandle>(library, context, links);
        if (!handle->is_valid()) {
            // Drops any earlier handle, so the mod does not keep code that this failed load did
            // not produce.
            mod.code_handle.reset();
            detail = library.string();
            return ModCodeError::FailedToLoadNativeCode;
        }
        std::string version_text;
        // A nonzero result is passed on as a ModCodeError, so check_api_version has to return that
        // enum's values. The detail is the library's file name, followed by a colon and the
        // version text when there is one.
        if (const std::int32_t check = check_api_version(handle->api_version(), version_text); check != 0) {
            mod.code_handle = std::move(handle);
            detail = library.filename().string();
            if (!version_text.empty()) {
                detail += ":" + version_text;
            }
            return static_cast<ModCodeError>(check);
        }
        mod.code_handle = std::move(handle);
    } else {
        // Only this kind of handle receives the hook slots gathered above.
        auto handle = std::make_unique<LiveVantorizerCodeHandle>(context, links, entry_hooks, return_hooks,
                                                                 std::vector<std::uint64_t>{}, false);
        if (!handle->is_valid()) {
            mod.code_handle.reset();
            detail.clear();
            return ModCodeError::FailedToVantorize;
        }
        mod.code_handle = std::move(handle);
    }

    if (const ModCodeError error = load_native_libraries(mod, detail); error != ModCodeError::Good) {
        return error;
    }

    for (std::size_t i = 0; i < context.functions.size(); ++i) {
        const N64Vantor::CodeFunction& function = context.functions[i];
        // The section index comes from the mod's own data and is checked before it indexes the two
        // section arrays below.
        if (function.section >= context.sections.size()) {
            return ModCodeError::FailedToParseSyms;
        }
        // Moves the function from its linked address to its placed one. With a function at
        // 0x80000100 in a section linked at 0x80000000 and placed at 0x80801000, the result is
        // 0x80801100.
        const auto address = static_cast<std::uint32_t>(function.vram + mod.section_addresses[function.section] -
                                                        context.sections[function.section].vram);
        set_function_at(address, host_function(mod.code_handle->function_at(i)));
        bound_addresses.push_back(address);
    }
    return ModCodeError::Good;
}

// Second step, which needs the handle made by create_mod_code. An error returns at once and undoes
// nothing: imports, callbacks and patches made up to then stay in place for the caller to deal
// with.
ModCodeError ModManager::bind_mod_links(OpenedMod& mod, std::uint64_t mod_index,
                                        const PatchFunctionMap& patched_functions, std::string& detail) {
    ModCodeHandle& handle = *mod.code_handle;
    const N64Vantor::CodeContext& context = mod.code_context;
    if (const ModCodeError error = handle.link_reference_symbols(context, detail); error != ModCodeError::Good) {
        return error;
    }

    // Null means that no mod with this id is loaded; the import and callback loops each decide
    // whether that is acceptable.
    const auto loaded_mod = [this](const std::string& id) -> const OpenedMod* {
        const auto loaded = loaded_mod_indices.find(id);
        return loaded == loaded_mod_indices.end() ? nullptr : &opened_mods[loaded->second];
    };
    // A trampoline ties a fixed value to a target that takes one more argument, so mod code can
    // call it like an ordinary function. The entry may be null, which the import loop checks
    // before binding it.
    const auto add_trampoline = [this](N64Vantor::HostFunctionWithValue* target, std::uint64_t value) {
        export_trampolines.push_back(N64Vantor::create_export_trampoline(target, value));
        return export_trampolines.back().entry;
    };

    for (std::size_t i = 0; i < context.imports.size(); ++i) {
        const N64Vantor::ImportedFunction& import = context.imports[i];
        const std::string& dependency = context.dependencies[import.dependency];
        const std::string not_found = dependency + ":" + import.name;
        ModFunctionValue function;
        if (dependency == "*") {
            // The plain exports are searched first, so one of them wins over an extended export of
            // the same name.
            if (GameFunction* base = find_base_export(import.name); base != nullptr) {
                function = base;
            } else if (ExtendedGameFunction* ext = find_ext_export(import.name); ext != nullptr) {
                // The bound value tells the extended export which mod is calling.
                function = add_trampoline(ext, mod_index);
            } else {
                detail = not_found;
                return ModCodeError::InvalidImport;
            }
        } else if (const OpenedMod* source = dependency == "." ? &mod : loaded_mod(dependency); source != nullptr) {
            // The source is the mod itself when the dependency is ".", otherwise the loaded mod of
            // that id.
            if (!find_export_function(*source, import.name, function)) {
                detail = not_found;
                return ModCodeError::InvalidImport;
            }
        } else if (mod.manifest.dependencies_by_id.contains(dependency)) {
            // A dependency that is listed but not loaded does not stop the load; only calling the
            // import is fatal. The import index goes in the high 32 bits and the mod index in the
            // low ones: import 3 of mod 5 gives 0x300000005, which unmet_dependency_handler takes
            // apart.
            function = add_trampoline(unmet_dependency_handler, (std::uint64_t{i} << 32) + mod_index);
        } else {
            detail = "Failed to find import dependency while loading code: " + dependency;
            return ModCodeError::InternalError;
        }
        if (host_function(function) == nullptr) {
            detail.clear();  // no executable memory for a trampoline
            return ModCodeError::InternalError;
        }
        handle.bind_import(i, function);
    }

    for (const N64Vantor::CallbackEntry& callback : context.callbacks) {
        const N64Vantor::DependencyEventEntry& event = context.dependency_events[callback.dependency_event];
        const std::string& dependency = context.dependencies[event.dependency];
        std::uint64_t event_index = 0;
        bool found = false;
        if (dependency == "*") {
            const std::int64_t base = get_base_event_index(event.event_name);
            // A negative index means the event is unknown. The converted value is then
            // meaningless, but the check on found returns before it is used.
            found = base >= 0;
            event_index = static_cast<std::uint64_t>(base);
        } else if (const OpenedMod* source = dependency == "." ? &mod : loaded_mod(dependency); source != nullptr) {
            found = find_event_index(*source, event.event_name, event_index);
        } else {
            const auto declared = mod.manifest.dependencies_by_id.find(dependency);
            // Stricter than for imports: being listed in the manifest is not enough, the
            // dependency must also be marked optional.
            if (declared != mod.manifest.dependencies_by_id.end() &&
                mod.manifest.dependencies[declared->second].optional) {
                continue;  // the optional mod is absent: its event never fires
            }
            detail = "Failed to find callback dependency while loading code: " + dependency;
            return ModCodeError::InternalError;
        }
        if (!found) {
            detail = dependency + ":" + event.event_name;
            return ModCodeError::InvalidCallbackEvent;
        }
        add_event_callback(event_index, mod_index, handle.function_at(callback.function_index));
    }

    for (const N64Vantor::HookEntry& hook : context.hooks) {
        // Bit 0 of the flags selects the return slot over the entry slot, matching the at_return
        // part of the key in create_mod_code. Slots are not created here, so a missing one is an
        // internal error.
        const auto slot = hook_slots.find({hook.game_section_rom, hook.game_vram, (hook.flags & 1u) != 0});
        if (slot == hook_slots.end()) {
            detail = "Failed to register hook";
            return ModCodeError::InternalError;
        }
        add_hook_callback(slot->second, mod_index, handle.function_at(hook.func_index));
    }

    // Tells the handle where each section was placed; section_addresses must hold an entry for
    // every section of the context.
    for (std::size_t i = 0; i < context.sections.size(); ++i) {
        handle.set_section_address(i, mod.section_addresses[i]);
    }

    // Game functions are patched last, so a failure in any step above leaves them untouched by
    // this mod.
    for (const N64Vantor::ReplacementEntry& replacement : context.replacements) {
        GameFunction* entry = find_function_by_section_address(replacement.game_section_rom, replacement.game_vram);
        if (entry == nullptr) {
            detail = game_function_detail(replacement.game_section_rom, replacement.game_vram);
            return ModCodeError::InvalidFunctionReplacement;
        }
        // With bit 0 clear, a function that the program's own patches replace is a conflict; with
        // it set, the mod's replacement goes ahead.
        if ((replacement.flags & replaces_patched_function) == 0 && patched_functions.contains(entry)) {
            detail = game_function_detail(replacement.game_section_rom, replacement.game_vram);
            return ModCodeError::BaseVantorConflict;
        }
        // The first replacement of a function wins, and the detail names the mod that made it.
        // Patching again would also save the earlier jump as if it were the original code.
        if (const auto replaced = patched_code.find(entry); replaced != patched_code.end()) {
            detail = replaced->second.mod_id;
            return ModCodeError::ModConflict;
        }
        ReplacedFunction replaced{{}, mod.manifest.mod_id};
        if (!redirect_entry(entry, host_function(handle.function_at(replacement.func_index)), replaced)) {
            detail = game_function_detail(replacement.game_section_rom, replacement.game_vram);
            return ModCodeError::InternalError;
        }
        // Recorded only once the patch succeeded, so each record stands for an entry that was
        // really redirected.
        patched_code.emplace(entry, std::move(replaced));
    }
    return ModCodeError::Good;
}

// Stands in for a function of a dependency that is not loaded. It runs only when the mod calls
// that import, then reports both names and ends the program.
void unmet_dependency_handler(std::uint8_t*, RegisterContext*, std::uint64_t value) {
    // Undoes the packing done in bind_mod_links: 0x300000005 gives mod 5 and import 3.
    const auto mod_index = static_cast<std::size_t>(value & 0xFFFFFFFFu);
    const auto import_index = static_cast<std::size_t>(value >> 32);
    const std::string display_name = get_mod_display_name(mod_index);
    const ModImportNames names = get_mod_import_names(mod_index, import_index);
    // Pushes out buffered output first, so what was printed before the call is not lost or shown
    // after the error.
    std::fflush(stdout);
    halvane::report_error("Fatal error in mod \"" + display_name + "\": Called function \"" + names.function_name +
                          "\" in unmet optional dependency \"" + names.dependency_id + "\".\n");
    halvane::exit_program("lib/N64Oxcart/libvantor/src/vantor/mods/binding", __LINE__, "unmet_dependency_handler", 1);
}

}  // namespace vantor::mods
