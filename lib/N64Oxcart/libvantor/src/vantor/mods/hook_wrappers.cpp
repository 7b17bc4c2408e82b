// Hooks on game functions that no replacing mod runs itself: the hooked functions are translated
// again from the game's MIPS code (or the program's patch code) with their hook calls, and their
// host entries jump to the new code.

#include "vantor/mods/hook_wrappers.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "load_steps.h"
#include "vantor/code_queries.h"
#include "vantor/mods/code_handle.h"

namespace vantor::mods {

namespace {

// The code tables one body of code (the game's, or the program's patches) is searched in.
struct CodeTables {
    // Leads from the section_rom of a hook to the section index the three functions below take. It
    // is held by reference, so the map must outlive the tables.
    const SectionRomMap& sections;
    std::int32_t (*section_address)(std::size_t section);
    bool (*find_function)(std::size_t section, std::uint32_t offset, TranslatedFunction& out);
    std::span<const TranslatedRelocation> (*relocations)(std::size_t section);
    bool relocatable;  // the game's sections with relocations are; the patch sections never
};

// A hook set aside by the pass over the game's code, to be resolved again in the patch tables.
struct PatchHook {
    std::pair<std::size_t, std::size_t> patch_function;  // patch section, function within it
    bool at_return = false;
    std::uint64_t slot = 0;
};

// What one wrapper body is built from, and the entries it takes over.
struct HookWorkList {
    // The entries run parallel to source.functions, and the two hook maps use the same numbers as
    // keys. A function must therefore be added to both lists at once.
    HookWrapperSource source;
    std::vector<GameFunction*> entries;  // by function of `source`
    FunctionHookSlots entry_hooks;
    FunctionHookSlots return_hooks;
    std::vector<PatchHook> patch_hooks;  // hooked game functions the program's patches replace
};

// Failures here share one load failure code; the finer ModCodeError is only visible in the detail
// text.
ModLoadError wrapper_failure(ModCodeError error, const std::string& detail) {
    return {{}, ModLoadFailureCode::FailedToLoadCode, code_error_detail(error, detail)};
}

// Hooks must come grouped by section and, within it, by function, because only the last of each is
// remembered. Entry and return hooks on A followed by an entry hook on B give two functions: entry
// slots under 0 and 1, and a return slot under 0. Ungrouped hooks would list a function twice.
// Returns the first failure, or nothing on success.
std::optional<ModLoadError> collect_hooked_functions(const std::vector<GameHookEntry>& hooks, const CodeTables& tables,
                                                     const PatchFunctionMap& patched_functions, HookWorkList& list) {
    // These are optional so that the first hook counts as a change even when its address is 0.
    std::optional<std::uint32_t> section_rom;
    std::optional<std::uint32_t> function_vram;
    std::uint16_t section = 0;
    std::uint32_t section_vram = 0;
    std::span<const TranslatedRelocation> relocations;
    std::optional<std::pair<std::size_t, std::size_t>> patch_function;
    std::uint64_t function_number = 0;
    for (const GameHookEntry& hook : hooks) {
        const auto failure = [&](ModCodeError error) {
            return wrapper_failure(error, game_function_detail(hook.section_rom, hook.function_vram));
        };
        if (section_rom != hook.section_rom) {
            const auto found = tables.sections.find(hook.section_rom);
            if (found == tables.sections.end()) {
                return failure(ModCodeError::InvalidHook);
            }
            section = found->second;
            section_vram = static_cast<std::uint32_t>(tables.section_address(section));
            relocations = tables.relocations(section);
            // A section records only where its functions and relocations start. Its end is the
            // start of the next section, so both lists must grow in section order. A section whose
            // hooked functions are all patched stays in the list with an empty range.
            list.source.sections.push_back({hook.section_rom, section_vram, section, list.source.functions.size(),
                                            list.source.relocations.size(),
                                            tables.relocatable && !relocations.empty()});
            section_rom = hook.section_rom;
            // Two sections can be linked at the same address, so an equal function_vram in a new
            // section is still another function.
            function_vram.reset();
        }
        if (function_vram != hook.function_vram) {
            // Lookups are by offset within the section: 0x80100040 in a section at 0x80100000 is
            // 0x40.
            const std::uint32_t offset = hook.function_vram - section_vram;
            TranslatedFunction function{};
            if (!tables.find_function(section, offset, function)) {
                return failure(ModCodeError::InvalidHook);
            }
            // Without a size there is no range of code to translate again.
            if (function.size == 0) {
                return failure(ModCodeError::CannotBeHooked);
            }
            // Forgets the previous function's patch; otherwise hooks on this one would be sent to
            // it.
            patch_function.reset();
            // The game's code for such a function is not what runs, so a wrapper made from it
            // would bring back the unpatched behaviour. Its hooks are set aside for the patch
            // pass.
            if (const auto patched = patched_functions.find(function.function); patched != patched_functions.end()) {
                patch_function = patched->second;
            } else {
                function_number = list.source.functions.size();
                list.source.functions.push_back({offset, function.size});
                list.entries.push_back(function.function);
                for (const TranslatedRelocation& relocation : relocations) {
                    // Keeps the relocations inside the function: for offset 0x40 and size 0x20,
                    // the one at 0x5c is taken and the one at 0x60 is not. Subtracting, rather
                    // than adding the size to the offset, cannot overflow.
                    if (relocation.offset >= offset && relocation.offset - offset < function.size) {
                        list.source.relocations.push_back(
                            {relocation.offset, relocation.target_section, relocation.target_offset, relocation.type});
                    }
                }
            }
            function_vram = hook.function_vram;
        }
        // Each map holds one slot per function, so of two hooks at the same place the later slot
        // is kept.
        if (patch_function) {
            list.patch_hooks.push_back({*patch_function, hook.at_return, hook.slot});
        } else {
            (hook.at_return ? list.return_hooks : list.entry_hooks)[function_number] = hook.slot;
        }
    }
    return std::nullopt;
}

// The wrapper code, with every listed entry jumping into it (and recorded in `redirects`); none,
// with nothing redirected, when it cannot be translated, linked or written.
std::unique_ptr<ModCodeHandle> build_hook_wrapper_code(const HookWorkList& list, std::span<const std::uint8_t> code,
                                                       std::unordered_map<GameFunction*, ReplacedFunction>& redirects) {
    N64Vantor::CodeContext context;
    if (!build_hook_wrapper_context(context, list.source, code)) {
        return nullptr;
    }
    // Set only now because build_hook_wrapper_context() begins by resetting the context.
    context.all_references_relocatable = true;
    context.lookup_all_calls = true;
    // The context numbers its sections from zero, and this list leads from those numbers back to
    // the game's.
    std::vector<std::uint64_t> section_indices;
    for (const HookWrapperSection& section : list.source.sections) {
        section_indices.push_back(section.game_section);
    }
    auto handle = std::make_unique<LiveVantorizerCodeHandle>(context, runtime_links(0), list.entry_hooks,
                                                             list.return_hooks, std::move(section_indices), true);
    std::string detail;
    // Everything that can fail without touching the game's functions comes first, so there is
    // nothing to take back here.
    if (!handle->is_valid() || handle->link_reference_symbols(context, detail) != ModCodeError::Good) {
        return nullptr;
    }
    // `redirects` may already hold entries from the earlier pass, so this call's own are listed
    // apart and only they are undone on failure.
    std::vector<GameFunction*> written;
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        GameFunction* entry = list.entries[i];
        if (redirects.contains(entry)) {
            continue;  // one host function behind two addresses keeps its first wrapper
        }
        ReplacedFunction replaced;
        if (!redirect_entry(entry, std::get<GameFunction*>(handle->function_at(i)), replaced)) {
            // The saved entry is needed to restore the function, so the record is erased only
            // afterwards.
            for (GameFunction* undone : written) {
                restore_entry(undone, redirects.at(undone));
                redirects.erase(undone);
            }
            return nullptr;
        }
        redirects.emplace(entry, std::move(replaced));
        written.push_back(entry);
    }
    // The redirected entries jump into code this handle owns, so it must be kept for as long as
    // the jumps stand.
    return handle;
}

}  // namespace

