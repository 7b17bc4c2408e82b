/*
 * Checks that a scoped execution object begins the worker's command list, then submits it and
 * waits for the fence as the scope closes. The fixture makes a real Vulkan device with validation
 * and swaps three entries of its function table for spies, which note each call in a global list
 * and pass it on to the saved originals. The tests compare that whole list, so an extra, missing
 * or reordered begin, submit or wait fails them. So do validation messages found at the end.
 */
#include "zorv/render_worker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "validation.h"
#include "vulkan_commands.h"
#include "vulkan_device.h"
#include "vulkan_interface.h"

namespace Zorv {
namespace {

// What the worker asked of Vulkan, in order, seen through the device's function table.
struct Call {
    std::string name;
    uint64_t commandBuffer = 0;
    uint64_t fence = 0;
    bool operator==(const Call&) const = default;
};
std::vector<Call> calls;
// A copy of the device's table taken before the spies go in; a spy that called through device->fn
// would call itself again.
brell::VulkanDeviceFunctions real;

// Vulkan handles are pointers or, for some kinds on 32-bit builds, 64-bit integers; as one integer
// type they can be compared.
uint64_t handle(auto vulkanHandle) { return reinterpret_cast<uint64_t>(vulkanHandle); }

VkResult VKAPI_CALL spyBegin(VkCommandBuffer buffer, const VkCommandBufferBeginInfo* info) {
    calls.push_back({"begin", handle(buffer), 0});
    return real.vkBeginCommandBuffer(buffer, info);
}

VkResult VKAPI_CALL spySubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence) {
    for (uint32_t i = 0; i < count; i++) {
        // One entry per command buffer, each with the fence of the whole call, so a submit without
        // command buffers would leave no entry.
        for (uint32_t j = 0; j < submits[i].commandBufferCount; j++) {
            calls.push_back({"submit", handle(submits[i].pCommandBuffers[j]), handle(fence)});
        }
        // The worker is expected to synchronise by its fence alone.
        EXPECT_EQ(submits[i].waitSemaphoreCount, 0u);
        EXPECT_EQ(submits[i].signalSemaphoreCount, 0u);
    }
    return real.vkQueueSubmit(queue, count, submits, fence);
}

VkResult VKAPI_CALL spyWait(VkDevice device, uint32_t count, const VkFence* fences, VkBool32 all, uint64_t timeout) {
    for (uint32_t i = 0; i < count; i++) calls.push_back({"wait", 0, handle(fences[i])});
    return real.vkWaitForFences(device, count, fences, all, timeout);
}

class RenderWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderInterface = brell::createVulkanInterface(brell::validation::validatedLoader());
        ASSERT_NE(renderInterface, nullptr);
        device.reset(static_cast<brell::VulkanDevice*>(renderInterface->createDevice("").release()));
        ASSERT_NE(device, nullptr);
        real = device->fn;
        device->fn.vkBeginCommandBuffer = spyBegin;
        device->fn.vkQueueSubmit = spySubmit;
        device->fn.vkWaitForFences = spyWait;
        // Emptied before the worker is made, so a begin, submit or wait during its construction
        // would show up in the tests' lists.
        calls.clear();
        worker =
            std::make_unique<RenderWorker>(device.get(), "Workload Graphics", brell::RenderCommandListType::DIRECT);
        list = handle(static_cast<brell::VulkanCommandList*>(worker->commandList.get())->vk);
        fence = handle(static_cast<brell::VulkanCommandFence*>(worker->commandFence.get())->vk);
    }

    void TearDown() override {
        // Children go before their parents, and the messages are read last so that complaints
        // about the destruction count too. This also runs after a failed SetUp, where resetting
        // null pointers does nothing.
        worker.reset();
        device.reset();
        renderInterface.reset();
        for (const std::string& message : brell::validation::takeValidationMessages()) {
            ADD_FAILURE() << "validation: " << message;
        }
    }

    std::unique_ptr<brell::VulkanInterface> renderInterface;
    std::unique_ptr<brell::VulkanDevice> device;
    std::unique_ptr<RenderWorker> worker;
    uint64_t list = 0;
    uint64_t fence = 0;
};

TEST_F(RenderWorkerTest, keeps_its_name_and_one_queue_list_and_fence) {
    EXPECT_EQ(worker->name, "Workload Graphics");
    EXPECT_EQ(worker->device, device.get());
    EXPECT_NE(worker->commandQueue, nullptr);
    EXPECT_NE(list, 0u);
    EXPECT_NE(fence, 0u);
}

TEST_F(RenderWorkerTest, an_empty_scope_submits_its_list_and_waits_for_the_fence) {
    { RenderWorkerExecution execution(worker.get()); }
    // The list is submitted and waited for even though nothing was recorded in it.
    const std::vector<Call> expected = {{"begin", list, 0}, {"submit", list, fence}, {"wait", 0, fence}};
    EXPECT_EQ(calls, expected);
}

TEST_F(RenderWorkerTest, two_scopes_share_the_list_and_the_fence_and_the_second_begins_after_the_wait) {
    auto upload = device->createBuffer({16, brell::RenderHeapType::UPLOAD, brell::RenderBufferFlag::NONE});
    auto readback = device->createBuffer({16, brell::RenderHeapType::READBACK, brell::RenderBufferFlag::NONE});
    // Two different values, so the second pass cannot succeed on bytes left from the first.
    for (const uint32_t value : {0x11111111u, 0x22222222u}) {
        const uint32_t words[4] = {value, value, value, value};
        std::memcpy(upload->map(), words, sizeof(words));
        upload->unmap();
        {
            RenderWorkerExecution execution(worker.get());
            worker->commandList->copyBuffer(readback.get(), upload.get());
            // In Vulkan a fence wait alone does not make the copied bytes visible to the CPU,
            // hence a barrier after the copy.
            brell::RenderBufferBarrier toHost{readback.get(), brell::RenderBufferAccess::READ};
            worker->commandList->barriers(brell::RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        }
        // Done when the scope closed: no further wait.
        const auto* data = static_cast<const uint32_t*>(readback->map());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data[3], value);
        readback->unmap();
    }
    // Both rounds use the same list and fence. The second begin must follow the first wait,
    // because Vulkan forbids beginning a list that is still pending.
    const std::vector<Call> expected = {{"begin", list, 0}, {"submit", list, fence}, {"wait", 0, fence},
                                        {"begin", list, 0}, {"submit", list, fence}, {"wait", 0, fence}};
    EXPECT_EQ(calls, expected);
}

}  // namespace
}  // namespace Zorv
