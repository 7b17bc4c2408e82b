/*
 * Moves framebuffer pixels between RDRAM and the GPU. Uploads put RDRAM bytes into a GPU buffer,
 * and a compute pass turns them into a value texture and a mask, either for all pixels or by
 * comparison with the previous upload. The other way, copyFromRenderTarget records the conversion
 * of a render target into console pixels, and readbackToRAM writes them to RDRAM once the worker
 * has run those commands. Both directions share the framebuffer's storage, whose newest upload
 * item holds the pixels that the next comparison starts from.
 */
#include "zorv/framebuffer.h"

#include <cstring>
#include <utility>

#include "zorv/byte_swap.h"
#include "zorv/framebuffer_change_pool.h"
#include "zorv/framebuffer_descriptor_sets.h"
#include "zorv/framebuffer_passes.h"
#include "zorv/rdram.h"
#include "zorv/rdram_storage.h"
#include "zorv/render_target.h"
#include "zorv/render_worker.h"

namespace Zorv {

// Ties go to the lowest index, and counts that are all zero give 0. Counts of 2, 5, 5, 1 give 1,
// as the second 5 is not greater than the first.
uint32_t Framebuffer::mostUsedDitherPattern() const {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 4; i++) {
        if (ditherCounts[i] > ditherCounts[best]) best = i;
    }
    return best;
}

// Resets the write type and the region together, so that no region is left without the kind of
// write that made it.
void Framebuffer::clearModified() {
    lastWriteType = writeTypeNone;
    modifiedRegion.reset();
}

}  // namespace Zorv

