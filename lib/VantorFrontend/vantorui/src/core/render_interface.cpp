/*
 * Draws the document UI through a brell device and turns queued images into textures. In a frame,
 * start prepares pipelines, targets and mapped upload buffers; render_geometry appends vertices
 * and indices to a pending batch; flush sends that batch as one draw; end sends the last batch
 * and, when multisampling, lays the resolved picture over the frame. Images arrive by name from
 * any thread through a queue, which is drained at start and at texture loads. The owner class at
 * the end forwards to the implementation that init creates.
 */
#include "vantorui/render_interface.h"

#include <concurrentqueue/concurrentqueue.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

#include "brell/render_interface.h"
#include "ui_ps.h"
#include "ui_vs.h"
#include "vantordoc/render_interface.h"
#include "zorv/render_hooks.h"
#include "zorv/texture.h"
#include "zorv/texture_cache.h"

namespace vantorui {

namespace {

using vantordoc::Matrix4;
using vantordoc::TextureHandle;

// Handles 0 and 1 are reserved: render_geometry makes their one-pixel textures at first use,
// release_texture ignores them, and next_handle therefore begins at 2.
constexpr TextureHandle white_texture = 0;
constexpr TextureHandle transparent_texture = 1;

constexpr std::uint32_t initial_vertex_bytes = 10'240;
// At 4 bytes an index this holds 1024 indices before reserve has to grow the buffer.
constexpr std::uint32_t initial_index_bytes = 4'096;
constexpr std::uint32_t vertex_stride = sizeof(vantordoc::Vertex);
// 16 floats of matrix take 64 bytes and 2 floats of translation 8 more. The translation is sent as
// zero here, since render_geometry adds it to the vertices.
constexpr std::uint32_t push_constant_bytes = 72;  // transform, then translation
// Direct3D 12 wants the rows of a buffer-to-texture copy to start at multiples of 256 bytes.
constexpr std::uint32_t row_pitch_alignment = 256;

struct EmbeddedText {
    std::string_view name;
    std::string_view text;
};
constexpr EmbeddedText ui_source[] = {
#include "ui_source.inc"
};

constexpr const char* ui_vertex_program = "vantorui.ui.vs";
constexpr const char* ui_pixel_program = "vantorui.ui.ps";
// Both programs are compiled from the same source text and differ in entry point and profile.
const Zorv::RenderHookProgram ui_programs[] = {
    {ui_vertex_program, "VSMain", "vs_6_0", ui_source[0].text},
    {ui_pixel_program, "PSMain", "ps_6_0", ui_source[0].text},
};
constexpr std::uint32_t sampler_binding = 1;
constexpr std::uint32_t texture_binding = 2;

// One image handed over from any thread.
struct ImageFromBytes {
    // File bytes go to the texture loader as they are, Rgba32 bytes are raw pixels with the size
    // given beside them, and Release carries a name alone.
    enum Kind : std::uint32_t { File = 0, Rgba32 = 1, Release = 2 };
    std::uint32_t kind = File;
    std::uint32_t width = 0;   // Rgba32 only
    std::uint32_t height = 0;  // Rgba32 only
    std::string source;
    std::vector<std::uint8_t> bytes;
};

// Lives as long as the process, so that a thread queueing late never meets a destroyed UI.
moodycamel::ConcurrentQueue<ImageFromBytes>& image_queue() {
    static auto* queue = new moodycamel::ConcurrentQueue<ImageFromBytes>{1024};
    return *queue;
}

void enqueue(ImageFromBytes image) {
    // A record that cannot be stored is dropped: the queue never blocks its callers.
    (void)image_queue().enqueue(std::move(image));
}

// Matrices are stored column by column, element (row, column) at m[column * 4 + row]. The product
// applies b first and a second, so multiply(projection, transform) transforms a point before
// projecting it.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 product;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            }
            product.m[column * 4 + row] = sum;
        }
    }
    return product;
}

// The engine's orthographic projection for left 0, right w, bottom h, top 0, near 10000, far
// -10000: clip x = 2x / w - 1, clip y = 1 - 2y / h.
Matrix4 projection_for(std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Each group of four is one column, and the last one holds the offsets. For a 1280 x 720
    // target the point (1280, 720) gives x = 2 - 1 = 1 and y = -2 + 1 = -1, the lower right
    // corner.
    return {{2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 0.0001f, 0, -1, 1, -0.0f, 1}};
}

