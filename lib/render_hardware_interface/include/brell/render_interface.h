#pragma once

// The rendering hardware interface: the one vocabulary every back end implements and every user of
// the GPU calls. Plain records with defaults, enumerations with stated values and abstract classes
// whose operations are listed in their virtual slot order. No graphics API header is included here.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace brell {

// Enumerations: 32-bit values, 0 is UNKNOWN (not set) unless a table says otherwise.

enum class RenderFormat : uint32_t {
    UNKNOWN = 0,
    R32G32B32A32_TYPELESS = 1,
    R32G32B32A32_FLOAT = 2,
    R32G32B32A32_UINT = 3,
    R32G32B32A32_SINT = 4,
    R32G32B32_TYPELESS = 5,
    R32G32B32_FLOAT = 6,
    R32G32B32_UINT = 7,
    R32G32B32_SINT = 8,
    R16G16B16A16_TYPELESS = 9,
    R16G16B16A16_FLOAT = 10,
    R16G16B16A16_UNORM = 11,
    R16G16B16A16_UINT = 12,
    R16G16B16A16_SNORM = 13,
    R16G16B16A16_SINT = 14,
    R32G32_TYPELESS = 15,
    R32G32_FLOAT = 16,
    R32G32_UINT = 17,
    R32G32_SINT = 18,
    R8G8B8A8_TYPELESS = 19,
    R8G8B8A8_UNORM = 20,
    R8G8B8A8_UINT = 21,
    R8G8B8A8_SNORM = 22,
    R8G8B8A8_SINT = 23,
    B8G8R8A8_UNORM = 24,
    R16G16_TYPELESS = 25,
    R16G16_FLOAT = 26,
    R16G16_UNORM = 27,
    R16G16_UINT = 28,
    R16G16_SNORM = 29,
    R16G16_SINT = 30,
    R32_TYPELESS = 31,
    D32_FLOAT = 32,
    D32_FLOAT_S8X24_UINT = 33,
    R32_FLOAT = 34,
    R32_UINT = 35,
    R32_SINT = 36,
    R8G8_TYPELESS = 37,
    R8G8_UNORM = 38,
    R8G8_UINT = 39,
    R8G8_SNORM = 40,
    R8G8_SINT = 41,
    R16_TYPELESS = 42,
    R16_FLOAT = 43,
    D16_UNORM = 44,
    R16_UNORM = 45,
    R16_UINT = 46,
    R16_SNORM = 47,
    R16_SINT = 48,
    R8_TYPELESS = 49,
    R8_UNORM = 50,
    R8_UINT = 51,
    R8_SNORM = 52,
    R8_SINT = 53,
    BC1_TYPELESS = 54,
    BC1_UNORM = 55,
    BC1_UNORM_SRGB = 56,
    BC2_TYPELESS = 57,
    BC2_UNORM = 58,
    BC2_UNORM_SRGB = 59,
    BC3_TYPELESS = 60,
    BC3_UNORM = 61,
    BC3_UNORM_SRGB = 62,
    BC4_TYPELESS = 63,
    BC4_UNORM = 64,
    BC4_SNORM = 65,
    BC5_TYPELESS = 66,
    BC5_UNORM = 67,
    BC5_SNORM = 68,
    BC6H_TYPELESS = 69,
    BC6H_UF16 = 70,
    BC6H_SF16 = 71,
    BC7_TYPELESS = 72,
    BC7_UNORM = 73,
    BC7_UNORM_SRGB = 74,
};

// Bytes per texel, or per 4x4 block for the block-compressed formats; 1 for anything unknown.
uint32_t RenderFormatSize(RenderFormat format);

enum class RenderTextureDimension : uint32_t { UNKNOWN = 0, TEXTURE_1D = 1, TEXTURE_2D = 2, TEXTURE_3D = 3 };

enum class RenderTextureViewDimension : uint32_t {
    UNKNOWN = 0,
    TEXTURE_1D = 1,
    TEXTURE_2D = 2,
    TEXTURE_3D = 3,
    TEXTURE_CUBE = 4,
};

// UNKNOWN is the driver's optimal layout; ROW_MAJOR is linear tiling.
enum class RenderTextureArrangement : uint32_t { UNKNOWN = 0, ROW_MAJOR = 1 };

enum class RenderHeapType : uint32_t {
    UNKNOWN = 0,
    DEFAULT = 1,     // GPU-local
    UPLOAD = 2,      // CPU-written, GPU-read
    READBACK = 3,    // GPU-written, CPU-read
    GPU_UPLOAD = 4,  // GPU-local memory the CPU can write, on devices with unified memory
};

enum class RenderCommandListType : uint32_t { UNKNOWN = 0, DIRECT = 1, COMPUTE = 2, COPY = 3 };

enum class RenderTextureLayout : uint32_t {
    UNKNOWN = 0,
    GENERAL = 1,
    SHADER_READ = 2,
    COLOR_WRITE = 3,
    DEPTH_WRITE = 4,
    DEPTH_READ = 5,
    COPY_SOURCE = 6,
    COPY_DEST = 7,
    RESOLVE_SOURCE = 8,
    RESOLVE_DEST = 9,
    PRESENT = 10,
};

enum class RenderDescriptorRangeType : uint32_t {
    UNKNOWN = 0,
    CONSTANT_BUFFER = 1,
    FORMATTED_BUFFER = 2,
    READ_WRITE_FORMATTED_BUFFER = 3,
    TEXTURE = 4,
    READ_WRITE_TEXTURE = 5,
    SAMPLER = 6,
    STRUCTURED_BUFFER = 7,
    READ_WRITE_STRUCTURED_BUFFER = 8,
    BYTE_ADDRESS_BUFFER = 9,
    READ_WRITE_BYTE_ADDRESS_BUFFER = 10,
    ACCELERATION_STRUCTURE = 11,
};

