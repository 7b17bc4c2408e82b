/*
 * Stands in for a graphics device in tests: nothing is drawn, and what the caller makes, binds and
 * submits is kept for the test to look at. The device's factories make recording objects, many of
 * which enter themselves in its lists of live objects and leave them when destroyed. A command
 * list turns each call into a RecordedCommand through record(), and a queue notes the lists and
 * semaphores it was handed. Arrays are copied, while resources are held as plain pointers. Objects
 * that point back to the device must go before it does.
 */
#include "testsupport/recording_device.h"

#include <algorithm>

namespace testsupport {
namespace {

// Takes the object out of a live list and keeps the order of the rest. An object that is not there
// is left alone.
template <class T>
void forget(std::vector<T*>& live, T* object) {
    auto found = std::find(live.begin(), live.end(), object);
    if (found != live.end()) live.erase(found);
}

// Replaces what the vector held. A null array counts as empty whatever its count says, so optional
// arguments can be passed straight in.
template <class T>
void copyArray(std::vector<T>& into, const T* items, uint32_t count) {
    if (items == nullptr) count = 0;
    into.assign(items, items + count);
}

// Adds up the slots of the ranges. With ranges of 2 and 5, a boundless last range and a
// boundlessRangeSize of 1000, the total is 2 + 1000 = 1002.
uint32_t descriptorTotal(const brell::RenderDescriptorSetDesc& desc) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        // Just the last range can be boundless; its own count is then passed over for the size the
        // set was made with.
        const bool boundless = desc.lastRangeIsBoundless && i + 1 == desc.descriptorRangesCount;
        total += boundless ? desc.boundlessRangeSize : desc.descriptorRanges[i].count;
    }
    return total;
}

}  // namespace

// Joins the live list and raises a count of buffers made. The destructor leaves the list but does
// not lower the count, so a test can tell what exists now from what was made in all.
RecordingBuffer::RecordingBuffer(RecordingDevice* device, const brell::RenderBufferDesc& desc)
    : device(device), desc(desc) {
    // Memory is set aside just for heaps the caller can map. Other buffers keep their description
    // alone.
    if (isHostVisible()) bytes.resize(desc.size);
    device->buffers.push_back(this);
    device->made.buffers++;
}

RecordingBuffer::~RecordingBuffer() { forget(device->buffers, this); }

bool RecordingBuffer::isHostVisible() const {
    return desc.heapType == brell::RenderHeapType::UPLOAD || desc.heapType == brell::RenderHeapType::READBACK ||
           desc.heapType == brell::RenderHeapType::GPU_UPLOAD;
}

// Counts the call even when it fails. A buffer outside the host-visible heaps gives null and adds
// to the device's failedMaps, where a test can find it. The subresource and the read range are not
// recorded.
void* RecordingBuffer::map(uint32_t, const brell::RenderRange*) {
    mapCount++;
    if (!isHostVisible()) {
        device->failedMaps++;
        return nullptr;
    }
    // Maps may nest: each success adds one level for unmap() to take off, and they all give the
    // same memory.
    mapDepth++;
    return bytes.data();
}

void RecordingBuffer::unmap(uint32_t, const brell::RenderRange* writtenRange) {
    unmapCount++;
    // An unmap without a map is counted but leaves no written range, and the depth cannot fall
    // below zero.
    if (mapDepth == 0) return;
    mapDepth--;
    // No range means that all of the buffer may have been written, so 0 to desc.size is noted.
    writtenRanges.push_back(writtenRange != nullptr ? *writtenRange : brell::RenderRange{0, desc.size});
}

// The view points to this buffer without owning it, so the buffer has to outlive it.
std::unique_ptr<brell::RenderBufferFormattedView> RecordingBuffer::createBufferFormattedView(
    brell::RenderFormat format) {
    auto view = std::make_unique<RecordingBufferFormattedView>();
    view->buffer = this;
    view->format = format;
    return view;
}

RecordingTexture::RecordingTexture(RecordingDevice* device, const brell::RenderTextureDesc& textureDesc)
    : device(device), desc(textureDesc) {
    if (desc.optimizedClearValue != nullptr) {
        clearValue = *desc.optimizedClearValue;
        // The description came with a pointer to the caller's clear value, which may be gone after
        // the call. The texture keeps a copy and points its own description at that.
        desc.optimizedClearValue = &clearValue;
    }
    device->textures.push_back(this);
    device->made.textures++;
}

RecordingTexture::~RecordingTexture() { forget(device->textures, this); }