brell::RenderRect full_rect(std::uint32_t width, std::uint32_t height) {
    return {0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

}  // namespace

// The constructor asks for the compiled code by the same names when the device takes DXIL, so the
// renderer needs these programs before the UI is created.
std::span<const Zorv::RenderHookProgram> ui_render_programs() { return ui_programs; }

// The device is borrowed and used for as long as this object makes resources. Geometry is accepted
// only between start and end; textures can be made at other times too, as they go through a
// command list of their own.
class RmlRenderInterface_Zorv_impl final : public vantordoc::RenderInterface {
public:
    RmlRenderInterface_Zorv_impl(brell::RenderInterface* render_interface, brell::RenderDevice* device,
                                 std::uint32_t sample_count);
    ~RmlRenderInterface_Zorv_impl() override;

    void start(brell::RenderCommandList* command_list, std::uint32_t width, std::uint32_t height,
               brell::RenderFormat format);
    void end(brell::RenderCommandList* command_list, brell::RenderFramebuffer* framebuffer);
    // The exchange leaves an empty list behind, so a released name is handed out once.
    std::vector<std::string> take_released_images() { return std::exchange(released_images, {}); }
    std::uint32_t get_sample_count() const { return sample_count; }

    void render_geometry(std::span<const vantordoc::Vertex> vertices, std::span<const int> indices,
                         TextureHandle texture, vantordoc::Vector2f translation) override;
    // No flush is needed here: render_geometry works out the scissor for its own draw and flushes
    // when it differs from the batch's.
    void enable_scissor_region(bool enable) override { scissor_enabled = enable; }
    void set_scissor_region(int x, int y, int width, int height) override;
    bool load_texture(TextureHandle& handle, vantordoc::Vector2i& size, const std::string& source) override;
    bool generate_texture(TextureHandle& handle, std::span<const std::uint8_t> rgba, vantordoc::Vector2i size) override;
    void release_texture(TextureHandle handle) override;
    void set_transform(const Matrix4* matrix) override;

private:
    struct TextureRecord {
        // Declared before the set, which refers to it, so that the set is destroyed first.
        std::unique_ptr<brell::RenderTexture> texture;
        std::unique_ptr<brell::RenderDescriptorSet> set;
        bool shader_read = false;  // the texture is in shader-read layout already
    };

    // A per-frame upload buffer, rewritten from offset 0 every frame.
    struct UploadBuffer {
        std::unique_ptr<brell::RenderBuffer> buffer;
        std::uint32_t capacity = 0;
        // Bytes written since the buffer was last mapped; the next draw's data goes here.
        std::uint32_t used = 0;
        std::uint8_t* mapped = nullptr;
        brell::RenderBufferFlags flags = brell::RenderBufferFlag::NONE;
    };

    std::unique_ptr<brell::RenderBuffer> create_upload_buffer(std::uint64_t size, brell::RenderBufferFlags flags);
    void build_pipelines(brell::RenderFormat format);
    void build_multisample_targets(std::uint32_t width, std::uint32_t height);
    void map(UploadBuffer& slot);
    void unmap(UploadBuffer& slot);
    // Room for `bytes` more this frame, growing by half again when the frame needs more; the
    // outgrown buffer stays alive until the next start, as draws already recorded read it.
    bool reserve(UploadBuffer& slot, std::uint32_t bytes);
    void drain_images();
    void run_copy_list();
    bool record_texture(TextureHandle handle, std::unique_ptr<brell::RenderTexture> texture);
    bool create_texture_rgba32(TextureHandle handle, std::span<const std::uint8_t> rgba, std::uint32_t width,
                               std::uint32_t height);
    TextureRecord* find_texture(TextureHandle handle);
    brell::RenderRect current_scissor() const;
    // Sends the pending batch as one draw.
    void flush();
    // Drawing into the UI's own target: everything that path needs was made.
    bool multisampling() const {
        return multisample_pipeline && composite_pipeline && multisample_framebuffer && composite_set &&
               composite_vertices;
    }

    brell::RenderInterface* render_interface;
    brell::RenderDevice* device;
    std::int32_t scissor_x = 0;
    std::int32_t scissor_y = 0;
    std::int32_t scissor_width = 0;
    std::int32_t scissor_height = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Settled by build_pipelines from the requested count and the target format, and 1 until then.
    std::uint32_t sample_count = 1;
    // 0 leaves the choice to build_pipelines.
    std::uint32_t requested_sample_count;
    Matrix4 projection;
    Matrix4 transform;
    // Projection times transform, renewed whenever either changes; flush sends it to the vertex
    // shader.
    Matrix4 product;
    // The batch and the bound state keep pointers to these records. An unordered_map leaves its
    // elements in place when it grows, so only an erasure breaks such a pointer, and
    // release_texture deals with that case.
    std::unordered_map<TextureHandle, TextureRecord> textures;
    TextureHandle next_handle = 2;
    UploadBuffer vertex_slot;
    UploadBuffer index_slot;

    std::unique_ptr<brell::RenderSampler> sampler;
    std::unique_ptr<brell::RenderShader> vertex_shader;
    std::unique_ptr<brell::RenderShader> pixel_shader;
    brell::DescriptorSetBuilder sampler_set_builder;
    std::unique_ptr<brell::RenderDescriptorSet> sampler_set;
    brell::DescriptorSetBuilder texture_set_builder;
    std::uint32_t texture_index = 0;  // descriptor index of the texture range
    std::unique_ptr<brell::RenderPipelineLayout> layout;
    brell::RenderFormat target_format{};
    std::unique_ptr<brell::RenderPipeline> pipeline;              // straight into the frame
    std::unique_ptr<brell::RenderPipeline> multisample_pipeline;  // into the UI's own target
    std::unique_ptr<brell::RenderPipeline> composite_pipeline;    // the resolved target over the frame
    std::unique_ptr<brell::RenderTexture> multisample_texture;
    std::unique_ptr<brell::RenderTexture> resolve_texture;
    std::unique_ptr<brell::RenderFramebuffer> multisample_framebuffer;
    // The size the multisample targets were last built for; 0 makes the next start build them
    // again.
    std::uint32_t target_width = 0;
    std::uint32_t target_height = 0;
    std::unique_ptr<brell::RenderDescriptorSet> composite_set;
    std::unique_ptr<brell::RenderBuffer> composite_vertices;

    std::unique_ptr<brell::RenderCommandQueue> copy_queue;
    std::unique_ptr<brell::RenderCommandList> copy_list;
    // Reused from one texture to the next, which works because run_copy_list waits until the
    // device has finished reading it.
    std::unique_ptr<brell::RenderBuffer> staging;
    std::uint64_t staging_capacity = 0;
    std::unique_ptr<brell::RenderCommandFence> fence;

    static constexpr brell::RenderInputSlot input_slot{0, vertex_stride,
                                                       brell::RenderInputSlotClassification::PER_VERTEX_DATA};
    brell::RenderCommandList* command_list = nullptr;  // between start and end only
    bool scissor_enabled = false;

    // Consecutive draws with the same texture, scissor and transform go to the device as one draw:
    // their vertices carry the translation already and their indices count from the batch's first
    // vertex. The device blends a draw's triangles in order, so the picture is the same.
    struct Batch {
        TextureRecord* texture = nullptr;  // none: no batch pending
        brell::RenderRect scissor;
        // Comparing a counter stands in for comparing sixteen floats.
        std::uint64_t transform_generation = 0;
        std::uint32_t first_index = 0;
        std::uint32_t index_count = 0;
        // The device adds this to the indices of the batch, which therefore count from the batch's
        // first vertex.
        std::uint32_t base_vertex = 0;
    };
    Batch batch;
    std::uint64_t transform_generation = 0;  // moves on at every transform change
    // What the frame's command list has bound, so unchanged state is not sent again.
    struct Bound {
        // Covers the vertex and the index buffer together: replacing either one makes flush bind
        // both again.
        bool buffers = false;
        const TextureRecord* texture = nullptr;
        std::optional<brell::RenderRect> scissor;
        std::optional<std::uint64_t> transform_generation;
    };
    Bound bound;
    // Freed at the next start: the frame that used them has finished on the device by then.
    std::vector<std::unique_ptr<brell::RenderBuffer>> deferred_buffers;
    // Draws already recorded may still read these textures, so they live until the next start.
    std::vector<TextureRecord> released_textures;
    // Keyed by source name. An entry stays after its texture is loaded, so the same name can be
    // loaded again until a Release record removes it.
    std::unordered_map<std::string, ImageFromBytes> images;
    std::vector<std::string> released_images;
};

RmlRenderInterface_Zorv_impl::RmlRenderInterface_Zorv_impl(brell::RenderInterface* render_interface_,
                                                           brell::RenderDevice* device_, std::uint32_t sample_count_)
    : render_interface(render_interface_), device(device_), requested_sample_count(sample_count_) {
    vertex_slot.flags = brell::RenderBufferFlag::VERTEX;
    index_slot.flags = brell::RenderBufferFlag::INDEX;
    vertex_slot.buffer = create_upload_buffer(initial_vertex_bytes, vertex_slot.flags);
    // Capacity 0 records a failed creation; the slot then stays unmapped, and reserve tries a new
    // buffer at the first draw.
    vertex_slot.capacity = vertex_slot.buffer ? initial_vertex_bytes : 0;
    index_slot.buffer = create_upload_buffer(initial_index_bytes, index_slot.flags);
    index_slot.capacity = index_slot.buffer ? initial_index_bytes : 0;

    brell::RenderSamplerDesc sampler_desc;
    sampler_desc.minFilter = brell::RenderFilter::LINEAR;
    sampler_desc.magFilter = brell::RenderFilter::LINEAR;
    sampler_desc.mipmapMode = brell::RenderMipmapMode::LINEAR;
    // Clamping keeps linear filtering at an image's border from mixing in pixels of the opposite
    // edge.
    sampler_desc.addressU = brell::RenderTextureAddressMode::CLAMP;
    sampler_desc.addressV = brell::RenderTextureAddressMode::CLAMP;
    sampler_desc.addressW = brell::RenderTextureAddressMode::CLAMP;
    sampler_desc.mipLODBias = -0.5f;
    sampler_desc.maxAnisotropy = 16;
    sampler_desc.anisotropyEnabled = false;
    sampler_desc.comparisonEnabled = false;
    sampler_desc.borderColor = brell::RenderBorderColor::OPAQUE_BLACK;
    sampler_desc.minLOD = 0.0f;
    sampler_desc.maxLOD = std::numeric_limits<float>::max();
    sampler = device->createSampler(sampler_desc);

    // SPIR-V is embedded; Direct3D 12's programs are compiled by the renderer at start.
    const brell::RenderShaderFormat shader_format = render_interface->getCapabilities().shaderFormat;
    // With any other format, or when either DXIL program has no code, the shaders stay null. No
    // pipeline is built then, and render_geometry returns without drawing.
    if (shader_format == brell::RenderShaderFormat::SPIRV) {
        vertex_shader =
            device->createShader(vantorui_ui_vs, sizeof(vantorui_ui_vs), "VSMain", brell::RenderShaderFormat::SPIRV);
        pixel_shader =
            device->createShader(vantorui_ui_ps, sizeof(vantorui_ui_ps), "PSMain", brell::RenderShaderFormat::SPIRV);
    } else if (shader_format == brell::RenderShaderFormat::DXIL) {
        const std::span<const std::uint8_t> vertex_code = Zorv::getRenderHookShaderCode(ui_vertex_program);
        const std::span<const std::uint8_t> pixel_code = Zorv::getRenderHookShaderCode(ui_pixel_program);
        // Both programs are needed, so neither shader is made from half a pair.
        if (!vertex_code.empty() && !pixel_code.empty()) {
            vertex_shader = device->createShader(vertex_code.data(), vertex_code.size(), "VSMain", shader_format);
            pixel_shader = device->createShader(pixel_code.data(), pixel_code.size(), "PSMain", shader_format);
        }
    }

    const brell::RenderSampler* samplers[] = {sampler.get()};
    sampler_set_builder.begin();
    sampler_set_builder.addImmutableSampler(sampler_binding, samplers, 1);
    sampler_set_builder.end();
    sampler_set = device->createDescriptorSet(sampler_set_builder.description());
    texture_set_builder.begin();
    texture_index = texture_set_builder.addTexture(texture_binding);
    texture_set_builder.end();

    brell::PipelineLayoutBuilder layout_builder;
    layout_builder.begin(false, true);
    layout_builder.addPushConstant(0, 0, push_constant_bytes, brell::RenderShaderStageFlag::VERTEX);
    // The order of these two calls numbers the sets: the sampler is set 0, bound once a frame, and
    // the texture is set 1, bound by flush whenever the texture changes.
    layout_builder.addDescriptorSet(sampler_set_builder);
    layout_builder.addDescriptorSet(texture_set_builder);
    layout_builder.end();
    layout = device->createPipelineLayout(layout_builder.description());

    // Uploads have a queue of their own, so a texture can be made and waited for while the frame's
    // command list is still being recorded.
    copy_queue = device->createCommandQueue(brell::RenderCommandListType::COPY);
    if (copy_queue) {
        copy_list = copy_queue->createCommandList();
    }
    fence = device->createCommandFence();

    // Whatever was queued for an earlier UI belongs to no document now.
    ImageFromBytes stale;
    while (image_queue().try_dequeue(stale)) {
    }
}

// Members go in reverse order: the textures last, after everything that points at them.
RmlRenderInterface_Zorv_impl::~RmlRenderInterface_Zorv_impl() = default;

std::unique_ptr<brell::RenderBuffer> RmlRenderInterface_Zorv_impl::create_upload_buffer(
    std::uint64_t size, brell::RenderBufferFlags flags) {
    brell::RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = brell::RenderHeapType::UPLOAD;
    desc.flags = flags;
    return device->createBuffer(desc);
}

// Called by start when the target format changes, and again at later starts for as long as there
// is no pipeline. The old pipelines go first because they were built for the old format, and a
// null multisample pipeline is what keeps the direct path in use.
void RmlRenderInterface_Zorv_impl::build_pipelines(brell::RenderFormat format) {
    target_format = format;
    pipeline.reset();
    multisample_pipeline.reset();
    composite_pipeline.reset();
    target_width = target_height = 0;  // the UI's own targets follow the format too
    const std::uint32_t counts = device->getSampleCounts(format);
    // A requested count is taken as it is. With 0, a format that supports 8 samples gets 8 and any
    // other gets 1.
    sample_count = requested_sample_count != 0                    ? requested_sample_count
                   : (counts & brell::RenderSampleCount::COUNT_8) ? 8
                                                                  : 1;
    if (!vertex_shader || !pixel_shader || !layout) {
        return;
    }
    // The offsets mirror vantordoc::Vertex: position in bytes 0 to 7, colour in 8 to 11, texture
    // coordinates in 12 to 19. A change of that struct's layout has to be repeated here.
    static constexpr std::array<brell::RenderInputElement, 3> input_elements{{
        {"POSITION", 0, 0, brell::RenderFormat::R32G32_FLOAT, 0, 0},
        {"COLOR", 0, 1, brell::RenderFormat::R8G8B8A8_UNORM, 0, 8},
        {"TEXCOORD", 0, 2, brell::RenderFormat::R32G32_FLOAT, 0, 12},
    }};
    brell::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vertex_shader.get();
    desc.pixelShader = pixel_shader.get();
    desc.primitiveTopology = brell::RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = brell::RenderCullMode::NONE;
    desc.renderTargetFormat[0] = format;
    desc.renderTargetCount = 1;
    brell::RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.blendEnabled = true;
    blend.srcBlend = brell::RenderBlend::SRC_ALPHA;
    blend.dstBlend = brell::RenderBlend::INV_SRC_ALPHA;
    blend.blendOp = brell::RenderBlendOperation::ADD;
    // Alpha adds up as coverage instead of being weighted by itself: 0.5 over 0 gives 0.5, and
    // another 0.5 on top gives 0.5 + 0.5 * 0.5 = 0.75. The composite step relies on this value.
    blend.srcBlendAlpha = brell::RenderBlend::ONE;
    blend.dstBlendAlpha = brell::RenderBlend::INV_SRC_ALPHA;
    blend.blendOpAlpha = brell::RenderBlendOperation::ADD;
    blend.renderTargetWriteMask = brell::RenderColorWriteEnable::ALL;
    // Without a depth test the order of the draws alone decides what lies on top.
    desc.depthEnabled = false;
    desc.inputSlots = &input_slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = input_elements.data();
    desc.inputElementsCount = static_cast<std::uint32_t>(input_elements.size());
    pipeline = device->createGraphicsPipeline(desc);
    // With one sample the other two pipelines stay null, so multisampling() is false and the draws
    // go straight into the frame.
    if (sample_count == 1) {
        return;
    }
    desc.multisampling.sampleCount = sample_count;
    multisample_pipeline = device->createGraphicsPipeline(desc);
    // The resolved target holds colours already weighted by their alpha (they were blended over
    // transparent black): weighting them again would darken every translucent pixel.
    desc.multisampling.sampleCount = 1;
    // White at alpha 0.5 is stored in the target as colour 0.5. A factor of ONE adds that 0.5 to
    // the frame, whereas SRC_ALPHA would add 0.25.
    blend.srcBlend = brell::RenderBlend::ONE;
    composite_pipeline = device->createGraphicsPipeline(desc);

    // The triangle depends on neither format nor size, so it is kept when the pipelines are
    // rebuilt.
    if (!composite_vertices) {
        composite_vertices = create_upload_buffer(3 * vertex_stride, brell::RenderBufferFlag::VERTEX);
        // One triangle over the whole target, opaque white, so the texture shows as it is.
        const vantordoc::Colour white{255, 255, 255, 255};
        // The long edge from (-1, -3) to (3, 1) passes through the target's corner (1, -1), so the
        // whole target is covered. Clip x = 1 lies halfway along the top edge, where u is 1, and y
        // = -1 likewise gives v = 1, so the visible part shows the texture exactly once.
        const std::array<vantordoc::Vertex, 3> triangle{{
            {-1.0f, 1.0f, white, 0.0f, 0.0f},
            {-1.0f, -3.0f, white, 0.0f, 2.0f},
            {3.0f, 1.0f, white, 2.0f, 0.0f},
        }};
        if (void* mapped = composite_vertices ? composite_vertices->map() : nullptr) {
            std::memcpy(mapped, triangle.data(), sizeof(triangle));
            composite_vertices->unmap();
        }
    }
}

void RmlRenderInterface_Zorv_impl::build_multisample_targets(std::uint32_t target_width_,
                                                             std::uint32_t target_height_) {
    // The framebuffer and the descriptor set refer to the textures, so they are dropped before
    // them.
    multisample_framebuffer.reset();
    composite_set.reset();
    multisample_texture.reset();
    resolve_texture.reset();
    // The size is noted before anything is created. If creation fails, multisampling() is false
    // and drawing goes straight into the frame; the next attempt comes with a new size or format.
    target_width = target_width_;
    target_height = target_height_;
    brell::RenderTextureDesc desc;
    desc.dimension = brell::RenderTextureDimension::TEXTURE_2D;
    desc.width = target_width;
    desc.height = target_height;
    desc.format = target_format;
    desc.flags = brell::RenderTextureFlag::RENDER_TARGET;
    // Created before the sample count is set below, as a resolve needs a single-sampled
    // destination.
    resolve_texture = device->createTexture(desc);
    desc.multisampling.sampleCount = sample_count;
    multisample_texture = device->createTexture(desc);
    if (!resolve_texture || !multisample_texture) {
        return;
    }
    const brell::RenderTexture* attachments[] = {multisample_texture.get()};
    brell::RenderFramebufferDesc framebuffer_desc;
    framebuffer_desc.colorAttachments = attachments;
    framebuffer_desc.colorAttachmentsCount = 1;
    multisample_framebuffer = device->createFramebuffer(framebuffer_desc);
    composite_set = device->createDescriptorSet(texture_set_builder.description());
    if (composite_set) {
        // This names the layout the texture has when it is read; the barrier after the resolve in
        // end brings it there.
        composite_set->setTexture(texture_index, resolve_texture.get(), brell::RenderTextureLayout::SHADER_READ);
    }
}

// Mapping also rewinds the slot, so it must not happen while draws still to be recorded need the
// data in it. A failed mapping leaves null, which reserve treats like a full buffer.
void RmlRenderInterface_Zorv_impl::map(UploadBuffer& slot) {
    slot.used = 0;
    slot.mapped = slot.buffer ? static_cast<std::uint8_t*>(slot.buffer->map()) : nullptr;
}

void RmlRenderInterface_Zorv_impl::unmap(UploadBuffer& slot) {
    if (slot.mapped != nullptr) {
        slot.buffer->unmap();
        slot.mapped = nullptr;
    }
}

bool RmlRenderInterface_Zorv_impl::reserve(UploadBuffer& slot, std::uint32_t bytes) {
    // The sum is taken in 64 bits so that it cannot wrap round and seem to fit.
    if (slot.mapped != nullptr && std::uint64_t{slot.used} + bytes <= slot.capacity) {
        return true;
    }
    const std::uint64_t needed = std::uint64_t{slot.used} + bytes;
    // With 10000 bytes used and 400 more wanted in a buffer of 10240, needed is 10400 and the new
    // buffer gets 15600. It starts empty, so the bytes already used count as room for the draws
    // that follow.
    const std::uint64_t grown = needed + needed / 2;
    // Capacities and buffer views hold 32-bit sizes.
    if (grown > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    std::unique_ptr<brell::RenderBuffer> replacement = create_upload_buffer(grown, slot.flags);
    if (!replacement) {
        return false;
    }
    // The pending batch reads the old buffer; later draws the new one.
    flush();
    // Cleared after the flush, because flush sets it while binding the old buffers.
    bound.buffers = false;
    unmap(slot);
    if (slot.buffer) {
        deferred_buffers.push_back(std::move(slot.buffer));
    }
    slot.buffer = std::move(replacement);
    slot.capacity = static_cast<std::uint32_t>(grown);
    // Mapping sets used back to 0, so callers must read their offsets after reserve and not before
    // it.
    map(slot);
    return slot.mapped != nullptr;
}

void RmlRenderInterface_Zorv_impl::start(brell::RenderCommandList* list, std::uint32_t frame_width,
                                         std::uint32_t frame_height, brell::RenderFormat format) {
    command_list = list;
    // A new format needs new pipelines. A null pipeline means that an earlier attempt failed or
    // that none was made yet.
    if (format != target_format || !pipeline) {
        build_pipelines(format);
    }
    // build_pipelines zeroes the target size, so a change of format leads here even when the
    // frame's size stays the same.
    if (multisample_pipeline && (frame_width != target_width || frame_height != target_height)) {
        build_multisample_targets(frame_width, frame_height);
    }
    // Asked after the targets are built and kept for the rest of the method, so that the pipeline
    // and the framebuffer set below agree on the sample count.
    const bool multisampled = multisampling();
    if (pipeline) {
        // On the direct path no framebuffer is set here: the draws go into the one the caller has
        // bound on the list.
        list->setPipeline(multisampled ? multisample_pipeline.get() : pipeline.get());
        list->setGraphicsPipelineLayout(layout.get());
        list->setGraphicsDescriptorSet(sampler_set.get(), 0);
    }

    width = frame_width;
    height = frame_height;
    projection = projection_for(width, height);
    // The transform carries over from the previous frame, while the projection may have a new
    // size.
    product = multiply(projection, transform);

    deferred_buffers.clear();
    released_textures.clear();
    // Released names are gathered here too, so they come through once a frame even when no texture
    // is loaded.
    drain_images();
    map(vertex_slot);
    map(index_slot);
    batch = {};
    // A new command list has nothing bound, so the first flush must send all of its state.
    bound = {};

    if (multisampled) {
        const brell::RenderTextureBarrier barrier{multisample_texture.get(), brell::RenderTextureLayout::COLOR_WRITE};
        list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        list->setFramebuffer(multisample_framebuffer.get());
        // Where the UI draws nothing the target keeps alpha 0, and the composite leaves the frame
        // below unchanged.
        list->clearColor(0, brell::RenderColor{0.0f, 0.0f, 0.0f, 0.0f});
    }
    // The whole target, for every draw of the frame.
    const brell::RenderViewport viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    list->setViewports(&viewport, 1);
}

void RmlRenderInterface_Zorv_impl::end(brell::RenderCommandList* list, brell::RenderFramebuffer* framebuffer) {
    // The last batch has no following draw to push it out. It has to be sent while the UI's own
    // target is still bound.
    flush();
    if (command_list != nullptr && multisampling()) {
        const brell::RenderTextureBarrier resolve_barriers[] = {
            {multisample_texture.get(), brell::RenderTextureLayout::RESOLVE_SOURCE},
            {resolve_texture.get(), brell::RenderTextureLayout::RESOLVE_DEST},
        };
        list->barriers(brell::RenderBarrierStage::COPY, nullptr, 0, resolve_barriers, 2);
        list->resolveTexture(resolve_texture.get(), multisample_texture.get());
        const brell::RenderTextureBarrier read_barrier{resolve_texture.get(), brell::RenderTextureLayout::SHADER_READ};
        list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &read_barrier, 1);

        // From here on the drawing goes into the caller's framebuffer; until now it went into the
        // UI's own target.
        list->setFramebuffer(framebuffer);
        list->setPipeline(composite_pipeline.get());
        list->setGraphicsPipelineLayout(layout.get());
        list->setGraphicsDescriptorSet(sampler_set.get(), 0);
        list->setGraphicsDescriptorSet(composite_set.get(), 1);
        // Set here as well: a frame without geometry has set no viewport at all.
        const brell::RenderViewport viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height),
                                             0.0f, 1.0f};
        list->setViewports(&viewport, 1);
        const brell::RenderRect scissor = full_rect(width, height);
        list->setScissors(&scissor, 1);
        const brell::RenderVertexBufferView view{{composite_vertices.get(), 0}, 3 * vertex_stride};
        list->setVertexBuffers(0, &view, 1, &input_slot);
        std::array<float, push_constant_bytes / sizeof(float)> constants{};
        // The triangle is given in clip space already, so it takes the identity matrix; the two
        // floats after it stay zero.
        std::memcpy(constants.data(), Matrix4{}.m, sizeof(Matrix4::m));
        list->setGraphicsPushConstants(0, constants.data(), 0, push_constant_bytes);
        list->drawInstanced(3, 1, 0, 0);
    }
    // Both paths come through here, and the batch that reads these buffers has been recorded
    // above.
    unmap(vertex_slot);
    unmap(index_slot);
    // Ends the frame for render_geometry, which ignores geometry until the next start.
    command_list = nullptr;
}