enum class RenderRootDescriptorType : uint32_t {
    UNKNOWN = 0,
    CONSTANT_BUFFER = 1,
    SHADER_RESOURCE = 2,
    UNORDERED_ACCESS = 3,
};

enum class RenderShaderFormat : uint32_t { UNKNOWN = 0, DXIL = 1, SPIRV = 2 };

// Any other value counts as ALL.
enum class RenderShaderVisibility : uint32_t { UNKNOWN = 0, ALL = 1, VERTEX = 2, GEOMETRY = 3, PIXEL = 4 };

enum class RenderFilter : uint32_t { UNKNOWN = 0, NEAREST = 1, LINEAR = 2 };

enum class RenderMipmapMode : uint32_t { UNKNOWN = 0, NEAREST = 1, LINEAR = 2 };

// Any other value counts as WRAP.
enum class RenderTextureAddressMode : uint32_t {
    UNKNOWN = 0,
    WRAP = 1,
    MIRROR = 2,
    CLAMP = 3,
    BORDER = 4,
    MIRROR_ONCE = 5,
};

enum class RenderBorderColor : uint32_t {
    UNKNOWN = 0,
    TRANSPARENT_BLACK = 1,  // (0, 0, 0, 0)
    OPAQUE_BLACK = 2,       // (0, 0, 0, 1)
    OPAQUE_WHITE = 3,       // (1, 1, 1, 1)
};

// Any other value counts as NEVER.
enum class RenderComparisonFunction : uint32_t {
    UNKNOWN = 0,
    NEVER = 1,
    LESS = 2,
    EQUAL = 3,
    LESS_EQUAL = 4,
    GREATER = 5,
    NOT_EQUAL = 6,
    GREATER_EQUAL = 7,
    ALWAYS = 8,
};

// Any other value counts as KEEP.
enum class RenderStencilOp : uint32_t {
    UNKNOWN = 0,
    KEEP = 1,
    ZERO = 2,
    REPLACE = 3,
    INCREMENT_AND_CLAMP = 4,
    DECREMENT_AND_CLAMP = 5,
    INVERT = 6,
    INCREMENT_AND_WRAP = 7,
    DECREMENT_AND_WRAP = 8,
};

// Any other value counts as ZERO.
enum class RenderBlend : uint32_t {
    UNKNOWN = 0,
    ZERO = 1,
    ONE = 2,
    SRC_COLOR = 3,
    INV_SRC_COLOR = 4,
    SRC_ALPHA = 5,
    INV_SRC_ALPHA = 6,
    DEST_ALPHA = 7,
    INV_DEST_ALPHA = 8,
    DEST_COLOR = 9,
    INV_DEST_COLOR = 10,
    SRC_ALPHA_SAT = 11,
    BLEND_FACTOR = 12,
    INV_BLEND_FACTOR = 13,
    SRC1_COLOR = 14,
    INV_SRC1_COLOR = 15,
    SRC1_ALPHA = 16,
    INV_SRC1_ALPHA = 17,
};

// Any other value counts as ADD.
enum class RenderBlendOperation : uint32_t { UNKNOWN = 0, ADD = 1, SUBTRACT = 2, REV_SUBTRACT = 3, MIN = 4, MAX = 5 };

enum class RenderLogicOperation : uint32_t {
    UNKNOWN = 0,
    CLEAR = 1,
    SET = 2,
    COPY = 3,
    COPY_INVERTED = 4,
    NOOP = 5,
    INVERT = 6,
    AND = 7,
    NAND = 8,
    OR = 9,
    NOR = 10,
    XOR = 11,
    EQUIV = 12,
    AND_REVERSE = 13,
    AND_INVERTED = 14,
    OR_REVERSE = 15,
    OR_INVERTED = 16,
};

enum class RenderCullMode : uint32_t { UNKNOWN = 0, NONE = 1, FRONT = 2, BACK = 3 };

// Only COUNTER_CLOCKWISE selects counter-clockwise front faces; every other value is clockwise.
enum class RenderFrontFace : uint32_t { UNKNOWN = 0, CLOCKWISE = 1, COUNTER_CLOCKWISE = 2 };

// Strips enable primitive restart; Direct3D 12 has no fans.
enum class RenderPrimitiveTopology : uint32_t {
    UNKNOWN = 0,
    POINT_LIST = 1,
    LINE_LIST = 2,
    LINE_STRIP = 3,
    TRIANGLE_LIST = 4,
    TRIANGLE_STRIP = 5,
    TRIANGLE_FAN = 6,
};

enum class RenderInputSlotClassification : uint32_t { UNKNOWN = 0, PER_VERTEX_DATA = 1, PER_INSTANCE_DATA = 2 };

// The same numbering as Vulkan's component swizzle.
enum class RenderSwizzle : uint8_t { IDENTITY = 0, ZERO = 1, ONE = 2, R = 3, G = 4, B = 5, A = 6 };

enum class RenderTextureCopyType : uint32_t { UNKNOWN = 0, SUBRESOURCE = 1, PLACED_FOOTPRINT = 2 };

enum class RenderResolveMode : uint32_t { MIN = 0, MAX = 1, AVERAGE = 2 };

// The numbering of Vulkan's physical device types.
enum class RenderDeviceType : uint32_t { UNKNOWN = 0, INTEGRATED = 1, DISCRETE = 2, VIRTUAL = 3, CPU = 4 };

enum class RenderAccelerationStructureType : uint32_t { UNKNOWN = 0, TOP_LEVEL = 1, BOTTOM_LEVEL = 2 };