// Keeps the description and a plain pointer to the texture. Views are not entered in the device's
// lists.
std::unique_ptr<brell::RenderTextureView> RecordingTexture::createTextureView(
    const brell::RenderTextureViewDesc& viewDesc) {
    auto view = std::make_unique<RecordingTextureView>();
    view->texture = this;
    view->desc = viewDesc;
    return view;
}

// Copies the ranges out of the description, as its arrays belong to the caller. The push constant
// ranges are needed later, when recordPushConstants() looks up the size of a range.
RecordingPipelineLayout::RecordingPipelineLayout(RecordingDevice* device, const brell::RenderPipelineLayoutDesc& desc)
    : device(device), isLocal(desc.isLocal), allowInputLayout(desc.allowInputLayout) {
    copyArray(pushConstantRanges, desc.pushConstantRanges, desc.pushConstantRangesCount);
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        const brell::RenderDescriptorSetDesc& set = desc.descriptorSetDescs[i];
        // Each set gets a vector of its own, so a set without ranges still keeps its index.
        copyArray(descriptorSets.emplace_back(), set.descriptorRanges, set.descriptorRangesCount);
    }
    device->pipelineLayouts.push_back(this);
    device->made.pipelineLayouts++;
}

RecordingPipelineLayout::~RecordingPipelineLayout() { forget(device->pipelineLayouts, this); }

RecordingPipeline::RecordingPipeline(RecordingDevice* device, PipelineKind kind,
                                     const brell::RenderPipelineLayout* layout)
    : device(device), kind(kind), layout(layout) {
    // Pipelines can be made on several threads at once, so the list and the count change under one
    // lock. The destructor takes the same lock.
    std::lock_guard lock(device->pipelineMutex);
    device->pipelines.push_back(this);
    device->made.pipelines++;
}

RecordingPipeline::~RecordingPipeline() {
    std::lock_guard lock(device->pipelineMutex);
    forget(device->pipelines, this);
}

// All descriptors exist from the start in their unwritten state, so a test can read a slot that
// was never set.
RecordingDescriptorSet::RecordingDescriptorSet(RecordingDevice* device, const brell::RenderDescriptorSetDesc& desc)
    : device(device),
      lastRangeIsBoundless(desc.lastRangeIsBoundless),
      boundlessRangeSize(desc.boundlessRangeSize),
      descriptors(descriptorTotal(desc)) {
    copyArray(ranges, desc.descriptorRanges, desc.descriptorRangesCount);
    device->descriptorSets.push_back(this);
    device->made.descriptorSets++;
}

RecordingDescriptorSet::~RecordingDescriptorSet() { forget(device->descriptorSets, this); }

// An index past the end gives a shared unwritten descriptor instead of growing the set as write()
// does. The reference is good until a write makes the set grow.
const RecordedDescriptor& RecordingDescriptorSet::descriptor(uint32_t descriptorIndex) const {
    static const RecordedDescriptor unwritten;
    return descriptorIndex < descriptors.size() ? descriptors[descriptorIndex] : unwritten;
}

// The common start of the four setters: finds the slot, counts the write and hands back the slot
// emptied.
RecordedDescriptor& RecordingDescriptorSet::write(uint32_t descriptorIndex) {
    // An index past the ranges is kept too, so that a test sees the mistake instead of a crash.
    if (descriptorIndex >= descriptors.size()) descriptors.resize(descriptorIndex + 1);
    writeCount++;
    RecordedDescriptor& slot = descriptors[descriptorIndex];
    // Without this a slot that goes from buffer to texture would still show the old buffer.
    slot = {};
    return slot;
}

// The structured view is copied, with a flag for whether there was one, while the formatted view
// is kept as a pointer. A null buffer is still recorded as a write of the buffer kind.
void RecordingDescriptorSet::setBuffer(uint32_t descriptorIndex, const brell::RenderBuffer* buffer,
                                       uint64_t bufferSize,
                                       const brell::RenderBufferStructuredView* bufferStructuredView,
                                       const brell::RenderBufferFormattedView* bufferFormattedView) {
    RecordedDescriptor& slot = write(descriptorIndex);
    slot.kind = RecordedDescriptor::Kind::buffer;
    slot.buffer = buffer;
    slot.bufferSize = bufferSize;
    slot.structured = bufferStructuredView != nullptr;
    if (bufferStructuredView != nullptr) slot.structuredView = *bufferStructuredView;
    slot.formattedView = bufferFormattedView;
}

