// The screen update once per VI: the history that measures the game's rate, what makes a present,
// the displayed RDRAM image it carries, and the repeated frames of the paused debugger.

#include <gtest/gtest.h>

#include <cstring>

#include "testsupport/display_list_harness.h"
#include "vi_fixture.h"

namespace Zorv {
namespace {

using testsupport::DisplayListHarness;

constexpr uint32_t imageA = 0x100000;
constexpr uint32_t imageB = 0x140000;

VI showing(uint32_t address) { return testing::ntscShowing(address); }

TEST(ScreenUpdate, steady_picture_periods_measure_the_game_rate) {
    struct Case {
        std::vector<uint32_t> periods;
        uint32_t rate;
    };
    const Case cases[] = {{{1, 1, 1}, 60}, {{2, 2, 2}, 30}, {{3, 3, 3}, 20}, {{2, 3, 2}, 0}};
    for (const Case& c : cases) {
        DisplayListHarness h;
        uint32_t picture = 0;
        // A first picture, then one new picture per period.
        h.state.updateScreen(showing(imageB), false);
        for (const uint32_t period : c.periods) {
            const VI vi = showing(picture++ % 2 == 0 ? imageA : imageB);
            for (uint32_t field = 0; field < period; field++) h.state.updateScreen(vi, false);
        }
        h.state.updateScreen(showing(picture % 2 == 0 ? imageA : imageB), false);
        EXPECT_EQ(h.state.viHistory.refreshRate(), c.rate) << c.periods[0] << c.periods[1] << c.periods[2];
    }
}

TEST(ScreenUpdate, an_unchanged_vi_presents_nothing_until_its_image_or_the_blend_amount_changes) {
    DisplayListHarness h;
    const VI vi = showing(imageA);
    h.state.updateScreen(vi, false);
    EXPECT_EQ(h.state.presentCounter, 1u);
    const PresentQueue::Present& first = h.presentQueue.present(h.presentQueue.previousCursor());
    EXPECT_EQ(first.vi.origin, vi.origin);
    EXPECT_EQ(first.ramImage.size(), 320u * 240u * 2u);

    for (int i = 0; i < 5; i++) h.state.updateScreen(vi, false);
    EXPECT_EQ(h.state.presentCounter, 1u);
    EXPECT_EQ(h.state.fieldsSinceVIChange, 5u);

    // The CPU draws into the displayed image: a present with the new bytes, and a field period.
    h.rdram.write16(imageA + 2 * (10 * 320 + 7), 0xF801);
    h.state.updateScreen(vi, false);
    EXPECT_EQ(h.state.presentCounter, 2u);
    EXPECT_EQ(h.state.fieldsSinceVIChange, 0u);
    const PresentQueue::Present& drawn = h.presentQueue.present(h.presentQueue.previousCursor());
    EXPECT_EQ(std::memcmp(drawn.ramImage.data(), h.rdram.base() + imageA, drawn.ramImage.size()), 0);

    // The blend amount alone: a present, the history untouched.
    h.port.blendAmount = 0.5f;
    h.state.updateScreen(vi, false);
    EXPECT_EQ(h.state.presentCounter, 3u);
    EXPECT_EQ(h.state.fieldsSinceVIChange, 1u);
}

TEST(ScreenUpdate, a_vi_naming_memory_past_rdram_copies_only_what_rdram_holds) {
    DisplayListHarness h;
    const auto last = static_cast<uint32_t>(h.state.rdram.size() - 1024);
    h.state.updateScreen(showing(last), false);
    const PresentQueue::Present& present = h.presentQueue.present(h.presentQueue.previousCursor());
    ASSERT_EQ(present.ramImage.size(), 320u * 240u * 2u);
    EXPECT_EQ(present.ramImage[2000], 0);
}

TEST(ScreenUpdate, while_paused_every_vi_renders_and_presents_the_last_workload_again) {
    DisplayListHarness h;
    h.state.fullSync();
    h.state.updateScreen(showing(imageA), false);
    const uint64_t presents = h.state.presentCounter;
    h.state.debugger.paused = true;
    h.state.debugger.viewFramebufferIndex = 0;
    h.state.debugger.viewFramebufferAddress = imageA;
    h.state.updateScreen(showing(imageB), false);

    const Workload& repeated = h.workloadQueue.workload(h.workloadQueue.previousCursor());
    EXPECT_EQ(repeated.workloadId, 2u);
    EXPECT_EQ(repeated.screenUpdate, 1);
    EXPECT_EQ(h.state.screenWorkloadId, 2u);
    EXPECT_EQ(h.state.presentCounter, presents + 1);
    const PresentQueue::Present& present = h.presentQueue.present(h.presentQueue.previousCursor());
    EXPECT_TRUE(present.repeat);
    EXPECT_TRUE(present.framebufferAddressValid);
    EXPECT_EQ(present.framebufferAddress, imageA);
    // Nothing else happened: the new VI did not reach the history.
    EXPECT_EQ(h.state.lastVI.origin, showing(imageA).origin);
    EXPECT_EQ(h.workloadQueue.readCursorIndex(), h.workloadQueue.previousCursor());
}

}  // namespace
}  // namespace Zorv
