#pragma once

// A running save memory in a fresh application folder: the save thread is started for each test
// and stopped (flushing what is pending) at its end.

#include <gtest/gtest.h>

#include "testsupport/rdram.h"
#include "testsupport/temp_dir.h"
#include "testsupport/waiting.h"
#include "vantor/app_folder.h"
#include "vantor/runtime.h"
#include "vantor/save.h"

namespace storage_test {

inline constexpr char game_id[] = "test.game";

class SavingTest : public testsupport::RdramTest {
protected:
    void start_saving(int save_type) {
        vantor::set_app_folder(folder.path());
        vantor::init_saving(rdram.base(), save_type, game_id);
        started = true;
    }
    void stop_saving() {
        if (started) {
            vantor::exit_flag = true;
            vantor::join_save_thread();
            vantor::exit_flag = false;
            started = false;
        }
    }
    void TearDown() override { stop_saving(); }

    std::filesystem::path save_file() const { return folder / "saves" / "test.game.bin"; }

    // Waits until the save thread has written the file `writes` times in all.
    template <typename Count>
    static bool wait_for(Count count, std::uint64_t writes) {
        return testsupport::wait_until([&] { return count() >= writes; });
    }

    testsupport::TempDir folder;
    bool started = false;
};

}  // namespace storage_test
