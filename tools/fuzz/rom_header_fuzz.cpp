// A fuzzed file offered as the game's ROM (byte orders, header, sizes), and the same bytes found
// as a stored ROM at start-up. Input: the file's bytes.

#include "fuzz_files.h"
#include "vantor/app_folder.h"
#include "vantor/games.h"

namespace {

constexpr char named_game[] = "fuzz.rom.named";
constexpr char nameless_game[] = "fuzz.rom.nameless";

// Both entries share one hash and save type because the same object is changed and registered
// again. The first has an internal name and a size of 0x2000, the second an empty name and size 0.
void register_games() {
    vantor::GameEntry game;
    game.rom_hash = 0x0123456789ABCDEFull;
    game.internal_name = "VXFZ";
    game.display_name = "Fuzzed game";
    game.game_id = named_game;
    game.save_type = 1;
    game.rom_size = 0x2000;
    vantor::register_game(game);
    game.game_id = nameless_game;
    game.internal_name.clear();
    game.rom_size = 0;
    vantor::register_game(game);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFolder folder{"rom"};
    // Runs on the first input only, so later inputs reuse the app folder and the two registered
    // games.
    static const bool once = [] {
        vantor::set_app_folder(folder.path());
        register_games();
        return true;
    }();
    (void)once;
    // Files left by the previous input would otherwise affect this one.
    folder.clear();
    const std::string_view bytes{reinterpret_cast<const char*>(data), size};
    const std::filesystem::path chosen = folder / "chosen.z64";
    fuzz::write_file(chosen, bytes);

    for (const char* game : {named_game, nameless_game}) {
        const vantor::RomValidation result = vantor::select_rom(chosen, game);
        (void)vantor::rom_validation_text(result);
        // Put in place directly, so the start-up path meets these bytes whatever select_rom
        // decided about them.
        fuzz::write_file(vantor::stored_rom_path(game), bytes);
        vantor::check_stored_rom(*vantor::find_game(game));
        vantor::load_stored_rom(game);
    }
    return 0;
}