// The layout kept is the one the caller named for this binding; it is not compared with the
// barriers recorded elsewhere.
void RecordingDescriptorSet::setTexture(uint32_t descriptorIndex, const brell::RenderTexture* texture,
                                        brell::RenderTextureLayout textureLayout,
                                        const brell::RenderTextureView* textureView) {
    RecordedDescriptor& slot = write(descriptorIndex);
    slot.kind = RecordedDescriptor::Kind::texture;
    slot.texture = texture;
    slot.textureLayout = textureLayout;
    slot.textureView = textureView;
}

void RecordingDescriptorSet::setSampler(uint32_t descriptorIndex, const brell::RenderSampler* sampler) {
    RecordedDescriptor& slot = write(descriptorIndex);
    slot.kind = RecordedDescriptor::Kind::sampler;
    slot.sampler = sampler;
}

void RecordingDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                      const brell::RenderAccelerationStructure* structure) {
    RecordedDescriptor& slot = write(descriptorIndex);
    slot.kind = RecordedDescriptor::Kind::accelerationStructure;
    slot.accelerationStructure = structure;
}

// Copies the attachment arrays and takes its size from the first colour attachment, or from the
// depth attachment if there is no colour.
RecordingFramebuffer::RecordingFramebuffer(RecordingDevice* device, const brell::RenderFramebufferDesc& desc)
    : device(device),
      depthAttachment(desc.depthAttachment),
      depthAttachmentView(desc.depthAttachmentView),
      depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    copyArray(colorAttachments, desc.colorAttachments, desc.colorAttachmentsCount);
    // The views share the attachments' count. A caller that gives none leaves this vector empty,
    // not filled with nulls.
    copyArray(colorAttachmentViews, desc.colorAttachmentViews, desc.colorAttachmentsCount);
    const brell::RenderTexture* sized = colorAttachments.empty() ? depthAttachment : colorAttachments.front();
    // The cast gives null for a missing attachment or a texture of another class, and width and
    // height then keep their initial values.
    if (const auto* texture = dynamic_cast<const RecordingTexture*>(sized)) {
        width = texture->desc.width;
        height = texture->desc.height;
    }
    device->framebuffers.push_back(this);
    device->made.framebuffers++;
}

RecordingFramebuffer::~RecordingFramebuffer() { forget(device->framebuffers, this); }

// The table is indexed by the value of Command, so its order must follow the enumeration: a
// command added in the middle there needs its name at the same place here. A value past the table
// gives "unknown".
const char* commandName(Command command) {
    static constexpr const char* names[] = {
        "begin", "end", "barriers", "dispatch", "traceRays", "drawInstanced", "drawIndexedInstanced",
        "setPipeline", "setComputePipelineLayout", "setComputePushConstants", "setComputeDescriptorSet",
        "setGraphicsPipelineLayout", "setGraphicsPushConstants", "setGraphicsDescriptorSet",
        "setGraphicsRootDescriptor", "setRaytracingPipelineLayout", "setRaytracingPushConstants",
        "setRaytracingDescriptorSet", "setIndexBuffer", "setVertexBuffers", "setViewports", "setScissors",
        "setFramebuffer", "setDepthBias", "clearColor", "clearDepth", "copyBufferRegion", "copyTextureRegion",
        "copyBuffer", "copyTexture", "resolveTexture", "resolveTextureRegion", "buildBottomLevelAS",
        "buildTopLevelAS", "discardTexture", "resetQueryPool", "writeTimestamp"};
    const auto index = static_cast<size_t>(command);
    return index < std::size(names) ? names[index] : "unknown";
}

// Joins the live list but, unlike buffers and textures, raises no count of objects made.
RecordingCommandList::RecordingCommandList(RecordingDevice* device) : device(device) {
    device->commandLists.push_back(this);
}

RecordingCommandList::~RecordingCommandList() { forget(device->commandLists, this); }

// The kinds alone, in the order of the calls, which lets a test compare a whole recording with a
// short list.
std::vector<Command> RecordingCommandList::sequence() const {
    std::vector<Command> result;
    for (const RecordedCommand& command : commands()) result.push_back(command.command);
    return result;
}

// Gives pointers to the list's own entries in recorded order, not copies. Take them once recording
// is over, as further commands can move the storage.
std::vector<const RecordedCommand*> RecordingCommandList::commandsOf(Command kind) const {
    std::vector<const RecordedCommand*> result;
    for (const RecordedCommand& command : commands()) {
        if (command.command == kind) result.push_back(&command);
    }
    return result;
}

size_t RecordingCommandList::count(Command kind) const {
    const auto all = commands();
    return static_cast<size_t>(
        std::count_if(all.begin(), all.end(), [kind](const RecordedCommand& command) { return command.command == kind; }));
}