enum class RenderRaytracingPipelineLibrarySymbolType : uint32_t {
    UNKNOWN = 0,
    RAYGEN = 1,
    MISS = 2,
    CLOSEST_HIT = 3,
    ANY_HIT = 4,
    INTERSECTION = 5,
    CALLABLE = 6,
};

// Bit sets: 32-bit masks of the constants in the namespace of the same name.

using RenderBufferFlags = uint32_t;
namespace RenderBufferFlag {
inline constexpr RenderBufferFlags NONE = 0x0;
inline constexpr RenderBufferFlags VERTEX = 0x1;
inline constexpr RenderBufferFlags INDEX = 0x2;
inline constexpr RenderBufferFlags STORAGE = 0x4;     // a Vulkan storage buffer, for structured and byte-address access
inline constexpr RenderBufferFlags CONSTANT = 0x8;    // size rounded up to 256 bytes on Direct3D 12
inline constexpr RenderBufferFlags FORMATTED = 0x10;  // typed views; with STORAGE also read-write typed views on Vulkan
inline constexpr RenderBufferFlags ACCELERATION_STRUCTURE = 0x20;
inline constexpr RenderBufferFlags ACCELERATION_STRUCTURE_INPUT = 0x40;
inline constexpr RenderBufferFlags ACCELERATION_STRUCTURE_SCRATCH = 0x80;
inline constexpr RenderBufferFlags SHADER_BINDING_TABLE = 0x100;
inline constexpr RenderBufferFlags UNORDERED_ACCESS = 0x200;  // shader writes on Direct3D 12
}  // namespace RenderBufferFlag

using RenderTextureFlags = uint32_t;
namespace RenderTextureFlag {
inline constexpr RenderTextureFlags NONE = 0x0;
inline constexpr RenderTextureFlags RENDER_TARGET = 0x1;
inline constexpr RenderTextureFlags DEPTH_TARGET = 0x2;
inline constexpr RenderTextureFlags STORAGE = 0x4;           // shader writes on Vulkan
inline constexpr RenderTextureFlags UNORDERED_ACCESS = 0x8;  // shader writes on Direct3D 12
inline constexpr RenderTextureFlags CUBE = 0x10;             // cube-compatible
}  // namespace RenderTextureFlag

using RenderBarrierStages = uint32_t;
namespace RenderBarrierStage {
inline constexpr RenderBarrierStages NONE = 0x0;
inline constexpr RenderBarrierStages GRAPHICS = 0x1;
inline constexpr RenderBarrierStages COMPUTE = 0x2;
inline constexpr RenderBarrierStages COPY = 0x4;
}  // namespace RenderBarrierStage

using RenderBufferAccessBits = uint32_t;
namespace RenderBufferAccess {
inline constexpr RenderBufferAccessBits NONE = 0x0;
inline constexpr RenderBufferAccessBits READ = 0x1;
inline constexpr RenderBufferAccessBits WRITE = 0x2;
}  // namespace RenderBufferAccess

using RenderShaderStageFlags = uint32_t;
namespace RenderShaderStageFlag {
inline constexpr RenderShaderStageFlags NONE = 0x0;
inline constexpr RenderShaderStageFlags VERTEX = 0x1;
inline constexpr RenderShaderStageFlags GEOMETRY = 0x2;
inline constexpr RenderShaderStageFlags PIXEL = 0x4;
inline constexpr RenderShaderStageFlags COMPUTE = 0x8;
inline constexpr RenderShaderStageFlags RAYGEN = 0x10;
inline constexpr RenderShaderStageFlags ANY_HIT = 0x20;
inline constexpr RenderShaderStageFlags CLOSEST_HIT = 0x40;
inline constexpr RenderShaderStageFlags MISS = 0x80;
inline constexpr RenderShaderStageFlags CALLABLE = 0x200;
}  // namespace RenderShaderStageFlag

using RenderColorWriteMask = uint8_t;
namespace RenderColorWriteEnable {
inline constexpr RenderColorWriteMask RED = 0x1;
inline constexpr RenderColorWriteMask GREEN = 0x2;
inline constexpr RenderColorWriteMask BLUE = 0x4;
inline constexpr RenderColorWriteMask ALPHA = 0x8;
inline constexpr RenderColorWriteMask ALL = 0xF;
}  // namespace RenderColorWriteEnable

// Each bit's value is the sample count it stands for.
using RenderSampleCounts = uint32_t;
namespace RenderSampleCount {
inline constexpr RenderSampleCounts COUNT_0 = 0x0;
inline constexpr RenderSampleCounts COUNT_1 = 0x1;
inline constexpr RenderSampleCounts COUNT_2 = 0x2;
inline constexpr RenderSampleCounts COUNT_4 = 0x4;
inline constexpr RenderSampleCounts COUNT_8 = 0x8;
inline constexpr RenderSampleCounts COUNT_16 = 0x10;
inline constexpr RenderSampleCounts COUNT_32 = 0x20;
inline constexpr RenderSampleCounts COUNT_64 = 0x40;
}  // namespace RenderSampleCount

// Interfaces, declared before the records that point at them.

class RenderBuffer;
class RenderBufferFormattedView;
class RenderTexture;
class RenderTextureView;
class RenderAccelerationStructure;
class RenderPipelineLayout;
class RenderSampler;
class RenderShader;
class RenderDescriptorSet;
class RenderPipeline;
class RenderCommandList;
class RenderCommandFence;
class RenderCommandSemaphore;
class RenderCommandQueue;
class RenderSwapChain;
class RenderFramebuffer;
class RenderPool;
class RenderQueryPool;
class RenderDevice;
class RenderInterface;

