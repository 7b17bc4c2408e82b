// Loading one large code mod at game start: 250,000 MIPS instructions, with 100 game functions
// hooked, so that their MIPS is translated again, over a 64 MiB ROM image that the load copies.
// Reports the time of a load and the peak resident memory of the process.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../../N64Vantor/tests/mips_encoding.h"
#include "platform/virtual_memory.h"
#include "testsupport/symbol_file_writer.h"
#include "testsupport/synthetic_rom.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/games.h"
#include "vantor/mods/manager.h"
#include "vantor/overlays.h"
#include "vantor/rdram.h"
#include "vantor/runtime.h"

namespace {

namespace mods = vantor::mods;

// Serves both as the number of game functions and as the number of hooks. Hook i names mod
// function i, so this must not be larger than mod_functions.
constexpr std::size_t hooked_count = 100;
constexpr std::size_t mod_functions = 2500;
// Each function is 98 additions, a return and the nop in its delay slot.
constexpr std::size_t words_per_function = 100;  // 250,000 instructions in all
constexpr std::uint32_t section_rom = 0x1000;
constexpr std::uint32_t section_ram = 0x80000400;

// Each N gives a function with its own entry address, which the hooks need because they take
// effect at the entry. The attribute leaves 16 nops there as room for a jump, and noinline keeps
// the function a real one.
template <std::size_t N>
__attribute__((noinline, patchable_function_entry(16))) void game_function(std::uint8_t*,
                                                                           vantor::RegisterContext* ctx) {
    ctx->r2 = ctx->r4 + static_cast<std::int64_t>(N);
}

// Expands the index sequence so that element i is game_function<i>. The result must have as many
// elements as there are functions registered below.
template <std::size_t... N>
constexpr std::array<vantor::GameFunction*, sizeof...(N)> game_functions(std::index_sequence<N...>) {
    return {game_function<N>...};
}

// Puts the most significant byte first, the order in which the N64 stores its code: 0x2402002A
// becomes 24 02 00 2A.
std::string big_endian(const std::vector<std::uint32_t>& words) {
    std::string bytes;
    for (const std::uint32_t word : words) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<char>(word >> shift));
        }
    }
    return bytes;
}

