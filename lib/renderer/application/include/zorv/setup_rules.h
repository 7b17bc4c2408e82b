#pragma once

// The rules of the Application's set-up that depend on nothing but their inputs: the choice of the
// graphics API, the driver workarounds of Direct3D 12 devices, the worker-thread counts, the memory
// limit of replacement textures, the highest antialiasing a device offers, and the VI registers as
// the State takes them.

#include <cstdint>

#include "brell/render_interface.h"
#include "zorv/user_configuration.h"
#include "zorv/vi.h"

namespace Zorv {

// What the graphics API is chosen from, besides what trying one shows.
struct GraphicsAPIFacts {
    using API = UserConfiguration::GraphicsAPI;
    // Direct3D 12 is built beside Vulkan (the Windows build), so that an Automatic choice falls back
    // from one to the other when the first has no device.
    bool bothAPIs = false;
    // What Automatic stands for here (`UserConfiguration::resolveGraphicsAPI`): D3D12 on Windows,
    // Vulkan under Wine and where Vulkan is all there is.
    API automatic = API::Vulkan;
    API configured = API::Automatic;
    // The program carries the DXIL of its shaders; without it Direct3D 12 compiles them at start,
    // which Automatic does not wait for: it takes Vulkan.
    bool dxilEmbedded = false;
};

// What trying an API gave.
enum class APIAttempt { NotSupported, NoInterface, NoDevice, Device };

// The steps the choice takes, which the Application makes real (and tests make of plain values).
class GraphicsAPITrials {
public:
    using API = UserConfiguration::GraphicsAPI;
    // Whether Direct3D 12 has its shaders: embedded, or compiled by the DirectX Shader Compiler,
    // which the first call does (printing why it could not).
    virtual bool direct3D12Shaders() = 0;
    // Prints `note` on standard error when there is one, then makes the API's interface and device.
    virtual APIAttempt attempt(API api, const char* note) = 0;

protected:
    ~GraphicsAPITrials() = default;
};

struct GraphicsAPIOutcome {
    UserConfiguration::GraphicsAPI api;  // the API tried last, in use when `attempt` is Device
    APIAttempt attempt;
    // Why the other API was not tried after a failure that allowed it; null otherwise.
    const char* note = nullptr;
};

// The configured API, or Automatic's; an explicit Direct3D 12 without shaders falls back to Vulkan,
// and an Automatic choice whose first API has no device falls back once to the other, where both
// are built and the other is not Direct3D 12 without shaders.
GraphicsAPIOutcome chooseGraphicsAPI(const GraphicsAPIFacts& facts, GraphicsAPITrials& trials);

// "D3D12", "Vulkan", "Metal" or "Automatic", as the set-up's messages name them.
const char* graphicsAPIName(UserConfiguration::GraphicsAPI api);

struct DriverWorkaround {
    bool fallBackToVulkan = false;
    bool useHardwareResolve = false;
};

// For a device of the Direct3D 12 interface, by its PCI vendor and its 64-bit driver version (the
// four 16-bit parts of the Windows driver version, most significant first). `configuration` is the
// user configuration before its graphics API was resolved; `useHardwareResolve` is what the
// configuration asks for.
DriverWorkaround decideDriverWorkaround(const brell::RenderDeviceDescription& description,
                                        const brell::RenderDeviceCapabilities& capabilities,
                                        const UserConfiguration& configuration, bool useHardwareResolve);

struct WorkerThreadCounts {
    uint32_t shaderCompile = 1;
    int32_t uberShaderPipeline = 1;
    uint32_t textureStream = 1;
};

// For `hardwareThreads` threads of the host (at least 1).
WorkerThreadCounts workerThreadCounts(uint32_t hardwareThreads);

// Two thirds of the device's dedicated memory, never less than 512 MiB.
uint64_t replacementPoolLimit(uint64_t dedicatedVideoMemory);

// From the sample counts both the colour and the depth format offer: 0 none, 1 up to 2x, 2 up to
// 4x, 3 up to 8x.
int32_t maxMsaaFromSampleCounts(brell::RenderSampleCounts sampleCounts);

// The fourteen VI registers in the console's order, masked to the bits the VI has.
VI maskVIRegisters(const uint32_t (&registers)[14]);

}  // namespace Zorv
