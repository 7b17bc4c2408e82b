// Loading the enabled mods of a game at its start: the stages in order, the placement of the
// mods' sections in console memory, the dependency check and the undo of a failed load.

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "load_steps.h"
#include "platform/code_patch.h"
#include "vantor/exports.h"
#include "vantor/games.h"
#include "vantor/mods.h"
#include "vantor/mods/code_handle.h"
#include "vantor/mods/events.h"
#include "vantor/mods/file_handle.h"
#include "vantor/mods/rom_patch.h"
#include "vantor/mods/symbol_file.h"
#include "vantor/overlays.h"
#include "vantor/rdram.h"

namespace vantor::mods {

namespace {

// Each section starts on a 16-byte boundary, with this gap after it.
constexpr std::uint64_t section_alignment = 16;
constexpr std::uint64_t section_gap = 1024;

// Leaves out the version's fourth part, which version_below does not compare either.
std::string version_numbers(const Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

// Compares numbers from left to right, not text: 1.9.5 is below 1.10.0 because 9 is less than 10.
// Equal versions are not below each other.
bool version_below(const Version& found, const Version& required) {
    return std::tie(found.major, found.minor, found.patch) < std::tie(required.major, required.minor, required.patch);
}

// The bytes the hooked game functions are translated again from: the ROM image as loaded (or
// what the game makes of it), copied, as a ROM patch replaces the image itself later.
std::vector<std::uint8_t> game_code_image(const GameEntry& game, std::string_view game_mode) {
    std::vector<std::uint8_t> image;
    const std::span<const std::uint8_t> rom = get_rom_image();
    // A game flagged this way but without a transform function leaves the image empty. The load
    // takes an empty image to mean that hooks are unavailable, and a mod that has hooks then
    // fails.
    if (game.rom_transform_flag != 0) {
        if (game.rom_transform != nullptr) {
            game.rom_transform(image, rom, game, game_mode);
        }
    } else {
        image.assign(rom.begin(), rom.end());
    }
    return image;
}

}  // namespace

std::string code_error_detail(ModCodeError error, const std::string& detail) {
    std::string text = describe_mod_code_error(error);
    if (!detail.empty()) {
        text += ":" + detail;
    }
    return text;
}

bool restore_entry(GameFunction* entry, const ReplacedFunction& replaced) {
    return platform::patch_code(reinterpret_cast<void*>(entry), replaced.original_code);
}

// An empty result means success. Each stage goes through all its mods and gathers their errors
// before the load is given up, so one attempt reports every mod that fails the same stage. A later
// stage relies on the earlier ones having succeeded for all mods.
std::vector<ModLoadError> ModManager::load_enabled_mods(const GameEntry& game, std::string_view game_mode,
                                                        std::uint8_t* rdram, std::uint32_t load_address,
                                                        std::uint32_t& bytes_used) {
    bytes_used = 0;
    const auto game_index = game_indices.find(game.mod_game_id);
    if (game_index == game_indices.end()) {
        return {{game.mod_game_id, ModLoadFailureCode::InvalidGame, {}}};
    }
    // The mods of the running game stay as they are: loading again would place new code over theirs.
    if (mods_loaded() || !patched_code.empty() || !wrapped_entries.empty()) {
        std::printf("Mods already loaded!\n");
        // Returned directly and not through the undo below, which would tear down the mods now
        // running.
        return {{{}, ModLoadFailureCode::FailedToLoadCode, describe_mod_code_error(ModCodeError::InternalError)}};
    }

    // Mod events are numbered after the base events, so counting starts from there.
    event_count = count_base_events();
    symbol_file_mods.clear();
    loaded_mod_indices.clear();
    const std::vector<std::uint8_t> code_image = game_code_image(game, game_mode);
    const bool hooks_available = !code_image.empty();
    PatchFunctionMap patched_functions;
    build_patch_function_map(patched_functions);

    std::vector<ModLoadError> errors;
    // Each failing exit from here on goes through this, so that nothing of a half-finished load
    // stays behind.
    const auto failed = [&] {
        reset_loaded_state();
        return std::move(errors);
    };
    const auto code_failure = [&](std::size_t mod_index, ModCodeError error, const std::string& detail) {
        errors.push_back({opened_mods[mod_index].manifest.mod_id, ModLoadFailureCode::FailedToLoadCode,
                          code_error_detail(error, detail)});
    };

    // Selection, in load order.
    std::vector<std::size_t> load_list;
    for (const std::size_t index : mod_order) {
        OpenedMod& mod = opened_mods[index];
        const std::string& id = mod.manifest.mod_id;
        const bool for_game = std::ranges::find(mod.game_indices, game_index->second) != mod.game_indices.end();
        const bool enabled = enabled_mods.contains(id) || auto_enabled_mods.contains(id);
        // A mod that brings its own game mode is loaded only when the chosen mode is that mod's
        // id; other mods load in any mode.
        if (!for_game || !enabled || (mod.manifest.custom_gamemode && id != game_mode)) {
            continue;
        }
        load_list.push_back(index);
        // Should two mods share an id, the first in load order keeps it, and dependencies are
        // resolved to that one.
        loaded_mod_indices.try_emplace(id, index);
        std::printf("Loading mod %s\n", id.c_str());
        std::string text;
        if (prepare_mod_for_load(mod, text) != 0) {
            errors.push_back({id, ModLoadFailureCode::MinimumVersionFailed, std::move(text)});
        }
    }
    if (!errors.empty()) {
        return failed();
    }

    // One ROM patch at most.
    const OpenedMod* patch_mod = nullptr;
    for (const std::size_t index : load_list) {
        const OpenedMod& mod = opened_mods[index];
        if (std::ranges::find(mod.content_types, rom_patch_content_type) == mod.content_types.end()) {
            continue;
        }
        // The first patch in load order wins; each further one is reported as conflicting with it
        // by name.
        if (patch_mod == nullptr) {
            patch_mod = &mod;
        } else {
            errors.push_back({mod.manifest.mod_id, ModLoadFailureCode::RomPatchConflict,
                              "conflicts with " + patch_mod->manifest.display_name});
        }
    }
    if (!errors.empty()) {
        return failed();
    }
    if (patch_mod != nullptr) {
        bool found = false;
        const std::vector<std::uint8_t> patch =
            patch_mod->manifest.file_handle != nullptr
                ? patch_mod->manifest.file_handle->read_entry(content_types[rom_patch_content_type].name, found)
                : std::vector<std::uint8_t>{};
        std::vector<std::uint8_t> patched;
        // The ROM image is replaced only when the patch applied in full. A mod without a file
        // handle counts as not found.
        if (!found) {
            errors.push_back({patch_mod->manifest.mod_id, ModLoadFailureCode::FailedToLoadPatch, "Internal error"});
        } else if (apply_bps_patch(get_rom_image(), patch, patched) != BpsResult::Applied) {
            errors.push_back({patch_mod->manifest.mod_id, ModLoadFailureCode::FailedToLoadPatch, {}});
        } else {
            set_rom_image(std::move(patched));
        }
        if (!errors.empty()) {
            return failed();
        }
    }

    std::vector<std::pair<ModLoadFailureCode, std::string>> dependency_errors;
    // Runs only once the selection is complete, as a mod may depend on one that comes later in
    // load order.
    for (const std::size_t index : load_list) {
        verify_dependencies(opened_mods[index], dependency_errors);
        for (auto& [code, detail] : dependency_errors) {
            errors.push_back({opened_mods[index].manifest.mod_id, code, std::move(detail)});
        }
    }
    if (!errors.empty()) {
        return failed();
    }

    // Placement, one mod after the other from the load address.
    std::vector<std::int32_t> first_event_indices(opened_mods.size(), 0);
    std::uint32_t address = load_address;
    for (const std::size_t index : symbol_file_mods) {
        // Taken before placement adds the mod's own events. With 4 base events, a first mod with 3
        // events starts at 4 and the next mod at 7.
        const std::uint64_t first_event = event_count;
        std::uint32_t used = 0;
        std::string detail;
        const ModCodeError error = place_mod_sections(rdram, get_section_rom_map(), opened_mods[index], address,
                                                      hooks_available, used, detail);
        if (error != ModCodeError::Good) {
            code_failure(index, error, detail);
            // The address does not move on for a failed mod. That does no harm, as the loop
            // continues only to gather errors and the load ends after it.
            continue;
        }
        bytes_used += used;
        address += used;
        first_event_indices[index] = static_cast<std::int32_t>(first_event);
    }
    if (!errors.empty()) {
        return failed();
    }

    // Placement adds to both counts mod by mod, so the tables can be sized only now that it is
    // done.
    resize_event_table(event_count);
    resize_hook_table(hook_slots.size());
    used_hook_slots.assign(hook_slots.size(), false);

    for (const std::size_t index : symbol_file_mods) {
        std::string detail;
        if (const ModCodeError error = create_mod_code(opened_mods[index], first_event_indices[index], detail);
            error != ModCodeError::Good) {
            code_failure(index, error, detail);
        }
    }
    if (!errors.empty()) {
        return failed();
    }
    // A separate pass, so that all mods have their code before the first is linked and a link may
    // lead to a mod later in the list.
    for (const std::size_t index : symbol_file_mods) {
        std::string detail;
        if (const ModCodeError error = bind_mod_links(opened_mods[index], index, patched_functions, detail);
            error != ModCodeError::Good) {
            code_failure(index, error, detail);
        }
    }
    if (!errors.empty()) {
        return failed();
    }

    std::vector<GameHookEntry> wrapped_hooks;
    for (const auto& [target, slot] : hook_slots) {
        set_hook_slot_at_return(slot, target.at_return);
        // A slot still unmarked after the code was made and linked belongs to a hook that needs
        // its game function wrapped.
        if (!used_hook_slots[slot]) {
            wrapped_hooks.push_back({target.section_rom, target.function_vram, target.at_return, slot});
        }
    }
    if (!wrapped_hooks.empty()) {
        // Brings the entry and return hooks of one function next to each other. The order among
        // those is not defined, as neither the key nor the sort fixes it.
        std::ranges::sort(wrapped_hooks, {}, [](const GameHookEntry& hook) {
            return std::pair{hook.section_rom, hook.function_vram};
        });
        errors = wrap_hooked_game_functions(wrapped_hooks, get_section_rom_map(), patched_functions, code_image);
        if (!errors.empty()) {
            return failed();
        }
    }

    order_event_callbacks(*this);
    order_hook_callbacks(*this);
    // Set last, so it names a game only after every stage has succeeded.
    active_game = static_cast<std::int64_t>(game_index->second);
    return {};
}

// Checks that each required dependency was selected for this load and is new enough. Optional ones
// are passed over entirely, whatever their version. The error list is cleared first, so the caller
// can reuse one list for all mods.
void ModManager::verify_dependencies(OpenedMod& mod, std::vector<std::pair<ModLoadFailureCode, std::string>>& errors) {
    errors.clear();
    // A mod that lists any dependency, even an optional one, can no longer be toggled while
    // running.
    if (!mod.manifest.dependencies.empty()) {
        mod.runtime_toggleable = false;
    }
    for (const ModDependency& dependency : mod.manifest.dependencies) {
        if (dependency.optional) {
            continue;
        }
        const auto loaded = loaded_mod_indices.find(dependency.mod_id);
        if (loaded == loaded_mod_indices.end()) {
            errors.emplace_back(ModLoadFailureCode::MissingDependency, dependency.mod_id);
            continue;
        }
        OpenedMod& found = opened_mods[loaded->second];
        // The other side is pinned as well: switching off a mod that others require would leave
        // them without it.
        found.runtime_toggleable = false;
        if (version_below(found.manifest.version, dependency.version)) {
            errors.emplace_back(ModLoadFailureCode::WrongDependencyVersion,
                                "requires mod \"" + dependency.mod_id + "\" " + version_numbers(dependency.version) +
                                    ", got " + version_numbers(found.manifest.version));
        }
    }
}

// Reads the mod's symbols and binary, copies its sections into console memory from `load_address`
// and relocates them. Event and hook counts change only at the very end, so a mod that fails adds
// none and reports 0 bytes used, though part of its sections may already have been written.
ModCodeError ModManager::place_mod_sections(std::uint8_t* rdram, const SectionRomMap& game_sections, OpenedMod& mod,
                                            std::uint32_t load_address, bool hooks_available, std::uint32_t& ram_used,
                                            std::string& detail) {
    ram_used = 0;
    bool symbols_found = false;
    bool binary_found = false;
    std::vector<std::uint8_t> symbols;
    std::vector<std::uint8_t> binary;
    if (mod.manifest.file_handle != nullptr) {
        symbols = mod.manifest.file_handle->read_entry("mod_syms.bin", symbols_found);
        binary = mod.manifest.file_handle->read_entry("mod_binary.bin", binary_found);
    }
    if (symbols_found && !binary_found) {
        return ModCodeError::HasSymsButNoBinary;
    }
    if (!symbols_found && binary_found) {
        return ModCodeError::HasBinaryButNoSyms;
    }

    N64Vantor::CodeContext& context = mod.code_context;
    // Starts from an empty context so that nothing from an earlier load of the same mod remains.
    context = N64Vantor::CodeContext{};
    if (N64Vantor::read_mod_symbols(symbols, binary, game_sections, context) != N64Vantor::SymbolFileStatus::Ok) {
        return ModCodeError::FailedToParseSyms;
    }
    if (!hooks_available && !context.hooks.empty()) {
        return ModCodeError::HooksUnavailable;
    }
    context.all_references_relocatable = true;
    context.allow_call_addends = true;

    mod.exports.clear();
    mod.events.clear();
    // Of several exports with one name the first is kept, and the same holds for events below. The
    // event values count within this mod, not across the whole event table.
    for (const std::uint64_t function : context.exported_functions) {
        mod.exports.try_emplace(context.functions[function].name, function);
    }
    for (std::size_t i = 0; i < context.events.size(); ++i) {
        mod.events.try_emplace(context.events[i].name, i);
    }
    for (const std::string& dependency : context.dependencies) {
        if (dependency != "*" && dependency != "." && !mod.manifest.dependencies_by_id.contains(dependency)) {
            detail = dependency;
            return ModCodeError::MissingDependencyInManifest;
        }
    }

    // The file comes with the mod: every section must lie in its code image and in console
    // memory, and every relocated word in its own section.
    const std::vector<N64Vantor::CodeSection>& sections = context.sections;
    mod.section_addresses.assign(sections.size(), 0);
    // Held in 64 bits so that running past the 32-bit address range shows up as a large value and
    // does not wrap to a low address.
    std::uint64_t next = load_address;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const N64Vantor::CodeSection& section = sections[i];
        // Such a section keeps the address it was linked for: nothing is copied and it takes no
        // room from the load area.
        if (section.fixed_address) {
            mod.section_addresses[i] = static_cast<std::int32_t>(section.vram);
            continue;
        }
        const std::uint64_t length = std::uint64_t{section.size} + section.bss_size;
        // Both limits are checked before the first byte is written. The test against 0xFFFFFFFF
        // has to precede the range check, which narrows `next` to 32 bits.
        if (std::uint64_t{section.rom_offset} + section.size > binary.size() || next > 0xFFFFFFFFu ||
            !rdram_range_valid(static_cast<std::uint32_t>(next), length)) {
            return ModCodeError::FailedToParseSyms;
        }
        const auto start = static_cast<std::uint32_t>(next);
        for (std::uint32_t j = 0; j < section.size; ++j) {
            write_u8(rdram, start + j, binary[section.rom_offset + j]);
        }
        // The file holds no bytes for this part, so the memory after the code is cleared
        // explicitly.
        for (std::uint32_t j = 0; j < section.bss_size; ++j) {
            write_u8(rdram, start + section.size + j, 0);
        }
        mod.section_addresses[i] = static_cast<std::int32_t>(start);
        // From 0x1000 with a length of 0x123 the end is 0x1123, rounded up to 0x1130, and the next
        // section starts at 0x1530. The first section is not rounded, so it is aligned only if the
        // load address is.
        next = (next + length + section_alignment - 1) / section_alignment * section_alignment + section_gap;
    }

