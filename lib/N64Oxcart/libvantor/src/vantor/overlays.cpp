/*
 * Keeps the link between guest addresses and translated native functions while the game moves code
 * sections in and out of RAM. A section table is first handed over by register_section_table, then
 * init_overlays sorts it and resets the shared CodeTables state; lookups and loads depend on both
 * having run in that order. Loading turns a ROM range into sorted table positions, enters the
 * functions of those sections in the function map and records where they went, and unloading uses
 * those records to undo it. Indirect calls then resolve through get_function, while the remaining
 * queries read the section tables directly.
 */
#include "vantor/overlays.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "fatal.h"
#include "function_map.h"
#include "vantor/code_queries.h"

namespace vantor {

namespace {

// One placement of a section in RAM. unload_overlays works from these records, because the table
// itself holds only the address a section was linked for.
struct LoadedSection {
    std::uint32_t loaded_address;
    std::size_t position;  // in the sorted section table
};

// The code tables and their run-time view. Only the game thread that performs a ROM read loads
// and unloads, and one game thread runs at a time, so none of this is locked.
struct CodeTables {
    TranslatedSection* sections = nullptr;
    // Sections carry two numberings: the position in this sorted table, used by the lookups, and
    // the section's own `index`, used only for section_addresses. Mixing them picks the wrong
    // section.
    std::size_t section_count = 0;
    std::size_t code_section_count = 0;
    const std::uint32_t* overlay_index_table = nullptr;
    std::size_t overlay_index_count = 0;

    // Current address of each section, slotted by `index`: the loaded address while it is placed,
    // otherwise its ram_addr.
    std::vector<std::int32_t> section_addresses;
    SectionRomMap section_rom_map;
    std::vector<LoadedSection> loaded_sections;
    detail::FunctionMap function_map;

