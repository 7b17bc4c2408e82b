#pragma once

// The translator's description of one body of MIPS code: its sections with their relocations, its
// functions with their instruction words, and how it links with the game and with other mods
// (dependencies, imports, events, callbacks, replacements and hooks of game functions). A mod's
// symbol file fills one; the hook wrappers build one from the game's own code tables. The code
// handles and the translator read it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace N64Vantor {

// Section numbers with a meaning of their own. Any other number is an index: into the context's
// `sections` for a relocation whose `targets_reference` is false, else into the game's sections.
inline constexpr std::uint16_t event_section = 0xFFFC;   // the mod's own events, by `symbol_index`
inline constexpr std::uint16_t import_section = 0xFFFD;  // the mod's imports, by `symbol_index`
inline constexpr std::uint16_t no_section = 0xFFFF;

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// Keyed by name, looked up by view.
template <typename T>
using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

// One word of code to patch with an address once the code is placed.
struct Relocation {
    std::uint32_t vram = 0;           // of the patched word
    std::uint32_t target_offset = 0;  // within the target section; 0 for an import or an event
    std::uint32_t symbol_index = 0;   // into `imports` or `events` for those targets; 0 otherwise
    std::uint16_t target_section = 0;
    std::uint8_t type = 0;           // MIPS ELF relocation type: 2 word, 4 jump target, 5 high half, 6 low half
    bool targets_reference = false;  // a game section, an import or an event: outside the mod
};

struct CodeSection {
    std::uint32_t rom_offset = 0;  // of its contents in the code image
    std::uint32_t vram = 0;
    std::uint32_t size = 0;
    std::uint32_t bss_size = 0;  // zero-filled bytes after the contents
    std::vector<std::uint32_t> function_list;
    std::vector<Relocation> relocations;
    std::string name;
    std::uint16_t bss_section = no_section;
    bool relocatable = false;    // the translator relocates references into it only when set
    bool fixed_address = false;  // stays at its own VRAM instead of being copied
    bool globally_loaded = false;
    std::optional<std::uint32_t> global_pointer;  // jump tables may be addressed relative to it
};

struct CodeFunction {
    std::uint32_t vram = 0;
    std::uint32_t rom_offset = 0;      // in the code image
    std::vector<std::uint32_t> words;  // as stored in the code image: big-endian instructions
    std::string name;                  // empty unless the function is exported
    std::uint16_t section = 0;
    bool no_body = false;                                   // nothing to translate
    std::map<std::int32_t, std::string> instruction_hooks;  // listing text before an instruction (-1: before all)
};

// A game section as a relocation target.
struct ReferenceSection {
    bool relocatable = false;
};

struct LinkSymbol {
    std::string name;
    std::uint16_t section = 0;
    std::uint32_t section_offset = 0;
    bool is_function = false;
};

struct SymbolLocator {
    std::uint16_t section = no_section;
    std::uint64_t index = 0;  // into the list the section implies: `events` for event_section
};

struct ImportedFunction : LinkSymbol {
    std::uint64_t dependency = 0;  // into `dependencies`
};

struct DependencyEventEntry {
    std::uint64_t dependency = 0;  // into `dependencies`
    std::string event_name;
};

// A mod function put in place of a game function, or run as a hook on one; the fields are the
// file's. Bit 0 of a replacement's flags lets it stand where the program's own patches replace
// the function; bit 0 of a hook's runs it at the function's return instead of its entry.
struct GameFunctionEntry {
    std::uint32_t func_index = 0;
    std::uint32_t game_section_rom = 0;
    std::uint32_t game_vram = 0;
    std::uint32_t flags = 0;
};
using ReplacementEntry = GameFunctionEntry;
using HookEntry = GameFunctionEntry;

struct CallbackEntry {
    std::uint64_t function_index = 0;
    std::uint64_t dependency_event = 0;  // into `dependency_events`
};

// Every field, with the defaults of a new context.
struct CodeContextFields {
    std::vector<ReferenceSection> reference_sections;
    std::vector<LinkSymbol> reference_symbols;
    NameMap<SymbolLocator> symbols_by_name;
    bool all_references_relocatable = false;
    std::vector<CodeSection> sections;
    std::vector<CodeFunction> functions;
    std::vector<std::vector<std::uint64_t>> section_functions;
    std::unordered_map<std::uint32_t, std::vector<std::uint64_t>> functions_by_vram;
    std::unordered_map<std::uint16_t, std::uint16_t> section_links;  // replaces a relocation's target section
    std::vector<std::uint8_t> code_image;
    bool allow_call_addends = true;
    bool lookup_all_calls = false;
    NameMap<std::uint64_t> functions_by_name;
    std::vector<std::string> dependencies;  // mod ids, in first-seen order
    NameMap<std::uint64_t> dependencies_by_name;
    std::vector<ImportedFunction> imports;
    std::vector<DependencyEventEntry> dependency_events;            // distinct (dependency, name) pairs
    std::vector<NameMap<std::uint64_t>> dependency_events_by_name;  // one a dependency
    std::vector<NameMap<std::uint64_t>> imports_by_name;            // one a dependency
    std::vector<ReplacementEntry> replacements;
    std::vector<std::uint64_t> exported_functions;  // function numbers, one an export
    std::vector<CallbackEntry> callbacks;
    std::vector<LinkSymbol> events;  // the mod's own
    std::vector<HookEntry> hooks;
    bool trace_entries = false;
};

// Owned by whoever made it; moving one leaves the source as a new, empty context.
class CodeContext : public CodeContextFields {
public:
    CodeContext() = default;
    CodeContext(CodeContext&& other) noexcept;
    CodeContext& operator=(CodeContext&& other) noexcept;
    CodeContext(const CodeContext&) = delete;
    CodeContext& operator=(const CodeContext&) = delete;
    ~CodeContext() = default;

    // False, changing nothing, when the id is already a dependency.
    bool add_dependency(std::string_view mod_id);
    // A name repeated within one dependency maps to its newest import. False, recording nothing,
    // for a dependency index that is not a recorded dependency.
    bool add_import(std::string_view name, std::uint64_t dependency);
    // `index` receives the event's position in `dependency_events`; an event already recorded
    // for the dependency gives its first position. False, recording nothing, for a dependency
    // index that is not a recorded dependency.
    bool add_dependency_event(std::string_view event_name, std::uint64_t dependency, std::uint64_t& index);
    void add_callback(std::uint64_t dependency_event, std::uint64_t function);
    // A name repeated maps to its newest event in `symbols_by_name`.
    void add_event(std::string_view name);
};

}  // namespace N64Vantor