// Linux gives this value in KiB. It is the highest mark since the process started and never falls
// again, so it covers the setup as well as the loads.
std::int64_t peak_resident_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Everything before the loop is setup outside the measured time. It also fills process-wide state:
// the ROM image, the section table, the app folder and the project version.
void BM_LoadLargeHookingMod(benchmark::State& state) {
    // Reserves 4 GiB of address space but commits only the console memory in it, so the
    // reservation itself hardly adds to the reported peak.
    platform::MemoryReservation memory = platform::MemoryReservation::reserve(std::size_t{1} << 32);
    if (!memory.valid() || !memory.commit_read_write(0, vantor::rdram_committed_size)) {
        state.SkipWithError("no console memory");
        return;
    }

    // The game: 100 three-instruction functions at ROM 0x1000, in a 64 MiB image.
    testsupport::SyntheticRom rom{std::size_t{64} << 20};
    const auto hosts = game_functions(std::make_index_sequence<hooked_count>{});
    std::vector<vantor::TranslatedFunction> functions;
    // The 12 bytes of code sit at steps of 16, so function i has the section offset 16 * i. The
    // last one, 99, starts at ROM 0x1630.
    for (std::size_t i = 0; i < hooked_count; ++i) {
        const std::string code = big_endian({mips::addiu(mips::v0, mips::a0, 1), mips::jr(mips::ra), mips::nop});
        rom.write(section_rom + 16 * i, {reinterpret_cast<const std::uint8_t*>(code.data()), code.size()});
        functions.push_back({hosts[i], static_cast<std::uint32_t>(16 * i), 12});
    }
    vantor::set_rom_image(rom.bytes());
    // The section points into `functions`, so that vector must be complete by now; adding to it
    // later could move its elements.
    vantor::TranslatedSection section{
        section_rom, section_ram, 16 * hooked_count, functions.data(), functions.size(), nullptr, 0, 0};
    std::uint32_t overlay_index = 0xFFFFFFFFu;
    vantor::overlays::register_section_table(&section, 1, 1, &overlay_index, 1);
    vantor::overlays::init_overlays();
    vantor::overlays::load_overlays(section_rom, section_ram, section.size);

    // The mod: 2,500 functions of 100 instructions, the first 100 hooked at a game function each.
    std::vector<std::uint32_t> body(words_per_function - 2, mips::addiu(mips::v0, mips::v0, 1));
    // Together with the nop after it, this fills the two places that the 98 additions left free.
    body.push_back(mips::jr(mips::ra));
    body.push_back(mips::nop);
    std::string binary;
    testsupport::SymbolFile symbols;
    const std::uint32_t function_size = words_per_function * 4;
    // The section is 2,500 * 400 = 1,000,000 bytes, exactly the length of the code image built
    // below.
    symbols.sections.push_back({.flags = 0,
                                .rom_offset = 0,
                                .vram = 0x80000000,
                                .size = static_cast<std::uint32_t>(mod_functions * function_size),
                                .bss_size = 0,
                                .functions = {},
                                .relocations = {}});
    for (std::size_t i = 0; i < mod_functions; ++i) {
        // Code and symbols grow in step, so the offset of a function matches its place in the
        // image: function 2 starts at byte 800.
        binary += big_endian(body);
        symbols.sections[0].functions.push_back({static_cast<std::uint32_t>(i * function_size), function_size});
    }
    for (std::size_t i = 0; i < hooked_count; ++i) {
        // A hook finds its target by the ROM address of the section and the RAM address of the
        // function, 0x80000A30 for the last one. It must be the exact start of a game function,
        // otherwise the load fails.
        symbols.hooks.push_back(
            {static_cast<std::uint32_t>(i), section_rom, section_ram + static_cast<std::uint32_t>(16 * i), 0});
    }
    const std::vector<std::uint8_t> symbol_bytes = symbols.bytes();

    testsupport::TempDir folder;
    vantor::set_app_folder(folder.path());
    folder.write_file("mods/big/mod_syms.bin",
                      {reinterpret_cast<const char*>(symbol_bytes.data()), symbol_bytes.size()});
    folder.write_file("mods/big/mod_binary.bin", binary);
    // The game id has to be the same here, in add_game and in the game entry, or the load would
    // not match the mod with the game.
    folder.write_file("mods/big/mod.json",
                      R"({"game_id": "velorix", "id": "big", "display_name": "Big", "version": "1.0.0",
                          "authors": ["Me"], "minimum_vantor_version": "0.0.0"})");
    std::filesystem::create_directories(folder / "mod_config");
    vantor::Version version;
    vantor::Version::from_string("1.0.0", version);
    vantor::set_project_version(version);

    mods::ModManager manager;
    manager.add_game("velorix");
    manager.set_mod_list_path(folder / "mods.json");
    manager.set_mod_config_folder(folder / "mod_config");
    std::string param;
    if (manager.open_mod_from_path(folder / "mods" / "big", param, {}, true) != mods::ModOpenError::Good) {
        state.SkipWithError("the mod did not open");
        return;
    }
    // No mods.json has been written, so the mods get the order and state they have without one.
    // This must come before the load, which takes the enabled mods.
    manager.apply_mod_list();
    vantor::GameEntry game;
    game.mod_game_id = "velorix";

    // The timer covers load_enabled_mods and the handling of its result. A load is refused while
    // mods are loaded, so each round has to undo its own before the next, and that is done with
    // the timer stopped.
    for (auto _ : state) {
        std::uint32_t used = 0;
        const std::vector<mods::ModLoadError> errors =
            manager.load_enabled_mods(game, "", memory.data(), mods::mod_load_address, used);
        if (!errors.empty()) {
            state.SkipWithError(errors[0].detail.c_str());
            // SkipWithError does not leave the loop by itself.
            break;
        }
        state.PauseTiming();
        manager.reset_loaded_state();
        state.ResumeTiming();
    }
    // Taken after the loop so that the peak of the loads is included. The 64 MiB ROM image of the
    // setup is part of the figure too.
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_resident_kib()) / 1024.0;
    vantor::set_rom_image({});
}
// The number of rounds is fixed, so the library does not repeat this costly setup while looking
// for a suitable count.
BENCHMARK(BM_LoadLargeHookingMod)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