// Description records. Pointers inside them are borrowed for the duration of the call they are given to.

struct RenderBufferDesc {
    uint64_t size = 0;
    RenderHeapType heapType = RenderHeapType::DEFAULT;
    RenderBufferFlags flags = RenderBufferFlag::NONE;
    bool committed = false;  // a memory block of its own instead of a sub-allocation
};

// A sample position in sixteenths of a pixel from the pixel centre, -8 to 7.
struct RenderMultisamplingLocation {
    int8_t x = 0;
    int8_t y = 0;
};

struct RenderMultisampling {
    uint32_t sampleCount = 1;  // 1, 2, 4 or 8
    RenderMultisamplingLocation sampleLocations[16] = {};
    bool sampleLocationsEnabled = false;  // only meaningful when the device reports sampleLocations
};

struct RenderColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

struct RenderClearValue {
    RenderFormat format = RenderFormat::UNKNOWN;
    union {
        RenderColor color;
        struct {
            float depth;
            uint8_t stencil;
        };
    };

    RenderClearValue() : color() {}
};

struct RenderTextureDesc {
    RenderTextureDimension dimension = RenderTextureDimension::TEXTURE_2D;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;  // used by 3D textures; every other dimension uses arraySize
    uint32_t mipLevels = 1;
    uint32_t arraySize = 1;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureArrangement textureArrangement = RenderTextureArrangement::UNKNOWN;
    const RenderClearValue* optimizedClearValue = nullptr;
    RenderTextureFlags flags = RenderTextureFlag::NONE;
    bool committed = false;
};

struct RenderComponentMapping {
    RenderSwizzle r = RenderSwizzle::IDENTITY;
    RenderSwizzle g = RenderSwizzle::IDENTITY;
    RenderSwizzle b = RenderSwizzle::IDENTITY;
    RenderSwizzle a = RenderSwizzle::IDENTITY;
};

// mipLevels and arraySize of 0xFFFFFFFF mean all that remain; a cube view counts arraySize in faces.
struct RenderTextureViewDesc {
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    uint32_t mipLevels = 0xFFFFFFFFu;
    uint32_t mipSlice = 0;
    uint32_t arraySize = 0xFFFFFFFFu;
    uint32_t arrayIndex = 0;
    RenderComponentMapping componentMapping;
};

// The GPU address of a reference is the buffer's device address plus the offset.
struct RenderBufferReference {
    const RenderBuffer* ref = nullptr;
    uint64_t offset = 0;
};

struct RenderBufferStructuredView {
    uint32_t structureByteStride = 0;
    uint32_t firstElement = 0;
};

struct RenderRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

struct RenderPoolDesc {
    RenderHeapType heapType = RenderHeapType::DEFAULT;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
    bool useLinearAlgorithm = false;
    bool allowOnlyBuffers = false;
};

struct RenderSamplerDesc {
    RenderFilter minFilter = RenderFilter::LINEAR;
    RenderFilter magFilter = RenderFilter::LINEAR;
    RenderMipmapMode mipmapMode = RenderMipmapMode::LINEAR;
    RenderTextureAddressMode addressU = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressV = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressW = RenderTextureAddressMode::WRAP;
    float mipLODBias = 0.0f;
    uint32_t maxAnisotropy = 16;  // used only when anisotropyEnabled
    bool anisotropyEnabled = false;
    RenderComparisonFunction comparisonFunc = RenderComparisonFunction::LESS_EQUAL;  // used only when comparisonEnabled
    bool comparisonEnabled = false;
    RenderBorderColor borderColor = RenderBorderColor::OPAQUE_BLACK;
    float minLOD = 0.0f;
    float maxLOD = 1000.0f;
    RenderShaderVisibility shaderVisibility = RenderShaderVisibility::ALL;  // for samplers baked into a layout
};

struct RenderDescriptorRange {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
    uint32_t count = 0;
    uint32_t binding = 0;  // first binding or shader register
    // An array of count samplers baked into the layout, only for SAMPLER ranges.
    const RenderSampler* const* immutableSampler = nullptr;
};

struct RenderDescriptorSetDesc {
    const RenderDescriptorRange* descriptorRanges = nullptr;
    uint32_t descriptorRangesCount = 0;
    bool lastRangeIsBoundless = false;  // the last range is an unbounded array
    uint32_t boundlessRangeSize = 0;    // descriptors reserved for that array
};

struct RenderPushConstantRange {
    uint32_t binding = 0;
    uint32_t set = 0;
    uint32_t offset = 0;  // bytes
    uint32_t size = 0;    // bytes
    RenderShaderStageFlags stageFlags = RenderShaderStageFlag::NONE;
};

struct RenderRootDescriptorDesc {
    uint32_t shaderRegister = 0;
    uint32_t registerSpace = 0;
    RenderRootDescriptorType type = RenderRootDescriptorType::UNKNOWN;
};

struct RenderPipelineLayoutDesc {
    const RenderPushConstantRange* pushConstantRanges = nullptr;
    uint32_t pushConstantRangesCount = 0;
    const RenderDescriptorSetDesc* descriptorSetDescs = nullptr;
    uint32_t descriptorSetDescsCount = 0;
    const RenderRootDescriptorDesc* rootDescriptorDescs = nullptr;
    uint32_t rootDescriptorDescsCount = 0;
    bool isLocal = false;           // a local layout for ray-tracing shader records
    bool allowInputLayout = false;  // pipelines with vertex input use it
};

struct RenderSpecConstant {
    uint32_t index = 0;  // constant id
    uint32_t value = 0;
};

