/*
 * Keeps track of the images drawn in RDRAM, keyed by start address, and notices when their memory
 * changes behind the renderer. get() creates or updates an entry, hashRDRAMContents stores a hash
 * of the drawn bytes, and checkRDRAMChanges compares against it later. The entries found changed
 * go to uploadRDRAM, which either queues a WriteChanges operation or lists the address for a full
 * reload. regionFromAddress turns an address range into a pixel rectangle of an entry, and the
 * make functions fill the operations that are carried out on the GPU later.
 */
#include "zorv/framebuffer_manager.h"

#include <xxhash.h>

#include <algorithm>

namespace Zorv {
namespace {

// Covers the drawn bytes from the start address, not the whole image. Storing and checking both go
// through here, so that the two hashes stay comparable.
uint64_t hashDrawnBytes(const RDRAM& rdram, const Framebuffer& framebuffer) {
    const std::span<const uint8_t> drawn = rdram.bytes(framebuffer.addressStart, framebuffer.maxDrawnBytes);
    return XXH3_64bits(drawn.data(), drawn.size());
}

}  // namespace

FramebufferManager::FramebufferManager() = default;

FramebufferManager::~FramebufferManager() = default;

Framebuffer& FramebufferManager::get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    // Inserts an entry when the address has none. The comparisons below need the old width and
    // siz, so they run before the new values are stored.
    Framebuffer& framebuffer = framebuffers_[address];
    framebuffer.widthChanged = width != framebuffer.width;
    framebuffer.sizChanged = siz != framebuffer.siz;
    if (framebuffer.widthChanged || framebuffer.sizChanged) {
        // With a new layout the old row count means nothing, so the height starts again from the
        // requested one instead of growing to the larger of the two.
        framebuffer.maxHeight = height;
        framebuffer.loadedRows = 0;
    } else {
        framebuffer.maxHeight = std::max(framebuffer.maxHeight, height);
    }
    framebuffer.height = framebuffer.maxHeight;
    framebuffer.siz = siz;
    framebuffer.width = width;
    framebuffer.addressStart = address;
    // The end is exclusive: the first byte after the last row.
    framebuffer.addressEnd = address + framebuffer.imageRowBytes(width) * framebuffer.height;
    return framebuffer;
}

Framebuffer* FramebufferManager::find(uint32_t address) {
    const auto found = framebuffers_.find(address);
    return found != framebuffers_.end() ? &found->second : nullptr;
}

Framebuffer* FramebufferManager::findMostRecentOverlapping(uint32_t start, uint32_t end) {
    Framebuffer* best = nullptr;
    for (auto& [address, framebuffer] : framebuffers_) {
        // Equal stamps go to the entry visited later, because of the >=.
        if (framebuffer.overlaps(start, end) &&
            (best == nullptr || framebuffer.modificationStamp >= best->modificationStamp)) {
            best = &framebuffer;
        }
    }
    return best;
}

void FramebufferManager::markOverwritten(const Framebuffer& drawn, uint32_t start, uint32_t end) {
    for (auto& [address, framebuffer] : framebuffers_) {
        // The image being drawn overlaps its own range and is left out by its address in memory,
        // not by comparing values.
        if (&framebuffer != &drawn && framebuffer.overlaps(start, end)) framebuffer.overwritten = true;
    }
}

