#pragma once

// A fresh application folder with empty "mods" and "mod_config" folders, a fresh mod manager that
// knows the game "velorix", keeps its files there and saves on a clock of the test's, and writers
// of folder mods and packed mods.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_save_clock.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/mods.h"
#include "vantor/mods/manager.h"
#include "zip_writer.h"

namespace mod_test {

inline constexpr char game[] = "velorix";

inline nlohmann::json manifest(const std::string& id, const std::string& game_id = game) {
    return {{"game_id", game_id}, {"id", id},          {"display_name", "Mod " + id},
            {"version", "1.2.3"}, {"authors", {"Me"}}, {"minimum_vantor_version", "0.1.0"}};
}

// After a test of the program's manager: its mods closed and unloaded, and its files pointed
// nowhere, so that a save still gathering does not land in the next test's folder.
inline void close_program_mods() {
    std::lock_guard lock{vantor::mods::mod_mutex()};
    vantor::mods::manager().loaded_mod_indices.clear();
    vantor::mods::manager().close_all_mods();
    vantor::mods::manager().set_mod_list_path({});
    vantor::mods::manager().set_mod_config_folder({});
}

class ModFolderTest : public ::testing::Test {
protected:
    ModFolderTest() {
        vantor::set_app_folder(folder.path());
        std::filesystem::create_directories(mods_folder());
        std::filesystem::create_directories(folder / "mod_config");
        manager.add_game(game);
        manager.set_mod_list_path(folder / "mods.json");
        manager.set_mod_config_folder(folder / "mod_config");
    }

    std::filesystem::path mods_folder() const { return folder / "mods"; }

    // A folder in "mods" holding the named files.
    std::filesystem::path write_folder_mod(const std::string& name,
                                           const std::vector<std::pair<std::string, std::string>>& files) const {
        for (const auto& [file, contents] : files) {
            folder.write_file(std::filesystem::path{"mods"} / name / file, contents);
        }
        std::filesystem::create_directories(mods_folder() / name);
        return mods_folder() / name;
    }

    std::filesystem::path write_packed_mod(const std::string& name, const std::vector<ziptest::Member>& members) const {
        return folder.write_file(std::filesystem::path{"mods"} / name,
                                 ziptest::as_text(ziptest::write_archive(members)));
    }

    // Writes and opens a folder mod of `document` (a manifest) with the named files; its index.
    std::size_t add_manifest_mod(const nlohmann::json& document,
                                 std::vector<std::pair<std::string, std::string>> files = {}) {
        files.emplace_back("mod.json", document.dump());
        std::string param;
        const vantor::mods::ModOpenError error =
            open(write_folder_mod(document.at("id").get<std::string>(), files), param);
        EXPECT_EQ(error, vantor::mods::ModOpenError::Good) << param;
        return manager.opened_mods.size() - 1;
    }

    // A mod that requires `needs` and optionally uses `uses`.
    std::size_t add_mod(const std::string& id, const std::vector<std::string>& needs = {},
                        const std::vector<std::string>& uses = {}) {
        nlohmann::json document = manifest(id);
        document["dependencies"] = needs;
        document["optional_dependencies"] = uses;
        return add_manifest_mod(document);
    }

    // The ids of the opened mods in load order.
    std::vector<std::string> load_order() const {
        std::vector<std::string> ids;
        for (const std::size_t index : manager.mod_order) {
            ids.push_back(manager.opened_mods[index].manifest.mod_id);
        }
        return ids;
    }

    vantor::mods::ModOpenError open(const std::filesystem::path& path, std::string& param,
                                    const std::vector<std::size_t>& types = {}, bool requires_manifest = true) {
        return manager.open_mod_from_path(path, param, types, requires_manifest);
    }

    testsupport::TempDir folder;
    FakeSaveClock clock;  // outlives the manager's save thread
    vantor::mods::ModManager manager{clock};
};

}  // namespace mod_test