void RmlRenderInterface_Zorv_impl::render_geometry(std::span<const vantordoc::Vertex> vertices,
                                                   std::span<const int> indices, TextureHandle texture,
                                                   vantordoc::Vector2f translation) {
    // Empty spans are turned away here, so a pending batch has at least one index.
    if (command_list == nullptr || !pipeline || vertices.empty() || indices.empty()) {
        return;
    }
    // Made at first use. The upload runs on the copy queue and waits for it, so the texture is
    // ready for this very draw. If it cannot be made, the lookup below finds nothing and the draw
    // is skipped.
    if ((texture == white_texture || texture == transparent_texture) && find_texture(texture) == nullptr) {
        const std::array<std::uint8_t, 4> pixel = texture == white_texture
                                                      ? std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}
                                                      : std::array<std::uint8_t, 4>{0, 0, 0, 0};
        create_texture_rgba32(texture, pixel, 1, 1);
    }
    // The engine may still draw from a handle released this frame, or a recording of a frame
    // before it: such a draw is skipped.
    TextureRecord* record = find_texture(texture);
    if (record == nullptr) {
        return;
    }
    const brell::RenderRect scissor = current_scissor();
    // A batch can carry only one texture, scissor and transform, so a difference in any of them
    // sends what is pending first.
    if (batch.texture != nullptr && (batch.texture != record || batch.transform_generation != transform_generation ||
                                     batch.scissor.left != scissor.left || batch.scissor.top != scissor.top ||
                                     batch.scissor.right != scissor.right || batch.scissor.bottom != scissor.bottom)) {
        flush();
    }
    const auto vertex_bytes = static_cast<std::uint32_t>(vertices.size_bytes());
    const auto index_bytes = static_cast<std::uint32_t>(indices.size_bytes());
    // Either call may flush the batch and start a new buffer at offset 0. The offsets and the test
    // for a pending batch therefore come after both.
    if (!reserve(vertex_slot, vertex_bytes) || !reserve(index_slot, index_bytes)) {
        return;
    }
    const std::uint32_t first_vertex = vertex_slot.used / vertex_stride;
    if (batch.texture == nullptr) {
        // An index takes 4 bytes, so used / 4 is the position of the batch's first index.
        batch = {record, scissor, transform_generation, index_slot.used / 4, 0, first_vertex};
    }
    auto* vertex_out = reinterpret_cast<vantordoc::Vertex*>(vertex_slot.mapped + vertex_slot.used);
    for (const vantordoc::Vertex& vertex : vertices) {
        vantordoc::Vertex moved = vertex;
        // Moving the vertices here lets draws with different translations share one batch.
        moved.x += translation.x;
        moved.y += translation.y;
        *vertex_out++ = moved;
    }
    auto* index_out = reinterpret_cast<std::int32_t*>(index_slot.mapped + index_slot.used);
    // If the batch starts at vertex 100 and this draw's vertices at 104, rebase is 4. The draw's
    // index 2 is stored as 6, and the device adds the base 100 to reach 106, which is 104 + 2.
    const auto rebase = static_cast<std::int32_t>(first_vertex - batch.base_vertex);
    for (const int index : indices) {
        *index_out++ = index + rebase;
    }
    vertex_slot.used += vertex_bytes;
    index_slot.used += index_bytes;
    batch.index_count += static_cast<std::uint32_t>(indices.size());
}

