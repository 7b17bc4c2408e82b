// The save file (a 4-Kbit EEPROM's 512 bytes) loaded from a fuzzed file and backup. Input: see
// fuzz_files.h.

#include <cstdlib>
#include <vector>

#include "fuzz_files.h"
#include "vantor/app_folder.h"
#include "vantor/runtime.h"
#include "vantor/save.h"

namespace {

constexpr std::uint32_t buffer_address = 0x80000000;

std::vector<std::uint8_t>& rdram() {
    static std::vector<std::uint8_t> memory(0x1000);
    return memory;
}

// The save thread must be gone before the process's static objects are.
void stop_saving() {
    vantor::exit_flag = true;
    vantor::join_save_thread();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFolder folder{"save"};
    static const bool once = [] {
        vantor::set_app_folder(folder.path());
        vantor::init_saving(rdram().data(), 1, "fuzz.game");
        std::atexit(stop_saving);
        return true;
    }();
    (void)once;
    folder.clear();
    std::filesystem::create_directory(folder / "saves");
    fuzz::write_file_and_backup(vantor::get_save_file_path(), fuzz::split_file_and_backup(data, size));

    vantor::read_save_file();
    vantor::save_read(rdram().data(), buffer_address, 0, 512);
    return 0;
}
