#pragma once

// Mod configuration files and the save thread that writes mod files in the background.

#include <concurrentqueue/blockingconcurrentqueue.h>

#include <cassert>
#include <chrono>
#include <optional>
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
struct ModConfigQueueEnd {};           // write what is pending, then stop the thread
struct ModConfigSetLatestGamemode {};  // the latest game mode changed; write the mod list file
using ModConfigQueueMessage =
    std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd, ModConfigSetLatestGamemode>;
using ModConfigQueue = moodycamel::BlockingConcurrentQueue<ModConfigQueueMessage>;

// The save thread writes once this long has passed without a new request.
inline constexpr std::chrono::milliseconds mod_save_quiet_time{1000};

// How the save thread waits for its next request. The program waits on the queue itself; tests
// put a clock of their own in its place, on which the quiet time passes without a real wait.
class ModSaveClock {
public:
    virtual ~ModSaveClock() = default;
    // Takes the next request into `message`. With a timeout: false when that much time passed
    // without one.
    virtual bool wait(ModConfigQueue& queue, ModConfigQueueMessage& message,
                      std::optional<std::chrono::milliseconds> timeout) = 0;
    // Told after every request put on the queue.
    virtual void queued() {}
};

// The clock of the program: waits on the queue's own semaphore.
ModSaveClock& real_save_clock();

// Loads the stored values of a mod's configuration ("mod_config/<mod id>.json"). A file is taken
// only when it is an object whose "mod_id" is `mod_id` and whose "storage" is an object; else the
// store keeps its defaults. The result of Config::load_config.
bool parse_mod_config_storage(const std::string& mod_id, config::Config& config);

// The body of the manager's save thread. Gathers requests until `mod_save_quiet_time` passes
// without one, then writes each mod configuration asked for and the mod list, from snapshots
// taken under the manager's locks; on ModConfigQueueEnd it writes what it has gathered and
// returns. It touches nothing but the manager, which may be built before the program's other
// statics.
void mod_config_thread(ModManager& manager);

}  // namespace vantor::mods
