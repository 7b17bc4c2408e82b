// The mod list "mods.json" read from a fuzzed file and backup; what was read must read back the
// same once written, and applying the list to three opened mods must leave a whole load order.
// Input: see fuzz_files.h.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <numeric>

#include "fuzz_files.h"
#include "vantor/mods/manager.h"
#include "vantor/mods/mod_list.h"

namespace {

using vantor::mods::IdSet;

// libFuzzer takes the abort as a crash and keeps the input that led to it.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "mod_list fuzz: %s\n", what);
    std::abort();
}

// A manager with the mods a, b (needs c) and c opened, whose saves go nowhere.
vantor::mods::ModManager& opened_mods() {
    // The folder and the manager are built before the lambda that fills them, and statics are
    // destroyed in reverse order, so the manager goes before the folder its mods were opened from.
    static const fuzz::ScratchFolder mods{"mod_list_mods"};
    static vantor::mods::ModManager manager;
    static const bool once = [] {
        manager.add_game("fuzz");
        for (const char* id : {"a", "b", "c"}) {
            // Only "a" is off by default, so the fixture has mods of both kinds.
            nlohmann::json manifest = {{"game_id", "fuzz"},
                                       {"id", id},
                                       {"display_name", id},
                                       {"version", "1.0.0"},
                                       {"authors", {"fuzz"}},
                                       {"minimum_vantor_version", "0.0.0"},
                                       {"enabled_by_default", id[0] != 'a'}};
            // The braces around one string make a JSON array, ["c"], not a plain string.
            if (id[0] == 'b') {
                manifest["dependencies"] = {"c"};
            }
            std::filesystem::create_directories(mods / id);
            fuzz::write_file(mods / id / "mod.json", manifest.dump());
            std::string param;
            if (manager.open_mod_from_path(mods / id, param, {}, true) != vantor::mods::ModOpenError::Good) {
                fail("a mod of the fixture does not open");
            }
        }
        return true;
    }();
    (void)once;
    return manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFolder folder{"mod_list"};
    vantor::mods::ModManager& manager = opened_mods();
    folder.clear();
    const std::filesystem::path path = folder / "mods.json";
    const fuzz::FileAndBackup copies = fuzz::split_file_and_backup(data, size);
    fuzz::write_file_and_backup(path, copies);

    std::string game_mode = "before";
    IdSet enabled;
    std::vector<std::string> order;
    // A list that does not read skips only the round trip; the manager below still gets the same
    // input.
    if (vantor::mods::read_mod_list(path, game_mode, enabled, order)) {
        const std::filesystem::path again = folder / "again.json";
        if (!vantor::mods::write_mod_list(again, game_mode, enabled, order)) {
            fail("the list read could not be written");
        }
        // Fresh variables, so that the comparison cannot succeed on values left from the first
        // read.
        std::string game_mode_again;
        IdSet enabled_again;
        std::vector<std::string> order_again;
        if (!vantor::mods::read_mod_list(again, game_mode_again, enabled_again, order_again) ||
            game_mode_again != game_mode || enabled_again != enabled || order_again != order) {
            fail("the list written does not read back the same");
        }
    }

    // The reader kept broken copies aside; the manager reads the input afresh.
    folder.clear();
    fuzz::write_file_and_backup(path, copies);
    manager.set_mod_list_path(path);
    // The manager lives through all inputs. Without this, mods enabled by an earlier input would
    // still be in the sets, and a failure might not repeat from its input alone.
    manager.enabled_mods.clear();
    manager.auto_enabled_mods.clear();
    manager.apply_mod_list();
    // Sorting a copy accepts every permutation: an order of 2, 0, 1 becomes 0, 1, 2 and passes,
    // while 0, 0, 2 has lost mod 1 and fails.
    std::vector<std::size_t> sorted = manager.mod_order;
    std::ranges::sort(sorted);
    if (sorted != std::vector<std::size_t>{0, 1, 2} || manager.mod_positions.size() != 3) {
        fail("the load order lost or repeated a mod");
    }
    // `mod_positions` must be the inverse of `mod_order`: the order 2, 0, 1 needs position 0 for
    // mod 2, 1 for mod 0 and 2 for mod 1. The check above has proved that the indices are below 3
    // and that there are three positions, so the lookups stay in bounds.
    for (std::size_t position = 0; position < 3; ++position) {
        if (manager.mod_positions[manager.mod_order[position]] != position) {
            fail("a mod's position does not match the load order");
        }
    }
    // The input can list any id, such as "x", but only a, b and c are opened, so no other id may
    // end up enabled.
    for (const std::string& id : manager.enabled_mods) {
        if (!manager.opened_mod_indices.contains(id)) {
            fail("a mod that is not opened was enabled");
        }
    }
    return 0;
}
