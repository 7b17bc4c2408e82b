/*
 * Checks how the Vulkan back end picks a physical device and its queue families, using hand-made
 * property structures instead of a real driver. The device tests give choosePhysicalDevice a list
 * and a preferred name and expect either an index with no error or -1 with a message. The queue
 * test gives chooseQueueFamilies a list of families and expects one family index per role. Most
 * cases sit in tables whose scenario text is printed on failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vulkan_device_selection.h"

namespace brell {
namespace {

// The structure starts zeroed and the copy stops one byte short of the array, so the name stays
// terminated even when it is cut.
VkPhysicalDeviceProperties device(const char* name, VkPhysicalDeviceType type) {
    VkPhysicalDeviceProperties properties{};
    std::strncpy(properties.deviceName, name, sizeof(properties.deviceName) - 1);
    properties.deviceType = type;
    return properties;
}

constexpr auto OTHER = VK_PHYSICAL_DEVICE_TYPE_OTHER;
constexpr auto INTEGRATED = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr auto DISCRETE = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr auto VIRTUAL = VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU;
constexpr auto CPU = VK_PHYSICAL_DEVICE_TYPE_CPU;

// A whole-name match outranks the type score, and the first device wins among equals. Type OTHER
// is accepted only by name, but the cast type 7, which lies outside the core Vulkan device types,
// is skipped even when its name is the preferred one.
TEST(PhysicalDeviceChoice, takes_the_best_type_or_the_preferred_name) {
    const struct {
        const char* scenario;
        std::vector<VkPhysicalDeviceProperties> devices;
        std::string preferred;
        int32_t chosen;
    } cases[] = {
        {"first of two equal discrete GPUs", {device("A", DISCRETE), device("B", DISCRETE)}, "", 0},
        {"a preferred name wins among equals", {device("A", DISCRETE), device("B", DISCRETE)}, "B", 1},
        {"an unknown name changes nothing", {device("A", DISCRETE), device("B", DISCRETE)}, "C", 0},
        {"a name must match whole", {device("A", DISCRETE), device("Bee", DISCRETE)}, "Be", 0},
        {"discrete beats integrated listed first", {device("iGPU", INTEGRATED), device("dGPU", DISCRETE)}, "", 1},
        {"the first of two preferred devices", {device("X", CPU), device("X", CPU), device("Y", DISCRETE)}, "X", 0},
        {"a preferred device of lower score wins", {device("dGPU", DISCRETE), device("llvmpipe", CPU)}, "llvmpipe", 1},
        {"a CPU device only when nothing scores higher", {device("cpu", CPU), device("virt", VIRTUAL)}, "", 1},
        {"only a CPU device", {device("llvmpipe", CPU)}, "", 0},
        {"OTHER is taken by name", {device("odd", OTHER)}, "odd", 0},
        {"unknown device types are skipped",
         {device("bad", static_cast<VkPhysicalDeviceType>(7)), device("cpu", CPU)},
         "bad",
         1},
    };
    for (const auto& c : cases) {
        const PhysicalDeviceChoice choice = choosePhysicalDevice(c.devices, c.preferred);
        EXPECT_EQ(choice.index, c.chosen) << c.scenario;
        // A null error goes with every successful choice, so a caller can test either member.
        EXPECT_EQ(choice.error, nullptr) << c.scenario;
    }
}

TEST(PhysicalDeviceChoice, says_why_when_no_device_is_taken) {
    // Devices exist here but none qualifies, which must give a different message from the empty
    // list below, so a user can tell an unsuitable GPU from a missing one.
    const std::vector<VkPhysicalDeviceProperties> onlyOther{device("odd", OTHER), device("odder", OTHER)};
    PhysicalDeviceChoice choice = choosePhysicalDevice(onlyOther, "");
    EXPECT_EQ(choice.index, -1);
    EXPECT_STREQ(choice.error, "Unable to find a device with the required features.\n");

    choice = choosePhysicalDevice({}, "anything");
    EXPECT_EQ(choice.index, -1);
    EXPECT_STREQ(choice.error, "Unable to find devices that support Vulkan.\n");
}

VkQueueFamilyProperties family(VkQueueFlags flags, uint32_t queueCount) {
    VkQueueFamilyProperties properties{};
    properties.queueFlags = flags;
    properties.queueCount = queueCount;
    return properties;
}

// Short names for the queue flags keep the table below readable; S marks a capability that no role
// asks for and that only makes a family wider.
constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT, C = VK_QUEUE_COMPUTE_BIT, T = VK_QUEUE_TRANSFER_BIT,
                       S = VK_QUEUE_SPARSE_BINDING_BIT;

// The result lists graphics, compute and transfer in that order. With two equal families, graphics
// takes 0, compute prefers the unused 1, and transfer, finding both used, returns to 0. Queue
// count ranks above being unused: with 1 and 4 queues, all three roles go to family 1.
TEST(QueueFamilyChoice, each_role_gets_the_narrowest_family_that_serves_it) {
    const struct {
        const char* scenario;
        std::vector<VkQueueFamilyProperties> families;
        // Index 0 also stands for a role that no family can serve, so the array alone does not
        // show a failure.
        std::array<uint32_t, 3> chosen;
    } cases[] = {
        {"one family for everything", {family(G | C | T, 1)}, {0, 0, 0}},
        {"dedicated compute and transfer families",
         {family(G | C | T | S, 16), family(C | T, 8), family(T, 2)},
         {0, 1, 2}},
        {"more queues win among equally narrow families", {family(G | C | T, 1), family(G | C | T, 4)}, {1, 1, 1}},
        {"an unused family wins a tie with a used one", {family(G | C | T, 4), family(G | C | T, 4)}, {0, 1, 0}},
        {"no family qualifies", {family(T, 1)}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseQueueFamilies(c.families), c.chosen) << c.scenario;
    }
}

}  // namespace
}  // namespace brell
