#include "vantor/mods/mod_list.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <numeric>

#include "mod_lines.h"
#include "vantor/json_file.h"

namespace vantor::mods {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A member that is there but of no use says so, as the next write replaces it.
void report_member(const fs::path& path, const char* key, const char* consequence) {
    std::fprintf(stderr, "[mods] %s: \"%s\" %s\n", display_text(path).c_str(), key, consequence);
}

}  // namespace

bool read_string_array(const json& value, std::vector<std::string>& out) {
    if (!value.is_array()) {
        return false;
    }
    out.clear();
    for (const json& element : value) {
        if (!element.is_string()) {
            out.clear();
            return false;
        }
        out.push_back(element.get<std::string>());
    }
    return true;
}

bool read_mod_list(const fs::path& path, std::string& latest_game_mode, IdSet& enabled,
                   std::vector<std::string>& order) {
    json document;
    if (!read_json_file(path, "[mods]", "enabling only the mods that are enabled by default", {}, document)) {
        return false;
    }
    if (!document.is_object()) {
        // Read as a list without members, which the next write replaces; but said.
        std::fprintf(stderr, "[mods] %s holds %s, not a JSON object; no mod list is read from it\n",
                     display_text(path).c_str(), document.type_name());
        return true;
    }
    if (const auto member = document.find("enabled_mods"); member != document.end()) {
        std::vector<std::string> ids;
        if (read_string_array(*member, ids)) {
            enabled.insert(ids.begin(), ids.end());
        } else {
            report_member(path, "enabled_mods", "is not an array of strings; it enables no mod");
        }
    }
    if (const auto member = document.find("mod_order");
        member != document.end() && !read_string_array(*member, order)) {
        report_member(path, "mod_order", "is not an array of strings; the mods keep the order they were found in");
    }
    if (const auto member = document.find("latest_game_mode"); member != document.end()) {
        if (member->is_string()) {
            latest_game_mode = member->get<std::string>();
        } else {
            latest_game_mode.clear();
            report_member(path, "latest_game_mode", "is not a string; no game mode was started last");
        }
    }
    return true;
}

bool write_mod_list(const fs::path& path, const std::string& latest_game_mode, const IdSet& enabled,
                    const std::vector<std::string>& order) {
    // Sorted, so the file changes only when the set does.
    std::vector<std::string> enabled_ids(enabled.begin(), enabled.end());
    std::ranges::sort(enabled_ids);
    json document = json::object();
    document["enabled_mods"] = std::move(enabled_ids);
    document["latest_game_mode"] = latest_game_mode;
    document["mod_order"] = order;
    return write_json_file(path, document);
}

void ModManager::apply_mod_list() {
    IdSet listed_enabled;
    std::vector<std::string> listed_order;
    std::string game_mode = latest_game_mode;  // changed only under the global mod mutex, which our caller holds
    if (!mod_list_path.empty()) {
        read_mod_list(mod_list_path, game_mode, listed_enabled, listed_order);
    }

    // The save thread reads all of this under `mutex`; it sees the list applied whole or not at all.
    std::lock_guard lock{mutex};
    const std::size_t count = opened_mods.size();
    // Mods the file does not list keep their scan order and come first.
    std::vector<std::size_t> keys(count);
    std::iota(keys.begin(), keys.end(), std::size_t{0});
    std::vector<bool> listed(count, false);
    for (std::size_t position = 0; position < listed_order.size(); ++position) {
        if (const auto found = opened_mod_indices.find(listed_order[position]); found != opened_mod_indices.end()) {
            keys[found->second] = count + position;
            listed[found->second] = true;
        }
    }
    mod_order.resize(count);
    std::iota(mod_order.begin(), mod_order.end(), std::size_t{0});
    std::ranges::sort(mod_order, {}, [&keys](std::size_t index) { return keys[index]; });
    rebuild_mod_positions();
    latest_game_mode = std::move(game_mode);

    for (std::size_t index = 0; index < count; ++index) {
        const ModManifest& manifest = opened_mods[index].manifest;
        if (listed_enabled.contains(manifest.mod_id) || (!listed[index] && manifest.enabled_by_default)) {
            enable_locked(manifest.mod_id, true, false);
        }
    }
}

}  // namespace vantor::mods