// The one way into the list: each call below gets its entry here and then fills in the fields that
// its command uses. The reference should be used before the next call to record(), which may move
// the entries.
RecordedCommand& RecordingCommandList::record(Command command) {
    // size_ counts the entries in use, and commands_ may hold more. A spare entry is used again
    // before a new one is added, which also keeps the memory of its vectors.
    if (size_ == commands_.size()) commands_.emplace_back();
    RecordedCommand& recorded = commands_[size_++];
    // Resets the plain arguments through the base class alone. Assigning a whole new
    // RecordedCommand would throw away the vectors' memory, so those are cleared one by one
    // instead.
    static_cast<RecordedArguments&>(recorded) = RecordedArguments{};
    recorded.bufferBarriers.clear();
    recorded.textureBarriers.clear();
    recorded.pushConstants.clear();
    recorded.viewports.clear();
    recorded.rects.clear();
    recorded.vertexBuffers.clear();
    recorded.inputSlots.clear();
    recorded.command = command;
    return recorded;
}

// Marks the list open and records the call itself. Commands from before stay, as does the layout
// last set for each kind of work.
void RecordingCommandList::begin() {
    open_ = true;
    record(Command::begin);
}

// The list is closed before the command is recorded; record() does not ask whether it is open.
void RecordingCommandList::end() {
    open_ = false;
    record(Command::end);
}

// One call makes one command, however many barriers it carries, so a test can tell batched
// barriers from single ones.
void RecordingCommandList::barriers(brell::RenderBarrierStages stages,
                                    const brell::RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                                    const brell::RenderTextureBarrier* textureBarriers,
                                    uint32_t textureBarriersCount) {
    RecordedCommand& command = record(Command::barriers);
    command.stages = stages;
    copyArray(command.bufferBarriers, bufferBarriers, bufferBarriersCount);
    copyArray(command.textureBarriers, textureBarriers, textureBarriersCount);
}

// The meaning of counts depends on the command: here it holds the group counts in x, y and z.
void RecordingCommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    RecordedCommand& command = record(Command::dispatch);
    command.counts[0] = x;
    command.counts[1] = y;
    command.counts[2] = z;
}

void RecordingCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                     brell::RenderBufferReference shaderBindingTable,
                                     const brell::RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) {
    RecordedCommand& command = record(Command::traceRays);
    command.counts[0] = width;
    command.counts[1] = height;
    command.counts[2] = depth;
    command.shaderBindingTable = shaderBindingTable;
    command.shaderBindingGroups = shaderBindingGroupsInfo;
}

// Here counts holds vertices, instances, first vertex and first instance, in the order of the
// parameters.
void RecordingCommandList::drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex,
                                         uint32_t firstInstance) {
    RecordedCommand& command = record(Command::drawInstanced);
    command.counts[0] = vertexCount;
    command.counts[1] = instanceCount;
    command.counts[2] = firstVertex;
    command.counts[3] = firstInstance;
}

// counts[2] is the first index and counts[3] the first instance, as in drawInstanced. The base
// vertex can be negative and has a field of its own.
void RecordingCommandList::drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex,
                                                int32_t baseVertex, uint32_t firstInstance) {
    RecordedCommand& command = record(Command::drawIndexedInstanced);
    command.counts[0] = indexCount;
    command.counts[1] = instanceCount;
    command.counts[2] = firstIndex;
    command.counts[3] = firstInstance;
    command.baseVertex = baseVertex;
}

void RecordingCommandList::setPipeline(const brell::RenderPipeline* pipeline) {
    record(Command::setPipeline).pipeline = pipeline;
}

// Remembers the layout besides recording it, as push constants set later carry no layout and take
// this one. Compute, graphics and ray tracing each have their own.
void RecordingCommandList::setComputePipelineLayout(const brell::RenderPipelineLayout* layout) {
    computeLayout_ = layout;
    record(Command::setComputePipelineLayout).pipelineLayout = layout;
}

void RecordingCommandList::setGraphicsPipelineLayout(const brell::RenderPipelineLayout* layout) {
    graphicsLayout_ = layout;
    record(Command::setGraphicsPipelineLayout).pipelineLayout = layout;
}

void RecordingCommandList::setRaytracingPipelineLayout(const brell::RenderPipelineLayout* layout) {
    raytracingLayout_ = layout;
    record(Command::setRaytracingPipelineLayout).pipelineLayout = layout;
}

