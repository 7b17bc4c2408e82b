#pragma once

// The present queue's neighbours as fakes: a swap chain of recording textures that counts what is
// asked of it (and can fail its resizes or lose its window), and a window, workload queue and
// clock whose answers the test sets. The queue's thread calls them while the test thread reads the
// counts, so the counts are atomic.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "recording_library.h"
#include "zorv/present_queue.h"
#include "zorv/render_worker.h"
#include "zorv/shared_resources.h"
#include "zorv/timing.h"
#include "zorv/workload_queue.h"

namespace Zorv {

class FakeSwapChain final : public brell::RenderSwapChain {
public:
    FakeSwapChain(brell::RenderDevice& device, uint32_t width, uint32_t height) : width(width), height(height) {
        brell::RenderTextureDesc desc;
        desc.dimension = brell::RenderTextureDimension::TEXTURE_2D;
        desc.width = width;
        desc.height = height;
        desc.format = brell::RenderFormat::B8G8R8A8_UNORM;
        for (auto& texture : textures) texture = device.createTexture(desc);
    }

    bool present(uint32_t, brell::RenderCommandSemaphore**, uint32_t) override {
        presents++;
        return true;
    }
    void waitForPresent() override {}
    bool waitForPresentId(uint64_t) override { return true; }
    bool resize() override {
        resizes++;
        if (clock != nullptr) {
            std::lock_guard lock(mutex);
            resizeTimes.push_back(clock->load());
        }
        return !resizeFails.load();
    }
    // A chain that cannot be made is asked for again.
    bool needsResize() const override { return resizeFails.load(); }
    void setVsyncEnabled(bool) override {}
    bool isVsyncEnabled() const override { return true; }
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    brell::RenderTexture* getTexture(uint32_t index) override { return textures[index].get(); }
    uint32_t getTextureCount() const override { return 2; }
    bool acquireTexture(brell::RenderCommandSemaphore*, uint32_t* index) override {
        *index = acquires++ % 2;
        return true;
    }
    brell::RenderWindow getWindow() const override { return {}; }
    bool isEmpty() const override { return empty.load(); }
    uint32_t getRefreshRate() const override { return displayTimingRate.load(); }
    bool isWindowLost() const override { return windowLost.load(); }

    uint32_t width;
    uint32_t height;
    std::unique_ptr<brell::RenderTexture> textures[2];
    std::atomic<uint32_t> presents{0};
    std::atomic<uint32_t> acquires{0};
    std::atomic<bool> empty{false};
    std::atomic<uint32_t> displayTimingRate{0};
    std::atomic<uint32_t> resizes{0};
    std::atomic<bool> resizeFails{false};
    std::atomic<bool> windowLost{false};
    // The fake clock, when set: each resize notes its reading.
    const std::atomic<uint64_t>* clock = nullptr;
    std::mutex mutex;
    std::vector<uint64_t> resizeTimes;
};

class FakeNeighbours final : public PresentQueue::Neighbours {
public:
    // While held, the wait for a workload blocks: the thread is inside the handling of an entry.
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        condition.notify_all();
    }

    void waitForWorkloadId(uint64_t id) override {
        if (workloads != nullptr) return workloads->waitForWorkloadId(id);
        std::unique_lock lock(mutex);
        waitedWorkloads.push_back(id);
        if (queue != nullptr) presentedWhenWaiting.push_back(queue->lastPresentedId());
        condition.wait(lock, [&] { return !held; });
    }
    bool detectWindowMoved() override { return firstMove.exchange(false); }
    void detectRefreshRate() override {}
    uint32_t windowRefreshRate() override { return windowRate.load(); }
    uint64_t nowNanoseconds() override { return realClock ? Timer::now() : clock += clockStep; }
    void sleepUntil(uint64_t deadline) override {
        if (realClock) return Timer::preciseSleepUntil(deadline);
        std::lock_guard lock(mutex);
        sleeps.push_back(deadline);
        clock = deadline;
    }

    PresentQueue* queue = nullptr;
    // The real clock and sleeps instead of the recorded ones (benchmarks).
    bool realClock = false;
    // When set, the real workload thread answers the waits for workloads.
    WorkloadQueue* workloads = nullptr;
    std::mutex mutex;
    std::condition_variable condition;
    bool held = false;
    std::vector<uint64_t> waitedWorkloads;
    std::vector<uint64_t> presentedWhenWaiting;
    std::vector<uint64_t> sleeps;
    std::atomic<bool> firstMove{true};
    std::atomic<uint32_t> windowRate{144};
    std::atomic<uint64_t> clock{1'000'000'000};
    // How far the fake clock moves at each reading.
    uint64_t clockStep = 1'000'000;
};

// A queue on the recording device with the fakes, set up on demand.
struct PresentRig {
    explicit PresentRig(uint32_t width = 1920, uint32_t height = 1080) : swapChain(rig.device, width, height) {
        neighbours.queue = &queue;
        swapChain.clock = &neighbours.clock;
    }
    ~PresentRig() {
        neighbours.release();
        queue.requestStop();
        queue.join();
    }
    void start() {
        queue.setup({.device = &rig.device,
                     .swapChain = &swapChain,
                     .presentWorker = &worker,
                     .sharedResources = &shared,
                     .shaderLibrary = &rig.library,
                     .graphicsAPI = 1,
                     .neighbours = &neighbours,
                     .windowLost = windowLost});
    }
    // Fills the entry at the write cursor and advances.
    void produce(uint64_t presentId, const VI& vi = {}) {
        PresentQueue::Present& entry = queue.currentPresent();
        entry.vi = vi;
        entry.presentId = presentId;
        entry.workloadId = presentId;
        entry.repeat = false;
        queue.advanceToNextPresent();
    }

    RecordingLibrary rig;
    RenderWorker worker{&rig.device, "Present Graphics", brell::RenderCommandListType::DIRECT};
    FakeSwapChain swapChain;
    SharedResources shared;
    FakeNeighbours neighbours;
    void (*windowLost)() = nullptr;
    PresentQueue queue;
};

}  // namespace Zorv