// Turns the flat source lists into a context the translator can take, copying the code words from
// the image at each section's `rom`. If a range does not fit, it returns false and leaves the
// context empty, not half filled.
bool build_hook_wrapper_context(N64Vantor::CodeContext& context, const HookWrapperSource& source,
                                std::span<const std::uint8_t> code_image) {
    context = N64Vantor::CodeContext{};
    context.code_image.assign(code_image.begin(), code_image.end());
    context.sections.resize(source.sections.size());
    context.section_functions.resize(source.sections.size());
    // Sized in advance so that function n of the source is function n of the context, which the
    // hook maps keyed by that number depend on.
    context.functions.resize(source.functions.size());

    for (std::size_t i = 0; i < source.sections.size(); ++i) {
        const HookWrapperSection& in = source.sections[i];
        // With sections starting at functions 0 and 2 and five functions in all, the first takes 0
        // and 1 and the last takes 2 to 4.
        const bool last = i + 1 == source.sections.size();
        const std::uint64_t functions_end = last ? source.functions.size() : source.sections[i + 1].first_function;
        const std::uint64_t relocations_end =
            last ? source.relocations.size() : source.sections[i + 1].first_relocation;
        // Starts must not decrease or run past the lists. Otherwise the subtraction that sizes
        // function_list would wrap, and the loops would read out of range.
        if (in.first_function > functions_end || functions_end > source.functions.size() ||
            in.first_relocation > relocations_end || relocations_end > source.relocations.size()) {
            context = N64Vantor::CodeContext{};
            return false;
        }

        N64Vantor::CodeSection& section = context.sections[i];
        section.rom_offset = in.rom;
        section.vram = in.vram;
        section.function_list.assign(functions_end - in.first_function, 0);
        section.name = "patch_section_" + std::to_string(i);
        section.bss_section = 0;
        section.relocatable = in.relocatable;

        for (std::uint64_t n = in.first_function; n < functions_end; ++n) {
            const HookWrapperFunction& function_in = source.functions[n];
            // The sum is made in 64 bits, so a large offset cannot wrap around and pass the bounds
            // check below.
            const std::uint64_t rom = std::uint64_t{in.rom} + function_in.offset;
            // Bytes beyond the last whole word are left out: a size of 10 gives 2 words, 8 bytes.
            const std::uint64_t words = function_in.size / 4;
            if (rom + words * 4 > code_image.size()) {
                context = N64Vantor::CodeContext{};
                return false;
            }
            context.section_functions[i].push_back(n);
            N64Vantor::CodeFunction& function = context.functions[n];
            function.vram = in.vram + function_in.offset;
            function.rom_offset = static_cast<std::uint32_t>(rom);
            function.words.resize(words);
            // The bytes are copied unchanged, so the words keep the byte order of the image.
            std::memcpy(function.words.data(), code_image.data() + rom, words * 4);
            function.name = "patch_function_" + std::to_string(n);
            function.section = static_cast<std::uint16_t>(i);
            // A list per address, since functions of different sections can share one.
            context.functions_by_vram[function.vram].push_back(n);
        }

        for (std::uint64_t r = in.first_relocation; r < relocations_end; ++r) {
            const HookWrapperRelocation& relocation = source.relocations[r];
            // Source offsets count from the start of the section, while the context wants full
            // addresses, hence the added vram. For the event section the target offset is passed a
            // second time, and other sections get 0 there.
            section.relocations.push_back(
                {in.vram + relocation.offset, relocation.target_offset,
                 relocation.target_section == N64Vantor::event_section ? relocation.target_offset : 0,
                 static_cast<std::uint16_t>(relocation.target_section), relocation.type, true});
        }
    }
    return true;
}

