#pragma once

// One console framebuffer: an image in RDRAM known by its start address, what was last drawn into
// it, and the GPU storage that moves its pixels both ways: RDRAM words are uploaded byte-swapped,
// compared on the GPU with the previous upload of the same image and written as values and a
// change mask into a change entry; a render target's pixels are converted on the GPU into the
// image's pixel format, read back and written byte-swapped into RDRAM. One thread uses a
// framebuffer at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/fixed_rect.h"

namespace Zorv {

class RDRAM;
class RDRAMStorage;
class RenderTarget;
class RenderWorker;
class FramebufferChangePool;
class FramebufferChangesOutputDescriptorSet;
class FramebufferChangesDescriptorSet;
class FramebufferReadbackOutputDescriptorSet;
struct FramebufferChange;
struct FramebufferPipelines;

// The view format of a pixel size code: R8, R8, R16 and R32 unsigned; unknown above 3.
brell::RenderFormat framebufferViewFormat(uint8_t siz);

// The GPU buffers of a framebuffer, reused across frames and only ever regrown.
struct FramebufferStorage {
    struct UploadItem {
        UploadItem();
        ~UploadItem();
        UploadItem(UploadItem&&) noexcept;
        UploadItem& operator=(UploadItem&&) noexcept;
        void releaseViews();

        std::unique_ptr<brell::RenderBuffer> buffer;   // GPU-local, formatted and read-write
        std::unique_ptr<brell::RenderBuffer> staging;  // upload heap, the same capacity
        std::unique_ptr<brell::RenderBufferFormattedView> newInputView;
        std::unique_ptr<brell::RenderBufferFormattedView> currentInputView;
        std::unique_ptr<brell::RenderBufferFormattedView> readbackView;
        uint8_t newInputSiz = 0;
        uint8_t currentInputSiz = 0;
        uint8_t readbackSiz = 0;
        std::unique_ptr<FramebufferChangesDescriptorSet> descriptorSet;
        uint32_t capacity = 0;
    };
    struct ReadbackItem {
        ReadbackItem();
        ~ReadbackItem();
        ReadbackItem(ReadbackItem&&) noexcept;
        ReadbackItem& operator=(ReadbackItem&&) noexcept;

        std::unique_ptr<FramebufferReadbackOutputDescriptorSet> descriptorSet;
        std::unique_ptr<brell::RenderBuffer> buffer;  // read-back heap
        uint64_t capacity = 0;
    };

    FramebufferStorage();
    ~FramebufferStorage();

    // For a new frame of drawing: the latest upload becomes item 0, so the next upload compares
    // against it, and the read-backs start again.
    void rewind();

    std::unique_ptr<brell::RenderBuffer> counter;
    std::unique_ptr<brell::RenderBuffer> counterReadback;
    std::unique_ptr<FramebufferChangesOutputDescriptorSet> counterSet;
    std::vector<UploadItem> uploads;
    std::vector<ReadbackItem> readbacks;
    uint32_t uploadsUsed = 0;
    uint32_t readbacksRecorded = 0;
    uint32_t readbacksConsumed = 0;
};

// The console image format a framebuffer was last used with when it was a depth image.
inline constexpr uint8_t depthFormat = 5;

// How a framebuffer was last written on the GPU.
inline constexpr uint32_t writeTypeNone = 0;
inline constexpr uint32_t writeTypeColor = 1;
inline constexpr uint32_t writeTypeDepth = 2;

struct Framebuffer {
    // [addressStart, addressEnd): the image in RDRAM as last sized.
    uint32_t addressStart = 0;
    uint32_t addressEnd = 0;
    uint8_t siz = 0;  // 0 to 3: 4, 8, 16 and 32 bits per pixel
    uint32_t width = 0;
    uint32_t height = 0;
    // The largest height asked for since the width or pixel size last changed, within a frame.
    uint32_t maxHeight = 0;
    // Rows, from the top, that the render target already holds from RDRAM.
    uint32_t loadedRows = 0;
    // The format of the last colour use (0 RGBA, 1 YUV, 2 CI, 3 IA, 4 I), or depthFormat.
    uint8_t fmt = 0;
    uint32_t lastWriteType = writeTypeNone;
    uint64_t modificationStamp = 0;
    // Bytes the CPU changed since the GPU last drew them.
    uint32_t changedBytes = 0;
    // The largest row bytes times height the framebuffer was drawn with.
    uint32_t maxDrawnBytes = 0;
    // XXH3-64 of the first maxDrawnBytes bytes of its RDRAM, as last stored.
    uint64_t rdramHash = 0;
    // Draw calls per RGB dither mode in this frame: magic square, Bayer, noise, none.
    uint32_t ditherCounts[4] = {};
    bool widthChanged = false;
    bool sizChanged = false;
    bool overwritten = false;
    bool usedAsDepth = false;
    // Set by the present thread on the framebuffer it shows: the frames interpolated after it
    // follow.
    bool presented = false;
    // What the GPU drew since the last read-back, in quarter pixels at render-target scale.
    FixedRect modifiedRegion;

    // Made on the first upload or read-back.
    std::unique_ptr<FramebufferStorage> storage;
    // The last uploaded RDRAM contents in the console's byte order.
    std::vector<uint8_t> uploadCopy;

    uint32_t imageRowBytes(uint32_t rowWidth) const { return (rowWidth << siz) / 2; }
    // Width, pixel size or contents changed under the draws since the flags were last cleared.
    bool hasUsageFlags() const { return widthChanged || sizChanged || overwritten; }
    void clearUsageFlags() { widthChanged = sizChanged = overwritten = false; }
    void addDitherCounts(const uint32_t (&counts)[4]) {
        for (int i = 0; i < 4; i++) ditherCounts[i] += counts[i];
    }
    bool overlaps(uint32_t start, uint32_t end) const { return start < addressEnd && addressStart < end; }
    // The dither mode drawn most this frame; the lowest on ties.
    uint32_t mostUsedDitherPattern() const;
    void clearModified();

    // Uploads `rows` rows of the image's RDRAM pixels (host order, from its first row) and writes
    // their values and change mask into the entry; returns the changed pixels: every one without
    // comparison or on the frame's first upload, else those differing from the previous upload
    // (which waits for the GPU).
    uint32_t uploadRDRAM(RenderWorker* worker, FramebufferChange& change, const uint8_t* pixels, uint32_t rows,
                         uint8_t format, bool skipComparison, const FramebufferPipelines& pipelines);
    // Uploads the stored snapshot of rows [firstRow, firstRow + rows) into a pool entry (depth
    // for write type 2); null when no snapshot was stored or it has no pixels.
    FramebufferChange* uploadRAMChanges(RenderWorker* worker, const RDRAMStorage& snapshots,
                                        FramebufferChangePool& pool, uint32_t writeType, uint8_t format,
                                        uint32_t snapshotIndex, uint32_t firstRow, uint32_t rows,
                                        const FramebufferPipelines& pipelines);
    // Records the conversion of rows [firstRow, lastRow) of the target into the image's pixels,
    // undithered (the draws dithered what they wrote), and their copy into the next read-back
    // buffer.
    void copyFromRenderTarget(RenderWorker* worker, RenderTarget& target, uint32_t rowWidth, uint32_t firstRow,
                              uint32_t lastRow, uint8_t format, uint32_t randomSeed,
                              const FramebufferPipelines& pipelines);
    // After the recorded work ran: writes the next recorded read-back into RDRAM at `address`.
    void readbackToRAM(RDRAM& rdram, uint32_t address, uint32_t rowWidth, uint32_t firstRow, uint32_t lastRow);
};

}  // namespace Zorv
