#pragma once

// What the mod loader asks of the translated game's code tables and of the patch sections
// (this program registers no patch section, so those queries answer empty).

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>

#include "vantor/fnv1a.h"
#include "vantor/overlays.h"

namespace vantor {

// Section ROM address -> position in the section table sorted by ROM address.
using SectionRomMap = std::unordered_map<std::uint32_t, std::uint16_t, Fnv1aHash>;

// Host function -> (patch section, function within it).
using PatchFunctionMap = std::unordered_map<GameFunction*, std::pair<std::size_t, std::size_t>>;

// Section position that asks the extra-function map (console addresses 0x8F000000 and up).
inline constexpr std::uint16_t extra_functions_section = 0xFFFE;

// The load address of each code section by its `index`, as mods and the code generator read it.
std::int32_t* game_section_addresses();

bool get_function_entry(std::size_t section, std::uint32_t offset, TranslatedFunction& out);
GameFunction* get_section_function(std::uint16_t section, std::uint32_t offset);
// `function_address` is taken against the section's link address, not its load address.
GameFunction* find_function_by_section_address(std::uint32_t section_rom, std::uint32_t function_address);
const SectionRomMap& get_section_rom_map();
// The link address of the section at `section`, which must be a valid position.
std::int32_t get_section_address(std::uint16_t section);
std::span<const TranslatedRelocation> get_section_relocs(std::size_t section);

void build_patch_function_map(PatchFunctionMap& out);
const SectionRomMap& get_patch_section_vram_map();
std::int32_t get_patch_section_address(std::size_t section);
std::int32_t get_patch_section_rom(std::size_t section);
const TranslatedFunction* get_patch_function_entry(std::size_t section, std::size_t function);
bool find_patch_function_entry(std::size_t section, std::uint32_t offset, TranslatedFunction& out);
std::span<const TranslatedRelocation> get_patch_section_relocs(std::size_t section);
std::span<const std::uint8_t> get_patch_data();

}  // namespace vantor
