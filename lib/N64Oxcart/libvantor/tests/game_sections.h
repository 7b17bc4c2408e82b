#pragma once

// The game's two code sections as the tests build them: the real ROM and RAM ranges with a few
// generated functions each, at both edges of a section and between them.

#include <array>
#include <cstdint>

#include "vantor/overlays.h"
#include "vantor/register_context.h"

namespace game_sections {

// A function that identifies itself by writing its tag to v0.
template <std::int64_t Tag>
void tagged(std::uint8_t*, vantor::RegisterContext* ctx) {
    ctx->r2 = Tag;
}

inline std::int64_t tag_of(vantor::GameFunction* function) {
    vantor::RegisterContext ctx{};
    function(nullptr, &ctx);
    return ctx.r2;
}

inline constexpr std::uint32_t main_rom = 0x1000;
inline constexpr std::uint32_t main_ram = 0x80000400;
inline constexpr std::uint32_t main_size = 0x5C5D0;
inline constexpr std::uint32_t overlay_rom = 0xC7920;
inline constexpr std::uint32_t overlay_ram = 0x801A2520;
inline constexpr std::uint32_t overlay_size = 0x1DE80;

struct GameTables {
    GameTables() = default;
    GameTables(const GameTables&) = delete;
    GameTables& operator=(const GameTables&) = delete;

    std::array<vantor::TranslatedFunction, 4> main_funcs{{
        {tagged<100>, 0, 0x40},
        {tagged<101>, 0x40, 0x20},
        {tagged<102>, 0x2E000, 0x10},
        {tagged<103>, main_size - 8, 8},
    }};
    std::array<vantor::TranslatedFunction, 4> overlay_funcs{{
        {tagged<200>, 0, 0x10},
        {tagged<201>, 0x10, 0x10},
        {tagged<202>, 0x10000, 8},
        {tagged<203>, overlay_size - 4, 4},
    }};
    std::array<vantor::TranslatedRelocation, 1> overlay_relocs{{{0x14, 0, 0x40, 4}}};
    // Registered out of ROM order: start-up sorts the table.
    std::array<vantor::TranslatedSection, 2> sections{{
        {overlay_rom, overlay_ram, overlay_size, overlay_funcs.data(), overlay_funcs.size(), overlay_relocs.data(),
         overlay_relocs.size(), 1},
        {main_rom, main_ram, main_size, main_funcs.data(), main_funcs.size(), nullptr, 0, 0},
    }};
    std::uint32_t overlay_index_table = 0xFFFFFFFFu;

    // What a game start does: reset the tables, then place the main code section.
    void start_game() {
        vantor::overlays::register_section_table(sections.data(), sections.size(), 2, &overlay_index_table, 1);
        vantor::overlays::init_overlays();
        vantor::overlays::load_overlays(main_rom, main_ram, main_size);
    }

    void load_overlay() { vantor::overlays::load_overlays(overlay_rom, overlay_ram, overlay_size); }
};

}  // namespace game_sections