    // A second pass, because a word may refer to a section placed after its own and needs that
    // section's final address.
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const N64Vantor::CodeSection& section = sections[i];
        for (const N64Vantor::Relocation& relocation : section.relocations) {
            // Only whole words pointing into the mod's own sections are adjusted here; other
            // relocations are left alone.
            if (relocation.type != 2 || relocation.targets_reference) {
                continue;
            }
            const std::uint64_t offset = std::uint64_t{relocation.vram} - section.vram;
            // The offset wraps to a huge value when the word lies before its section, so that
            // comparison must come before the sum with 4 is formed.
            if (relocation.target_section >= sections.size() || relocation.vram < section.vram ||
                offset + 4 > section.size) {
                return ModCodeError::FailedToParseSyms;
            }
            // The signed address is widened with its sign, and the cast drops the upper half
            // again: 0x80400000 plus 0x10 gives 0x80400010.
            const auto word_address = static_cast<std::uint32_t>(mod.section_addresses[i] + offset);
            if (!rdram_range_valid(word_address, 4)) {
                return ModCodeError::FailedToParseSyms;
            }
            const N64Vantor::CodeSection& target = sections[relocation.target_section];
            // How far the target section moved. Linked at 0x80000000 and placed at 0x80400000
            // gives 0x400000, so a word 0x80000120 becomes 0x80400120. A move downwards wraps in
            // 32 bits and still adds up correctly.
            const std::uint32_t delta =
                static_cast<std::uint32_t>(mod.section_addresses[relocation.target_section]) - target.vram;
            write_u32(rdram, word_address, read_u32(rdram, word_address) + delta);
        }
    }

