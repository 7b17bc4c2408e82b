#include "vantor/mods/mod_config.h"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/thread.h"
#include "vantor/config/config.h"
#include "vantor/json_file.h"
#include "vantor/mods/manager.h"
#include "vantor/mods/mod_list.h"

namespace vantor::mods {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class QueueClock final : public ModSaveClock {
public:
    bool wait(ModConfigQueue& queue, ModConfigQueueMessage& message,
              std::optional<std::chrono::milliseconds> timeout) override {
        if (!timeout) {
            queue.wait_dequeue(message);
            return true;
        }
        return queue.wait_dequeue_timed(message, *timeout);
    }
};

// What the save thread has gathered since it last wrote.
struct PendingSaves {
    IdSet mod_ids;  // configurations to write
    bool mod_list = false;
    bool active = true;

    void take(ModConfigQueueMessage& message) {
        if (auto* save_mod = std::get_if<ModConfigQueueSaveMod>(&message)) {
            mod_ids.insert(std::move(save_mod->mod_id));
        } else if (std::holds_alternative<ModConfigQueueEnd>(message)) {
            active = false;
        } else {
            mod_list = true;
        }
    }
};

// A configuration as it was when the write began, with its own path: a rescan may destroy the
// store while the file is written.
struct ConfigSnapshot {
    fs::path path;
    json document;
};

void write_pending(ModManager& manager, PendingSaves& pending) {
    if (pending.mod_ids.empty() && !pending.mod_list) {
        return;
    }
    std::vector<ConfigSnapshot> snapshots;
    fs::path list_path;
    std::string game_mode;
    IdSet enabled;
    std::vector<std::string> order;
    {
        std::lock_guard lock{manager.mutex};
        for (const std::string& mod_id : pending.mod_ids) {
            const auto found = manager.opened_mod_indices.find(mod_id);
            // Without a folder (a manager that was never pointed at one) nothing is written.
            if (found == manager.opened_mod_indices.end() || manager.mod_config_folder.empty()) {
                continue;
            }
            const config::Config& config = manager.opened_mods[found->second].config;
            const std::string file_name = config.file_name();
            std::lock_guard config_lock{manager.config_mutex};
            snapshots.push_back(
                {manager.mod_config_folder / fs::path{std::u8string{file_name.begin(), file_name.end()}},
                 config.to_json()});
        }
        if (pending.mod_list) {
            list_path = manager.mod_list_path;
            game_mode = manager.latest_game_mode;
            enabled = manager.enabled_mods;
            order.reserve(manager.mod_order.size());
            for (const std::size_t index : manager.mod_order) {
                order.push_back(manager.opened_mods[index].manifest.mod_id);
            }
        }
    }
    pending.mod_ids.clear();
    const bool write_list = std::exchange(pending.mod_list, false);

    // A failed write is not retried: the next request writes the file again.
    for (const ConfigSnapshot& snapshot : snapshots) {
        write_json_file(snapshot.path, snapshot.document);
    }
    if (write_list && !list_path.empty()) {
        write_mod_list(list_path, game_mode, enabled, order);
    }
}

}  // namespace

ModSaveClock& real_save_clock() {
    static QueueClock clock;
    return clock;
}

bool parse_mod_config_storage(const std::string& mod_id, config::Config& config) {
    return config.load_config([mod_id](const json& document) {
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
    PendingSaves pending;
    ModConfigQueueMessage message;
    while (pending.active) {
        manager.save_clock.wait(manager.save_queue, message, std::nullopt);
        pending.take(message);
        while (pending.active) {
            if (!manager.save_clock.wait(manager.save_queue, message, mod_save_quiet_time)) {
                write_pending(manager, pending);
                break;
            }
            pending.take(message);
        }
    }
    // The end request comes at exit: what was gathered before it must still reach the disk.
    write_pending(manager, pending);
}

}  // namespace vantor::mods