struct RenderInputSlot {
    uint32_t index = 0;   // vertex buffer slot
    uint32_t stride = 0;  // bytes
    RenderInputSlotClassification classification = RenderInputSlotClassification::PER_VERTEX_DATA;
};

struct RenderInputElement {
    const char* semanticName = nullptr;  // used by Direct3D 12
    uint32_t semanticIndex = 0;
    uint32_t location = 0;  // used by Vulkan
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t slotIndex = 0;
    uint32_t alignedByteOffset = 0;
};

struct RenderBlendDesc {
    bool blendEnabled = false;
    RenderBlend srcBlend = RenderBlend::ONE;
    RenderBlend dstBlend = RenderBlend::ZERO;
    RenderBlendOperation blendOp = RenderBlendOperation::ADD;
    RenderBlend srcBlendAlpha = RenderBlend::ONE;
    RenderBlend dstBlendAlpha = RenderBlend::ZERO;
    RenderBlendOperation blendOpAlpha = RenderBlendOperation::ADD;
    RenderColorWriteMask renderTargetWriteMask = RenderColorWriteEnable::ALL;
};

struct RenderStencilDesc {
    RenderStencilOp passOp = RenderStencilOp::KEEP;
    RenderStencilOp failOp = RenderStencilOp::KEEP;
    RenderStencilOp depthFailOp = RenderStencilOp::KEEP;
    RenderComparisonFunction compareFunction = RenderComparisonFunction::ALWAYS;
};

struct RenderGraphicsPipelineDesc {
    static constexpr uint32_t MaxRenderTargets = 8;

    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* vertexShader = nullptr;
    const RenderShader* geometryShader = nullptr;  // may be null
    const RenderShader* pixelShader = nullptr;     // may be null
    RenderComparisonFunction depthFunction = RenderComparisonFunction::LESS;
    bool depthClipEnabled = true;  // off means depth clamping
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool dynamicDepthBiasEnabled = false;  // the bias comes from setDepthBias; honoured by Vulkan
    // Variants of the pipeline (RenderDevice::createGraphicsPipelineVariant) may share its compiled shaders.
    bool sharedWithVariants = false;
    bool depthEnabled = false;
    bool depthWriteEnabled = false;
    bool stencilEnabled = false;
    uint32_t stencilReadMask = 0xFF;
    uint32_t stencilWriteMask = 0xFF;
    uint32_t stencilReference = 0;
    RenderStencilDesc stencilFrontFace;
    RenderStencilDesc stencilBackFace;
    RenderMultisampling multisampling;
    bool alphaToCoverageEnabled = false;
    RenderPrimitiveTopology primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    RenderCullMode cullMode = RenderCullMode::NONE;
    RenderFrontFace frontFace = RenderFrontFace::CLOCKWISE;
    RenderFormat renderTargetFormat[MaxRenderTargets] = {};
    RenderBlendDesc renderTargetBlend[MaxRenderTargets];
    uint32_t renderTargetCount = 0;
    bool logicOpEnabled = false;
    RenderLogicOperation logicOp = RenderLogicOperation::NOOP;
    RenderFormat depthTargetFormat = RenderFormat::UNKNOWN;  // UNKNOWN for none
    const RenderInputSlot* inputSlots = nullptr;
    uint32_t inputSlotsCount = 0;
    const RenderInputElement* inputElements = nullptr;
    uint32_t inputElementsCount = 0;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderComputePipelineDesc {
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* computeShader = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

// The size is that of the first colour attachment, or of the depth attachment without colour attachments.
struct RenderFramebufferDesc {
    const RenderTexture* const* colorAttachments = nullptr;
    const RenderTextureView* const* colorAttachmentViews = nullptr;  // null, or entries that may be null
    uint32_t colorAttachmentsCount = 0;
    const RenderTexture* depthAttachment = nullptr;
    const RenderTextureView* depthAttachmentView = nullptr;
    bool depthAttachmentReadOnly = false;
};

// The native window: on this platform the SDL window the renderer draws into.
struct RenderWindow {
    SDL_Window* window = nullptr;
#ifdef _WIN32
    void* hwnd = nullptr;  // the same window's HWND, which a Direct3D 12 swap chain presents to
#endif
};

struct RenderSwapChainDesc {
    RenderWindow renderWindow;
    RenderFormat format = RenderFormat::B8G8R8A8_UNORM;
    uint32_t textureCount = 2;
    bool presentWaitEnabled = false;  // set only when the device reports presentWait
    uint32_t maxFrameLatency = 1;
};

struct RenderViewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

// right and bottom are exclusive.
struct RenderRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct RenderBox {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t front = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    uint32_t back = 0;
};

// SUBRESOURCE names a texture's mip and layer; PLACED_FOOTPRINT describes texel data in a buffer.
struct RenderTextureCopyLocation {
    const RenderTexture* texture = nullptr;
    const RenderBuffer* buffer = nullptr;
    RenderTextureCopyType type = RenderTextureCopyType::UNKNOWN;
    union {
        struct {
            uint32_t index;  // mip level
            uint32_t arrayIndex;
        } subresource;
        struct {
            RenderFormat format;
            uint32_t width;
            uint32_t height;
            uint32_t depth;
            uint32_t rowWidth;  // texels per row in the buffer
            uint64_t offset;    // bytes into the buffer
        } placedFootprint;
    };

    RenderTextureCopyLocation() : placedFootprint() {}
};

struct RenderTextureBarrier {
    RenderTexture* texture = nullptr;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;  // the layout the texture is to be in
};

struct RenderBufferBarrier {
    RenderBuffer* buffer = nullptr;
    RenderBufferAccessBits accessBits = RenderBufferAccess::NONE;  // the access that follows
};

struct RenderIndexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;  // bytes
    RenderFormat format = RenderFormat::UNKNOWN;
};

struct RenderVertexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;  // bytes
};