// Maps the bytes from start to end onto a rectangle in pixels, with right and bottom exclusive. A
// lineWidth or rows of 0 means that the size is derived from the range. On false, out is
// untouched.
bool FramebufferManager::regionFromAddress(const Framebuffer& framebuffer, uint32_t start, uint32_t end,
                                           uint32_t lineWidth, uint32_t rows, FramebufferTile& out) const {
    const uint32_t rowBytes = framebuffer.imageRowBytes(framebuffer.width);
    // Gives 1, 2 and 4 bytes for siz 1, 2 and 3, and 0 for siz 0, whose pixels are half a byte.
    const uint32_t pixelBytes = (1u << framebuffer.siz) >> 1;
    // Without whole bytes per row and per pixel there is no rectangle to map onto.
    if (rowBytes == 0 || pixelBytes == 0) return false;

    // A range that begins before the framebuffer keeps its column: whole rows forward.
    if (start < framebuffer.addressStart) {
        // Rounded up so that start lands inside the image. With rows of 640 bytes and a start 100
        // bytes early, one row is added and the offset becomes 540. The 64-bit sum keeps the
        // rounding from overflowing.
        const uint64_t rowsBefore = (uint64_t{framebuffer.addressStart - start} + rowBytes - 1) / rowBytes;
        start = static_cast<uint32_t>(start + rowsBefore * rowBytes);
    }
    if (start >= framebuffer.addressEnd || end <= start) return false;

    const uint32_t offset = start - framebuffer.addressStart;
    const uint32_t endOffset = std::min(end, framebuffer.addressEnd) - framebuffer.addressStart;
    // Rounded up, so a row the range only partly covers still counts: an end offset of 1290 with
    // 640-byte rows gives 3.
    const uint32_t lastRow = (endOffset + rowBytes - 1) / rowBytes;
    if (offset % pixelBytes != 0) return false;

    // With 640-byte rows and 2-byte pixels, an offset of 1290 is row 2, column byte 10, so left is
    // 5.
    const uint32_t top = offset / rowBytes;
    const uint32_t column = offset % rowBytes;
    const uint32_t left = column / pixelBytes;
    // Without a line width the rectangle runs to the end of the row: for column byte 10 of 640
    // with 2-byte pixels, 315 + 5 = 320.
    uint32_t right = lineWidth != 0 ? left + lineWidth : (rowBytes - column) / pixelBytes + column / pixelBytes;
    uint32_t bottom;
    if (rows != 0) {
        bottom = top + rows;
    } else {
        // Whole rows only, but at least one: 1900 bytes over 640-byte rows count as 2, and 100
        // bytes as 1.
        const uint32_t count = rowBytes <= end - start ? (end - start) / rowBytes : 1;
        // A range that starts inside a row is a rectangle only when it stays in that row.
        if (column != 0 && count > 1) return false;
        bottom = top + count;
    }
    right = std::min(right, framebuffer.width);
    bottom = std::min({bottom, framebuffer.height, lastRow});
    if (bottom <= top || right <= left) return false;

    // A given line width is passed on unclipped, so it can be larger than right - left.
    out.lineWidth = lineWidth != 0 ? lineWidth : right - left;
    out.address = framebuffer.addressStart;
    out.siz = framebuffer.siz;
    out.fmt = framebuffer.fmt;
    out.left = left;
    out.top = top;
    out.right = right;
    out.bottom = bottom;
    out.ditherPattern = framebuffer.mostUsedDitherPattern();
    return true;
}

void FramebufferManager::resetFrameFlags() {
    for (auto& [address, framebuffer] : framebuffers_) {
        // A zero height marks the entry as not used since the reset. hashRDRAMContents skips it
        // until get() gives it a height again.
        framebuffer.maxHeight = 0;
        std::fill(std::begin(framebuffer.ditherCounts), std::end(framebuffer.ditherCounts), 0u);
    }
}

void FramebufferManager::destroyFramebuffers(std::span<const uint32_t> addresses) {
    for (const uint32_t address : addresses) framebuffers_.erase(address);
}

void FramebufferManager::hashRDRAMContents(const RDRAM& rdram) {
    for (auto& [address, framebuffer] : framebuffers_) {
        // Entries skipped here keep their earlier hash, and checkRDRAMChanges still compares
        // against that one.
        if (framebuffer.maxHeight != 0 && framebuffer.maxDrawnBytes != 0) {
            framebuffer.rdramHash = hashDrawnBytes(rdram, framebuffer);
        }
    }
}

// Stores the drawn bytes under the given kind. performPairOperations names a kind too when it
// refills a resized target from the storage.
void FramebufferManager::snapshotRDRAM(RDRAMStorage& storage, const RDRAM& rdram, int32_t kind) {
    for (auto& [address, framebuffer] : framebuffers_) {
        const std::span<const uint8_t> drawn = rdram.bytes(framebuffer.addressStart, framebuffer.maxDrawnBytes);
        storage.store(kind, framebuffer.addressStart, drawn.data(), static_cast<uint32_t>(drawn.size()));
    }
}

// The pointers lead to the manager's own entries, so they must not be used once
// destroyFramebuffers has erased those. Without updateHashes the same change is reported again by
// the next check.
void FramebufferManager::checkRDRAMChanges(const RDRAM& rdram, std::vector<Framebuffer*>& changed,
                                           bool updateHashes) {
    changed.clear();
    for (auto& [address, framebuffer] : framebuffers_) {
        const uint64_t hash = hashDrawnBytes(rdram, framebuffer);
        if (hash == framebuffer.rdramHash) continue;
        changed.push_back(&framebuffer);
        if (updateHashes) framebuffer.rdramHash = hash;
    }
}