brell::RenderRect RmlRenderInterface_Zorv_impl::current_scissor() const {
    if (!scissor_enabled) {
        return full_rect(width, height);
    }
    // Clamped to the target: the device takes no rectangle reaching outside it.
    const auto clamp = [](std::int64_t value, std::uint32_t limit) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, limit));
    };
    // On a target 100 wide, x = -10 with width 50 gives left 0 and right 40. The far edges are
    // summed in 64 bits, so large values cannot overflow before they are clamped.
    brell::RenderRect scissor{clamp(scissor_x, width), clamp(scissor_y, height),
                              clamp(std::int64_t{scissor_x} + scissor_width, width),
                              clamp(std::int64_t{scissor_y} + scissor_height, height)};
    // A negative width or height would put the far edge before the near one: x = 50 with width -20
    // gives right 30, which is raised to 50. The rectangle is then empty and nothing is drawn.
    scissor.right = std::max(scissor.right, scissor.left);
    scissor.bottom = std::max(scissor.bottom, scissor.top);
    return scissor;
}

// Sends only the state that differs from what the command list has bound, then one indexed draw.
// With no batch pending it does nothing, so callers may flush outside a frame, when command_list
// is null.
void RmlRenderInterface_Zorv_impl::flush() {
    if (batch.texture == nullptr) {
        return;
    }
    TextureRecord& record = *batch.texture;
    // A texture comes out of its upload in the copy layout. The change of layout is recorded once,
    // before the first draw that reads it, and the flag carries over to later frames.
    if (!record.shader_read) {
        const brell::RenderTextureBarrier barrier{record.texture.get(), brell::RenderTextureLayout::SHADER_READ};
        command_list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        record.shader_read = true;
    }
    if (!bound.buffers) {
        // The views span the whole buffers, so batches in the same buffers differ only in their
        // first index and base vertex and need no new binding.
        const brell::RenderIndexBufferView index_view{
            {index_slot.buffer.get(), 0}, index_slot.capacity, brell::RenderFormat::R32_UINT};
        command_list->setIndexBuffer(&index_view);
        const brell::RenderVertexBufferView vertex_view{{vertex_slot.buffer.get(), 0}, vertex_slot.capacity};
        command_list->setVertexBuffers(0, &vertex_view, 1, &input_slot);
        bound.buffers = true;
    }
    const brell::RenderRect& scissor = batch.scissor;
    if (!bound.scissor || bound.scissor->left != scissor.left || bound.scissor->top != scissor.top ||
        bound.scissor->right != scissor.right || bound.scissor->bottom != scissor.bottom) {
        command_list->setScissors(&scissor, 1);
        bound.scissor = scissor;
    }
    if (bound.texture != &record) {
        command_list->setGraphicsDescriptorSet(record.set.get(), 1);
        bound.texture = &record;
    }
    if (bound.transform_generation != batch.transform_generation) {
        // The translation is in the vertices already.
        std::array<float, push_constant_bytes / sizeof(float)> constants{};
        // The current product is the batch's own, as set_transform flushes before it changes it.
        std::memcpy(constants.data(), product.m, sizeof(product.m));
        command_list->setGraphicsPushConstants(0, constants.data(), 0, push_constant_bytes);
        bound.transform_generation = batch.transform_generation;
    }
    command_list->drawIndexedInstanced(batch.index_count, 1, batch.first_index,
                                       static_cast<std::int32_t>(batch.base_vertex), 0);
    batch = {};
}