namespace Zorv {
namespace {

// The change counter is a single 32-bit number, read back into a uint32_t.
constexpr uint32_t counterBytes = 4;

std::unique_ptr<brell::RenderBuffer> makeBuffer(brell::RenderDevice* device, uint64_t size, brell::RenderHeapType heap,
                                                brell::RenderBufferFlags flags) {
    return device->createBuffer({size, heap, flags});
}

// The same buffers are read through formatted views by the change passes and written through them
// by the readback pass, so they carry the flags for both.
constexpr brell::RenderBufferFlags gpuBufferFlags = brell::RenderBufferFlag::STORAGE |
                                                    brell::RenderBufferFlag::FORMATTED |
                                                    brell::RenderBufferFlag::UNORDERED_ACCESS;

// A formatted view made for the pixel size, kept until the size changes.
void ensureView(brell::RenderBuffer* buffer, std::unique_ptr<brell::RenderBufferFormattedView>& view,
                uint8_t& viewSiz, uint8_t siz) {
    // Only the pixel size is checked, not the buffer: whoever replaces the buffer must drop its
    // views first, or the old view would be kept.
    if (view != nullptr && viewSiz == siz) return;
    view = buffer->createBufferFormattedView(framebufferViewFormat(siz));
    viewSiz = siz;
}

}  // namespace

// Sizes 0 and 1 both read the buffer by whole bytes, size 2 by 16 bits and size 3 by 32 bits.
// Other sizes give UNKNOWN.
brell::RenderFormat framebufferViewFormat(uint8_t siz) {
    switch (siz) {
        case 0:
        case 1:
            return brell::RenderFormat::R8_UINT;
        case 2:
            return brell::RenderFormat::R16_UINT;
        case 3:
            return brell::RenderFormat::R32_UINT;
        default:
            return brell::RenderFormat::UNKNOWN;
    }
}

// These members are defined here because destroying or moving a unique_ptr needs its complete
// type, which the descriptor set header above provides.
FramebufferStorage::UploadItem::UploadItem() = default;
FramebufferStorage::UploadItem::~UploadItem() = default;
FramebufferStorage::UploadItem::UploadItem(UploadItem&&) noexcept = default;
FramebufferStorage::UploadItem& FramebufferStorage::UploadItem::operator=(UploadItem&&) noexcept = default;

// The descriptor set goes first because it refers to the views, and the views go before the caller
// replaces the buffer they were made from. The next use makes them again, since ensureView treats
// a null view as missing whatever size is recorded.
void FramebufferStorage::UploadItem::releaseViews() {
    descriptorSet.reset();
    newInputView.reset();
    currentInputView.reset();
    readbackView.reset();
}

FramebufferStorage::ReadbackItem::ReadbackItem() = default;
FramebufferStorage::ReadbackItem::~ReadbackItem() = default;
FramebufferStorage::ReadbackItem::ReadbackItem(ReadbackItem&&) noexcept = default;
FramebufferStorage::ReadbackItem& FramebufferStorage::ReadbackItem::operator=(ReadbackItem&&) noexcept = default;

FramebufferStorage::FramebufferStorage() = default;
FramebufferStorage::~FramebufferStorage() = default;

// Starts the lists again while keeping the newest pixels for comparison. With three uploads used,
// item 2 trades places with item 0, and the next upload takes item 1 and compares against item 0.
// Buffers stay allocated for reuse. Readbacks not yet consumed are forgotten.
void FramebufferStorage::rewind() {
    if (uploadsUsed > 1) {
        std::swap(uploads[uploadsUsed - 1], uploads[0]);
        uploadsUsed = 1;
    }
    readbacksRecorded = 0;
    readbacksConsumed = 0;
}

// Returns the number of changed pixels, or of all pixels when nothing was compared. The worker's
// command list must be open; it is open again on return, but a comparison submits what was
// recorded so far and waits for it.
uint32_t Framebuffer::uploadRDRAM(RenderWorker* worker, FramebufferChange& change, const uint8_t* pixels,
                                  uint32_t rows, uint8_t format, bool skipComparison,
                                  const FramebufferPipelines& pipelines) {
    brell::RenderDevice* device = worker->device;
    const uint32_t size = rows * imageRowBytes(width);
    uploadCopy.resize(size);
    byteSwapWords(uploadCopy.data(), pixels, size / 4);
    // Of a last partial word only the bytes inside the given range are known.
    for (uint32_t i = size / 4 * 4; i < size; i++) uploadCopy[i] = (i ^ 3) < size ? pixels[i ^ 3] : 0;

    if (storage == nullptr) storage = std::make_unique<FramebufferStorage>();
    FramebufferStorage& gpu = *storage;
    // The counter, its readback buffer and its descriptor set are made once and serve the
    // framebuffer's later uploads.
    if (gpu.counter == nullptr) {
        gpu.counter = makeBuffer(device, counterBytes, brell::RenderHeapType::DEFAULT,
                                 brell::RenderBufferFlag::STORAGE | brell::RenderBufferFlag::UNORDERED_ACCESS);
        gpu.counterReadback = makeBuffer(device, counterBytes, brell::RenderHeapType::READBACK, 0);
        gpu.counterSet = std::make_unique<FramebufferChangesOutputDescriptorSet>(device);
        gpu.counterSet->descriptorSet->setBuffer(gpu.counterSet->gOutputCount, gpu.counter.get(), counterBytes);
    }

    // Item k receives this upload and item k - 1 holds the previous contents. The first upload has
    // nothing before it, so it is decoded whole even when a comparison was asked for.
    const uint32_t k = gpu.uploadsUsed;
    const bool compare = k > 0 && !skipComparison;
    if (gpu.uploads.size() <= k) gpu.uploads.emplace_back();
    gpu.uploadsUsed = k + 1;
    FramebufferStorage::UploadItem& item = gpu.uploads[k];
    // Buffers cannot be empty; a zero-row upload still gets a word.
    const uint32_t capacity = size < 4 ? 4 : size;
    // Capacity only grows. The views and the descriptor set refer to the old buffer, so they are
    // released before it is replaced.
    if (item.capacity < capacity) {
        item.releaseViews();
        item.buffer = makeBuffer(device, capacity, brell::RenderHeapType::DEFAULT, gpuBufferFlags);
        item.staging = makeBuffer(device, capacity, brell::RenderHeapType::UPLOAD, 0);
        item.capacity = capacity;
    }
    // An item whose buffer was made by copyFromRenderTarget has no staging buffer, as its pixels
    // came from the GPU.
    if (item.staging == nullptr) item.staging = makeBuffer(device, item.capacity, brell::RenderHeapType::UPLOAD, 0);
    // Taken before ensureView, which may replace the view; the descriptor set must then be pointed
    // at the new one.
    const bool viewChanged = item.newInputView == nullptr || item.newInputSiz != siz;
    ensureView(item.buffer.get(), item.newInputView, item.newInputSiz, siz);
    if (item.descriptorSet == nullptr || viewChanged) {
        if (item.descriptorSet == nullptr) item.descriptorSet = std::make_unique<FramebufferChangesDescriptorSet>(device);
        item.descriptorSet->descriptorSet->setBuffer(item.descriptorSet->gNewInput, item.buffer.get(), item.capacity,
                                                     nullptr, item.newInputView.get());
        item.descriptorSet->descriptorSet->setBuffer(item.descriptorSet->gOutputCount, gpu.counter.get(),
                                                     counterBytes);
    }
    // The current input must always be bound: it is the previous upload when comparing, else itself.
    FramebufferStorage::UploadItem* previous = compare ? &gpu.uploads[k - 1] : &item;
    const brell::RenderBufferFormattedView* currentView = previous->newInputView.get();
    // The previous item may have been uploaded at another pixel size, or filled by
    // copyFromRenderTarget and so have no input view. It then gets a separate view, leaving alone
    // the one its own descriptor set refers to.
    if (previous->newInputSiz != siz || currentView == nullptr) {
        ensureView(previous->buffer.get(), previous->currentInputView, previous->currentInputSiz, siz);
        currentView = previous->currentInputView.get();
    }
    // Bound anew on each upload, since the previous item, its buffer or its view may differ from
    // the last time this item was used.
    item.descriptorSet->descriptorSet->setBuffer(item.descriptorSet->gCurInput, previous->buffer.get(),
                                                 previous->capacity, nullptr, currentView);

    if (size > 0) {
        void* mapped = item.staging->map();
        if (mapped != nullptr) std::memcpy(mapped, uploadCopy.data(), size);
        item.staging->unmap();
    }

    brell::RenderCommandList* list = worker->commandList.get();
    brell::RenderBufferBarrier counterWrite{gpu.counter.get(), brell::RenderBufferAccess::WRITE};
    if (compare) {
        // The counter is cleared on the GPU before counting. The second barrier makes the counting
        // pass wait for the clear; without it the count could start from an old value.
        list->barriers(brell::RenderBarrierStage::COMPUTE, &counterWrite, 1, nullptr, 0);
        list->setPipeline(pipelines.changesCountClear.pipeline);
        list->setComputePipelineLayout(pipelines.changesCountClear.layout);
        list->setComputeDescriptorSet(gpu.counterSet->descriptorSet.get(), 0);
        list->dispatch(1, 1, 1);
        list->barriers(brell::RenderBarrierStage::COMPUTE, &counterWrite, 1, nullptr, 0);
    }
    brell::RenderBufferBarrier bufferWrite{item.buffer.get(), brell::RenderBufferAccess::WRITE};
    // The copy must finish before the compute pass reads the buffer, hence one barrier on each
    // side of it.
    list->barriers(brell::RenderBarrierStage::COPY, &bufferWrite, 1, nullptr, 0);
    if (size > 0) list->copyBufferRegion({item.buffer.get(), 0}, {item.staging.get(), 0}, size);
    brell::RenderBufferBarrier bufferRead{item.buffer.get(), brell::RenderBufferAccess::READ};
    list->barriers(brell::RenderBarrierStage::COMPUTE, &bufferRead, 1, nullptr, 0);

    const FbCommonCB constants{{0, 0}, {width, rows}, format, siz, 0, 0, pipelines.usesHDR ? 1u : 0u};
    const brell::RenderTextureBarrier toGeneral[] = {
        {change.valueTexture.get(), brell::RenderTextureLayout::GENERAL},
        {change.maskTexture.get(), brell::RenderTextureLayout::GENERAL}};
    // The pass writes both textures as storage images, which needs the GENERAL layout. The counter
    // is included because the comparing pass adds to it.
    list->barriers(brell::RenderBarrierStage::COMPUTE, &counterWrite, 1, toGeneral, 2);
    const PipelinePair& pass = compare ? pipelines.changesDetect : pipelines.changesDecode;
    list->setPipeline(pass.pipeline);
    list->setComputePipelineLayout(pass.layout);
    list->setComputePushConstants(0, &constants, 0, sizeof(constants));
    list->setComputeDescriptorSet(item.descriptorSet->descriptorSet.get(), 0);
    list->setComputeDescriptorSet(change.writeChangesDescriptorSet->descriptorSet.get(), 1);
    // One group covers 8 by 8 pixels, rounded up so that edges are not lost: 320 by 237 pixels
    // take 40 by 30 groups.
    list->dispatch((width + 7) / 8, (rows + 7) / 8, 1);
    // Leaves both textures readable for the draws, compute passes or copies that use the change
    // next.
    const brell::RenderTextureBarrier toRead[] = {
        {change.valueTexture.get(), brell::RenderTextureLayout::SHADER_READ},
        {change.maskTexture.get(), brell::RenderTextureLayout::SHADER_READ}};
    list->barriers(brell::RenderBarrierStage::GRAPHICS | brell::RenderBarrierStage::COMPUTE |
                       brell::RenderBarrierStage::COPY,
                   nullptr, 0, toRead, 2);

    // Without a comparison the work stays recorded in the open list, and the CPU does not wait.
    if (!compare) return rows * width;
    const brell::RenderBufferBarrier toCopy[] = {{gpu.counter.get(), brell::RenderBufferAccess::READ},
                                                 {gpu.counterReadback.get(), brell::RenderBufferAccess::WRITE}};
    list->barriers(brell::RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
    list->copyBufferRegion({gpu.counterReadback.get(), 0}, {gpu.counter.get(), 0}, counterBytes);
    // The count is needed now, so the whole list is submitted and waited for. The list is then
    // reopened for the caller, which must set its pipeline and descriptor sets again.
    list->end();
    worker->execute();
    worker->wait();
    list->begin();
    uint32_t changed = 0;
    const brell::RenderRange range{0, counterBytes};
    if (const void* mapped = gpu.counterReadback->map(0, &range)) std::memcpy(&changed, mapped, counterBytes);
    gpu.counterReadback->unmap();
    return changed;
}

// Decodes rows of an RDRAM snapshot into a change from the pool, without comparing, so it does not
// wait for the GPU. Row 0 of the change is the framebuffer's firstRow. Returns null when the
// snapshot has no entry at that row's address or no pixels were uploaded.
FramebufferChange* Framebuffer::uploadRAMChanges(RenderWorker* worker, const RDRAMStorage& snapshots,
                                                 FramebufferChangePool& pool, uint32_t writeType, uint8_t format,
                                                 uint32_t snapshotIndex, uint32_t firstRow, uint32_t rows,
                                                 const FramebufferPipelines& pipelines) {
    const RDRAMStorage::Entry* entry = snapshots.find(snapshotIndex, addressStart + firstRow * imageRowBytes(width));
    if (entry == nullptr) return nullptr;
    // Rows the snapshot does not hold are not uploaded.
    const uint32_t rowBytes = imageRowBytes(width);
    // Only whole rows count: an entry of 5000 bytes with rows of 640 holds 7. Rows of zero bytes
    // give 0 instead of a division by zero.
    const uint32_t storedRows = rowBytes == 0 ? 0 : entry->length / rowBytes;
    const uint32_t uploadRows = rows < storedRows ? rows : storedRows;
    FramebufferChange& change = pool.use(worker, writeType == writeTypeDepth, width, uploadRows, pipelines.usesHDR);
    const uint32_t changed = uploadRDRAM(worker, change, snapshots.bytes(*entry).data(), uploadRows, format, true,
                                         pipelines);
    return changed > 0 ? &change : nullptr;
}

// Records the conversion of rows firstRow up to, but not including, lastRow into the newest upload
// item, then their copy into a readback buffer. Since the item is the one the next upload compares
// with, pixels the GPU itself produced do not count as changes when they come back from RDRAM
// unaltered. Nothing is submitted here: the worker must execute the list and finish before
// readbackToRAM. lastRow must not be below firstRow, as the row count is unsigned.
void Framebuffer::copyFromRenderTarget(RenderWorker* worker, RenderTarget& target, uint32_t rowWidth,
                                       uint32_t firstRow, uint32_t lastRow, uint8_t format, uint32_t randomSeed,
                                       const FramebufferPipelines& pipelines) {
    brell::RenderDevice* device = worker->device;
    target.resolveTarget(worker, pipelines);
    if (target.readbackSet == nullptr) {
        target.readbackSet = std::make_unique<FramebufferReadbackInputDescriptorSet>(device);
        target.readbackSet->descriptorSet->setTexture(target.readbackSet->gInput, target.getResolvedTexture(),
                                                      brell::RenderTextureLayout::SHADER_READ,
                                                      target.getResolvedTextureView());
    }
    // The draws dithered each pixel they wrote, as the console does when it writes one: the
    // conversion only cuts, so that a pixel no draw wrote keeps its RDRAM value.
    const uint32_t hdr = pipelines.usesHDR ? 1u : 0u;
    const FbCommonCB constants{
        {0, firstRow}, {rowWidth, lastRow - firstRow}, format, siz, ditherPatternNone, randomSeed, hdr};
    // Colour uses pipeline 0, depth with a single sample pipeline 1, and depth with two or more
    // samples pipeline 2.
    const PipelinePair& pass =
        format == depthFormat ? pipelines.readback[target.multisampling.sampleCount >= 2 ? 2 : 1] : pipelines.readback[0];

    if (storage == nullptr) storage = std::make_unique<FramebufferStorage>();
    FramebufferStorage& gpu = *storage;
    // With no upload yet, item 0 is claimed, so that a later upload has these pixels to compare
    // with.
    if (gpu.uploadsUsed == 0) {
        if (gpu.uploads.empty()) gpu.uploads.emplace_back();
        gpu.uploadsUsed = 1;
    }
    const uint32_t rowBytes = imageRowBytes(rowWidth);
    // The buffer spans from row 0, since rows keep their place in it. Rows 10 to 20 of 640 bytes
    // need 12800 bytes, of which the pass fills the last 6400.
    const uint32_t size = lastRow * rowBytes < 4 ? 4 : lastRow * rowBytes;
    brell::RenderCommandList* list = worker->commandList.get();
    FramebufferStorage::UploadItem* output = &gpu.uploads[gpu.uploadsUsed - 1];
    FramebufferStorage::UploadItem* grownFrom = nullptr;
    if (output->capacity < size) {
        if (output->buffer != nullptr) {
            // The converted rows go into a larger item after what the old one holds.
            if (gpu.uploads.size() <= gpu.uploadsUsed) gpu.uploads.emplace_back();
            gpu.uploadsUsed++;
            // Taken again after the list has grown, because growing may move the items.
            output = &gpu.uploads[gpu.uploadsUsed - 1];
            grownFrom = &gpu.uploads[gpu.uploadsUsed - 2];
        }
        // The next item may already be large enough from earlier use, and then keeps its buffer
        // and views.
        if (output->capacity < size) {
            output->releaseViews();
            output->buffer = makeBuffer(device, size, brell::RenderHeapType::DEFAULT, gpuBufferFlags);
            // The old staging buffer would be too small for the new capacity; uploadRDRAM makes
            // another when it finds none.
            output->staging.reset();
            output->capacity = size;
        }
    }
    ensureView(output->buffer.get(), output->readbackView, output->readbackSiz, siz);

    // Each recorded copy has its own readback buffer, so several can wait in one command list
    // without overwriting one another.
    if (gpu.readbacks.size() <= gpu.readbacksRecorded) gpu.readbacks.emplace_back();
    FramebufferStorage::ReadbackItem& readback = gpu.readbacks[gpu.readbacksRecorded++];
    if (readback.capacity < size) {
        readback.buffer = makeBuffer(device, size, brell::RenderHeapType::READBACK, 0);
        readback.capacity = size;
    }
    if (readback.descriptorSet == nullptr) {
        readback.descriptorSet = std::make_unique<FramebufferReadbackOutputDescriptorSet>(device);
    }
    readback.descriptorSet->descriptorSet->setBuffer(readback.descriptorSet->gOutput, output->buffer.get(), size,
                                                     nullptr, output->readbackView.get());

    // This copy must come before the pass, so that the converted rows replace the old ones and the
    // other rows survive. It fits, as the old capacity was below the size needed.
    if (grownFrom != nullptr) {
        const brell::RenderBufferBarrier toCopy[] = {{grownFrom->buffer.get(), brell::RenderBufferAccess::READ},
                                                     {output->buffer.get(), brell::RenderBufferAccess::WRITE}};
        list->barriers(brell::RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        list->copyBufferRegion({output->buffer.get(), 0}, {grownFrom->buffer.get(), 0}, grownFrom->capacity);
    }
    const brell::RenderBufferBarrier outputWrite{output->buffer.get(), brell::RenderBufferAccess::WRITE};
    const brell::RenderTextureBarrier sourceRead{target.getResolvedTexture(), brell::RenderTextureLayout::SHADER_READ};
    // Makes the pass wait for earlier writes to the buffer, including the copy above, and makes
    // the resolved texture readable.
    list->barriers(brell::RenderBarrierStage::COMPUTE, &outputWrite, 1, &sourceRead, 1);
    list->setPipeline(pass.pipeline);
    list->setComputePipelineLayout(pass.layout);
    list->setComputePushConstants(0, &constants, 0, sizeof(constants));
    list->setComputeDescriptorSet(readback.descriptorSet->descriptorSet.get(), 0);
    list->setComputeDescriptorSet(target.readbackSet->descriptorSet.get(), 1);
    list->dispatch((rowWidth + 7) / 8, (lastRow - firstRow + 7) / 8, 1);
    const brell::RenderBufferBarrier toCopy[] = {{output->buffer.get(), brell::RenderBufferAccess::READ},
                                                 {readback.buffer.get(), brell::RenderBufferAccess::WRITE}};
    list->barriers(brell::RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
    // Only the converted rows are copied, at the same offset in both buffers; readbackToRAM
    // computes that offset again. The products are 64-bit so that they cannot wrap.
    const uint64_t rowsBytes = uint64_t{lastRow - firstRow} * rowBytes;
    if (rowsBytes > 0) {
        list->copyBufferRegion({readback.buffer.get(), uint64_t{firstRow} * rowBytes},
                               {output->buffer.get(), uint64_t{firstRow} * rowBytes}, rowsBytes);
    }
}

// Takes the oldest readback not yet consumed, so calls must follow the order of the
// copyFromRenderTarget calls and pass the same width and rows. Does nothing when none is left.
void Framebuffer::readbackToRAM(RDRAM& rdram, uint32_t address, uint32_t rowWidth, uint32_t firstRow,
                                uint32_t lastRow) {
    if (storage == nullptr || storage->readbacksConsumed >= storage->readbacksRecorded) return;
    FramebufferStorage::ReadbackItem& readback = storage->readbacks[storage->readbacksConsumed++];
    const uint32_t rowBytes = imageRowBytes(rowWidth);
    const uint64_t begin = uint64_t{firstRow} * rowBytes;
    const uint64_t length = uint64_t{lastRow - firstRow} * rowBytes;
    // Checked after the item is taken: an empty copy still uses up its readback, which keeps later
    // calls paired with theirs.
    if (length == 0) return;
    const brell::RenderRange range{begin, begin + length};
    if (const auto* mapped = static_cast<const uint8_t*>(readback.buffer->map(0, &range))) {
        // The mapped pointer stands for the start of the buffer, so the offset is added on this
        // side as well as to the address.
        writeConsoleBytes(rdram, address + static_cast<uint32_t>(begin), mapped + begin, length);
    }
    readback.buffer->unmap();
}

}  // namespace Zorv