void FramebufferManager::uploadRDRAM(RenderWorker* worker, Framebuffer* const* changed, size_t count,
                                     FramebufferChangePool& pool, const RDRAM& rdram, bool allowFullReload,
                                     std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& reloads,
                                     FramebufferPasses& passes) {
    // Only operations starts empty; reloads keeps what it already holds and is appended to.
    operations.clear();
    for (size_t i = 0; i < count; i++) {
        Framebuffer& framebuffer = *changed[i];
        const uint64_t rowBytes = framebuffer.imageRowBytes(framebuffer.width);
        const std::span<const uint8_t> image =
            rdram.bytes(framebuffer.addressStart, uint64_t{framebuffer.height} * rowBytes);
        // Counts the whole rows in the span that came back, so the upload reads no further than
        // its bytes.
        const auto rows = static_cast<uint32_t>(rowBytes != 0 ? image.size() / rowBytes : 0);
        if (rows == 0) continue;
        FramebufferChange& change = pool.use(worker, framebuffer.fmt == depthFormat, framebuffer.width,
                                             framebuffer.height, passes.usesHDR());
        const uint32_t changedPixels =
            passes.uploadRDRAM(worker, framebuffer, change, image.data(), 0, rows, framebuffer.fmt, false);
        // Pixels to bytes: 100 pixels are 200 bytes at siz 2 and 50 at siz 0. The sum carries over
        // between calls, so many small changes can reach the reload threshold together.
        framebuffer.changedBytes += (changedPixels << framebuffer.siz) >> 1;
        // Changed by a quarter or more of what was drawn: forgotten and built again from RDRAM at
        // its next use rather than patched. The entry stays in use until the pool is reset.
        if (allowFullReload && framebuffer.changedBytes >= framebuffer.maxDrawnBytes / 4) {
            reloads.push_back(framebuffer.addressStart);
        } else {
            FramebufferOperation::makeWriteChanges(operations.emplace_back(), framebuffer.addressStart, change.id);
        }
    }
}

void FramebufferOperation::makeWriteChanges(FramebufferOperation& out, uint32_t address, uint64_t id) {
    // Resetting first keeps fields of an operation that used this object before from leaking into
    // the new one.
    out = {};
    out.type = FramebufferOperationType::WriteChanges;
    out.writeChanges.address = address;
    out.writeChanges.id = id;
}

void FramebufferOperation::makeTileCopy(FramebufferOperation& out, uint64_t id, const FramebufferTile& tile) {
    out = {};
    out.type = FramebufferOperationType::CreateTileCopy;
    out.createTileCopy.address = tile.address;
    out.createTileCopy.id = id;
    out.createTileCopy.tile = tile;
}

void FramebufferOperation::makeReinterpretTile(FramebufferOperation& out, uint64_t srcId, uint8_t srcSiz,
                                               uint8_t srcFmt, uint64_t dstId, uint8_t dstSiz, uint8_t dstFmt,
                                               uint8_t ulScaleS, uint8_t ulScaleT, uint32_t texelShiftS,
                                               uint32_t texelShiftT, uint32_t texelMaskS, uint32_t texelMaskT,
                                               uint64_t tlutHash, uint32_t tlutFormat, uint32_t tlutPalette) {
    // paletteStart and paletteLine have no parameter here, so they hold their defaults after the
    // reset unless the caller sets them afterwards.
    out = {};
    out.type = FramebufferOperationType::ReinterpretTile;
    ReinterpretTile& op = out.reinterpretTile;
    op.srcId = srcId;
    op.srcSiz = srcSiz;
    op.srcFmt = srcFmt;
    op.dstId = dstId;
    op.dstSiz = dstSiz;
    op.dstFmt = dstFmt;
    op.ulScaleS = ulScaleS;
    op.ulScaleT = ulScaleT;
    op.texelShiftS = texelShiftS;
    op.texelShiftT = texelShiftT;
    op.texelMaskS = texelMaskS;
    op.texelMaskT = texelMaskT;
    op.tlutHash = tlutHash;
    op.tlutPalette = tlutPalette;
    op.tlutFormat = tlutFormat;
}

}  // namespace Zorv
