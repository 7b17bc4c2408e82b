// The mod save thread on the test's clock: requests gathered until a quiet second, the files it
// writes from snapshots, and its last write at the end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "file_faults.h"
#include "mod_fixture.h"
#include "vantor/runtime.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mod_test::manifest;
using vantor::mods::ModConfigQueueSave;
using vantor::mods::ModConfigQueueSaveMod;

// Queues save requests on `manager`, moves time by hand with `clock.advance`, and then looks at
// the files under `folder`. Two mods, "a" and "b", each with a numeric option "speed", are set up
// for each test. Some tests install a file fault hook that is called at the steps of a write; it
// returns false so the step goes ahead, and serves to observe or to interfere at that moment. The
// hook refers to the test's own variables, so the destructor removes it before the base class is
// torn down.
class ModSaveThread : public mod_test::ModFolderTest {
protected:
    ModSaveThread() {
        vantor::set_project_version({0, 1, 0, ""});
        for (const char* id : {"a", "b"}) {
            nlohmann::json document = manifest(id);
            // The innermost extra braces make "options" an array holding one object; without them
            // nlohmann::json would build a single object with the keys id, name and type.
            document["config_schema"] = {{"options", {{{"id", "speed"}, {"name", "Speed"}, {"type", "Number"}}}}};
            add_manifest_mod(document);
        }
    }
    ~ModSaveThread() override { vantor::set_file_fault({}); }

    nlohmann::json read_json(const fs::path& name) const {
        return nlohmann::json::parse(testsupport::read_file(folder / name));
    }
};

TEST_F(ModSaveThread, gathers_a_burst_into_one_write_a_quiet_second_after_the_last_request) {
    // The requests fall at 0, 500 and 1000 ms, and each restarts the wait, so the write is due at
    // 2000 ms. The loop ends at 1500 ms; 499 ms more must still show no file.
    for (int request = 0; request < 3; ++request) {
        manager.queue_message(ModConfigQueueSave{});
        clock.advance(500ms);
    }
    clock.advance(499ms);
    EXPECT_FALSE(fs::exists(folder / "mods.json")) << clock.now().count();
    clock.advance(1ms);
    ASSERT_TRUE(fs::exists(folder / "mods.json")) << clock.now().count();
    EXPECT_FALSE(fs::exists(folder / "mods.json.bak")) << "written more than once";
    EXPECT_EQ(read_json("mods.json")["mod_order"], (nlohmann::json{"a", "b"}));

    // The next request starts a new gathering.
    manager.set_latest_game_mode("Championship");
    // No message is queued for this change: setting the game mode asks for the save itself.
    clock.advance(1000ms);
    EXPECT_EQ(read_json("mods.json")["latest_game_mode"], "Championship");
}

TEST_F(ModSaveThread, writes_the_configurations_asked_for_before_the_mod_list) {
    // The hook fills `committed` while files are being saved, away from the test's own thread,
    // hence the lock.
    std::mutex seen_mutex;
    std::vector<std::string> committed;
    // Each commit renames its temporary file into place; what is still to be renamed shows the order.
    vantor::set_file_fault([&](vantor::FileStep step) {
        if (step == vantor::FileStep::rename) {
            std::lock_guard lock{seen_mutex};
            // If two temporary files existed at once, a name would be recorded twice. The exact
            // list expected below therefore also shows that one file is renamed before the next is
            // prepared.
            for (const char* name : {"mod_config/a.json", "mod_config/b.json", "mods.json"}) {
                if (fs::exists(folder / (std::string{name} + ".temp"))) {
                    committed.emplace_back(name);
                }
            }
        }
        return false;
    });
    manager.opened_mods[0].config.set_option_value("speed", 2.0);
    // The list is asked for first on purpose: the order of writing must not follow the order of
    // the requests. "nobody" is not an open mod and must leave no file.
    manager.queue_message(ModConfigQueueSave{});
    manager.queue_message(ModConfigQueueSaveMod{"a"});
    manager.queue_message(ModConfigQueueSaveMod{"nobody"});
    clock.advance(1000ms);

    EXPECT_EQ(committed, (std::vector<std::string>{"mod_config/a.json", "mods.json"}));
    EXPECT_FALSE(fs::exists(folder / "mod_config/b.json"));
    EXPECT_FALSE(fs::exists(folder / "mod_config/nobody.json"));
    EXPECT_EQ(
        read_json("mod_config/a.json"),
        (nlohmann::json{
            {"mod_id", "a"}, {"mod_version", "1.2.3"}, {"vantor_version", "0.1.0"}, {"storage", {{"speed", 2}}}}));
}

TEST_F(ModSaveThread, a_rescan_while_it_writes_takes_no_store_from_under_it) {
    manager.opened_mods[0].config.set_option_value("speed", 3.0);
    manager.opened_mods[1].config.set_option_value("speed", 4.0);
    vantor::set_file_fault([this](vantor::FileStep step) {
        // The check for an empty list makes this happen once, at the first write. The second file
        // must still get its value, so both contents have to be taken before any writing starts.
        if (step == vantor::FileStep::write && !manager.opened_mods.empty()) {
            manager.close_all_mods();  // the stores are gone before either file is written
        }
        return false;
    });
    manager.queue_message(ModConfigQueueSaveMod{"a"});
    manager.queue_message(ModConfigQueueSaveMod{"b"});
    clock.advance(1000ms);
    EXPECT_TRUE(manager.opened_mods.empty());
    EXPECT_EQ(read_json("mod_config/a.json")["storage"]["speed"], 3);
    EXPECT_EQ(read_json("mod_config/b.json")["storage"]["speed"], 4);
}

TEST_F(ModSaveThread, ends_only_after_writing_what_it_has_gathered) {
    manager.queue_message(ModConfigQueueSaveMod{"b"});
    manager.enable_mod("a", true, true);
    manager.stop_save_thread();
    // The clock has not moved, so the quiet second never passed and both files come from the stop
    // itself. `enable_mod` asked for the list without a message.
    EXPECT_EQ(clock.now(), 0ms);
    EXPECT_EQ(read_json("mods.json")["enabled_mods"], nlohmann::json{"a"});
    EXPECT_TRUE(fs::exists(folder / "mod_config/b.json"));

    // Requests after the end are not written; stopping again does nothing.
    manager.queue_message(ModConfigQueueSaveMod{"a"});
    manager.stop_save_thread();
    EXPECT_FALSE(fs::exists(folder / "mod_config/a.json"));
}

}  // namespace
