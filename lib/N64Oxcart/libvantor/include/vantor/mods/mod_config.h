#pragma once

// Mod configuration files and the save thread that writes mod files in the background.

#include <string>
#include <variant>

namespace vantor::config {
class Config;
}

namespace vantor::mods {

class ModManager;

// Requests to the save thread.
struct ModConfigQueueSaveMod {
    std::string mod_id;  // write this mod's configuration file
};
struct ModConfigQueueSave {};          // write the mod list file
struct ModConfigQueueEnd {};           // stop the thread
struct ModConfigSetLatestGamemode {};  // the latest game mode changed; write the mod list file
using ModConfigQueueMessage =
    std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd, ModConfigSetLatestGamemode>;

// Loads the stored values of a mod's configuration ("mod_config/<mod id>.json"). A file is taken
// only when it is an object whose "mod_id" is `mod_id` and whose "storage" is an object; else the
// store keeps its defaults. The result of Config::load_config.
bool parse_mod_config_storage(const std::string& mod_id, config::Config& config);

// The body of the manager's save thread: runs until it receives ModConfigQueueEnd. It touches
// nothing but the manager, which may be built before the program's other statics.
void mod_config_thread(ModManager& manager);

}  // namespace vantor::mods
