#pragma once

// A fresh application folder with an empty "mods" folder, a fresh mod manager that knows the game
// "velorix", and writers of folder mods and packed mods.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/mods/manager.h"
#include "zip_writer.h"

namespace mod_test {

inline constexpr char game[] = "velorix";

inline nlohmann::json manifest(const std::string& id, const std::string& game_id = game) {
    return {{"game_id", game_id}, {"id", id},          {"display_name", "Mod " + id},
            {"version", "1.2.3"}, {"authors", {"Me"}}, {"minimum_vantor_version", "0.1.0"}};
}

class ModFolderTest : public ::testing::Test {
protected:
    ModFolderTest() {
        vantor::set_app_folder(folder.path());
        std::filesystem::create_directories(mods_folder());
        manager.add_game(game);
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

    vantor::mods::ModOpenError open(const std::filesystem::path& path, std::string& param,
                                    const std::vector<std::size_t>& types = {}, bool requires_manifest = true) {
        return manager.open_mod_from_path(path, param, types, requires_manifest);
    }

    testsupport::TempDir folder;
    vantor::mods::ModManager manager;
};

}  // namespace mod_test
