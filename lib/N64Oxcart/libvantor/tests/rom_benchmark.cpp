// Choosing and loading a cartridge image: one read, the byte-order fix in place, one digest pass.

#include <benchmark/benchmark.h>

#include "testsupport/synthetic_rom.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/games.h"

namespace {

constexpr std::size_t rom_size = 16u << 20;  // the largest cartridges of the console's time
constexpr char game_id[] = "bench.rom.game";

// Does the untimed set-up: registers the game, stores its right image, and writes a second file to
// be refused. The folder is declared before the path built from it.
struct RomFiles {
    RomFiles() {
        vantor::set_app_folder(folder.path());
        vantor::GameEntry game;
        game.display_name = "Benchmark Game";
        game.game_id = game_id;
        game.internal_name = "BENCH";
        game.rom_hash = rom.digest();
        vantor::register_game(game);
        vantor::select_rom(rom.write_file(folder / "right.z64"), game_id);
        // Changing a word after the digest was registered keeps the header name but makes the hash
        // differ, so the selection is refused only once the whole image is digested.
        rom.write_u32(0x1000, 0).write_file(swapped_other_version, testsupport::RomByteOrder::swapped16);
    }
    testsupport::TempDir folder;
    testsupport::SyntheticRom rom = testsupport::SyntheticRom{rom_size, 3}.set_name("BENCH");
    std::filesystem::path swapped_other_version = folder / "other.v64";
};

RomFiles& files() {
    // Built at first use and shared, so the set-up runs once whichever benchmark comes first.
    static RomFiles instance;
    return instance;
}

void select_swapped_rom(benchmark::State& state) {
    RomFiles& f = files();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantor::select_rom(f.swapped_other_version, game_id));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rom_size));
}
BENCHMARK(select_swapped_rom)->Unit(benchmark::kMillisecond);

void load_stored_rom(benchmark::State& state) {
    // Called for its set-up alone; when this benchmark runs by itself, nothing else registers the
    // game or stores its image.
    files();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantor::load_stored_rom(game_id));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rom_size));
}
BENCHMARK(load_stored_rom)->Unit(benchmark::kMillisecond);

}  // namespace
