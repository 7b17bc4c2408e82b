// TMEM entries and tile copies of the framebuffer manager.

#include <algorithm>

#include "zorv/framebuffer_manager.h"

namespace Zorv {
namespace {

// The TMEM words [start & mask, + size) as at most two ranges inside [0, mask + 1): the part up
// to the end, then the part that wraps to the start, never beyond where the range began.
template <class Visit>
void forEachMaskedRange(uint32_t start, uint32_t size, uint32_t mask, Visit&& visit) {
    const uint32_t tmemSize = mask + 1;
    const uint32_t s = start & mask;
    if (s + size <= tmemSize) {
        visit(s, s + size);
        return;
    }
    visit(s, tmemSize);
    visit(0u, std::min(size - (tmemSize - s), s));
}

bool overlaps(const TMEMEntry& entry, uint32_t start, uint32_t end) { return entry.start < end && start < entry.end; }

uint32_t roundUpTo32(uint32_t size) { return (size + 31) & ~31u; }

}  // namespace

void FramebufferManager::collectLoadSources(uint32_t framebufferAddress, uint32_t tmemStart, uint32_t tmemSize,
                                            uint32_t tmemMask, bool upperHalfToo, bool fromFramebuffer,
                                            std::vector<TMEMEntry*>* created) {
    if (created != nullptr) created->clear();
    if (tmemSize == 0) return;
    const size_t first = tmemEntries_.size();
    for (const uint32_t half : {0u, tmemUpperHalf}) {
        if (half != 0 && !upperHalfToo) break;
        // A load running past the end of TMEM wraps, as discardTMEMRange splits its ranges.
        forEachMaskedRange(tmemStart, tmemSize, tmemMask, [&](uint32_t start, uint32_t end) {
            TMEMEntry& entry = tmemEntries_.emplace_back();
            entry.start = half + start;
            entry.end = half + end;
            entry.tile.address = framebufferAddress;
            entry.fromFramebuffer = fromFramebuffer;
        });
    }
    if (created != nullptr) {
        for (size_t i = first; i < tmemEntries_.size(); i++) created->push_back(&tmemEntries_[i]);
    }
}

void FramebufferManager::discardTMEMRange(uint32_t tmemStart, uint32_t tmemSize, uint32_t tmemMask) {
    forEachMaskedRange(tmemStart, tmemSize, tmemMask, [this](uint32_t s, uint32_t e) {
        // Entries appended below lie after the range, so the walk need not reach them.
        const size_t count = tmemEntries_.size();
        for (size_t i = 0; i < count; i++) {
            TMEMEntry& entry = tmemEntries_[i];
            if (!overlaps(entry, s, e)) continue;
            if (entry.start >= s && entry.end <= e) {
                entry.end = entry.start;
                continue;
            }
            // What survives a trim no longer matches any texture.
            entry.tile = {};
            if (entry.start > s) {
                entry.start = e;
            } else if (entry.end < e) {
                entry.end = s;
            } else {
                if (entry.end != e) {
                    TMEMEntry after = entry;
                    after.start = e;
                    tmemEntries_.push_back(after);
                }
                tmemEntries_[i].end = s;
            }
        }
        std::erase_if(tmemEntries_, [](const TMEMEntry& entry) { return entry.start >= entry.end; });
    });
}

void FramebufferManager::clearTileCopyUsage() {
    for (TMEMEntry& entry : tmemEntries_) entry.fromFramebuffer = false;
}

TileCopyMatch& FramebufferManager::findTileCopies(TileCopyMatch& out, uint32_t a, uint32_t b, uint32_t lineWidth,
                                                  uint8_t siz, uint8_t fmt, bool secondRegion,
                                                  uint8_t palette) const {
    out = {};
    const bool rgba32 = siz == 3 && fmt == 0;
    for (const TMEMEntry& entry : tmemEntries_) {
        if (!out.readsFramebuffer && entry.fromFramebuffer && overlaps(entry, a, b)) out.readsFramebuffer = true;
        const FramebufferTile& tile = entry.tile;
        if (!tile.isValid() || a < entry.start || b > entry.end) continue;

        uint32_t width = tile.right - tile.left;
        uint32_t matchLineWidth = lineWidth;
        bool reinterpret;
        if (siz == 2 && tile.siz == 2) {
            // A 16-bit depth image holds the same bits as 16-bit RGBA.
            const auto asColor = [](uint8_t format) { return format == depthFormat ? uint8_t{0} : format; };
            reinterpret = asColor(fmt) != asColor(tile.fmt);
        } else {
            reinterpret = tile.siz == 1 || fmt != tile.fmt;
        }
        if (tile.lineWidth != lineWidth || tile.siz != siz) {
            if (tile.lineWidth < lineWidth && tile.siz > siz) {
                const uint32_t k = tile.siz - siz;
                if (lineWidth != tile.lineWidth << k) return out;
                width <<= k;
            } else if (tile.lineWidth > lineWidth && tile.siz < siz) {
                const uint32_t k = siz - tile.siz;
                if (tile.lineWidth != lineWidth << k) return out;
                width >>= k;
                matchLineWidth = tile.lineWidth >> k;
            } else {
                return out;
            }
            reinterpret = true;
        }
        if (rgba32) {
            const bool upperHalfRecorded = std::any_of(tmemEntries_.begin(), tmemEntries_.end(), [&](const TMEMEntry& other) {
                return &other != &entry && other.tileCopyId == entry.tileCopyId &&
                       other.start == entry.start + tmemUpperHalf && other.end == entry.end + tmemUpperHalf;
            });
            if (!upperHalfRecorded) return out;
        }
        if (secondRegion) {
            // The palette of 4-bit texels is 16 words, that of wider ones the whole upper half.
            const uint32_t paletteStart = siz == 0 ? tmemUpperHalf + 16u * palette : tmemUpperHalf;
            const uint32_t paletteEnd = siz == 0 ? paletteStart + 16 : tmemWords;
            const auto loaded = std::find_if(tmemEntries_.begin(), tmemEntries_.end(), [&](const TMEMEntry& other) {
                return other.tileCopyId == entry.tileCopyId && other.tile.isValid() && other.loadLine != 0 &&
                       other.start <= paletteStart && paletteEnd <= other.end;
            });
            if (loaded != tmemEntries_.end()) {
                out.paletteStart = loaded->loadStart;
                out.paletteLine = loaded->loadLine;
            }
        }
        out.id = entry.tileCopyId;
        out.width = width;
        out.height = tile.bottom - tile.top;
        out.lineWidth = matchLineWidth;
        out.siz = tile.siz;
        out.fmt = tile.fmt;
        out.reinterpret = reinterpret;
        return out;
    }

    if (secondRegion && !out.readsFramebuffer) {
        uint32_t start;
        uint32_t end;
        if (rgba32) {
            start = a + tmemUpperHalf;
            end = b + tmemUpperHalf;
        } else if (siz != 0) {
            start = tmemUpperHalf;
            end = tmemWords;
        } else {
            start = tmemUpperHalf + 16u * palette;
            end = start + 16;
        }
        out.readsFramebuffer = std::any_of(tmemEntries_.begin(), tmemEntries_.end(), [&](const TMEMEntry& entry) {
            return entry.fromFramebuffer && overlaps(entry, start, end);
        });
    }
    return out;
}

uint64_t FramebufferManager::findTileCopyId(uint32_t width, uint32_t height) {
    const uint32_t textureWidth = roundUpTo32(width);
    const uint32_t textureHeight = roundUpTo32(height);
    // TMEM keeps what it was loaded with across frames: a copy that TMEM still names may still be
    // drawn from, and handing it out would write over it, or make it its own reinterpretation.
    const auto namedByTMEM = [this](uint64_t id) {
        return std::any_of(tmemEntries_.begin(), tmemEntries_.end(),
                           [id](const TMEMEntry& entry) { return entry.tileCopyId == id && entry.tile.isValid(); });
    };
    // A draw of the frame may read a copy that TMEM no longer names (a later load wrote over its
    // entry): the frame's operations run before its draws, so handing it out would change what
    // that draw reads.
    for (auto& [id, copy] : tileCopies_) {
        if (copy.frameMarker != frameMarker_ && copy.readMarker != frameMarker_ && copy.textureWidth == textureWidth &&
            copy.textureHeight == textureHeight && !namedByTMEM(id)) {
            copy.width = width;
            copy.height = height;
            copy.frameMarker = frameMarker_;
            return id;
        }
    }
    const uint64_t id = tileCopies_.empty() ? 1 : tileCopies_.rbegin()->first + 1;
    TileCopy& copy = tileCopies_[id];
    copy.id = id;
    copy.width = width;
    copy.height = height;
    // The size its texture will have, so that the copy is found again in later frames even on a
    // manager that never makes the texture.
    copy.textureWidth = textureWidth;
    copy.textureHeight = textureHeight;
    copy.frameMarker = frameMarker_;
    return id;
}

void FramebufferManager::markTileCopyRead(uint64_t id) {
    if (const auto found = tileCopies_.find(id); found != tileCopies_.end()) found->second.readMarker = frameMarker_;
}

void FramebufferManager::resetTileCopies() {
    changePool_.reset();
    reinterpretIds_.clear();
    frameMarker_++;
}

void FramebufferManager::destroyTileCopies() { tileCopies_.clear(); }

const TileCopy* FramebufferManager::findTileCopy(uint64_t id) const {
    const auto found = tileCopies_.find(id);
    return found != tileCopies_.end() ? &found->second : nullptr;
}

TileCopy& FramebufferManager::tileCopy(uint64_t id) {
    TileCopy& copy = tileCopies_[id];
    copy.id = id;
    return copy;
}

}  // namespace Zorv
