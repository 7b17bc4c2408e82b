/*
 * Decides, from plain facts about the machine and the configuration, how the renderer is set up:
 * which graphics API to try and what to fall back to, which driver faults to work around, and how
 * large pools and thread counts are. The functions keep no state; trying out a device or compiling
 * shaders is left to the trials object that the caller passes in.
 */
#include "zorv/setup_rules.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace Zorv {

namespace {

constexpr uint32_t vendorAMD = 0x1002;
constexpr uint32_t vendorIntel = 0x8086;
constexpr uint32_t vendorNVIDIA = 0x10DE;

// 24.20.11016.4
constexpr uint64_t lastBrokenAMDDriver = 0x1800142B080004ull;
// 31.0.101.2116
constexpr uint64_t firstWorkingIntelDriver = 0x1F000000650844ull;
// 32.0.15.6591: earlier drivers resolve correctly in hardware.
constexpr uint64_t firstBrokenResolveNVIDIADriver = 0x200000000F19BFull;
// 30.0.14.7514
constexpr uint64_t lastBrokenNVIDIADriver = 0x1E0000000E1D5Aull;

constexpr uint64_t minimumPoolLimit = 512ull * 1024 * 1024;

bool isRadeonRX7000(std::string_view name) {
    return name.find("AMD Radeon RX 7") != std::string_view::npos ||
           name.find("AMD Radeon(TM) RX 7") != std::string_view::npos;
}

}  // namespace

GraphicsAPIOutcome chooseGraphicsAPI(const GraphicsAPIFacts& facts, GraphicsAPITrials& trials) {
    using API = UserConfiguration::GraphicsAPI;
    const bool automatic = facts.configured == API::Automatic;
    API first = facts.configured;
    if (automatic) first = facts.automatic == API::D3D12 && !facts.dxilEmbedded ? API::Vulkan : facts.automatic;
    const char* note = nullptr;
    // An explicit choice of D3D12 is also replaced here. The shader trial comes last in the
    // condition, so it runs only when D3D12 is wanted and Vulkan is there to take over.
    if (first == API::D3D12 && facts.bothAPIs && !trials.direct3D12Shaders()) {
        first = API::Vulkan;
        note = "Unable to compile the D3D12 shaders. Falling back to Vulkan.\n";
    }
    const APIAttempt attempt = trials.attempt(first, note);
    // A second attempt needs both an automatic choice and two APIs; otherwise the first failure is
    // reported under the API that was tried.
    if (attempt == APIAttempt::Device || attempt == APIAttempt::NotSupported || !automatic || !facts.bothAPIs) {
        return {first, attempt};
    }
    if (first == API::D3D12) {
        return {API::Vulkan, trials.attempt(API::Vulkan, "Unable to initialize a D3D12 device. Falling back to Vulkan.\n")};
    }
    if (!trials.direct3D12Shaders()) {
        return {first, attempt, "Unable to initialize a Vulkan device. D3D12 cannot take over without its shaders.\n"};
    }
    return {API::D3D12, trials.attempt(API::D3D12, "Unable to initialize a Vulkan device. Falling back to D3D12.\n")};
}

const char* graphicsAPIName(UserConfiguration::GraphicsAPI api) {
    static constexpr const char* names[] = {"D3D12", "Vulkan", "Metal", "Automatic"};
    const auto index = static_cast<uint32_t>(api);
    return index < std::size(names) ? names[index] : "Unknown";
}

DriverWorkaround decideDriverWorkaround(const brell::RenderDeviceDescription& description,
                                        const brell::RenderDeviceCapabilities& capabilities,
                                        const UserConfiguration& configuration, bool useHardwareResolve) {
    using API = UserConfiguration::GraphicsAPI;
    DriverWorkaround workaround{false, useHardwareResolve};
    // The version packs four 16-bit fields, so comparing the integers compares versions:
    // 24.20.11016.4 is 0x0018, 0x0014, 0x2B08, 0x0004.
    const uint64_t driver = description.driverVersion;
    const bool automaticAPI = configuration.graphicsAPI == API::Automatic;
    switch (description.vendor) {
        case vendorAMD:
            workaround.fallBackToVulkan =
                driver <= lastBrokenAMDDriver ||
                (automaticAPI &&
                 configuration.internalColorFormat == UserConfiguration::InternalColorFormat::Automatic &&
                 isRadeonRX7000(description.name) && capabilities.preferHDR);
            break;
        case vendorIntel:
            workaround.fallBackToVulkan = driver < firstWorkingIntelDriver;
            break;
        case vendorNVIDIA: {
            using Resolve = UserConfiguration::HardwareResolve;
            // The value passed in is replaced for this vendor: Disabled turns hardware resolve
            // off, Automatic lets the driver version decide, and any other setting turns it on
            // whatever the driver.
            workaround.useHardwareResolve =
                configuration.hardwareResolve != Resolve::Disabled &&
                (configuration.hardwareResolve != Resolve::Automatic || driver + 1 < firstBrokenResolveNVIDIADriver);
            workaround.fallBackToVulkan = automaticAPI && driver <= lastBrokenNVIDIADriver;
            break;
        }
        default:
            break;
    }
    return workaround;
}

// The maxima keep each count at one or more, even for 0 threads: 1 gives 1, 1, 1 and 8 gives 4, 6,
// 2.
WorkerThreadCounts workerThreadCounts(uint32_t hardwareThreads) {
    return {std::max(hardwareThreads, 2u) / 2, static_cast<int32_t>(std::max(hardwareThreads, 3u)) - 2,
            std::max(hardwareThreads, 4u) / 4};
}

// Two thirds of the video memory, but at least 512 MiB, so the floor applies below 768 MiB.
uint64_t replacementPoolLimit(uint64_t dedicatedVideoMemory) {
    return std::max(2 * dedicatedVideoMemory / 3, minimumPoolLimit);
}

// The result is the base-2 logarithm of the sample count, and the counts must be supported without
// a gap: 2 and 8 without 4 gives 1, not 3.
int32_t maxMsaaFromSampleCounts(brell::RenderSampleCounts sampleCounts) {
    if ((sampleCounts & brell::RenderSampleCount::COUNT_2) == 0) return 0;
    if ((sampleCounts & brell::RenderSampleCount::COUNT_4) == 0) return 1;
    return (sampleCounts & brell::RenderSampleCount::COUNT_8) != 0 ? 3 : 2;
}

VI maskVIRegisters(const uint32_t (&r)[14]) {
    return VI{r[0],          r[1] & 0xFFFFFFu,
              r[2] & 0xFFFu, r[3] & 0x3FFu,
              r[4] & 0x3FFu, r[5],
              r[6] & 0x3FFu, r[7],
              r[8],          r[9],
              r[10],         r[11],
              r[12],         r[13]};
}

}  // namespace Zorv
