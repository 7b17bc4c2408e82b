#pragma once

// The mod list file, "mods.json": the mods the player enabled, the load order and the game mode
// started last, kept from one run to the next. An object of three members, written in this order
// with 4-space indentation and no final line break:
//
//     "enabled_mods": ids the player enabled (auto-enabled mods are not listed), sorted
//     "latest_game_mode": the game mode of the last game start; empty when none
//     "mod_order": the ids of all opened mods, enabled or not, in load order
//
// It is read leniently: a member of another type is passed over with a line on standard error,
// unknown members and a top level that is no object are ignored.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "vantor/mods/manager.h"

namespace vantor::mods {

// Reads the file, or its ".bak" when the file is missing, empty or no JSON (such a file is kept
// aside, with a line on standard error). Adds the enabled ids to `enabled`, replaces `order` and,
// when the member is there, `latest_game_mode` (with "" when it is no string). False, with the
// outputs untouched, when neither copy parses.
bool read_mod_list(const std::filesystem::path& path, std::string& latest_game_mode, IdSet& enabled,
                   std::vector<std::string>& order);

// An array of strings into `out`, all or nothing: false for anything else (`out` is then left
// as it was when `value` is no array, and emptied when an element is no string).
bool read_string_array(const nlohmann::json& value, std::vector<std::string>& out);

// Writes and commits the file, the old one kept as ".bak"; false with the old file in place when
// that fails.
bool write_mod_list(const std::filesystem::path& path, const std::string& latest_game_mode, const IdSet& enabled,
                    const std::vector<std::string>& order);

}  // namespace vantor::mods