    // Includes the gap after the last section, so the next mod starts beyond it.
    ram_used = static_cast<std::uint32_t>(next - load_address);
    event_count += context.events.size();
    for (const N64Vantor::HookEntry& hook : context.hooks) {
        // Bit 0 of the flags separates a hook at the return from one at the entry. Mods that hook
        // the same target share one slot, and a new target takes the current count as its number,
        // so slots run from 0 without holes.
        const HookTarget target{hook.game_section_rom, hook.game_vram, (hook.flags & 1u) != 0};
        hook_slots.try_emplace(target, hook_slots.size());
    }
    // Moved last, since the copy loop above still reads from it.
    context.code_image = std::move(binary);
    return ModCodeError::Good;
}

// Undoes a load from whatever stage it reached; stages not reached have left their lists empty.
// Game functions get their original bytes back before the trampolines are released, so no patched
// entry can lead into released code.
void ModManager::reset_loaded_state() {
    for (auto* entries : {&patched_code, &wrapped_entries}) {
        for (const auto& [entry, replaced] : *entries) {
            restore_entry(entry, replaced);
        }
        entries->clear();
    }
    for (const std::uint32_t address : bound_addresses) {
        // Takes away the functions bound at these console addresses, so that a later lookup does
        // not find the mod's code.
        set_function_at(address, nullptr);
    }
    bound_addresses.clear();
    loaded_mod_indices.clear();
    hook_slots.clear();
    used_hook_slots.clear();
    for (N64Vantor::GeneratedTrampoline& trampoline : export_trampolines) {
        trampoline.release();
    }
    export_trampolines.clear();
    clear_event_table();
    clear_hook_table();
    event_count = count_base_events();
    // Means that no game has mods loaded.
    active_game = -1;
}

}  // namespace vantor::mods