// Serves the three kinds of work, with the layout last set for that kind. The bytes are copied, so
// the caller may change its data straight after the call.
void RecordingCommandList::recordPushConstants(Command kind, const brell::RenderPipelineLayout* layout,
                                               uint32_t rangeIndex, const void* data, uint32_t offset,
                                               uint32_t size) {
    RecordedCommand& command = record(kind);
    command.pipelineLayout = layout;
    command.index = rangeIndex;
    command.pushConstantsOffset = offset;
    if (size == 0) {
        // As the back ends do: the whole range of the layout bound for that kind of work.
        const auto* recorded = dynamic_cast<const RecordingPipelineLayout*>(layout);
        // With no known layout, or an index past its ranges, the size stays 0 and no bytes are
        // kept. If range 0 is 64 bytes long, a size of 0 copies 64.
        if (recorded != nullptr && rangeIndex < recorded->pushConstantRanges.size()) {
            size = recorded->pushConstantRanges[rangeIndex].size;
        }
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The copy starts at data itself: the offset says where the bytes go in the range and is just
    // recorded. Null data leaves the bytes empty.
    if (bytes != nullptr) command.pushConstants.assign(bytes, bytes + size);
}

// The compute layout has to be set before this call, or a size of 0 cannot be turned into the
// length of the range.
void RecordingCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                   uint32_t size) {
    recordPushConstants(Command::setComputePushConstants, computeLayout_, rangeIndex, data, offset, size);
}

void RecordingCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                    uint32_t size) {
    recordPushConstants(Command::setGraphicsPushConstants, graphicsLayout_, rangeIndex, data, offset, size);
}

void RecordingCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                      uint32_t size) {
    recordPushConstants(Command::setRaytracingPushConstants, raytracingLayout_, rangeIndex, data, offset, size);
}

// Holds the set by pointer, so descriptors written after this call show up when a test looks
// through the command.
void RecordingCommandList::setComputeDescriptorSet(brell::RenderDescriptorSet* set, uint32_t setIndex) {
    RecordedCommand& command = record(Command::setComputeDescriptorSet);
    command.descriptorSet = set;
    command.index = setIndex;
}

void RecordingCommandList::setGraphicsDescriptorSet(brell::RenderDescriptorSet* set, uint32_t setIndex) {
    RecordedCommand& command = record(Command::setGraphicsDescriptorSet);
    command.descriptorSet = set;
    command.index = setIndex;
}

void RecordingCommandList::setRaytracingDescriptorSet(brell::RenderDescriptorSet* set, uint32_t setIndex) {
    RecordedCommand& command = record(Command::setRaytracingDescriptorSet);
    command.descriptorSet = set;
    command.index = setIndex;
}

// The buffer and its offset go into sourceBuffer, a field shared with the copy commands; the kind
// of command tells which use is meant.
void RecordingCommandList::setGraphicsRootDescriptor(brell::RenderBufferReference bufferReference,
                                                     uint32_t rootDescriptorIndex) {
    RecordedCommand& command = record(Command::setGraphicsRootDescriptor);
    command.sourceBuffer = bufferReference;
    command.index = rootDescriptorIndex;
}

// A null view is recorded as well, with hasIndexBuffer false, so that it differs from a view of an
// empty buffer.
void RecordingCommandList::setIndexBuffer(const brell::RenderIndexBufferView* view) {
    RecordedCommand& command = record(Command::setIndexBuffer);
    command.hasIndexBuffer = view != nullptr;
    if (view != nullptr) command.indexBuffer = *view;
}

// Entry i of both arrays belongs to slot startSlot + i. Null input slots leave their vector empty
// even when there are views.
void RecordingCommandList::setVertexBuffers(uint32_t startSlot, const brell::RenderVertexBufferView* views,
                                            uint32_t viewCount, const brell::RenderInputSlot* inputSlots) {
    RecordedCommand& command = record(Command::setVertexBuffers);
    command.index = startSlot;
    copyArray(command.vertexBuffers, views, viewCount);
    copyArray(command.inputSlots, inputSlots, viewCount);
}

// An empty or null array still makes a command, so the call itself can be seen.
void RecordingCommandList::setViewports(const brell::RenderViewport* viewports, uint32_t count) {
    copyArray(record(Command::setViewports).viewports, viewports, count);
}

void RecordingCommandList::setScissors(const brell::RenderRect* scissorRects, uint32_t count) {
    copyArray(record(Command::setScissors).rects, scissorRects, count);
}

// Keeps the pointer alone; a null framebuffer is recorded like any other.
void RecordingCommandList::setFramebuffer(const brell::RenderFramebuffer* framebuffer) {
    record(Command::setFramebuffer).framebuffer = framebuffer;
}

void RecordingCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    RecordedCommand& command = record(Command::setDepthBias);
    command.depthBias = depthBias;
    command.depthBiasClamp = depthBiasClamp;
    command.slopeScaledDepthBias = slopeScaledDepthBias;
}

// An empty rects vector means that the call named no rectangles. The index is that of the
// attachment.
void RecordingCommandList::clearColor(uint32_t attachmentIndex, brell::RenderColor colorValue,
                                      const brell::RenderRect* clearRects, uint32_t clearRectsCount) {
    RecordedCommand& command = record(Command::clearColor);
    command.index = attachmentIndex;
    command.color = colorValue;
    copyArray(command.rects, clearRects, clearRectsCount);
}

// The depth and stencil values are recorded whatever the two flags say, so a test should look at
// the flags first.
void RecordingCommandList::clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                      const brell::RenderRect* clearRects, uint32_t clearRectsCount) {
    RecordedCommand& command = record(Command::clearDepth);
    command.clearDepth = clearDepth;
    command.clearStencil = clearStencil;
    command.depthValue = depthValue;
    command.stencilValue = stencilValue;
    copyArray(command.rects, clearRects, clearRectsCount);
}

// Both references carry their own offsets, and size is in bytes as the caller gave it.
void RecordingCommandList::copyBufferRegion(brell::RenderBufferReference dstBuffer,
                                            brell::RenderBufferReference srcBuffer, uint64_t size) {
    RecordedCommand& command = record(Command::copyBufferRegion);
    command.destinationBuffer = dstBuffer;
    command.sourceBuffer = srcBuffer;
    command.size = size;
}

// The box is optional: hasSourceBox tells a call without one from a call whose box is all zeros.
void RecordingCommandList::copyTextureRegion(const brell::RenderTextureCopyLocation& dstLocation,
                                             const brell::RenderTextureCopyLocation& srcLocation, uint32_t dstX,
                                             uint32_t dstY, uint32_t dstZ, const brell::RenderBox* srcBox) {
    RecordedCommand& command = record(Command::copyTextureRegion);
    command.destinationLocation = dstLocation;
    command.sourceLocation = srcLocation;
    command.destinationX = dstX;
    command.destinationY = dstY;
    command.destinationZ = dstZ;
    command.hasSourceBox = srcBox != nullptr;
    if (srcBox != nullptr) command.sourceBox = *srcBox;
}

// Takes whole buffers, so both offsets are 0. The size stays as record() reset it, which sets this
// apart from a region copy.
void RecordingCommandList::copyBuffer(const brell::RenderBuffer* dstBuffer, const brell::RenderBuffer* srcBuffer) {
    RecordedCommand& command = record(Command::copyBuffer);
    command.destinationBuffer = {dstBuffer, 0};
    command.sourceBuffer = {srcBuffer, 0};
}

void RecordingCommandList::copyTexture(const brell::RenderTexture* dstTexture, const brell::RenderTexture* srcTexture) {
    RecordedCommand& command = record(Command::copyTexture);
    command.destinationTexture = dstTexture;
    command.sourceTexture = srcTexture;
}

// Fills the same two fields as copyTexture, so the kind of command has to be checked to tell them
// apart.
void RecordingCommandList::resolveTexture(const brell::RenderTexture* dstTexture,
                                          const brell::RenderTexture* srcTexture) {
    RecordedCommand& command = record(Command::resolveTexture);
    command.destinationTexture = dstTexture;
    command.sourceTexture = srcTexture;
}

// The target position uses the fields of copyTextureRegion but has no z. A null source rectangle
// is noted by its flag.
void RecordingCommandList::resolveTextureRegion(const brell::RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                                const brell::RenderTexture* srcTexture,
                                                const brell::RenderRect* srcRect,
                                                brell::RenderResolveMode resolveMode) {
    RecordedCommand& command = record(Command::resolveTextureRegion);
    command.destinationTexture = dstTexture;
    command.destinationX = dstX;
    command.destinationY = dstY;
    command.sourceTexture = srcTexture;
    command.hasSourceRect = srcRect != nullptr;
    if (srcRect != nullptr) command.sourceRect = *srcRect;
    command.resolveMode = resolveMode;
}

// Records where the structure is built and the scratch memory; the build information is not kept.
void RecordingCommandList::buildBottomLevelAS(const brell::RenderAccelerationStructure* destination,
                                              brell::RenderBufferReference scratchBuffer,
                                              const brell::RenderBottomLevelASBuildInfo&) {
    RecordedCommand& command = record(Command::buildBottomLevelAS);
    command.accelerationStructure = destination;
    command.scratchBuffer = scratchBuffer;
}

