// The EEPROM calls with a save type without an EEPROM end the process.

#include <gtest/gtest.h>

#include "halvane/eeprom.h"
#include "testsupport/death_tests.h"
#include "testsupport/rdram.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/save.h"

namespace {

// Initialised before main, so the death-test style is chosen before the first test runs.
[[maybe_unused]] const bool threadsafe_death_tests = testsupport::use_threadsafe_death_tests();

TEST(EepromFatalPaths, every_call_with_the_sram_save_type_ends_the_process) {
    for (vantor::GameFunction* function :
         {osEepromWrite_vantor, osEepromLongWrite_vantor, osEepromRead_vantor, osEepromLongRead_vantor}) {
        // The whole set-up sits inside the statement, so the folder, the memory and the save state
        // belong to the child process. Save type 3 stands against type 1 in the ordinary EEPROM
        // tests. A call that returned would fail the test, as the child must exit with status 1
        // and print the message.
        EXPECT_EXIT(
            {
                testsupport::TempDir folder;
                testsupport::Rdram rdram;
                vantor::set_app_folder(folder.path());
                vantor::init_saving(rdram.base(), 3, "sram.game");
                vantor::RegisterContext ctx;
                vantor::reset_register_context(ctx);
                ctx.r6 = static_cast<std::int32_t>(0x80100000u);
                function(rdram.base(), &ctx);
            },
            testing::ExitedWithCode(1), "Attempted to use EEPROM saving with other save type");
    }
}

}  // namespace