// Works in two passes. The first wraps hooked functions in the game's code and sets aside those
// the program's patches replace; the second finds these in the patch code and wraps them from
// there. `hooks` must be sorted by section and function. An empty result means success.
std::vector<ModLoadError> ModManager::wrap_hooked_game_functions(const std::vector<GameHookEntry>& hooks,
                                                                 const SectionRomMap& game_sections,
                                                                 const PatchFunctionMap& patched_functions,
                                                                 std::span<const std::uint8_t> code_image) {
    const ModLoadError internal_error = wrapper_failure(ModCodeError::InternalError, {});
    const CodeTables game_tables{
        game_sections, [](std::size_t section) { return get_section_address(static_cast<std::uint16_t>(section)); },
        get_function_entry, get_section_relocs, true};
    HookWorkList game_list;
    // Collecting only reads, so a failure here returns before any function has been redirected.
    if (auto failure = collect_hooked_functions(hooks, game_tables, patched_functions, game_list)) {
        return {std::move(*failure)};
    }
    // Empty when every hook landed on a patched function, and then the game's code needs no
    // wrapper.
    if (!game_list.source.functions.empty()) {
        regenerated_code[0] = build_hook_wrapper_code(game_list, code_image, wrapped_entries);
        if (regenerated_code[0] == nullptr) {
            return {internal_error};
        }
    }
    if (game_list.patch_hooks.empty()) {
        return {};
    }

    std::vector<GameHookEntry> patch_hooks;
    for (const PatchHook& hook : game_list.patch_hooks) {
        const auto [section, function] = hook.patch_function;
        const TranslatedFunction* entry = get_patch_function_entry(section, function);
        if (entry == nullptr) {
            return {internal_error};
        }
        // The entry's offset counts from its section, so the section's address is added to get the
        // same kind of address a game hook has. The place and the slot carry over unchanged.
        patch_hooks.push_back({static_cast<std::uint32_t>(get_patch_section_rom(section)),
                               static_cast<std::uint32_t>(get_patch_section_address(section)) + entry->offset,
                               hook.at_return, hook.slot});
    }
    // The hooks arrive in the order of the game functions they replace, which need not be the
    // order of the patches. collect_hooked_functions() needs equal sections and functions side by
    // side.
    std::ranges::sort(patch_hooks, {}, [](const GameHookEntry& hook) {
        return std::pair{hook.section_rom, hook.function_vram};
    });
    const CodeTables patch_tables{get_patch_section_vram_map(), get_patch_section_address, find_patch_function_entry,
                                  get_patch_section_relocs, false};
    HookWorkList patch_list;
    // The empty map means no function counts as patched here, so each hook ends in the work list
    // and none is set aside again.
    if (auto failure = collect_hooked_functions(patch_hooks, patch_tables, {}, patch_list)) {
        return {std::move(*failure)};
    }
    // The game wrapper stays until the load is undone, which takes its jumps back first.
    regenerated_code[1] = build_hook_wrapper_code(patch_list, get_patch_data(), wrapped_entries);
    if (regenerated_code[1] == nullptr) {
        return {internal_error};
    }
    return {};
}

}  // namespace vantor::mods
