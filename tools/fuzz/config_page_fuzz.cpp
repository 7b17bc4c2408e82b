// A configuration page and a mod configuration read from a fuzzed file and backup, then saved
// back. Input: see fuzz_files.h.

#include <nlohmann/json.hpp>

#include "fuzz_files.h"
#include "vantor/app_folder.h"
#include "vantor/config/config.h"
#include "vantor/runtime.h"

namespace {

using namespace vantor::config;

void add_options(Config& config) {
    // The values have a gap: 0, 1 and 7 name choices, while a 3 in the input names none.
    const std::vector<EnumChoice> choices{{0, "Off", "Off"}, {1, "On", "On"}, {7, "Auto", "Auto"}};
    config.add_enum_option("mode", "Mode", "", choices, 1);
    config.add_number_option("rate", "Rate", "", 30.0, 240.0, 1.0, 0, false, 60.0);
    config.add_number_option("zoom", "Zoom", "", 0.0, 10.0, 0.1, 2, true, 1.5);
    config.add_bool_option("blur", "Blur", "", false);
    config.add_option({"name", "Name", "", false, ConfigOptionType::String, StringOptionData{"none"}});
    config.add_disabled_from_rule("blur", "mode", 0);
    config.add_hidden_from_rule("zoom", "mode", 0, 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFolder folder{"config"};
    // The app folder and version are set for the whole process, so the lambda does it on the first
    // input only. It uses `folder`, which therefore has to be declared above it.
    static const bool once = [] {
        vantor::set_app_folder(folder.path());
        vantor::set_project_version({0, 1, 0, ""});
        return true;
    }();
    (void)once;
    folder.clear();
    // The clear above removed this folder too, and write_file makes no parent folders.
    std::filesystem::create_directory(folder / "mod_config");
    const fuzz::FileAndBackup copies = fuzz::split_file_and_backup(data, size);

    fuzz::write_file_and_backup(folder / "graphics.json", copies);
    Config page{"Graphics", "graphics", true};
    add_options(page);
    page.load_config();
    // 90 lies inside the option's range of 30 to 240 and differs from its default of 60.
    page.set_option_value("rate", 90.0);
    page.apply_changes();

    fuzz::write_file_and_backup(folder / "mod_config" / "fuzz.mod.json", copies);
    Config mod;
    mod.set_id("fuzz.mod");
    mod.set_mod_version("1.0.0");
    add_options(mod);
    // Accepts only a document whose "mod_id" is this mod's. On a document that is not an object
    // `find` gives `end()`, and an id that is a number compares unequal, so neither throws.
    mod.load_config([](const nlohmann::json& document) {
        const auto id = document.find("mod_id");
        return id != document.end() && *id == "fuzz.mod";
    });
    mod.save_config(mod.to_json());
    return 0;
}