// As for the bottom level, with the buffer of instances besides.
void RecordingCommandList::buildTopLevelAS(const brell::RenderAccelerationStructure* destination,
                                           brell::RenderBufferReference scratchBuffer,
                                           brell::RenderBufferReference instancesBuffer,
                                           const brell::RenderTopLevelASBuildInfo&) {
    RecordedCommand& command = record(Command::buildTopLevelAS);
    command.accelerationStructure = destination;
    command.scratchBuffer = scratchBuffer;
    command.instancesBuffer = instancesBuffer;
}

void RecordingCommandList::discardTexture(const brell::RenderTexture* texture) {
    record(Command::discardTexture).destinationTexture = texture;
}

// counts[0] is the first query and counts[1] the number of queries, whereas writeTimestamp() puts
// its query in index.
void RecordingCommandList::resetQueryPool(const brell::RenderQueryPool* queryPool, uint32_t queryFirstIndex,
                                          uint32_t queryCount) {
    RecordedCommand& command = record(Command::resetQueryPool);
    command.queryPool = queryPool;
    command.counts[0] = queryFirstIndex;
    command.counts[1] = queryCount;
}

void RecordingCommandList::writeTimestamp(const brell::RenderQueryPool* queryPool, uint32_t queryIndex) {
    RecordedCommand& command = record(Command::writeTimestamp);
    command.queryPool = queryPool;
    command.index = queryIndex;
}

// Keeps its type for the lists' owner to look at and joins the live list; queues are not among the
// objects counted as made.
RecordingCommandQueue::RecordingCommandQueue(RecordingDevice* device, brell::RenderCommandListType type)
    : device(device), type(type) {
    device->commandQueues.push_back(this);
}

RecordingCommandQueue::~RecordingCommandQueue() { forget(device->commandQueues, this); }

std::unique_ptr<brell::RenderCommandList> RecordingCommandQueue::createCommandList() {
    return std::make_unique<RecordingCommandList>(device);
}

// Nothing is run: each call adds one Submission with the lists and semaphores in the caller's
// order. The arrays are copied but their elements stay pointers, so a list recorded further
// afterwards shows its new commands here too.
void RecordingCommandQueue::executeCommandLists(const brell::RenderCommandList* const* commandLists,
                                                uint32_t commandListCount,
                                                brell::RenderCommandSemaphore* const* waitSemaphores,
                                                uint32_t waitSemaphoreCount,
                                                brell::RenderCommandSemaphore* const* signalSemaphores,
                                                uint32_t signalSemaphoreCount, brell::RenderCommandFence* signalFence) {
    Submission& submission = submissions.emplace_back();
    copyArray(submission.commandLists, commandLists, commandListCount);
    copyArray(submission.waitSemaphores, waitSemaphores, waitSemaphoreCount);
    copyArray(submission.signalSemaphores, signalSemaphores, signalSemaphoreCount);
    // The fence is noted and not signalled by this call. It is null if the caller gave none.
    submission.signalFence = signalFence;
}

RecordingDevice::RecordingDevice() {
    description.name = "Recording Device";
    capabilities.maxTextureSize = 16384;
}

RecordingDevice::~RecordingDevice() = default;

// Passes the device on, so that the new set can enter itself in the device's list. The other
// factories that pass this do so for the same reason.
std::unique_ptr<brell::RenderDescriptorSet> RecordingDevice::createDescriptorSet(
    const brell::RenderDescriptorSetDesc& desc) {
    return std::make_unique<RecordingDescriptorSet>(this, desc);
}

// Copies size bytes of code as they are, without looking at the format. Null data or a null name
// leaves that member empty.
std::unique_ptr<brell::RenderShader> RecordingDevice::createShader(const void* data, uint64_t size,
                                                                   const char* entryPointName,
                                                                   brell::RenderShaderFormat format) {
    auto shader = std::make_unique<RecordingShader>();
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes != nullptr) shader->code.assign(bytes, bytes + size);
    if (entryPointName != nullptr) shader->entryPoint = entryPointName;
    shader->format = format;
    return shader;
}

std::unique_ptr<brell::RenderSampler> RecordingDevice::createSampler(const brell::RenderSamplerDesc& desc) {
    auto sampler = std::make_unique<RecordingSampler>();
    sampler->desc = desc;
    return sampler;
}

// The compute shader takes slot 0, the one a graphics pipeline uses for its vertex shader; the
// kind tells them apart.
std::unique_ptr<brell::RenderPipeline> RecordingDevice::createComputePipeline(
    const brell::RenderComputePipelineDesc& desc) {
    auto pipeline = std::make_unique<RecordingPipeline>(this, PipelineKind::compute, desc.pipelineLayout);
    pipeline->shaders[0] = desc.computeShader;
    return pipeline;
}

