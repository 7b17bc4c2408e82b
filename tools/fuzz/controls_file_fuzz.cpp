// The controls file read from a fuzzed file and backup into fresh stores, then saved back.
// Input: see fuzz_files.h.

#include "fuzz_files.h"
#include "vantorinput/controls_file.h"
#include "vantorinput/input_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFolder folder{"controls"};
    folder.clear();
    const std::filesystem::path path = folder / "controls.json";
    fuzz::write_file_and_backup(path, fuzz::split_file_and_backup(data, size));

    vantorinput::DefaultMappings defaults;
    vantorinput::InputStore store{defaults};
    vantorinput::load_input_profiles(store, path);
    vantorinput::save_input_profiles(store, path);
    return 0;
}
