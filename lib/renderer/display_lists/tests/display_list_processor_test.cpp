/*
 * Runs small display lists from emulated RDRAM and checks which commands ran, what went to stderr
 * and what state was left. The fixture puts two handlers into the F3DEX2 table, and the values
 * that record appends to ran trace the path control took. Stderr is captured around each run, so
 * an expected empty string also proves that the task ended without a complaint. Tests that alter
 * global tables save them first and put them back after the run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/display_list_harness.h"
#include "zorv/gbi_database.h"
#include "zorv/gbi_handlers.h"
#include "zorv/rsp.h"

namespace Zorv {
namespace {

namespace gbi = testsupport::gbi;
using testsupport::DisplayListHarness;
using testsupport::GBICommand;

// Commands that a test installs at opcodes no family uses: one that records its w1, and one
// that runs itself again.
std::vector<uint32_t> ran;
void record(State&, DisplayListCommand*& cursor) { ran.push_back(cursor->w1); }
void repeat(State&, DisplayListCommand*& cursor) {
    ran.push_back(0);
    // The loop steps forward after a handler, so going back one command lands on this one again.
    cursor--;
}
constexpr uint8_t recordOpcode = 0x42;
constexpr uint8_t repeatOpcode = 0x43;
GBICommand recorded(uint32_t w1) { return gbi::command(recordOpcode, 0, w1); }

class Processor : public ::testing::Test {
protected:
    Processor() {
        // The vector is global and would otherwise still hold what the previous test recorded.
        ran.clear();
        h.useFamily(GBIFamily::F3DEX2);
        table().handlers[recordOpcode] = record;
        table().handlers[repeatOpcode] = repeat;
    }

    GBI& table() { return h.processor.gbiManager.record(GBIFamily::F3DEX2); }

    std::string run(uint32_t address, const gbi::Commands& commands) {
        testing::internal::CaptureStderr();
        h.run(address, commands);
        return testing::internal::GetCapturedStderr();
    }

    // For lists that already lie in RDRAM; nothing is written first.
    std::string runAt(uint32_t address) {
        testing::internal::CaptureStderr();
        h.processor.processTask(address);
        return testing::internal::GetCapturedStderr();
    }

    DisplayListHarness h;
};

TEST_F(Processor, commands_run_only_inside_rdram) {
    struct Case {
        uint32_t start;
        // Counts only commands that reach record; the no-ops passed on the way do not show.
        size_t commandsRun;
        const char* printed;
    };
    const Case cases[] = {
        {0x7FFFF8, 1, "[zorv] display list of task 0x007FFFF8 left RDRAM (offset 0x800000), task stopped\n"},
        {0x800000, 0, "[zorv] display list of task 0x00800000 left RDRAM (offset 0x800000), task stopped\n"},
        {0x3FFFFF8, 0, "[zorv] display list of task 0x03FFFFF8 left RDRAM (offset 0x3FFFFF8), task stopped\n"},
        // A megabyte of zeros, F3DEX2's G_NOOP, up to the last command.
        {0x700000, 1, "[zorv] display list of task 0x00700000 left RDRAM (offset 0x800000), task stopped\n"},
    };
    // The last command that fits in RDRAM. The first and fourth cases both reach it, one directly
    // and one across the zeros.
    h.rdram.writeCommands(0x7FFFF8, std::vector{recorded(1)});
    for (const Case& c : cases) {
        ran.clear();
        EXPECT_EQ(runAt(c.start), c.printed);
        EXPECT_EQ(ran.size(), c.commandsRun);
    }
    ran.clear();
    // With a no-op in the last place, the 32 commands from 0x7FFF00 record nothing, yet running
    // off the end still stops the task.
    h.rdram.writeCommands(0x7FFFF8, std::vector{gbi::f3dex2::noop()});
    EXPECT_EQ(runAt(0x7FFF00), "[zorv] display list of task 0x007FFF00 left RDRAM (offset 0x800000), task stopped\n");
    EXPECT_TRUE(ran.empty());
}

TEST_F(Processor, a_display_list_at_address_0_runs_nothing_but_is_counted) {
    // Memory at address 0 holds zeros, so a list that did run there would be recorded through
    // opcode 0.
    table().handlers[0x00] = record;
    EXPECT_EQ(runAt(0), "");
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(h.state.displayListCounter, 1u);
    EXPECT_EQ(h.state.displayListAddress, 0u);
}

TEST_F(Processor, commands_without_a_handler_are_skipped) {
    EXPECT_EQ(
        run(0x1000, {recorded(1), gbi::command(0x99, 0, 0), recorded(2), gbi::f3dex2::endDisplayList(), recorded(3)}),
        "");
    EXPECT_EQ(ran, (std::vector<uint32_t>{1, 2}));
}

// A call returns after itself; a branch does not push, so its list returns to the caller of the
// list that branched; G_ENDDL at the outermost level ends the task.
TEST_F(Processor, calls_return_and_branches_do_not) {
    // Segment 6 starts at 0x1000, so the call to 0x06001000 below lands at 0x2000.
    h.state.rsp->setSegment(6, 0x1000);
    // Each recorded(0) stands behind a branch or an end, where control must not arrive; a 0 in ran
    // would betray it.
    h.rdram.writeCommands(0x2000, std::vector{recorded(2), gbi::f3dex2::displayList(0x3000, false), recorded(0)});
    h.rdram.writeCommands(0x3000, std::vector{recorded(3), gbi::f3dex2::endDisplayList(), recorded(0)});
    // Records 1, calls the list that records 2, which branches to the one that records 3. The end
    // there pops the only saved cursor, and 4 follows.
    EXPECT_EQ(run(0x1000, {recorded(1), gbi::f3dex2::displayList(0x06001000), recorded(4),
                           gbi::f3dex2::endDisplayList(), recorded(0)}),
              "");
    EXPECT_EQ(ran, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(h.state.displayListDepth, 0u);
}

TEST_F(Processor, a_display_list_that_branches_to_itself_stops_at_the_command_budget) {
    EXPECT_EQ(run(0x1000, {gbi::command(repeatOpcode)}),
              "[zorv] task 0x00001000 stopped: more than 4194304 commands\n");
    EXPECT_EQ(ran.size(), DisplayListProcessor::commandBudget);
    // The branch pushes nothing, so the nesting limit cannot stop this loop before the budget
    // does.
    EXPECT_EQ(run(0x2000, {gbi::f3dex2::displayList(0x2000, false)}),
              "[zorv] task 0x00002000 stopped: more than 4194304 commands\n");
    // Commands without a handler count too, one each: a loop of four runs a quarter of the budget.
    ran.clear();
    EXPECT_EQ(
        run(0x3000, {recorded(1), gbi::f3dex2::noop(), gbi::f3dex2::noop(), gbi::f3dex2::displayList(0x3000, false)}),
        "[zorv] task 0x00003000 stopped: more than 4194304 commands\n");
    // Each round spends four commands, branch included, and records one: 4194304 / 4 = 1048576.
    EXPECT_EQ(ran.size(), DisplayListProcessor::commandBudget / 4);
}

TEST_F(Processor, the_nineteenth_nested_call_stops_the_task_and_the_next_task_starts_unnested) {
    // The list calls itself. Eighteen calls fill the stack, and the nineteenth finds no room.
    EXPECT_EQ(run(0x2000, {gbi::f3dex2::displayList(0x2000)}),
              "[zorv] task 0x00002000 stopped: display lists nested deeper than 18\n");
    // The failed call leaves the depth at its limit, so the next task has stale entries to get
    // past.
    EXPECT_EQ(h.state.displayListDepth, State::displayListStackDepth);
    // The returns the stopped task left are not the next task's.
    EXPECT_EQ(run(0x3000, {gbi::f3dex2::endDisplayList(), recorded(1)}), "");
    EXPECT_TRUE(ran.empty());
}

// The extended opcode comes before the table, even when the microcode is gone; an index past the
// extended table does nothing.
TEST_F(Processor, extended_commands_are_dispatched_before_the_family_table) {
    // The extended table is static and outlives this harness, so it is saved here and restored
    // after the run.
    const auto savedCommands = GBIManager::extendedCommands;
    GBIManager::extendedCommands.fill(record);
    // If the family table were asked first, repeat would fill ran with zeros.
    table().handlers[0x64] = repeat;
    h.state.setExtendedOpcode(0x64);
    EXPECT_EQ(h.processor.extendedOpcode, 0x64);

    const std::string printed =
        run(0x1000, {gbi::f3dex2::rdpHalf1(0x9000), gbi::f3dex2::loadUcode(0x8000), gbi::ext::command(0x64, 9, 9),
                     gbi::ext::command(0x64, 52, 52), gbi::ext::command(0x64, 51, 51), recorded(1)});
    GBIManager::extendedCommands = savedCommands;
    EXPECT_EQ(printed,
              "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n"
              "[zorv] unknown microcode (text 0x008000, data 0x009000)\n"
              "[zorv] task 0x00001000 stopped: it loaded an unknown microcode\n");
    // Both 9 and 51 ran after the microcode was lost. Index 52 lies past the table and is skipped,
    // and recorded(1), which needs the family table, stops the task instead.
    EXPECT_EQ(ran, (std::vector<uint32_t>{9, 51}));

    h.state.clearExtendedOpcode();
    EXPECT_EQ(h.processor.extendedOpcode, 0);
}

// The new microcode's table runs from the command after the switch, and its reload callback runs.
TEST_F(Processor, a_microcode_switch_takes_effect_at_the_next_command) {
    // The databases are global too, and teachMicrocode adds to them for this test only.
    const std::vector<GBIDatabaseEntry> text = gbiTextDatabase;
    const std::vector<GBIDatabaseEntry> data = gbiDataDatabase;
    const auto f3dex = testsupport::teachMicrocode(h.rdram, "F3DEX 1.23", 0x8000, 0x9000);
    // Cleared so that the 256 expected below can come only from the reload callback.
    h.state.rsp->fogMultiplier = 0.0f;
    // The first two commands use the F3DEX2 encoding and name the data and text addresses. Those
    // after the switch use the F3D encoding, so 0x1234 arrives in rdpHalf1 only if the new table
    // decodes them.
    const std::string printed =
        run(0x1000, {gbi::f3dex2::rdpHalf1(f3dex.dataAddress), gbi::f3dex2::loadUcode(f3dex.textAddress),
                     gbi::f3d::rdpHalf1(0x1234), gbi::f3d::endDisplayList(), recorded(0)});
    gbiTextDatabase = text;
    gbiDataDatabase = data;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(h.state.rdpHalf1, 0x1234u);
    EXPECT_EQ(h.processor.currentGBI->family, GBIFamily::F3DEX);
    EXPECT_EQ(h.state.rsp->fogMultiplier, 256.0f);
    EXPECT_TRUE(ran.empty());
}

TEST_F(Processor, the_two_halves_keep_the_last_words) {
    // Each half replaces only its own word: 0x33 overwrites 0x11, while 0x22 stays.
    EXPECT_EQ(run(0x1000, {gbi::f3dex2::rdpHalf1(0x11), gbi::f3dex2::rdpHalf2(0x22), gbi::f3dex2::rdpHalf1(0x33),
                           gbi::f3dex2::endDisplayList()}),
              "");
    EXPECT_EQ(h.state.rdpHalf1, 0x33u);
    EXPECT_EQ(h.state.rdpHalf2, 0x22u);
}

}  // namespace
}  // namespace Zorv