// Only stores the values; they take effect at the next render_geometry, and then only while the
// scissor is enabled.
void RmlRenderInterface_Zorv_impl::set_scissor_region(int x, int y, int scissor_width_, int scissor_height_) {
    scissor_x = x;
    scissor_y = y;
    scissor_width = scissor_width_;
    scissor_height = scissor_height_;
}

// Applies the queued records in the order they come out. The queue keeps the order of records from
// one thread but promises none between threads.
void RmlRenderInterface_Zorv_impl::drain_images() {
    ImageFromBytes image;
    while (image_queue().try_dequeue(image)) {
        // The name is reported even if no image was stored under it. A texture already loaded from
        // the image is not touched here; it goes when its handle is released.
        if (image.kind == ImageFromBytes::Release) {
            images.erase(image.source);
            released_images.push_back(std::move(image.source));
        } else {
            // The key is copied out first because the whole record, its source included, is moved
            // into the map.
            std::string source = image.source;
            images.insert_or_assign(std::move(source), std::move(image));
        }
    }
}

// Blocks until the device has finished the copy. This lets callers free or overwrite their upload
// buffer straight away, and lets one command list and one fence serve all uploads.
void RmlRenderInterface_Zorv_impl::run_copy_list() {
    const brell::RenderCommandList* lists[] = {copy_list.get()};
    copy_queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    copy_queue->waitForCommandFence(fence.get());
}