struct RenderDeviceCapabilities {
    bool geometryShader = false;
    bool raytracing = false;
    bool raytracingStateUpdate = false;
    bool sampleLocations = false;
    bool resolveModes = false;
    bool descriptorIndexing = false;
    bool scalarBlockLayout = false;
    bool bufferDeviceAddress = false;
    bool samplerMirrorClampToEdge = false;
    bool presentWait = false;
    bool displayTiming = false;
    uint64_t maxTextureSize = 0;
    bool preferHDR = false;
    bool uma = false;
};

struct RenderDeviceDescription {
    std::string name = "Unknown";  // UTF-8
    RenderDeviceType type = RenderDeviceType::UNKNOWN;
    uint32_t vendor = 0;  // PCI vendor id
    uint64_t driverVersion = 0;
    uint64_t dedicatedVideoMemory = 0;  // bytes
};

struct RenderInterfaceCapabilities {
    RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
};

// Ray tracing. The renderer records none, but the interface carries it complete.

struct RenderAccelerationStructureDesc {
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    RenderBufferReference buffer;  // inside a buffer with the ACCELERATION_STRUCTURE flag
    uint64_t size = 0;
};

struct RenderBottomLevelASMesh {
    RenderBufferReference indexBuffer;
    RenderBufferReference vertexBuffer;
    RenderFormat indexFormat = RenderFormat::UNKNOWN;
    RenderFormat vertexFormat = RenderFormat::UNKNOWN;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    bool isOpaque = false;
};

struct RenderTopLevelASInstance {
    RenderBufferReference bottomLevelAS;
    uint32_t instanceID = 0;                           // low 24 bits
    uint32_t instanceMask = 0;                         // low 8 bits
    uint32_t instanceContributionToHitGroupIndex = 0;  // low 24 bits
    uint32_t cullDisable = 0;                          // low 8 bits
    float transform[3][4] = {};
};

struct RenderBottomLevelASBuildInfo {
    uint32_t meshCount = 0;
    uint32_t primitiveCount = 0;  // the meshes' triangles, used by Vulkan
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
    std::vector<uint8_t> buildData;  // the back end's prepared geometry records
};

struct RenderTopLevelASBuildInfo {
    std::vector<uint8_t> instancesBufferData;  // one back-end instance record per instance
    uint32_t instanceCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
};

struct RenderShaderBindingGroupInfo {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t stride = 0;
    uint32_t startIndex = 0;
};

struct RenderShaderBindingGroupsInfo {
    RenderShaderBindingGroupInfo rayGen;
    RenderShaderBindingGroupInfo miss;
    RenderShaderBindingGroupInfo hitGroup;
    RenderShaderBindingGroupInfo callable;
};

struct RenderShaderBindingTableInfo {
    std::vector<uint8_t> tableBufferData;
    RenderShaderBindingGroupsInfo groups;
};

struct RenderShaderBindingGroup {
    const uint32_t* programs = nullptr;  // indices from getProgram
    uint32_t programsCount = 0;
};

struct RenderShaderBindingGroups {
    RenderShaderBindingGroup rayGen;
    RenderShaderBindingGroup miss;
    RenderShaderBindingGroup hitGroup;
    RenderShaderBindingGroup callable;
};

struct RenderPipelineProgram {
    uint32_t index = 0;  // a shader export or hit group inside a ray-tracing pipeline
};

struct RenderRaytracingPipelineLibrarySymbol {
    const char* importName = nullptr;  // the entry point in the library
    RenderRaytracingPipelineLibrarySymbolType type = RenderRaytracingPipelineLibrarySymbolType::UNKNOWN;
    const char* exportName = nullptr;  // the import name when null
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderRaytracingPipelineLibrary {
    const RenderShader* shader = nullptr;
    const RenderRaytracingPipelineLibrarySymbol* symbols = nullptr;
    uint32_t symbolsCount = 0;
};

struct RenderRaytracingPipelineHitGroup {
    const char* hitGroupName = nullptr;
    const char* closestHitName = nullptr;
    const char* anyHitName = nullptr;
    const char* intersectionName = nullptr;
};

struct RenderRaytracingPipelineDesc {
    const RenderRaytracingPipelineLibrary* libraries = nullptr;
    uint32_t librariesCount = 0;
    const RenderRaytracingPipelineHitGroup* hitGroups = nullptr;
    uint32_t hitGroupsCount = 0;
    const RenderPipelineLayout* pipelineLayout = nullptr;
    uint32_t maxPayloadSize = 0;    // Direct3D 12 only
    uint32_t maxAttributeSize = 0;  // Direct3D 12 only
    uint32_t maxRecursionDepth = 1;
    bool stateUpdateEnabled = false;  // later pipelines may extend this one
};

// Interfaces. Operations are declared in the order of their virtual slots; creation returns objects in
// exclusive ownership, and objects are destroyed before the objects that created them.

class RenderBufferFormattedView {
public:
    virtual ~RenderBufferFormattedView() = default;
};

class RenderTextureView {
public:
    virtual ~RenderTextureView() = default;
};

class RenderAccelerationStructure {
public:
    virtual ~RenderAccelerationStructure() = default;
};

class RenderPipelineLayout {
public:
    virtual ~RenderPipelineLayout() = default;
};

class RenderSampler {
public:
    virtual ~RenderSampler() = default;
};

class RenderCommandFence {
public:
    virtual ~RenderCommandFence() = default;
};

class RenderCommandSemaphore {
public:
    virtual ~RenderCommandSemaphore() = default;
};

class RenderShader {
public:
    virtual ~RenderShader() = default;
};

class RenderBuffer {
public:
    virtual ~RenderBuffer() = default;
    // readRange may be null for all of it; null on failure.
    virtual void* map(uint32_t subresource = 0, const RenderRange* readRange = nullptr) = 0;
    virtual void unmap(uint32_t subresource = 0, const RenderRange* writtenRange = nullptr) = 0;
    virtual std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) = 0;
    virtual void setName(const std::string& name) = 0;
    virtual uint64_t getDeviceAddress() const = 0;
};

