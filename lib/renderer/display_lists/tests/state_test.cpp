/*
 * Checks the renderer state on its own, calling its methods directly instead of running display
 * lists. A new harness in each test supplies the state, RDRAM, the interrupt word and the workload
 * queue. The tests pin down starting values and then what calls leave behind: interrupt bits, the
 * display list return stack, the open S2D record, a workload held back from publication, and the
 * translation of segmented addresses. Where calls depend on one another, as when a record is
 * opened, drawn into and closed, their order is part of the test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "testsupport/display_list_harness.h"
#include "zorv/rsp.h"

namespace Zorv {
namespace {

using testsupport::DisplayListHarness;

TEST(State, a_new_state_holds_the_defaults_of_a_frame) {
    DisplayListHarness h;
    const State& s = h.state;
    EXPECT_TRUE(s.rdramCheckPending);
    EXPECT_EQ(s.refreshRateOverride, 0xFFFF);
    EXPECT_EQ(s.renderToRAMOverride, 0xFF);
    EXPECT_EQ(s.ditherNoiseStrength, 1.0f);
    EXPECT_EQ(s.interpolationWrap.s, 8092.0f);
    EXPECT_FALSE(s.extendedRDRAMAddressing);
    EXPECT_EQ(s.estimateIntensity, 1.5f);
    EXPECT_EQ(s.estimateDistance, 25000.0f);
    EXPECT_FALSE(s.debugger.paused);
    EXPECT_EQ(s.rdram.size(), 8u << 20);
    EXPECT_EQ(s.rsp->clipRatios, (std::array<int16_t, 4>{1, 1, -1, -1}));
}

TEST(State, interrupts_set_their_bit_and_let_the_runtime_look_every_time) {
    DisplayListHarness h;
    // Starts with another bit set, to show that raising an interrupt adds its own: 0x04 becomes
    // 0x05, then 0x25. The second SP interrupt changes no bit but must still count as a check.
    h.miIntr = 0x04;
    h.state.raiseSPInterrupt();
    h.state.raiseSPInterrupt();
    EXPECT_EQ(h.miIntr, 0x05u);
    EXPECT_EQ(DisplayListHarness::interruptChecks, 2u);
    h.state.raiseDPInterrupt();
    EXPECT_EQ(h.miIntr, 0x25u);
    EXPECT_EQ(DisplayListHarness::interruptChecks, 3u);
}

TEST(State, the_return_stack_holds_eighteen_returns) {
    DisplayListHarness h;
    // One more than the stack can hold, so the last push has to fail.
    DisplayListCommand commands[State::displayListStackDepth + 1];
    EXPECT_EQ(h.state.popDisplayList(), nullptr);
    for (DisplayListCommand& command : commands) {
        DisplayListCommand* cursor = &command;
        const bool pushed = h.state.pushDisplayList(cursor);
        EXPECT_EQ(pushed, &command != &commands[State::displayListStackDepth]);
        // A refused push clears the caller's cursor, which ends the list, and leaves the stack
        // alone. The pop below therefore returns the last command accepted.
        EXPECT_EQ(cursor, pushed ? &command : nullptr);
    }
    EXPECT_TRUE(h.state.displayListNestingExceeded);
    EXPECT_EQ(h.state.popDisplayList(), &commands[State::displayListStackDepth - 1]);
    EXPECT_EQ(h.state.displayListDepth, State::displayListStackDepth - 1);
}

TEST(State, the_interpolation_wrap_takes_signed_quarter_texels) {
    DisplayListHarness h;
    // 0xFFFC is -4 as a signed 16-bit value, and -4 / 4 = -1 texel.
    h.state.setInterpolationWrap(0xFFFC, 8);
    EXPECT_EQ(h.state.interpolationWrap.s, -1.0f);
    EXPECT_EQ(h.state.interpolationWrap.t, 2.0f);
}

TEST(State, an_s2d_record_is_filed_only_when_it_drew) {
    DisplayListHarness h;
    // Key 0 stands for no open record, so beginning with it opens nothing.
    h.state.beginS2DCommand(0);
    EXPECT_EQ(h.state.s2dCommand.key, 0u);

    h.state.beginS2DCommand(0xABCD);
    h.state.s2dCommand.drawCallCount = 2;  // as two submissions would
    h.state.beginS2DCommand(0xABCD);       // the same image: the record stays open
    EXPECT_EQ(h.state.s2dCommand.drawCallCount, 2u);
    h.state.endS2DCommand();
    ASSERT_EQ(h.workload().s2dCommands.size(), 1u);
    EXPECT_EQ(h.workload().s2dCommands[0].key, 0xABCDu);
    EXPECT_EQ(h.workload().s2dCommands[0].drawCallCount, 2u);
    EXPECT_EQ(h.state.s2dCommand.key, 0u);

    // This record gets no draw call, so closing it files nothing. The second close finds no open
    // record and must leave the list as it is too.
    h.state.beginS2DCommand(0x1234);
    EXPECT_EQ(h.state.s2dCommand.drawCallCount, 0u);
    h.state.endS2DCommand();
    h.state.endS2DCommand();
    EXPECT_EQ(h.workload().s2dCommands.size(), 1u);
}

TEST(State, a_held_back_workload_ends_the_batch_when_flushed) {
    DisplayListHarness h;
    // With no workload pending, a flush must not publish anything.
    h.state.flushPendingWorkload();
    EXPECT_EQ(h.workloadQueue.publishedCursor(), 0u);

    // Three advances leave workloads 0 to 2 behind the write cursor, and workload 2 is the last
    // one held back. The flush marks it as the end of its batch, gives it the current present
    // number and publishes up to cursor 3.
    for (int i = 0; i < 3; i++) h.workloadQueue.advanceToNextWorkload();
    Workload& held = h.workloadQueue.workload(2);
    held.batchEnd = 0;
    h.state.pendingWorkloadCount = 2;
    h.state.pendingFramebufferAddress = 0x100000;
    h.state.presentCounter = 7;
    h.state.lastWorkloadId = 5;
    h.state.flushPendingWorkload();
    EXPECT_EQ(held.batchEnd, 1);
    EXPECT_EQ(held.presentId, 7u);
    EXPECT_EQ(h.state.screenWorkloadId, 5u);
    EXPECT_EQ(h.state.pendingWorkloadCount, 0u);
    EXPECT_EQ(h.state.pendingFramebufferAddress, 0u);
    EXPECT_EQ(h.workloadQueue.publishedCursor(), 3u);
}

TEST(State, segmented_addresses_are_translated_and_masked) {
    DisplayListHarness h;
    RSP& rsp = *h.state.rsp;
    // Segment 6 gives 0x100000 + 0x1234 = 0x101234, and masking clears the low three bits, giving
    // 0x101230. With extended addressing, an address with bit 31 set bypasses the segments: it
    // comes back whole, or without that bit from the masked form.
    rsp.setSegment(6, 0x100000);
    struct Case {
        uint32_t address;
        bool extended;
        uint32_t translated;
        uint32_t masked;
    };
    const Case cases[] = {
        {0x06001234, false, 0x101234, 0x101230},    {0x00FFFFFF, false, 0xFFFFFF, 0xFFFFF8},
        {0x86001234, false, 0x101234, 0x101230},  // bit 31 without extended addressing: segment 6
        {0x86001234, true, 0x86001234, 0x06001234}, {0x06001234, true, 0x101234, 0x101230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " extended " << c.extended);
        h.state.setExtendedRDRAM(c.extended);
        EXPECT_EQ(rsp.fromSegmented(c.address), c.translated);
        EXPECT_EQ(rsp.fromSegmentedMasked(c.address), c.masked);
    }
}

}  // namespace
}  // namespace Zorv