std::unique_ptr<brell::RenderPipeline> RecordingDevice::createGraphicsPipeline(
    const brell::RenderGraphicsPipelineDesc& desc) {
    auto pipeline = std::make_unique<RecordingPipeline>(this, PipelineKind::graphics, desc.pipelineLayout);
    pipeline->shaders[0] = desc.vertexShader;
    pipeline->shaders[1] = desc.pixelShader;
    // Keeps the format of the first target alone. A pipeline without colour targets, such as one
    // for depth, gets UNKNOWN rather than whatever entry 0 holds.
    pipeline->colorFormat = desc.renderTargetCount > 0 ? desc.renderTargetFormat[0] : brell::RenderFormat::UNKNOWN;
    pipeline->depthFormat = desc.depthTargetFormat;
    pipeline->sampleCount = desc.multisampling.sampleCount;
    return pipeline;
}

// Keeps the kind and the layout. The shaders of the description and the pipeline given as a base
// are not recorded.
std::unique_ptr<brell::RenderPipeline> RecordingDevice::createRaytracingPipeline(
    const brell::RenderRaytracingPipelineDesc& desc, const brell::RenderPipeline*) {
    return std::make_unique<RecordingPipeline>(this, PipelineKind::raytracing, desc.pipelineLayout);
}

std::unique_ptr<brell::RenderCommandQueue> RecordingDevice::createCommandQueue(brell::RenderCommandListType type) {
    return std::make_unique<RecordingCommandQueue>(this, type);
}

std::unique_ptr<brell::RenderBuffer> RecordingDevice::createBuffer(const brell::RenderBufferDesc& desc) {
    return std::make_unique<RecordingBuffer>(this, desc);
}

std::unique_ptr<brell::RenderTexture> RecordingDevice::createTexture(const brell::RenderTextureDesc& desc) {
    return std::make_unique<RecordingTexture>(this, desc);
}

// Keeps the description and no link to the device, so the structure appears in no live list.
std::unique_ptr<brell::RenderAccelerationStructure> RecordingDevice::createAccelerationStructure(
    const brell::RenderAccelerationStructureDesc& desc) {
    auto structure = std::make_unique<RecordingAccelerationStructure>();
    structure->desc = desc;
    return structure;
}

namespace {

// A pool makes its objects on the device, as if they were sub-allocated.
class RecordingPool final : public brell::RenderPool {
public:
    // Holds the device without owning it, so the pool must not be used after the device has gone.
    explicit RecordingPool(RecordingDevice* device) : device(device) {}
    // Goes through the device's own factory, so a pooled buffer is listed and counted like one
    // made directly. Textures take the same way.
    std::unique_ptr<brell::RenderBuffer> createBuffer(const brell::RenderBufferDesc& desc) override {
        return device->createBuffer(desc);
    }
    std::unique_ptr<brell::RenderTexture> createTexture(const brell::RenderTextureDesc& desc) override {
        return device->createTexture(desc);
    }

private:
    RecordingDevice* device;
};

}  // namespace

// The pool's description is not kept, so its heap type and size put no limit on what is made from
// it.
std::unique_ptr<brell::RenderPool> RecordingDevice::createPool(const brell::RenderPoolDesc&) {
    return std::make_unique<RecordingPool>(this);
}

std::unique_ptr<brell::RenderPipelineLayout> RecordingDevice::createPipelineLayout(
    const brell::RenderPipelineLayoutDesc& desc) {
    return std::make_unique<RecordingPipelineLayout>(this, desc);
}

// Fences, like semaphores and query pools, are made without the device and are in none of its
// lists.
std::unique_ptr<brell::RenderCommandFence> RecordingDevice::createCommandFence() {
    return std::make_unique<RecordingCommandFence>();
}

std::unique_ptr<brell::RenderCommandSemaphore> RecordingDevice::createCommandSemaphore() {
    return std::make_unique<RecordingCommandSemaphore>();
}

std::unique_ptr<brell::RenderFramebuffer> RecordingDevice::createFramebuffer(
    const brell::RenderFramebufferDesc& desc) {
    return std::make_unique<RecordingFramebuffer>(this, desc);
}

std::unique_ptr<brell::RenderQueryPool> RecordingDevice::createQueryPool(uint32_t queryCount) {
    return std::make_unique<RecordingQueryPool>(queryCount);
}

}  // namespace testsupport