class RenderTexture {
public:
    virtual ~RenderTexture() = default;
    virtual std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) = 0;
    virtual void setName(const std::string& name) = 0;
};

// Descriptor index: the position in the set's flattened list of descriptors; indices past the last listed
// descriptor continue the last range, which is how a boundless array is addressed.
class RenderDescriptorSet {
public:
    virtual ~RenderDescriptorSet() = default;
    // bufferSize 0 means the whole buffer; the views may be null.
    virtual void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize = 0,
                           const RenderBufferStructuredView* bufferStructuredView = nullptr,
                           const RenderBufferFormattedView* bufferFormattedView = nullptr) = 0;
    // The layout the texture will be in when the set is used; a null view stands for the whole texture.
    virtual void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                            const RenderTextureView* textureView = nullptr) = 0;
    virtual void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) = 0;
    virtual void setAccelerationStructure(uint32_t descriptorIndex,
                                          const RenderAccelerationStructure* accelerationStructure) = 0;
};

class RenderPool {
public:
    virtual ~RenderPool() = default;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
};

class RenderQueryPool {
public:
    virtual ~RenderQueryPool() = default;
    // Reads every query back and converts timestamps to nanoseconds.
    virtual void queryResults() = 0;
    virtual const uint64_t* getResults() const = 0;
    virtual uint32_t getCount() const = 0;
};

class RenderFramebuffer {
public:
    virtual ~RenderFramebuffer() = default;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
};

class RenderPipeline {
public:
    virtual ~RenderPipeline() = default;
    virtual void setName(const std::string& name) const = 0;
    // The named export or hit group of a ray-tracing pipeline; 0 for compute and graphics pipelines.
    virtual RenderPipelineProgram getProgram(const std::string& name) const = 0;
};

// Recorded by one thread at a time; every operation runs between begin and end.
class RenderCommandList {
public:
    virtual ~RenderCommandList() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                          uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                          uint32_t textureBarriersCount) = 0;
    virtual void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) = 0;
    virtual void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                           const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) = 0;
    virtual void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                               uint32_t startInstanceLocation) = 0;
    virtual void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startIndexLocation, int32_t baseVertexLocation,
                                      uint32_t startInstanceLocation) = 0;
    virtual void setPipeline(const RenderPipeline* pipeline) = 0;
    virtual void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    // size 0 writes the range's whole size; offset and size are in bytes.
    virtual void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                         uint32_t size = 0) = 0;
    virtual void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                          uint32_t size = 0) = 0;
    virtual void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) = 0;
    virtual void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                            uint32_t size = 0) = 0;
    virtual void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setIndexBuffer(const RenderIndexBufferView* view) = 0;
    // inputSlots gives the stride of each bound slot (the entry whose index equals the slot).
    virtual void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                  const RenderInputSlot* inputSlots) = 0;
    virtual void setViewports(const RenderViewport* viewports, uint32_t count) = 0;
    virtual void setScissors(const RenderRect* scissorRects, uint32_t count) = 0;
    virtual void setFramebuffer(const RenderFramebuffer* framebuffer) = 0;
    virtual void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) = 0;
    virtual void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects = nullptr,
                            uint32_t clearRectsCount = 0) = 0;
    virtual void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                            const RenderRect* clearRects = nullptr, uint32_t clearRectsCount = 0) = 0;
    virtual void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) = 0;
    virtual void copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                   const RenderTextureCopyLocation& srcLocation, uint32_t dstX = 0, uint32_t dstY = 0,
                                   uint32_t dstZ = 0, const RenderBox* srcBox = nullptr) = 0;
    virtual void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) = 0;
    virtual void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    virtual void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    virtual void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                      const RenderTexture* srcTexture, const RenderRect* srcRect,
                                      RenderResolveMode resolveMode) = 0;
    virtual void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                    RenderBufferReference scratchBuffer,
                                    const RenderBottomLevelASBuildInfo& buildInfo) = 0;
    virtual void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                 RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                 const RenderTopLevelASBuildInfo& buildInfo) = 0;
    virtual void discardTexture(const RenderTexture* texture) = 0;
    virtual void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) = 0;
    virtual void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) = 0;
};

class RenderSwapChain {
public:
    virtual ~RenderSwapChain() = default;
    virtual bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                         uint32_t waitSemaphoreCount) = 0;
    // Blocks until the chain may take a new frame under its maximum frame latency.
    virtual void waitForPresent() = 0;
    // Waits up to timeout nanoseconds; true when done or when the chain does not track presents.
    virtual bool waitForPresentId(uint64_t timeout) = 0;
    virtual bool resize() = 0;
    virtual bool needsResize() const = 0;
    virtual void setVsyncEnabled(bool vsyncEnabled) = 0;
    virtual bool isVsyncEnabled() const = 0;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    virtual RenderTexture* getTexture(uint32_t textureIndex) = 0;
    virtual uint32_t getTextureCount() const = 0;
    virtual bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) = 0;
    virtual RenderWindow getWindow() const = 0;
    virtual bool isEmpty() const = 0;
    // In Hz as measured by the API; 0 when unknown.
    virtual uint32_t getRefreshRate() const = 0;
    // True once the window is gone for good (destroyed from outside, its surface lost): no chain can be
    // made on it any more. A minimised or zero-sized window is not lost; its chain waits for a size.
    virtual bool isWindowLost() const = 0;
};

