// Save memory reached with a save type that does not have it ends the process.

#include <gtest/gtest.h>

#include "storage_fixture.h"
#include "testsupport/death_tests.h"
#include "vantor/pi.h"

namespace {

[[maybe_unused]] const bool threadsafe_death_tests = testsupport::use_threadsafe_death_tests();

using storage_test::SavingTest;

TEST_F(SavingTest, sram_dma_with_an_eeprom_save_type_is_fatal) {
    for (const std::uint32_t direction : {0u, 1u}) {
        EXPECT_EXIT(
            {
                start_saving(1);
                vantor::do_dma(rdram.base(), 0x80010000, 0x80100000, vantor::pi_sram_base, 4, direction);
            },
            testing::ExitedWithCode(1), "Attempted to use SRAM saving with other save type")
            << direction;
    }
}

}  // namespace
