// Every test here runs with "VX_DL_LOG" set, which the processor reads once per process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/display_list_harness.h"
#include "testsupport/environment.h"

namespace Zorv {
namespace {

namespace gbi = testsupport::gbi;

// Initialized before main starts the tests, so the variable is set by the time the processor first
// reads it.
const bool logging = testsupport::set_environment("VX_DL_LOG", "1");

std::string line(uint32_t offset, uint32_t w0, uint32_t w1) {
    char text[64];
    std::snprintf(text, sizeof text, "[zorv]   %08X: %08X %08X\n", offset, w0, w1);
    return text;
}

class Logging : public ::testing::Test {
protected:
    Logging() { h.useFamily(GBIFamily::F3DEX2); }

    // The dump goes to stderr, so the capture must enclose the whole run.
    std::string run(uint32_t address, const gbi::Commands& commands) {
        testing::internal::CaptureStderr();
        h.run(address, commands);
        return testing::internal::GetCapturedStderr();
    }

    testsupport::DisplayListHarness h;
};

// Address 0x800000 is the first one past RDRAM. The task stops before any command enters the
// history, so its sixteen slots print as zeros.
TEST_F(Logging, a_task_stopped_before_its_first_command_dumps_an_empty_history) {
    ASSERT_TRUE(logging);
    std::string expected = "[zorv] display list of task 0x00800000 left RDRAM (offset 0x800000), task stopped\n";
    for (int i = 0; i < 16; i++) expected += line(0, 0, 0);
    testing::internal::CaptureStderr();
    h.processor.processTask(0x800000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

// The last sixteen commands, oldest first.
TEST_F(Logging, a_stopped_task_dumps_the_commands_it_ran_last) {
    gbi::Commands commands;
    for (uint32_t i = 0; i < 20; i++) commands += gbi::f3dex2::rdpHalf1(i);
    commands += gbi::f3dex2::displayList(0x900000, false);
    std::string expected = "[zorv] display list of task 0x00001000 left RDRAM (offset 0x900000), task stopped\n";
    // There are 21 commands, so the last sixteen have indices 5 to 20. The branch that left RDRAM
    // is itself the last line, at offset 0x10A0.
    for (uint32_t i = 5; i < 21; i++) expected += line(0x1000 + i * 8, commands[i].w0, commands[i].w1);
    EXPECT_EQ(run(0x1000, commands), expected);
}

// An ordinary end prints neither a message nor the history, although two commands ran.
TEST_F(Logging, a_task_that_ends_dumps_nothing) {
    EXPECT_EQ(run(0x1000, {gbi::f3dex2::rdpHalf1(1), gbi::f3dex2::endDisplayList()}), "");
}

}  // namespace
}  // namespace Zorv