bool RmlRenderInterface_Zorv_impl::load_texture(TextureHandle& handle, vantordoc::Vector2i& size,
                                                const std::string& source) {
    // An image queued after this frame's start is found as well.
    drain_images();
    const auto found = images.find(source);
    if (found == images.end()) {
        // Not an error: a name never queued shows nothing.
        handle = transparent_texture;
        size = {1, 1};
        return true;
    }
    if (!copy_list) {
        return false;
    }
    const ImageFromBytes& image = found->second;
    std::unique_ptr<Zorv::Texture> texture;
    std::unique_ptr<brell::RenderBuffer> upload;
    copy_list->begin();
    if (image.kind == ImageFromBytes::Rgba32) {
        // The size is computed in 64 bits; with too few bytes no texture is made and the load
        // fails below.
        if (image.bytes.size() >= std::uint64_t{image.width} * image.height * 4) {
            texture = std::make_unique<Zorv::Texture>();
            if (!texture->setRGBA32(*device, *copy_list, image.bytes.data(), image.width, image.height, image.width * 4,
                                    upload)) {
                texture.reset();
            }
        }
    } else {
        texture = Zorv::TextureCache::loadTextureFromBytes(*device, *copy_list, image.bytes, upload);
    }
    // The list is closed and run even when nothing was loaded, so that the next upload can begin
    // it again.
    copy_list->end();
    run_copy_list();
    // The copy reads from this buffer, so it is freed only after the wait in run_copy_list.
    upload.reset();
    if (!texture || !texture->texture) {
        return false;
    }
    const TextureHandle loaded = next_handle;
    if (!record_texture(loaded, std::move(texture->texture))) {
        return false;
    }
    // The handle is used up only once its record exists; after a failure the next texture gets the
    // same number.
    ++next_handle;
    handle = loaded;
    // Only the inner device texture was moved away above, so the size can still be read from the
    // wrapper.
    size = {static_cast<int>(texture->width), static_cast<int>(texture->height)};
    return true;
}

