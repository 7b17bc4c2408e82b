#include "vantor/mods/mod_config.h"

#include <nlohmann/json.hpp>

#include "platform/thread.h"
#include "vantor/config/config.h"
#include "vantor/mods/manager.h"

namespace vantor::mods {

bool parse_mod_config_storage(const std::string& mod_id, config::Config& config) {
    return config.load_config([mod_id](const nlohmann::json& document) {
        if (!document.is_object()) {
            return false;
        }
        const auto stored_id = document.find("mod_id");
        const auto storage = document.find("storage");
        return stored_id != document.end() && stored_id->is_string() &&
               stored_id->get_ref<const std::string&>() == mod_id && storage != document.end() && storage->is_object();
    });
}

void mod_config_thread(ModManager& manager) {
    platform::set_current_thread_name("Mod Config Save");
    // Only the end request has a sender so far; requests to write files are taken and dropped.
    ModConfigQueueMessage message;
    do {
        manager.save_queue.wait_dequeue(message);
    } while (!std::holds_alternative<ModConfigQueueEnd>(message));
}

}  // namespace vantor::mods
