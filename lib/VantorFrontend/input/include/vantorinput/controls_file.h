#pragma once

// "controls.json": every binding profile and the links from known controllers to profiles.
// Written through the safe file writing of libvantor (a temporary file, the old file kept as
// ".bak"); read from the file, or from its backup when the file cannot be opened or parsed. A file
// that does not parse is kept aside (as "controls.json.broken<n>") with a line on standard error.
//
// A value of the wrong JSON type, or an enumeration out of its range, never ends the program: the
// element it belongs to is skipped (a profile or controller entry) or takes its defaults (a
// binding), with a line on standard error. The two built-in single-player profiles always end with bindings, from the file or
// from the defaults, so the menu inputs stay reachable.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>

#include "vantorinput/game_input.h"

namespace vantorinput {

class InputStore;

inline constexpr int controls_file_version = 3;

// The program's store. The load creates the built-in profiles first; true when a file was read
// and, for the current form, held a "profiles" and a "controllers" array.
bool load_input_profiles(const std::filesystem::path& path);
bool save_input_profiles(const std::filesystem::path& path);
bool load_profile_mappings(const nlohmann::json& object, int32_t profile, InputDevice device, const char* member);

// The same over a given store.
bool load_input_profiles(InputStore& store, const std::filesystem::path& path);
bool save_input_profiles(const InputStore& store, const std::filesystem::path& path);
// Reads the mappings object `member` of `object` into the profile; inputs it lacks or holds in a
// wrong form take the device's defaults. False, changing nothing, when there is no such member.
bool load_profile_mappings(InputStore& store, const nlohmann::json& object, int32_t profile, InputDevice device,
                           const char* member);

// One JSON value from the file, else from its backup; text after the first value is not read, and
// bytes that are not UTF-8 read as U+FFFD.
bool read_json_file(const std::filesystem::path& path, nlohmann::json& value);
// Four-space indentation, members sorted; invalid UTF-8 in texts is written as U+FFFD.
bool write_json_file(const std::filesystem::path& path, const nlohmann::json& value);

}  // namespace vantorinput