bool RmlRenderInterface_Zorv_impl::generate_texture(TextureHandle& handle, std::span<const std::uint8_t> rgba,
                                                    vantordoc::Vector2i size) {
    if (size.x <= 0 || size.y <= 0) {
        // Nothing to show: the transparent texture, not the white one that untextured draws use.
        handle = transparent_texture;
        return true;
    }
    const auto texture_width = static_cast<std::uint32_t>(size.x);
    const auto texture_height = static_cast<std::uint32_t>(size.y);
    // More bytes than the size needs are accepted and the rest ignored; fewer would make the copy
    // read past the end.
    if (rgba.size() < std::uint64_t{texture_width} * texture_height * 4) {
        return false;
    }
    if (!create_texture_rgba32(next_handle, rgba, texture_width, texture_height)) {
        return false;
    }
    handle = next_handle++;
    return true;
}

void RmlRenderInterface_Zorv_impl::release_texture(TextureHandle handle) {
    if (handle == white_texture || handle == transparent_texture) {
        return;
    }
    const auto found = textures.find(handle);
    if (found == textures.end()) {
        return;
    }
    // The record is about to leave the map, so a batch pointing at it has to be sent first.
    // Outside a frame no batch is pending and the flush returns at once.
    if (batch.texture == &found->second || bound.texture == &found->second) {
        flush();
        bound.texture = nullptr;  // a later record may take the same address
    }
    // Moved and not destroyed, because draws in the current command list may still read the
    // texture.
    released_textures.push_back(std::move(found->second));
    textures.erase(found);
}

void RmlRenderInterface_Zorv_impl::set_transform(const Matrix4* matrix) {
    // The pending batch is drawn with the product it was made under.
    flush();
    // Null stands for the identity, which is what a default matrix holds.
    transform = matrix != nullptr ? *matrix : Matrix4{};
    product = multiply(projection, transform);
    // Tells later draws and flush that the matrix last sent no longer applies.
    ++transform_generation;
}

RmlRenderInterface_Zorv_impl::TextureRecord* RmlRenderInterface_Zorv_impl::find_texture(TextureHandle handle) {
    const auto found = textures.find(handle);
    return found != textures.end() ? &found->second : nullptr;
}

// Takes ownership of the texture: if no descriptor set can be made, the texture is destroyed on
// return and the handle stays unrecorded.
bool RmlRenderInterface_Zorv_impl::record_texture(TextureHandle handle, std::unique_ptr<brell::RenderTexture> texture) {
    std::unique_ptr<brell::RenderDescriptorSet> set = device->createDescriptorSet(texture_set_builder.description());
    if (!set) {
        return false;
    }
    set->setTexture(texture_index, texture.get(), brell::RenderTextureLayout::SHADER_READ);
    // The flag starts false, so the first flush with this texture records its change to the
    // shader-read layout.
    textures.insert_or_assign(handle, TextureRecord{std::move(texture), std::move(set), false});
    return true;
}