    // Patch sections, patch data and extra functions: none are registered in this program.
    std::span<const TranslatedSection> patch_sections;
    std::span<const std::uint8_t> patch_data;
    SectionRomMap patch_section_map;
    detail::FunctionMap extra_functions;
};

// The function-local static is built on first use, so the tables exist even when another file's
// static initializer calls in here.
CodeTables& tables() {
    static CodeTables instance;
    return instance;
}

// Every section has a slot by its `index`; a table that names no slot gets none written.
void set_section_address(CodeTables& t, const TranslatedSection& section, std::uint32_t address) {
    if (section.index < t.section_addresses.size()) {
        // Held as signed, so widening to a 64-bit register sign-extends: 0x80200000 becomes
        // 0xFFFFFFFF80200000.
        t.section_addresses[section.index] = static_cast<std::int32_t>(address);
    }
}

// Matches only the exact start of a function, not an address inside one, by a linear scan. The
// size check also turns away offsets that wrapped below zero in the caller's subtraction.
const TranslatedFunction* find_entry(const TranslatedSection& section, std::uint32_t offset) {
    if (offset >= section.size) {
        return nullptr;
    }
    const TranslatedFunction* begin = section.funcs;
    const TranslatedFunction* end = begin + section.num_funcs;
    const TranslatedFunction* found =
        std::find_if(begin, end, [offset](const TranslatedFunction& f) { return f.offset == offset; });
    return found == end ? nullptr : found;
}

// Does not look for older records covering the same RAM. Where RAM is reused, unload_overlays has
// to run before the new load, since afterwards it would find the new section in the range too and
// remove it.
void place_section(CodeTables& t, std::size_t position, std::uint32_t loaded) {
    const TranslatedSection& section = t.sections[position];
    for (std::size_t i = 0; i < section.num_funcs; ++i) {
        t.function_map.assign(loaded + section.funcs[i].offset, section.funcs[i].function);
    }
    t.loaded_sections.push_back({loaded, position});
    set_section_address(t, section, loaded);
}

}  // namespace

// Treats an unknown address as fatal, unlike the section lookups below, which return null or
// false. An address in an overlay resolves only between its load and its unload.
GameFunction* get_function(std::uint32_t address) {
    GameFunction* function = tables().function_map.find(address);
    if (function == nullptr) [[unlikely]] {
        detail::exit_with_message(stderr, "Failed to find function at 0x%08X\n", address);
    }
    return function;
}

std::size_t function_count() { return tables().function_map.size(); }

// Leaves no LoadedSection record, so an entry set here goes away only when a section with a
// function at that same address is unloaded, or when init_overlays clears the map.
void set_function_at(std::uint32_t address, GameFunction* function) { tables().function_map.assign(address, function); }

namespace overlays {

// Stores the pointers without copying the tables, so they must outlive every later call. The
// section table must also be writable, as init_overlays reorders it in place.
void register_section_table(TranslatedSection* sections, std::size_t count, std::size_t code_section_count,
                            const std::uint32_t* overlay_index_table, std::size_t overlay_index_count) {
    CodeTables& t = tables();
    t.sections = sections;
    t.section_count = count;
    t.code_section_count = code_section_count;
    t.overlay_index_table = overlay_index_table;
    t.overlay_index_count = overlay_index_count;
}

void init_overlays() {
    CodeTables& t = tables();
    t.function_map.clear();
    // The records hold table positions, which the sort below may change.
    t.loaded_sections.clear();
    t.section_rom_map.clear();
    // Has to be sized before the loop below, because set_section_address ignores an index beyond
    // the vector's size.
    t.section_addresses.assign(t.code_section_count, 0);

    // Both the binary searches in load_overlays and the positions stored in section_rom_map rely
    // on this order. Each section's `index` travels with it, so its address slot stays the same.
    std::sort(t.sections, t.sections + t.section_count,
              [](const TranslatedSection& a, const TranslatedSection& b) { return a.rom_addr < b.rom_addr; });
    for (std::size_t i = 0; i < t.section_count; ++i) {
        const TranslatedSection& section = t.sections[i];
        set_section_address(t, section, section.ram_addr);
        // Positions are kept in 16 bits, so the table must not exceed 65536 sections.
        t.section_rom_map[section.rom_addr] = static_cast<std::uint16_t>(i);
    }

    for (const TranslatedSection& patch : t.patch_sections) {
        for (std::size_t i = 0; i < patch.num_funcs; ++i) {
            t.function_map.assign(patch.ram_addr + patch.funcs[i].offset, patch.funcs[i].function);
        }
    }
}

// Places the sections that lie wholly inside the ROM range and returns how many. With sections at
// 0x1000 (size 0x100) and 0x1100 (size 0x200), loading 0x300 bytes from 0x1000 places both, while
// 0x200 bytes places only the first, since the second ends at 0x1300.
std::size_t load_overlays(std::uint32_t rom, std::uint32_t ram, std::uint32_t size) {
    CodeTables& t = tables();
    TranslatedSection* begin = t.sections;
    TranslatedSection* end = t.sections + t.section_count;
    // Computed in 64 bits so a range reaching the top of the 32-bit space does not wrap to a small
    // end.
    const std::uint64_t rom_end = std::uint64_t{rom} + size;

    // The table is sorted by ROM address and its sections do not overlap, so the sections wholly
    // inside the range are the run from the first starting at or after `rom` to the first ending past it.
    TranslatedSection* first =
        std::partition_point(begin, end, [rom](const TranslatedSection& s) { return s.rom_addr < rom; });
    TranslatedSection* last = std::partition_point(
        begin, end, [rom_end](const TranslatedSection& s) { return std::uint64_t{s.rom_addr} + s.size <= rom_end; });
    // `last` can come before `first` when the range lies inside one section, so the loop compares
    // with < and the count below falls back to 0.
    for (TranslatedSection* section = first; section < last; ++section) {
        // Keeps the section's distance from the start of the read: ROM 0x1100 in a read from
        // 0x1000 to 0x80200000 lands at 0x80200100.
        place_section(t, static_cast<std::size_t>(section - begin), section->rom_addr - rom + ram);
    }
    return first < last ? static_cast<std::size_t>(last - first) : 0;
}

// Needs the exact ROM start of a section and places it whole, with no size to check against.
// Returns false, changing nothing, for any other address.
bool load_section(std::uint32_t rom, std::uint32_t ram) {
    CodeTables& t = tables();
    const auto found = t.section_rom_map.find(rom);
    if (found == t.section_rom_map.end()) {
        return false;
    }
    place_section(t, found->second, ram);
    return true;
}

// Removes each loaded section the RAM range covers. A section must be covered completely or not
// touched at all; a partial overlap is fatal, because its functions are tracked as one unit.
void unload_overlays(std::uint32_t ram, std::uint32_t size) {
    CodeTables& t = tables();
    const std::uint64_t range_start = ram;
    const std::uint64_t range_end = range_start + size;

    for (auto record = t.loaded_sections.begin(); record != t.loaded_sections.end();) {
        const TranslatedSection& section = t.sections[record->position];
        const std::uint64_t section_start = record->loaded_address;
        const std::uint64_t section_end = section_start + section.size;

        // Both ranges are half-open, so a section ending at 0x80200100 is untouched by an unload
        // starting there.
        if (range_end <= section_start || section_end <= range_start) {
            ++record;
            continue;
        }
        if (range_start > section_start || range_end < section_end) {
            detail::exit_with_message(stderr,
                                      "Cannot partially unload section\n"
                                      "  rom: 0x%08X size: 0x%08X loaded_addr: 0x%08X\n"
                                      "  unloaded_ram: 0x%08X unloaded_size : 0x%08X\n",
                                      section.rom_addr, section.size, record->loaded_address, ram, size);
        }
        for (std::size_t i = 0; i < section.num_funcs; ++i) {
            t.function_map.erase(record->loaded_address + section.funcs[i].offset);
        }
        // Falls back to the linked address, the same value init_overlays gave the slot.
        set_section_address(t, section, section.ram_addr);
        // erase returns the record after the removed one, so the loop must not advance again here.
        record = t.loaded_sections.erase(record);
    }
}

}  // namespace overlays

// Loads and unloads write through the same storage, so a holder of this pointer sees current
// addresses. init_overlays may reallocate it, after which the pointer has to be fetched again.
std::int32_t* game_section_addresses() { return tables().section_addresses.data(); }

// `section` is a sorted position. `out` is written only on success.
bool get_function_entry(std::size_t section, std::uint32_t offset, TranslatedFunction& out) {
    const CodeTables& t = tables();
    if (section >= t.section_count) {
        return false;
    }
    const TranslatedFunction* entry = find_entry(t.sections[section], offset);
    if (entry == nullptr) {
        return false;
    }
    out = *entry;
    return true;
}

GameFunction* get_section_function(std::uint16_t section, std::uint32_t offset) {
    const CodeTables& t = tables();
    if (section < t.section_count) {
        if (const TranslatedFunction* entry = find_entry(t.sections[section], offset)) {
            return entry->function;
        }
        return nullptr;
    }
    // Reached only by numbers past the table, so a real section takes precedence over the reserved
    // number. Here `offset` is used as a full address, not as a distance into a section.
    if (section == extra_functions_section && (offset >> 24) == 0x8F) {
        return t.extra_functions.find(offset);
    }
    return nullptr;
}

GameFunction* find_function_by_section_address(std::uint32_t section_rom, std::uint32_t function_address) {
    const CodeTables& t = tables();
    const auto found = t.section_rom_map.find(section_rom);
    if (found == t.section_rom_map.end()) {
        return nullptr;
    }
    // `function_address` is relative to the linked ram_addr, not to where the section is loaded.
    // An address below ram_addr wraps to a large offset, which find_entry rejects.
    return get_section_function(found->second, function_address - t.sections[found->second].ram_addr);
}

const SectionRomMap& get_section_rom_map() { return tables().section_rom_map; }

// Gives the linked address by sorted position, whether or not the section is loaded elsewhere. The
// caller must pass a position inside the table.
std::int32_t get_section_address(std::uint16_t section) {
    assert(section < tables().section_count);
    return static_cast<std::int32_t>(tables().sections[section].ram_addr);
}

std::span<const TranslatedRelocation> get_section_relocs(std::size_t section) {
    const CodeTables& t = tables();
    if (section >= t.section_count) {
        return {};
    }
    return {t.sections[section].relocs, t.sections[section].num_relocs};
}

// Finds the game functions that are also patch functions, by native pointer. It first maps each
// patch function to its patch section and function position, then scans the game table for
// matches. Results are added to `out` without clearing it.
void build_patch_function_map(PatchFunctionMap& out) {
    const CodeTables& t = tables();
    PatchFunctionMap patch_functions;
    for (std::size_t j = 0; j < t.patch_sections.size(); ++j) {
        for (std::size_t k = 0; k < t.patch_sections[j].num_funcs; ++k) {
            patch_functions.emplace(t.patch_sections[j].funcs[k].function, std::pair{j, k});
        }
    }
    if (patch_functions.empty()) {
        return;
    }
    for (std::size_t s = 0; s < t.section_count; ++s) {
        for (std::size_t i = 0; i < t.sections[s].num_funcs; ++i) {
            const auto found = patch_functions.find(t.sections[s].funcs[i].function);
            if (found != patch_functions.end()) {
                out.insert(*found);
            }
        }
    }
}

const SectionRomMap& get_patch_section_vram_map() { return tables().patch_section_map; }

// Returns -1 for an unknown section, as does get_patch_section_rom.
std::int32_t get_patch_section_address(std::size_t section) {
    const CodeTables& t = tables();
    return section < t.patch_sections.size() ? static_cast<std::int32_t>(t.patch_sections[section].ram_addr) : -1;
}

std::int32_t get_patch_section_rom(std::size_t section) {
    const CodeTables& t = tables();
    return section < t.patch_sections.size() ? static_cast<std::int32_t>(t.patch_sections[section].rom_addr) : -1;
}

// `function` is a position in the section's function list, not a byte offset as in
// find_patch_function_entry. The result points into the table rather than being a copy.
const TranslatedFunction* get_patch_function_entry(std::size_t section, std::size_t function) {
    const CodeTables& t = tables();
    if (section >= t.patch_sections.size() || function >= t.patch_sections[section].num_funcs) {
        return nullptr;
    }
    return &t.patch_sections[section].funcs[function];
}

bool find_patch_function_entry(std::size_t section, std::uint32_t offset, TranslatedFunction& out) {
    const CodeTables& t = tables();
    if (section >= t.patch_sections.size()) {
        return false;
    }
    const TranslatedFunction* entry = find_entry(t.patch_sections[section], offset);
    if (entry == nullptr) {
        return false;
    }
    out = *entry;
    return true;
}

std::span<const TranslatedRelocation> get_patch_section_relocs(std::size_t section) {
    const CodeTables& t = tables();
    if (section >= t.patch_sections.size()) {
        return {};
    }
    return {t.patch_sections[section].relocs, t.patch_sections[section].num_relocs};
}

std::span<const std::uint8_t> get_patch_data() { return tables().patch_data; }

}  // namespace vantor
