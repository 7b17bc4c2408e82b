#pragma once

// The renderer's registry of the console's framebuffers: one Framebuffer per RDRAM start address,
// the overlap and region queries of texture loads, the tracking of CPU writes into framebuffer
// memory, the TMEM entries and tile copies of textures that sample framebuffers, and the GPU work
// of the recorded framebuffer operations.
//
// Addresses are RDRAM byte offsets, read through the bounded view of RDRAM: a framebuffer that
// runs past the end is read only as far as the memory goes. A manager is single-threaded and locks nothing; each thread that
// needs one owns its instance, and operations name framebuffers by address and tile copies by id,
// never by pointer, so different managers can hold different objects for one address.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/framebuffer.h"
#include "zorv/framebuffer_change_pool.h"
#include "zorv/framebuffer_descriptor_sets.h"
#include "zorv/framebuffer_operation.h"
#include "zorv/framebuffer_passes.h"
#include "zorv/matrix.h"
#include "zorv/rdram.h"
#include "zorv/rdram_storage.h"
#include "zorv/render_target.h"
#include "zorv/render_target_manager.h"
#include "zorv/tile_copy.h"

namespace Zorv {

class RenderWorker;

class FramebufferManager {
public:
    FramebufferManager();
    ~FramebufferManager();
    FramebufferManager(const FramebufferManager&) = delete;
    FramebufferManager& operator=(const FramebufferManager&) = delete;

    // Framebuffers.

    // The framebuffer at the address, made when absent, sized for this use: within a frame it
    // keeps the largest height while its width and pixel size stay the same. Its address stays
    // valid until destroyFramebuffers names it.
    Framebuffer& get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    Framebuffer* find(uint32_t address);
    // Of the framebuffers intersecting [start, end), the one drawn last; among equal stamps the
    // last met in map order.
    Framebuffer* findMostRecentOverlapping(uint32_t start, uint32_t end);
    // Marks every other framebuffer intersecting [start, end) as overwritten.
    void markOverwritten(const Framebuffer& framebuffer, uint32_t start, uint32_t end);
    uint64_t nextModificationStamp() { return ++modificationCounter_; }
    uint64_t modificationCounter() const { return modificationCounter_; }
    // Maps the RDRAM range of a texture load onto a rectangle of the framebuffer. A line width or
    // row count of 0 is derived from the range. False when the range does not start inside the
    // framebuffer on a pixel boundary or maps onto no rectangle; `out` is then partly written.
    bool regionFromAddress(const Framebuffer& framebuffer, uint32_t start, uint32_t end, uint32_t lineWidth,
                           uint32_t rows, FramebufferTile& out) const;
    // Start of a frame: every maxHeight and dither count to 0.
    void resetFrameFlags();
    void destroyFramebuffers(std::span<const uint32_t> addresses);
    const std::unordered_map<uint32_t, Framebuffer>& framebuffers() const { return framebuffers_; }

    // CPU writes into framebuffer memory.

    // Stores the hash of every drawn framebuffer's RDRAM bytes.
    void hashRDRAMContents(const RDRAM& rdram);
    // Stores every framebuffer's drawn RDRAM bytes under (kind, its address).
    void snapshotRDRAM(RDRAMStorage& storage, const RDRAM& rdram, int32_t kind);
    // Lists the framebuffers whose drawn bytes no longer match their stored hash, storing the new
    // hashes when asked.
    void checkRDRAMChanges(const RDRAM& rdram, std::vector<Framebuffer*>& changed, bool updateHashes);
    // Carries the listed framebuffers' CPU changes into change entries of the pool: as a
    // "WriteChanges" operation each, or, with full reloads allowed and a quarter or more of the
    // drawn bytes changed, by appending the address to `reloads` for destroyFramebuffers. Only the
    // rows that lie in RDRAM are uploaded.
    void uploadRDRAM(RenderWorker* worker, Framebuffer* const* changed, size_t count, FramebufferChangePool& pool,
                     const RDRAM& rdram, bool allowFullReload, std::vector<FramebufferOperation>& operations,
                     std::vector<uint32_t>& reloads, FramebufferPasses& passes);

    // TMEM entries and tile copies.