// Copies the pixels into the staging buffer with padded rows, has the device copy them into a new
// texture, waits, and records it under the handle. The span must hold at least width * height * 4
// bytes, which generate_texture checks before calling.
bool RmlRenderInterface_Zorv_impl::create_texture_rgba32(TextureHandle handle, std::span<const std::uint8_t> rgba,
                                                         std::uint32_t texture_width, std::uint32_t texture_height) {
    if (!copy_list) {
        return false;
    }
    brell::RenderTextureDesc desc;
    desc.dimension = brell::RenderTextureDimension::TEXTURE_2D;
    desc.width = texture_width;
    desc.height = texture_height;
    desc.format = brell::RenderFormat::R8G8B8A8_UNORM;
    std::unique_ptr<brell::RenderTexture> texture = device->createTexture(desc);
    if (!texture) {
        return false;
    }
    const std::uint64_t row_bytes = std::uint64_t{texture_width} * 4;
    // Rounds up to a multiple of 256: a width of 100 has 400 bytes a row, and (400 + 255) / 256 =
    // 2 gives a pitch of 512. A width of 64 has exactly 256 and needs no padding.
    const std::uint64_t pitch = (row_bytes + row_pitch_alignment - 1) / row_pitch_alignment * row_pitch_alignment;
    const std::uint64_t needed = pitch * texture_height;
    if (staging_capacity < needed) {
        staging.reset();
        // Zeroed together with the buffer, so that after a failed creation the next call does not
        // take the old size for a usable buffer.
        staging_capacity = 0;
        // Half as much again is allocated, so slightly larger textures can reuse the buffer.
        staging = create_upload_buffer(needed * 3 / 2, brell::RenderBufferFlag::NONE);
        if (!staging) {
            return false;
        }
        staging_capacity = needed * 3 / 2;
    }
    auto* mapped = static_cast<std::uint8_t*>(staging->map());
    if (mapped == nullptr) {
        return false;
    }
    // Without padding the rows lie back to back on both sides and one copy does; otherwise each
    // row is placed at its own pitch offset.
    if (pitch == row_bytes) {
        std::memcpy(mapped, rgba.data(), needed);
    } else {
        for (std::uint32_t row = 0; row < texture_height; ++row) {
            std::memcpy(mapped + row * pitch, rgba.data() + row * row_bytes, row_bytes);
        }
    }
    staging->unmap();

    copy_list->begin();
    const brell::RenderTextureBarrier barrier{texture.get(), brell::RenderTextureLayout::COPY_DEST};
    copy_list->barriers(brell::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    brell::RenderTextureCopyLocation destination;
    destination.texture = texture.get();
    destination.type = brell::RenderTextureCopyType::SUBRESOURCE;
    destination.subresource = {0, 0};
    brell::RenderTextureCopyLocation source;
    source.buffer = staging.get();
    source.type = brell::RenderTextureCopyType::PLACED_FOOTPRINT;
    // The footprint gives its row length in pixels, so the pitch is divided by 4 bytes a pixel:
    // 512 becomes 128 for a texture 100 wide.
    source.placedFootprint = {brell::RenderFormat::R8G8B8A8_UNORM,
                              texture_width,
                              texture_height,
                              1,
                              static_cast<std::uint32_t>(pitch / 4),
                              0};
    copy_list->copyTextureRegion(destination, source, 0, 0, 0, nullptr);
    copy_list->end();
    run_copy_list();
    return record_texture(handle, std::move(texture));
}

// The owner ---------------------------------------------------------------------------------------

RmlRenderInterface_Zorv::RmlRenderInterface_Zorv() = default;
RmlRenderInterface_Zorv::~RmlRenderInterface_Zorv() = default;

void RmlRenderInterface_Zorv::init(brell::RenderInterface* render_interface, brell::RenderDevice* device,
                                   std::uint32_t sample_count) {
    // The old implementation frees its device resources before the new one creates its own.
    // Pointers from get_rml_interface and all texture handles end with it.
    impl_.reset();
    impl_ = std::make_unique<RmlRenderInterface_Zorv_impl>(render_interface, device, sample_count);
}

// Null until init has run.
vantordoc::RenderInterface* RmlRenderInterface_Zorv::get_rml_interface() { return impl_.get(); }

void RmlRenderInterface_Zorv::start(brell::RenderCommandList* command_list, std::uint32_t width, std::uint32_t height,
                                    brell::RenderFormat format) {
    if (impl_) {
        impl_->start(command_list, width, height, format);
    }
}

void RmlRenderInterface_Zorv::end(brell::RenderCommandList* command_list, brell::RenderFramebuffer* framebuffer) {
    if (impl_) {
        impl_->end(command_list, framebuffer);
    }
}

// The bytes and the name are copied into the queue, so the caller may free its own at once. The
// name is what load_texture is later asked for.
void RmlRenderInterface_Zorv::queue_image_from_bytes_file(std::string_view source,
                                                          std::span<const std::uint8_t> bytes) {
    enqueue({ImageFromBytes::File, 0, 0, std::string{source}, {bytes.begin(), bytes.end()}});
}

// The byte count is not compared with the size here; load_texture does that and fails if there are
// too few.
void RmlRenderInterface_Zorv::queue_image_from_bytes_rgba32(std::string_view source, std::span<const std::uint8_t> rgba,
                                                            std::uint32_t width, std::uint32_t height) {
    enqueue({ImageFromBytes::Rgba32, width, height, std::string{source}, {rgba.begin(), rgba.end()}});
}

// The image is forgotten at the next drain, after which take_released_images reports the name.
void RmlRenderInterface_Zorv::queue_release_image(std::string_view source) {
    enqueue({ImageFromBytes::Release, 0, 0, std::string{source}, {}});
}

std::vector<std::string> RmlRenderInterface_Zorv::take_released_images() {
    return impl_ ? impl_->take_released_images() : std::vector<std::string>{};
}

// 0 before init, then 1 until the first start has settled the count for the target's format.
std::uint32_t RmlRenderInterface_Zorv::get_sample_count() const { return impl_ ? impl_->get_sample_count() : 0; }

}  // namespace vantorui