class RenderCommandQueue {
public:
    virtual ~RenderCommandQueue() = default;
    virtual std::unique_ptr<RenderCommandList> createCommandList() = 0;
    virtual std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) = 0;
    // Waits for every wait semaphore, runs the ended lists in order, signals every signal semaphore and then
    // the fence, which may be null.
    virtual void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                     RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                                     RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                                     RenderCommandFence* signalFence = nullptr) = 0;
    virtual void waitForCommandFence(RenderCommandFence* fence) = 0;
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    virtual std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) = 0;
    // entryPointName may be null (libraries).
    virtual std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                                       RenderShaderFormat format) = 0;
    virtual std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) = 0;
    // A pipeline of `desc`, which differs from the description of `base` only in depth testing, depth writes, the
    // depth comparison and the render-target blends. Where `base` is shared with variants and the device sets that
    // state when a pipeline is bound, the two share one compiled pipeline (either may be destroyed first).
    virtual std::unique_ptr<RenderPipeline> createGraphicsPipelineVariant([[maybe_unused]] const RenderPipeline& base,
                                                                          const RenderGraphicsPipelineDesc& desc) {
        return createGraphicsPipeline(desc);
    }
    virtual std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                     const RenderPipeline* previousPipeline) = 0;
    virtual std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) = 0;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
    virtual std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) = 0;
    virtual std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) = 0;
    virtual std::unique_ptr<RenderCommandFence> createCommandFence() = 0;
    virtual std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() = 0;
    virtual std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) = 0;
    virtual void getBottomLevelASBuildSizes(RenderBottomLevelASBuildInfo& buildInfo,
                                            const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                            bool preferFastBuild, bool preferFastTrace) = 0;
    virtual void getTopLevelASBuildSizes(RenderTopLevelASBuildInfo& buildInfo,
                                         const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                         bool preferFastBuild, bool preferFastTrace) = 0;
    // descriptorSets: one per set of the pipeline's local layout (Direct3D 12 only); entries may be null.
    virtual void getShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                           const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                           RenderDescriptorSet* const* descriptorSets, uint32_t descriptorSetCount) = 0;
    virtual const RenderDeviceCapabilities& getCapabilities() const = 0;
    virtual const RenderDeviceDescription& getDescription() const = 0;
    // Sample counts the device supports for render or depth targets of the format.
    virtual RenderSampleCounts getSampleCounts(RenderFormat format) const = 0;
};

// One per graphics API, made by a back end's factory.
class RenderInterface {
public:
    virtual ~RenderInterface() = default;
    // Null when no suitable device exists; an empty name lets the back end choose.
    virtual std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName = std::string()) = 0;
    // The usable devices, in the order the API enumerates them.
    virtual const std::vector<std::string>& getDeviceNames() const = 0;
    virtual const RenderInterfaceCapabilities& getCapabilities() const = 0;
};

// Builders the renderer fills to describe descriptor sets and pipeline layouts.

class DescriptorSetBuilder {
public:
    void begin();
    // Returns the offset of the range's first descriptor, then advances the offset by count.
    uint32_t addConstantBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addFormattedBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteFormattedBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addTexture(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteTexture(uint32_t binding, uint32_t count = 1);
    uint32_t addSampler(uint32_t binding, uint32_t count = 1);
    uint32_t addImmutableSampler(uint32_t binding, const RenderSampler* const* samplers, uint32_t count = 1);
    uint32_t addStructuredBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteStructuredBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addByteAddressBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteByteAddressBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addAccelerationStructure(uint32_t binding, uint32_t count = 1);
    uint32_t addRange(RenderDescriptorRangeType type, uint32_t binding, uint32_t count = 1,
                      const RenderSampler* const* immutableSamplers = nullptr);
    void end(bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);

    const RenderDescriptorSetDesc& description() const { return setDesc_; }
    uint32_t descriptorCount() const { return offset_; }

private:
    std::vector<RenderDescriptorRange> ranges_;
    // A node list, so that the arrays' addresses stay fixed while more are added.
    std::list<std::vector<const RenderSampler*>> samplerCopies_;
    uint32_t offset_ = 0;
    RenderDescriptorSetDesc setDesc_;
};

class PipelineLayoutBuilder {
public:
    void begin(bool isLocal = false, bool allowInputLayout = false);
    void addPushConstant(uint32_t binding, uint32_t set, uint32_t size, RenderShaderStageFlags stageFlags,
                         uint32_t offset = 0);
    // Returns the index of the set; the builder keeps its own copies of the ranges and sampler arrays.
    uint32_t addDescriptorSet(const RenderDescriptorSetDesc& desc);
    uint32_t addDescriptorSet(const DescriptorSetBuilder& builder) { return addDescriptorSet(builder.description()); }
    void addRootDescriptor(uint32_t shaderRegister, uint32_t registerSpace, RenderRootDescriptorType type);
    void end();

    const RenderPipelineLayoutDesc& description() const { return layoutDesc_; }

private:
    std::vector<RenderPushConstantRange> pushConstantRanges_;
    std::vector<RenderDescriptorRange> descriptorRanges_;
    std::vector<RenderDescriptorSetDesc> setDescs_;
    std::vector<uint32_t> setRangeStarts_;
    std::vector<RenderRootDescriptorDesc> rootDescriptorDescs_;
    std::list<std::vector<const RenderSampler*>> samplerCopies_;
    RenderPipelineLayoutDesc layoutDesc_;
};

}  // namespace brell
