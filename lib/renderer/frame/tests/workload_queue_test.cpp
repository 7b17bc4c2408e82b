// The workload thread on fake neighbours (no device, an unstarted present queue): the ring's
// back-pressure on the game side, and one paced group with its frame slot.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "zorv/buffer_uploader.h"
#include "zorv/present_queue.h"
#include "zorv/shared_resources.h"
#include "zorv/workload_queue.h"

namespace Zorv {
namespace {

struct RunningQueue : ::testing::Test {
    RunningQueue() {
        shared.userConfigChanged = false;
        shared.discardFramebuffers = false;
    }

    void start() {
        WorkloadQueue::External external;
        external.bufferUploaders[2] = &tileUploader;
        external.presentQueue = &presentQueue;
        external.sharedResources = &shared;
        queue.setup(external);
    }

    // Closes the workload at the write cursor as a full sync with "Original" pacing would.
    void closeWorkload(uint64_t id, uint32_t rate = 0) {
        Workload& workload = queue.currentWorkload();
        workload.workloadId = id;
        workload.presentId = id;
        workload.refreshRate = rate;
        workload.batchEnd = 1;
        queue.advanceToNextWorkload();
    }

    BufferUploader tileUploader{nullptr};  // frame matching has nothing to upload here
    PresentQueue presentQueue;  // not started: its waits return at once
    SharedResources shared;
    WorkloadQueue queue;
};

TEST_F(RunningQueue, a_full_ring_holds_the_game_side_until_the_thread_has_rendered_a_group) {
    start();
    // 23 workloads can be filled; closing the 23rd waits for a free slot.
    for (uint64_t id = 1; id <= 22; id++) closeWorkload(id);
    std::atomic<bool> advanced{false};
    std::thread game([&] {
        closeWorkload(23);
        advanced = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(advanced.load());
    queue.publishWorkloads();
    game.join();
    EXPECT_TRUE(advanced.load());
    queue.publishWorkloads();
    queue.waitForWorkloadId(23);
    EXPECT_EQ(queue.lastProcessedWorkloadId(), 23u);
}

TEST_F(RunningQueue, a_thirty_frame_group_shown_at_sixty_plans_two_frames_in_a_new_slot) {
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
        shared.userConfig.refreshRateTarget = 60;
    }
    // The present thread shows the image the workload draws last.
    shared.framebufferManager.get(0x100000, 2, 320, 240).presented = true;
    Workload& workload = queue.currentWorkload();
    workload.addFramebufferPair(0x100000, 0, 2, 320, 0);
    workload.framebufferPairs[0].drawColorArea = {0, 0, 320 * 4, 240 * 4};
    start();
    closeWorkload(1, 30);
    queue.publishWorkloads();
    queue.waitForWorkloadId(1);
    queue.waitForThreadLock();

    std::lock_guard lock(shared.slotMutex);
    EXPECT_EQ(shared.currentSlot, 1u);
    const FrameSlot& slot = shared.frameSlots[1];
    EXPECT_EQ(slot.planned, 2u);
    EXPECT_EQ(slot.produced, 1u);  // the second frame went into an interpolated target
    EXPECT_FALSE(slot.final);
    EXPECT_EQ(shared.interpolatedTargets.size(), 1u);
    EXPECT_EQ(shared.gameRate, 30u);
    EXPECT_EQ(shared.targetRate, 60u);
    std::lock_guard drawnLock(shared.drawnFramebuffersMutex);
    EXPECT_EQ(shared.drawnFramebufferAddresses, std::vector<uint32_t>{0x100000});
}

// Tile copies hold textures of the old sample count and scale: discarding the render targets
// destroys them with the targets, and the next frame makes new ones.
TEST_F(RunningQueue, discarding_the_render_targets_destroys_the_tile_copies_too) {
    shared.framebufferManager.findTileCopyId(16, 16);
    shared.discardFramebuffers = true;
    start();
    closeWorkload(1);
    queue.publishWorkloads();
    queue.waitForWorkloadId(1);
    queue.waitForThreadLock();

    std::lock_guard lock(shared.renderTargetMutex);
    EXPECT_FALSE(shared.discardFramebuffers);
    EXPECT_TRUE(shared.framebufferManager.tileCopies().empty());
}

}  // namespace
}  // namespace Zorv
