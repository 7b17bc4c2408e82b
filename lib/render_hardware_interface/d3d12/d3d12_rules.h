#pragma once

// The choices of the Direct3D 12 back end that depend only on numbers: adapter choice, device
// capabilities, resource widths and states, view ranges and shapes. No Windows header is included, so
// these build and are tested on every host; the constants carry Direct3D 12's values, and the Windows
// sources check them against the real headers.

#include <cstdint>
#include <string>
#include <string_view>

#include "brell/render_interface.h"

namespace brell::d3d12rules {

// D3D12_RESOURCE_STATES.
inline constexpr uint32_t RESOURCE_STATE_COMMON = 0x0;
inline constexpr uint32_t RESOURCE_STATE_COPY_DEST = 0x400;
inline constexpr uint32_t RESOURCE_STATE_GENERIC_READ = 0xAC3;
inline constexpr uint32_t RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE = 0x400000;

// D3D_SHADER_MODEL_6_0: every pipeline of the renderer is DXIL, which needs it.
inline constexpr uint32_t SHADER_MODEL_6_0 = 0x60;
// E_INVALIDARG from the shader-model query: a runtime that does not know the model asked for.
inline constexpr uint32_t RESULT_INVALID_ARGUMENT = 0x80070057;

// D3D12_SRV_DIMENSION.
enum class SrvDimension : uint32_t {
    UNKNOWN = 0,
    TEXTURE1D = 2,
    TEXTURE1DARRAY = 3,
    TEXTURE2D = 4,
    TEXTURE2DARRAY = 5,
    TEXTURE2DMS = 6,
    TEXTURE2DMSARRAY = 7,
    TEXTURE3D = 8,
    TEXTURECUBE = 9,
    TEXTURECUBEARRAY = 10,
};

// D3D12_UAV_DIMENSION.
enum class UavDimension : uint32_t {
    UNKNOWN = 0,
    TEXTURE1D = 2,
    TEXTURE1DARRAY = 3,
    TEXTURE2D = 4,
    TEXTURE2DARRAY = 5,
    TEXTURE3D = 8,
};

// What the device learnt of one adapter while trying it.
struct AdapterFacts {
    std::string name;  // UTF-8
    uint64_t dedicatedVideoMemory = 0;
    bool remoteOrSoftware = false;
    bool deviceCreated = false;        // D3D12CreateDevice gave the device interface
    uint32_t shaderModelResult = 0;    // HRESULT of the shader-model query
    uint32_t shaderModel = SHADER_MODEL_6_0;
};

// True when the shader-model query lets the adapter be a candidate.
bool shaderModelAccepted(uint32_t queryResult, uint32_t reportedModel);

// Adapters are offered in enumeration order. The first candidate is taken, then any with strictly more
// dedicated memory, and one named as preferred ends the choice.
class AdapterChoice {
public:
    explicit AdapterChoice(std::string_view preferredName) : preferredName_(preferredName) {}

    // True when the adapter is taken (the caller then drops the one taken before).
    bool offer(const AdapterFacts& adapter);
    bool finished() const { return finished_; }
    bool taken() const { return taken_; }

private:
    std::string preferredName_;
    uint64_t bestMemory_ = 0;
    bool taken_ = false;
    bool finished_ = false;
};

inline constexpr char noDeviceMessage[] = "Unable to create a D3D12 device with the required features.\n";

// Results of the feature queries that feed the capabilities.
struct FeatureQueries {
    bool options2 = false;
    uint32_t programmableSamplePositionsTier = 0;
    bool options5 = false;
    uint32_t raytracingTier = 0;  // D3D12_RAYTRACING_TIER: 10 is tier 1.0
    bool architecture1 = false;
    bool uma = false;
};

bool preferHDR(uint64_t dedicatedVideoMemory);
RenderDeviceCapabilities deviceCapabilities(const FeatureQueries& queries, uint64_t dedicatedVideoMemory);

uint64_t bufferResourceWidth(const RenderBufferDesc& desc);
bool bufferAllowsUnorderedAccess(RenderBufferFlags flags);
uint32_t bufferInitialState(const RenderBufferDesc& desc);

// The count of a view range: what the description asks, but no more than the resource has past `first`.
uint32_t clampedViewCount(uint32_t requested, uint32_t resourceCount, uint32_t first);

// D3D12_ENCODE_SHADER_4_COMPONENT_MAPPING of the four swizzles.
uint32_t componentMapping(const RenderComponentMapping& mapping);
inline constexpr uint32_t DEFAULT_COMPONENT_MAPPING = 0x1688;

struct SrvShape {
    SrvDimension dimension = SrvDimension::UNKNOWN;
    uint32_t numCubes = 0;  // for cube arrays
};
SrvShape textureSrvShape(RenderTextureViewDimension dimension, uint32_t arraySize, bool multisampled);
UavDimension textureUavDimension(RenderTextureViewDimension dimension, uint32_t arraySize);

// A constant-buffer view's size, or a buffer descriptor's byte size when the caller gives 0.
inline uint64_t constantBufferViewSize(uint64_t size) { return (size + 255) & ~uint64_t(255); }

}  // namespace brell::d3d12rules
