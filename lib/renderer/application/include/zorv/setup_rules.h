#pragma once

// The rules of the Application's set-up that depend on nothing but their inputs: the driver
// workarounds of Direct3D 12 devices, the worker-thread counts, the memory limit of replacement
// textures, the highest antialiasing a device offers, and the VI registers as the State takes them.

#include <cstdint>

#include "brell/render_interface.h"
#include "zorv/user_configuration.h"
#include "zorv/vi.h"

namespace Zorv {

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
