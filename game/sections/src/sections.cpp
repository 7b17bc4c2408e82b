/*
 * Builds the table through which the runtime finds the translated functions of the main code and
 * the overlay. The two included lists expand into constant arrays, and `translated` turns each
 * into a sorted vector of section-relative offsets. A single static `Tables` holds these vectors
 * together with the section records that point into them. It is built on first use and kept until
 * exit, because the runtime is handed raw pointers to it.
 */
#include "game/sections.h"

#include <algorithm>
#include <array>
#include <vector>

#include "game/audio_manager.h"
#include "game/boot.h"
#include "game/car.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/front_end_overlay.h"
#include "game/graphics.h"
#include "game/input.h"
#include "game/loader.h"
#include "game/matrices.h"
#include "game/objects.h"
#include "game/presentation.h"
#include "game/race.h"
#include "game/race_cameras.h"
#include "game/resources.h"
#include "game/saves.h"
#include "game/scheduler.h"
#include "game/serial.h"
#include "game/sound.h"
#include "game/sound_driver.h"
#include "game/sprite_objects.h"
#include "game/sprites.h"
#include "game/synthesizer.h"
#include "game/system_library.h"
#include "halvane/replacements.h"

namespace game {

namespace {

// With these values the main section fills RAM from 0x80000400 up to 0x8005C9D0.
constexpr std::uint32_t main_rom = 0x1000;
constexpr std::uint32_t main_ram = 0x80000400;
constexpr std::uint32_t main_size = 0x5C5D0;
constexpr std::uint32_t overlay_rom = 0xC7920;
constexpr std::uint32_t overlay_ram = 0x801A2520;
constexpr std::uint32_t overlay_size = 0x1DE80;

// Each list line becomes one entry; the name serves both as the function pointer and, through
// #name, as its text.
#define GAME_FUNCTION_ENTRY(address, size, name) FunctionEntry{address, size, name, #name},
constexpr FunctionEntry main_functions[] = {
#include "game/main_section.inc"
};
#define GAME_FUNCTION_ENTRY(address, size, name) FunctionEntry{address, size, name, #name},
constexpr FunctionEntry overlay_functions[] = {
#include "game/overlay_section.inc"
};

// Offsets count from the section's RAM start: 0x80000450 in the main section becomes 0x50.
std::vector<vantor::TranslatedFunction> translated(std::span<const FunctionEntry> entries, std::uint32_t ram,
                                                   bool with_replacements) {
    std::vector<vantor::TranslatedFunction> out;
    for (const FunctionEntry& entry : entries) {
        out.push_back({entry.function, entry.address - ram, entry.size});
    }
    if (with_replacements) {
        for (const halvane::Replacement& replacement : halvane::replacement_table()) {
            out.push_back({replacement.function, replacement.address - ram, 0});
        }
    }
    // The replacements were appended behind the list, so sorting is what puts them in their
    // places.
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.offset < y.offset; });
    return out;
}

// The vectors must be declared before `sections`, whose initialiser takes their data pointers and
// sizes. Resizing a vector later would leave those pointers dangling.
struct Tables {
    std::vector<vantor::TranslatedFunction> main = translated(main_functions, main_ram, true);
    std::vector<vantor::TranslatedFunction> overlay = translated(overlay_functions, overlay_ram, false);
    std::array<vantor::TranslatedSection, 2> sections{{
        {main_rom, main_ram, main_size, main.data(), main.size(), nullptr, 0, 0},
        {overlay_rom, overlay_ram, overlay_size, overlay.data(), overlay.size(), nullptr, 0, 1},
    }};
    // The overlay's slot in the section-address table.
    std::array<std::uint32_t, 1> overlay_index_table{1};
};

Tables& tables() {
    static Tables instance;
    return instance;
}

}  // namespace

// This view shows the list as written, without the replacements that section_table adds.
CodeSection main_code_section() { return {main_rom, main_ram, main_size, main_functions}; }
CodeSection overlay_code_section() { return {overlay_rom, overlay_ram, overlay_size, overlay_functions}; }

SectionTable section_table() {
    Tables& t = tables();
    return {t.sections, t.sections.size(), t.overlay_index_table};
}

void register_code_sections() {
    const SectionTable table = section_table();
    vantor::overlays::register_section_table(table.sections.data(), table.sections.size(), table.code_section_count,
                                             table.overlay_index_table.data(), table.overlay_index_table.size());
}

}  // namespace game