    // Records that TMEM words [start & mask, + size) (and the same range in the upper half when
    // asked) were loaded from the framebuffer. `created`, when given, receives the new entries for
    // the caller to fill; they stay valid until the next TMEM call.
    void collectLoadSources(uint32_t framebufferAddress, uint32_t tmemStart, uint32_t tmemSize, uint32_t tmemMask,
                            bool upperHalfToo, bool fromFramebuffer, std::vector<TMEMEntry*>* created = nullptr);
    // Forgets what a load into [start & mask, + size) overwrites, wrapping at mask + 1.
    void discardTMEMRange(uint32_t tmemStart, uint32_t tmemSize, uint32_t tmemMask);
    void clearTileCopyUsage();
    // The copy that can serve a texture tile reading TMEM [start, end) with that line width, pixel
    // size and format. `secondRegion`: the texture also reads the upper half (32-bit RGBA) or its
    // palette (colour-indexed).
    TileCopyMatch& findTileCopies(TileCopyMatch& out, uint32_t tmemStart, uint32_t tmemEnd, uint32_t lineWidth,
                                  uint8_t siz, uint8_t fmt, bool secondRegion, uint8_t palette) const;
    uint64_t getFrameMarker() const { return frameMarker_; }
    // A tile copy whose texture fits that size, that was neither handed out nor read this frame and
    // that no TMEM entry names, else a new id.
    uint64_t findTileCopyId(uint32_t width, uint32_t height);
    // A draw of this frame samples the copy: until the frame ends it is no operation's destination.
    void markTileCopyRead(uint64_t id);
    // End of an RDP frame: the change pool free, the reinterpretation ids forgotten, a new frame marker.
    void resetTileCopies();
    void destroyTileCopies();
    const std::vector<TMEMEntry>& tmemEntries() const { return tmemEntries_; }
    const std::map<uint64_t, TileCopy>& tileCopies() const { return tileCopies_; }
    const TileCopy* findTileCopy(uint64_t id) const;
    // Hash of a reinterpretation's parameters to the copy holding its result, filled by the
    // command interpretation so that each is done once per frame.
    std::unordered_map<uint64_t, uint64_t>& reinterpretIds() { return reinterpretIds_; }
    FramebufferChangePool& changePool() { return changePool_; }

    // Performing the operations on the GPU, on the worker's device and command list.

    // Once per workload, before the first pass.
    void resetOperationCount() { reinterpretCount_ = 0; }
    // Render to RAM: the render targets hold what RDRAM holds, each pixel dithered once by the draw
    // that wrote it, so tile copies take the images' RDRAM pixels and reinterpretations convert
    // them undithered. Otherwise (the default) the targets hold undithered colours, which a
    // reinterpretation dithers by the image's most used mode in place of the write's dither.
    void setTargetsHoldRDRAM(bool hold) { targetsHoldRDRAM_ = hold; }
    // First pass: every tile copy and render target the operations use exists at its size.
    // `scale` holds the x and y factors first; grown render targets store it and join `resized`.
    void performOperations(RenderWorker* worker, std::span<const FramebufferOperation> operations,
                           const Vector4& scale, RenderTargetManager& renderTargets, RenderTargetSet& resized);
    // Second pass: records the work on the worker's list, which the caller has begun and submits.
    // Copies always run before reinterpretations. Nothing is allocated once the objects exist.
    void performPairOperations(RenderWorker* worker, FramebufferChangePool& workloadChanges,
                               const RDRAMStorage& storage, FramebufferPasses& passes,
                               std::span<const FramebufferOperation> operations, RenderTargetManager& renderTargets,
                               const Vector4& scale, int32_t snapshotKind, uint64_t submissionFrame);
    void performAllOperations(RenderWorker* worker, FramebufferChangePool& workloadChanges,
                              const RDRAMStorage& storage, FramebufferPasses& passes,
                              std::span<const FramebufferOperation> operations, RenderTargetManager& renderTargets,
                              const Vector4& scale, int32_t snapshotKind, uint64_t submissionFrame,
                              RenderTargetSet& resized);
    uint32_t reinterpretCount() const { return reinterpretCount_; }
    const FramebufferOperationDescriptorSet* reinterpretDescriptorSet(uint32_t index) const;
    const brell::RenderTexture* dummyTlutTexture() const { return dummyTlutTexture_.get(); }

private:
    TileCopy& tileCopy(uint64_t id);
    void prepareTileCopy(RenderWorker* worker, const FramebufferOperation::CreateTileCopy& operation,
                         const Vector4& scale, RenderTargetManager& renderTargets, RenderTargetSet& resized);
    void prepareReinterpretation(RenderWorker* worker, const FramebufferOperation::ReinterpretTile& operation,
                                 bool highPrecisionColor);
    void makeCopyTexture(RenderWorker* worker, TileCopy& copy, uint32_t width, uint32_t height,
                         bool highPrecisionColor);
    // The palette texture of `tlutHash` for a reinterpretation set whose palette range last named
    // `bound` (0: the dummy palette), which it updates.
    const brell::RenderTexture* paletteFor(RenderWorker* worker, FramebufferPasses& passes, uint64_t tlutHash,
                                           uint64_t& bound, uint64_t submissionFrame);
    const brell::RenderTexture* dummyPalette(RenderWorker* worker);

    std::unordered_map<uint32_t, Framebuffer> framebuffers_;
    std::map<uint64_t, TileCopy> tileCopies_;
    std::unordered_map<uint64_t, uint64_t> reinterpretIds_;
    std::unique_ptr<brell::RenderTexture> dummyTlutTexture_;
    std::vector<std::unique_ptr<FramebufferOperationDescriptorSet>> reinterpretDescriptorSets_;
    std::vector<uint64_t> reinterpretPaletteHashes_;  // the palette each set's range names, 0 the dummy
    uint32_t reinterpretCount_ = 0;
    std::vector<TMEMEntry> tmemEntries_;
    FramebufferChangePool changePool_;
    uint64_t frameMarker_ = 0;
    uint64_t modificationCounter_ = 0;
    bool targetsHoldRDRAM_ = false;
};

}  // namespace Zorv
