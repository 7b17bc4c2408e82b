#include "zorv/present_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "present_fakes.h"
#include "test_pictures.h"
#include "testsupport/waiting.h"
#include "zorv/render_target.h"

// The present queue's thread on fakes of its neighbours: the ring and its cursors, dropped and
// repeated entries, a minimised window, a swap chain that cannot be made, a lost window, refresh
// rates, pacing and interpolated frames.

namespace Zorv {
namespace {

TEST(PresentQueue, a_full_ring_holds_the_producer_until_the_oldest_entry_completes) {
    PresentRig rig;
    rig.neighbours.hold();
    rig.start();
    for (uint64_t id = 1; id <= 3; id++) rig.produce(id);
    // The thread holds entry 0: the fourth step would land on the uncompleted entry.
    auto fourth = std::async(std::launch::async, [&] { rig.produce(4); });
    EXPECT_EQ(fourth.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(rig.queue.completed(), 0);

    // Completing entry 0 lets the producer on (the cursor may have gone round again since).
    rig.neighbours.release();
    fourth.get();
    rig.queue.waitForPresentId(4);
    EXPECT_EQ(rig.queue.lastPresentedId(), 4u);
}

TEST(PresentQueue, of_two_pending_entries_the_first_is_dropped_with_its_id_published) {
    PresentRig rig;
    rig.produce(1);
    rig.produce(2);
    rig.start();
    rig.queue.waitForPresentId(2);
    rig.queue.waitForThreadLock();

    EXPECT_EQ(rig.swapChain.presents.load(), 1u);
    EXPECT_EQ(rig.swapChain.acquires.load(), 1u);
    std::lock_guard lock(rig.neighbours.mutex);
    // Each entry's workload is waited for, the dropped one's too; its id was out before the next.
    EXPECT_EQ(rig.neighbours.waitedWorkloads, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(rig.neighbours.presentedWhenWaiting, (std::vector<uint64_t>{0, 1}));
}

TEST(PresentQueue, a_repeated_entry_is_drawn_again_without_being_consumed) {
    PresentRig rig;
    rig.start();
    rig.produce(1);
    rig.queue.waitForPresentId(1);
    rig.queue.waitForThreadLock();
    ASSERT_EQ(rig.queue.completed(), 1);

    PresentQueue::Present& latest = rig.queue.present(rig.queue.previousCursor());
    latest.presentId = 2;
    latest.repeat = true;
    rig.queue.markLatestPresent();
    rig.queue.waitForPresentId(2);
    rig.queue.waitForThreadLock();
    EXPECT_EQ(rig.swapChain.presents.load(), 2u);
    EXPECT_EQ(rig.queue.completed(), 1);
}

TEST(PresentQueue, a_minimised_window_consumes_entries_without_acquiring) {
    PresentRig rig;
    rig.swapChain.empty = true;
    rig.shared.frameSlots[0].planned = 3;
    rig.start();
    for (uint64_t id = 1; id <= 6; id++) {
        rig.produce(id);
        rig.queue.waitForPresentId(id);
    }
    rig.queue.waitForThreadLock();
    EXPECT_EQ(rig.queue.lastPresentedId(), 6u);
    EXPECT_EQ(rig.swapChain.acquires.load(), 0u);
    EXPECT_EQ(rig.swapChain.presents.load(), 0u);
    // The frame slot counts its frames as shown, so the workload thread goes on.
    std::lock_guard lock(rig.shared.slotMutex);
    EXPECT_EQ(rig.shared.frameSlots[0].presented, 3u);
}

// Entries `first` to `first + count - 1`, each waited for: the thread has handled each before the
// next comes.
void produceAndWait(PresentRig& rig, uint64_t count, uint64_t first = 1) {
    for (uint64_t id = first; id < first + count; id++) {
        rig.produce(id);
        rig.queue.waitForPresentId(id);
    }
    rig.queue.waitForThreadLock();
}

// The milliseconds between one try of the swap chain and the next, forgetting them.
std::vector<uint64_t> takeResizeIntervals(FakeSwapChain& swapChain) {
    std::lock_guard lock(swapChain.mutex);
    std::vector<uint64_t> intervals;
    for (size_t i = 1; i < swapChain.resizeTimes.size(); i++) {
        intervals.push_back((swapChain.resizeTimes[i] - swapChain.resizeTimes[i - 1]) / 1'000'000);
    }
    swapChain.resizeTimes.clear();
    return intervals;
}

TEST(PresentQueue, a_swap_chain_that_cannot_be_made_is_tried_again_at_growing_intervals) {
    PresentRig rig;
    rig.swapChain.resizeFails = true;
    rig.swapChain.empty = true;
    // Each entry reads the fake clock once: 400 entries span 4 s.
    rig.neighbours.clockStep = 10'000'000;
    rig.start();
    produceAndWait(rig, 400);
    EXPECT_EQ(rig.queue.lastPresentedId(), 400u);
    EXPECT_EQ(takeResizeIntervals(rig.swapChain), (std::vector<uint64_t>{50, 100, 200, 400, 800, 1000, 1000}));
    EXPECT_EQ(rig.swapChain.presents.load(), 0u);

    // A chain made at last starts the schedule again when it next fails.
    rig.swapChain.resizeFails = false;
    const uint32_t tries = rig.swapChain.resizes.load();
    produceAndWait(rig, 100, 401);
    ASSERT_EQ(rig.swapChain.resizes.load(), tries + 1);
    rig.swapChain.resizeFails = true;
    takeResizeIntervals(rig.swapChain);
    produceAndWait(rig, 20, 501);
    EXPECT_EQ(takeResizeIntervals(rig.swapChain), (std::vector<uint64_t>{50, 100}));
}

TEST(PresentQueue, a_swap_chain_waiting_for_a_size_is_tried_at_every_entry) {
    PresentRig rig;
    rig.swapChain.resizeFails = true;
    rig.swapChain.empty = true;
    rig.swapChain.width = 0;  // a minimised window's
    rig.start();
    produceAndWait(rig, 20);
    EXPECT_EQ(rig.swapChain.resizes.load(), 20u);
}

std::atomic<int> windowLossesTold{0};

TEST(PresentQueue, a_lost_window_is_told_once_and_its_swap_chain_is_not_tried_again) {
    windowLossesTold = 0;
    PresentRig rig;
    rig.windowLost = [] { windowLossesTold++; };
    rig.start();
    produceAndWait(rig, 2);
    EXPECT_EQ(windowLossesTold.load(), 0);
    EXPECT_EQ(rig.swapChain.presents.load(), 2u);

    rig.swapChain.windowLost = true;
    rig.swapChain.resizeFails = true;
    rig.swapChain.empty = true;
    const uint32_t resizes = rig.swapChain.resizes.load();
    for (uint64_t id = 3; id <= 12; id++) {
        rig.produce(id);
        rig.queue.waitForPresentId(id);
    }
    rig.queue.waitForThreadLock();
    EXPECT_EQ(windowLossesTold.load(), 1);
    EXPECT_EQ(rig.swapChain.resizes.load(), resizes);
    EXPECT_EQ(rig.queue.lastPresentedId(), 12u) << "the entries are still consumed";
}

TEST(PresentQueue, presents_are_paced_only_to_a_target_above_the_source_rate) {
    struct Case {
        uint32_t target;
        uint32_t source;
        bool sleeps;
    };
    for (const Case& c : {Case{0, 30, false}, Case{30, 30, false}, Case{20, 30, false}, Case{120, 30, true}}) {
        PresentRig rig;
        rig.shared.targetRate = c.target;
        rig.shared.gameRate = c.source;
        rig.start();
        for (uint64_t id = 1; id <= 3; id++) {
            rig.produce(id);
            rig.queue.waitForPresentId(id);
            rig.queue.waitForThreadLock();
        }
        std::lock_guard lock(rig.neighbours.mutex);
        // The first present has no previous one to pace from.
        EXPECT_EQ(rig.neighbours.sleeps.size(), c.sleeps ? 2u : 0u) << c.target;
        if (c.sleeps) {
            // One period after the last present, whose time stamp the fake clock took 1 ms on.
            EXPECT_EQ(rig.neighbours.sleeps[1] - rig.neighbours.sleeps[0], 1'000'000'000u / 120 + 1'000'000);
        }
    }
}

TEST(PresentQueue, the_display_rate_is_the_lower_of_the_window_and_display_timing) {
    struct Case {
        uint32_t displayTiming;
        uint32_t stored;
    };
    // Display timing that cannot tell (0) leaves the window's rate.
    for (const Case& c : {Case{0, 144}, Case{100, 100}, Case{240, 144}}) {
        PresentRig rig;
        rig.rig.device.capabilities.displayTiming = true;
        rig.swapChain.displayTimingRate = c.displayTiming;
        rig.start();
        rig.produce(1);
        rig.queue.waitForPresentId(1);
        rig.queue.waitForThreadLock();
        EXPECT_EQ(rig.shared.displayRefreshRate.load(), c.stored) << c.displayTiming;
    }
}

TEST(PresentQueue, interpolated_frames_stop_where_the_producer_finished) {
    PresentRig rig;
    constexpr uint32_t address = 0x00200000;
    const VI vi = picture16(address, 320, 238);
    ASSERT_TRUE(vi.visible());
    ASSERT_EQ(vi.fbAddress(), address);
    {
        SharedResources& shared = rig.shared;
        Framebuffer& framebuffer = shared.framebufferManager.get(address, 2, 320, 240);
        // The workload thread drew it and has a first interpolated frame ready.
        shared.drawnFramebufferAddresses = {address};
        RenderWorkerExecution execution(&rig.worker);
        RenderTarget& target = shared.renderTargetManager.get({address, 320, 2, renderTargetUsageColor});
        target.setupColor(&rig.worker, 320, 240);
        shared.interpolatedTargets.push_back(
            std::make_unique<RenderTarget>(0, renderTargetUsageColor, brell::RenderMultisampling{}, false));
        shared.interpolatedTargets[0]->setupColor(&rig.worker, 320, 240);
        shared.frameSlots[0] = {.presented = 0, .produced = 1, .planned = 4, .final = true};
        framebuffer.presented = false;
    }
    rig.start();
    rig.produce(1, vi);
    rig.queue.waitForPresentId(1);
    rig.queue.waitForThreadLock();

    // The framebuffer's own frame and the one interpolated frame; the slot counts all four.
    EXPECT_EQ(rig.swapChain.presents.load(), 2u);
    std::lock_guard lock(rig.shared.slotMutex);
    EXPECT_EQ(rig.shared.frameSlots[0].presented, 4u);
}

TEST(PresentQueue, the_present_and_workload_threads_never_wait_on_each_other) {
    // Each workload follows the present before it; each present shows its workload.
    PresentRig rig;
    WorkloadQueue workloads;
    rig.shared.discardFramebuffers = false;
    rig.neighbours.workloads = &workloads;
    workloads.setup({.device = &rig.rig.device,
                     .presentQueue = &rig.queue,
                     .sharedResources = &rig.shared,
                     .shaderLibrary = &rig.rig.library});
    rig.start();
    constexpr uint64_t entries = 500;
    auto producer = std::async(std::launch::async, [&] {
        for (uint64_t id = 1; id <= entries; id++) {
            Workload& workload = workloads.currentWorkload();
            workload.workloadId = id;
            workload.presentId = id - 1;
            workload.batchEnd = 1;
            workloads.advanceToNextWorkload();
            workloads.publishWorkloads();
            rig.produce(id);
        }
        rig.queue.waitForPresentId(entries);
    });
    const bool finished = producer.wait_for(testsupport::event_deadline) == std::future_status::ready;
    if (!finished) {
        // Free both threads so the test can end and report.
        workloads.requestStop();
        rig.queue.requestStop();
    }
    producer.get();
    EXPECT_TRUE(finished);
    EXPECT_EQ(rig.queue.lastPresentedId(), entries);
    workloads.requestStop();
    rig.queue.requestStop();
    rig.queue.join();
}

}  // namespace
}  // namespace Zorv
