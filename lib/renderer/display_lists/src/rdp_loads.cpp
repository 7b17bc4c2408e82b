// TMEM loads. While a display list runs a load copies nothing: it stores the tile size, checks the
// RDRAM it reads against the framebuffers being drawn and records itself in the workload. The
// bytes are copied when the frame closes, by the replays here, into the console's TMEM layout:
// 64-bit words, odd rows with their 32-bit halves exchanged, 32-bit RGBA and 16-bit YUV texels split
// between the two halves of TMEM, palette entries written four times.

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <xxhash.h>

#include "zorv/rdp.h"
#include "zorv/renderer_settings.h"
#include "zorv/state.h"
#include "zorv/user_configuration.h"

namespace Zorv {
namespace {

constexpr uint32_t rdramWrap = 0x7FFFFF;
constexpr uint32_t upperHalf = 0x800;

// What a tile descriptor and texture image make of a load's addresses and TMEM.
struct LoadGeometry {
    // Texels in both halves of TMEM, half of each word's bytes in each: 32-bit RGBA keeps red and
    // green low and blue and alpha high, 16-bit YUV (bytes U, Y, V, Y in RDRAM) U and V low and
    // the Ys high, at the same offset.
    bool yuv = false;
    bool split = false;
    uint32_t rowBytes = 0;
    uint32_t startMask = 0xFF8;
    uint32_t offsetMask = 0xFFF;
    uint32_t tmemSize = 4096;
    uint32_t sourceMask = 511;  // in TMEM words, for the framebuffer manager

    // Palette entries are written four times whatever the tile's format; only 32-bit RGBA splits them.
    LoadGeometry(const TileDescriptor& tile, const TextureImage& image, bool texels)
        : yuv(texels && tile.fmt == 1 && tile.siz == 2),
          split(yuv || (tile.fmt == 0 && tile.siz == 3)),
          rowBytes((uint32_t{image.width} << image.siz) >> 1) {
        if (split) {
            startMask = 0x7F8;
            offsetMask = 0x7FF;
            tmemSize = 2048;
            sourceMask = 255;
        }
    }
};

uint32_t texelAddress(const TextureImage& image, uint32_t s, uint32_t t, uint32_t rowBytes) {
    return image.address + ((s << image.siz) >> 1) + rowBytes * t;
}

// Rows (or palette entries) between two 10.2 coordinates; not positive when they cross.
int32_t rowCount(uint16_t upper, uint16_t lower) { return int32_t{lower >> 2} - int32_t{upper >> 2} + 1; }

uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// `count` 64-bit words of RDRAM's host words into console byte order. A 64-bit byte swap also
// exchanges the halves, which odd rows want; even rows turn them back.
void swapWordsScalar(uint8_t* target, const uint8_t* source, uint32_t count, bool exchanged) {
    for (uint32_t w = 0; w < count; w++) {
        const uint64_t swapped = __builtin_bswap64(load64(source + 8 * w));
        store64(target + 8 * w, exchanged ? swapped : (swapped >> 32) | (swapped << 32));
    }
}

#if defined(__x86_64__)
// One byte shuffle does both swaps; every processor since 2006 has it, and the others take the
// scalar loop.
__attribute__((target("ssse3"))) void swapWordsShuffle(uint8_t* target, const uint8_t* source, uint32_t count,
                                                       bool exchanged) {
    const __m128i order = exchanged ? _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8)
                                    : _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    uint32_t w = 0;
    for (; w + 2 <= count; w += 2) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 8 * w));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 8 * w), _mm_shuffle_epi8(v, order));
    }
    swapWordsScalar(target + 8 * w, source + 8 * w, count - w, exchanged);
}

#endif

using SwapWords = void (*)(uint8_t* target, const uint8_t* source, uint32_t count, bool exchanged);

#if defined(__x86_64__)
const SwapWords swapWords = __builtin_cpu_supports("ssse3") ? swapWordsShuffle : swapWordsScalar;
#else
constexpr SwapWords swapWords = swapWordsScalar;
#endif

// Copies rows of RDRAM into TMEM. RDRAM keeps each 32-bit word in host order, TMEM the console's
// bytes, so whole words are byte-swapped on the way; ranges that are unaligned or run past the
// end of RDRAM go byte by byte, their addresses wrapped to the console's 8 MiB.
class TMEMWriter {
public:
    TMEMWriter(const RDRAM& rdram, std::array<uint8_t, RDP::tmemBytes>& tmem, const LoadGeometry& g)
        : rdram_(rdram), tmem_(tmem.data()), g_(g), whole_(rdram.size() > rdramWrap) {}

    // `words` 64-bit words from `address` to TMEM offset o with the row's XOR; the offset after.
    uint32_t words(uint32_t address, uint32_t o, uint32_t count, uint32_t x) const {
        const uint32_t wordBytes = g_.split ? 4 : 8;
        address &= rdramWrap;
        if (!direct(address, 8 * count, 3)) {
            for (uint32_t w = 0; w < count; w++, address += 8) {
                uint8_t bytes[8];
                for (uint32_t k = 0; k < 8; k++) bytes[k] = byte(address + k);
                store(o, x, __builtin_bswap32(load32(bytes)), __builtin_bswap32(load32(bytes + 4)));
                o = (o + wordBytes) & g_.offsetMask;
            }
            return o;
        }
        const uint8_t* source = rdram_.base() + address;
        while (count > 0) {
            // Up to where TMEM wraps.
            const uint32_t run = std::min(count, (g_.offsetMask + 1 - o) >> (g_.split ? 2 : 3));
            if (!g_.split) {
                swapWords(tmem_ + o, source, run, x != 0);
            } else {
                for (uint32_t w = 0; w < run; w++)
                    store(o + 4 * w, x, load32(source + 8 * w), load32(source + 8 * w + 4));
            }
            source += 8 * run;
            o = (o + run * wordBytes) & g_.offsetMask;
            count -= run;
        }
        return o;
    }

    // `count` rows of `words` words, `rowBytes` apart in RDRAM and `stride` apart in TMEM, the
    // XOR changing from row to row.
    void rows(uint32_t address, uint32_t rowBytes, uint32_t o, uint32_t stride, uint32_t count, uint32_t words,
              uint32_t x) const {
        address &= rdramWrap;
        const uint64_t end = uint64_t{address} + uint64_t{rowBytes} * (count - 1) + 8 * words;
        if (!g_.split && whole_ && (address & 3) == 0 && (rowBytes & 3) == 0 && end <= rdramWrap + 1) {
            const uint8_t* source = rdram_.base() + address;
            for (uint32_t row = 0; row < count; row++, source += rowBytes) {
                if (o + 8 * words <= RDP::tmemBytes) {
                    swapWords(tmem_ + o, source, words, x != 0);
                } else {
                    this->words(static_cast<uint32_t>(source - rdram_.base()), o, words, x);
                }
                o = (o + stride) & g_.offsetMask;
                x ^= 4;
            }
            return;
        }
        for (uint32_t row = 0; row < count; row++, address += rowBytes) {
            this->words(address, o, words, x);
            o = (o + stride) & g_.offsetMask;
            x ^= 4;
        }
    }

    // `count` palette entries from `address`, each written four times; the offset after.
    uint32_t entries(uint32_t address, uint32_t o, uint32_t count, uint32_t x) const {
        const uint32_t entryBytes = g_.split ? 4 : 8;
        address &= rdramWrap;
        if (!g_.split && direct(address, 2 * count, 1)) {
            // Eight bytes b0 b1 b0 b1 ... read the same with their halves exchanged.
            for (uint32_t e = 0; e < count; e++, address += 2) {
                uint16_t half;
                std::memcpy(&half, rdram_.base() + (address ^ 2), 2);
                store64(tmem_ + o, uint64_t{__builtin_bswap16(half)} * 0x0001000100010001u);
                o = (o + 8) & g_.offsetMask;
            }
            return o;
        }
        for (uint32_t e = 0; e < count; e++, address += 2) {
            const uint32_t pair = (uint32_t{byte(address + 1)} << 8) | byte(address);
            const uint32_t four = pair | (pair << 16);  // b0 b1 b0 b1 in memory
            store32(tmem_ + (o ^ x), four);
            store32(tmem_ + (g_.split ? ((o ^ x) | upperHalf) : ((o + 4) ^ x)), four);
            o = (o + entryBytes) & g_.offsetMask;
        }
        return o;
    }

private:
    // Whole words of RDRAM, in host order, that lie inside the memory.
    bool direct(uint32_t address, uint32_t length, uint32_t alignMask) const {
        return whole_ && (address & alignMask) == 0 && address + length <= rdramWrap + 1;
    }
    uint8_t byte(uint32_t address) const {
        address &= rdramWrap;
        return whole_ ? rdram_.base()[address ^ 3] : rdram_.readByte(address);
    }
    // One 64-bit word given as its two 32-bit halves' values (RDRAM's host words).
    void store(uint32_t o, uint32_t x, uint32_t high, uint32_t low) const {
        if (!g_.split) {
            store32(tmem_ + (o ^ x), __builtin_bswap32(high));
            store32(tmem_ + ((o + 4) ^ x), __builtin_bswap32(low));
            return;
        }
        // RGBA: bytes 0, 1, 4, 5 to the lower half, 2, 3, 6, 7 to the upper; YUV: the even bytes
        // to the lower half, the odd ones to the upper.
        const auto evenBytes = [](uint32_t v) { return (v & 0xFF000000u) | ((v << 8) & 0x00FF0000u); };
        const uint32_t lower = g_.yuv ? evenBytes(high) | (evenBytes(low) >> 16) : (high & 0xFFFF0000u) | (low >> 16);
        const uint32_t upper =
            g_.yuv ? evenBytes(high << 8) | (evenBytes(low << 8) >> 16) : (high << 16) | (low & 0xFFFFu);
        store32(tmem_ + (o ^ x), __builtin_bswap32(lower));
        store32(tmem_ + ((o ^ x) | upperHalf), __builtin_bswap32(upper));
    }

    const RDRAM& rdram_;
    uint8_t* tmem_;
    const LoadGeometry& g_;
    bool whole_;
};

// Only the last rows that fit can stay in TMEM: the earlier ones are skipped, the rest start where
// they would have in the full sequence.
struct RowStart {
    uint32_t source;
    uint32_t offset;
    uint32_t xorValue;
    uint32_t rows;
};

RowStart skipOverflowRows(const TileDescriptor& tile, const LoadGeometry& g, uint32_t source, uint32_t rows,
                          uint32_t stride, uint32_t bytesPerRow) {
    RowStart start{source, (uint32_t{tile.tmem} * 8) & g.startMask, 0, rows};
    if (tile.line == 0 || stride < bytesPerRow) return start;
    const uint32_t fitting = (g.tmemSize + stride - 1) / stride;
    if (rows <= fitting) return start;
    const uint32_t skipped = rows - fitting;
    start.source += g.rowBytes * skipped;
    start.offset = (uint32_t{tile.tmem} * 8 + skipped * stride) & g.startMask;
    start.xorValue = (skipped & 1) != 0 ? 4 : 0;
    start.rows = fitting;
    return start;
}

}  // namespace

void RDP::storeTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    TileDescriptor& t = tiles[tile];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
}

bool RDP::developerMode() const {
    const UserConfiguration* user = state->shared.userConfig;
    return user != nullptr && user->developerMode;
}

void RDP::addLoadWarning(std::string message) {
    Workload& workload = state->currentWorkload();
    const auto index = static_cast<int32_t>(workload.drawData.loadOperations.size());
    workload.warnings.push_back({DrawWarning::kindLoadOperation, std::move(message), index});
}

void RDP::warnSizeMismatch(const char* command, uint8_t tileIndex) {
    const TileDescriptor& tile = tiles[tileIndex];
    if (!developerMode() || tile.siz == textureImage.siz) return;
    addLoadWarning(formatString("Load Operation #%u: RDP::%s called with texture image siz %u and tile descriptor #%u "
                                "with siz %u. Pixel size mismatch might not work correctly.",
                                loadIndex(), command, unsigned{textureImage.siz}, unsigned{tileIndex},
                                unsigned{tile.siz}));
}

uint32_t RDP::loadIndex() const {
    return static_cast<uint32_t>(state->currentWorkload().drawData.loadOperations.size());
}

void RDP::recordLoad(uint32_t type, uint8_t tileIndex, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    state->currentWorkload().drawData.loadOperations.push_back(
        {type, tiles[tileIndex], textureImage, tileIndex, uls, ult, lrs, lrt});
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    tile &= 7;
    storeTileSize(tile, uls, ult, lrs, lrt);
    // A lower-right corner above or left of the upper-left one loads nothing; rows counted
    // through it would come to about 4e9.
    if (lrs < uls || lrt < ult) return;
    warnSizeMismatch("loadTile", tile);
    replayTileLoad(tiles[tile], textureImage, true);
    recordLoad(loadTypeTile, tile, uls, ult, lrs, lrt);
}

void RDP::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) {
    tile &= 7;
    storeTileSize(tile, uls, ult, lrs, dxt);
    if (lrs < uls || lrs >= 2048) return;
    warnSizeMismatch("loadBlock", tile);
    replayBlockLoad(tiles[tile], textureImage, true);
    recordLoad(loadTypeBlock, tile, uls, ult, lrs, dxt);
}

void RDP::loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    tile &= 7;
    storeTileSize(tile, uls, ult, lrs, lrt);
    if (lrs < uls || lrt < ult) return;  // as for tiles
    if (developerMode() && textureImage.siz != 2) {
        addLoadWarning(formatString("Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. "
                                    "Loading TLUTs that don't use 16-bit formats might not work correctly.",
                                    loadIndex(), unsigned{textureImage.siz}));
    }
    if (developerMode() && tiles[tile].siz != 0) {
        addLoadWarning(formatString("Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with "
                                    "siz %u. Loading TLUTs that don't use 4-bit formats as their tile size might not "
                                    "work correctly.",
                                    loadIndex(), unsigned{tile}, unsigned{tiles[tile].siz}));
    }
    replayTLUTLoad(tiles[tile], textureImage, true);
    recordLoad(loadTypePalette, tile, uls, ult, lrs, lrt);
}

void RDP::replayTileLoad(const TileDescriptor& tile, const TextureImage& image, bool check) {
    const LoadGeometry g(tile, image, true);
    const uint32_t words = (((uint32_t{tile.lrs} >> 2) - (uint32_t{tile.uls} >> 2)) >> (4 - tile.siz)) + 1;
    const int32_t rows = rowCount(tile.ult, tile.lrt);
    if (rows <= 0) return;
    const uint32_t start = texelAddress(image, tile.uls >> 2, tile.ult >> 2, g.rowBytes);
    const uint32_t stride = uint32_t{tile.line} * 8;
    if (check) {
        const uint32_t end = start + g.rowBytes * (rows - 1) + 8 * words;
        const uint32_t tmemWords = (stride * (rows - 1) + (words << (g.split ? 2 : 3))) >> 3;
        const uint32_t lineTexels = uint32_t{tile.line} << ((g.split ? 1 : 0) + 4 - tile.siz);
        checkFramebuffers(tile, g.split, g.sourceMask, start, end, tmemWords, lineTexels,
                          static_cast<uint32_t>(rows), false);
        return;
    }

    const TMEMWriter writer(state->rdram, tmem, g);
    const uint32_t wordBytes = g.split ? 4 : 8;
    const RowStart first = skipOverflowRows(tile, g, start, static_cast<uint32_t>(rows), stride, wordBytes * words);
    writer.rows(first.source, g.rowBytes, first.offset, stride, first.rows, words, first.xorValue);
}

void RDP::replayBlockLoad(const TileDescriptor& tile, const TextureImage& image, bool check) {
    const LoadGeometry g(tile, image, true);
    const uint32_t start = texelAddress(image, tile.uls, tile.ult, g.rowBytes);
    const uint32_t words = ((uint32_t{tile.lrs} - uint32_t{tile.uls}) >> (4 - tile.siz)) + 1;
    if (check) {
        checkFramebuffers(tile, g.split, g.sourceMask, start, start + 8 * words, (words << (g.split ? 2 : 3)) >> 3,
                          0, 0, false);
        return;
    }

    const TMEMWriter writer(state->rdram, tmem, g);
    const uint32_t dxt = tile.lrt;
    const uint32_t stride = uint32_t{tile.line} * 8;
    uint32_t o = (uint32_t{tile.tmem} * 8) & g.startMask;
    uint32_t x = 0;
    uint32_t counter = 0;
    uint32_t address = start;
    // Runs of words between two line advances share one XOR and follow each other in TMEM.
    for (uint32_t left = words; left > 0;) {
        const uint32_t run = dxt == 0 ? left : std::min(left, (2048 - counter + dxt - 1) / dxt);
        o = writer.words(address, o, run, x);
        address += 8 * run;
        left -= run;
        counter += run * dxt;
        while (counter >= 2048) {
            o = (o + stride) & g.offsetMask;
            counter -= 2048;
            x ^= 4;
        }
    }
}

void RDP::replayTLUTLoad(const TileDescriptor& tile, const TextureImage& image, bool check) {
    const LoadGeometry g(tile, image, false);
    // Corners that cross load nothing, as for tiles: counted unsigned they come to about 4e9.
    const int32_t signedEntries = rowCount(tile.uls, tile.lrs);
    const int32_t rows = rowCount(tile.ult, tile.lrt);
    if (rows <= 0 || signedEntries <= 0) return;
    const auto entries = static_cast<uint32_t>(signedEntries);
    const uint32_t start = texelAddress(image, tile.uls >> 2, tile.ult >> 2, g.rowBytes);
    const uint32_t stride = uint32_t{tile.line} * 32;
    if (check) {
        const uint32_t end = start + g.rowBytes * (rows - 1) + 8 * entries;
        const uint32_t tmemWords = (stride * (rows - 1) + (entries << (g.split ? 0 : 1))) >> 3;
        checkFramebuffers(tile, g.split, g.sourceMask, start, end, tmemWords, 0, 0, true);
        return;
    }

    const TMEMWriter writer(state->rdram, tmem, g);
    const uint32_t entryBytes = g.split ? 4 : 8;
    const RowStart first =
        skipOverflowRows(tile, g, start, static_cast<uint32_t>(rows), stride, entryBytes * entries);
    uint32_t rowOffset = first.offset;
    uint32_t rowSource = first.source;
    uint32_t x = first.xorValue;
    for (uint32_t row = 0; row < first.rows; row++) {
        writer.entries(rowSource, rowOffset, entries, x);
        rowOffset = (rowOffset + stride) & g.offsetMask;
        rowSource += g.rowBytes;
        x ^= 4;
    }
}

bool RDP::samplesDrawnImage(uint32_t start, uint32_t end) {
    Workload& workload = state->currentWorkload();
    if (workload.framebufferPairCount == 0) return false;
    const FramebufferPair& pair = workload.framebufferPairs[workload.currentFramebufferPairIndex()];
    const auto overlaps = [start, end](uint32_t address, const FixedRect& drawn, uint32_t rowBytes) {
        const uint64_t first = address + uint64_t{static_cast<uint32_t>(std::max(drawn.top(false), 0))} * rowBytes;
        const uint64_t last = address + uint64_t{static_cast<uint32_t>(std::max(drawn.bottom(true), 0))} * rowBytes;
        return start < last && first < end;
    };
    uint32_t reason = 0;
    if (!pair.drawColorArea.isEmpty() &&
        overlaps(pair.colorAddress, pair.drawColorArea, (uint32_t{pair.colorWidth} << pair.colorSiz) >> 1)) {
        colorImage.changed = 1;
        reason = flushReasonSamplesColor;
    } else if (pair.depthAddress != 0 && !pair.drawDepthArea.isEmpty() &&
               overlaps(pair.depthAddress, pair.drawDepthArea, 2u * pair.colorWidth)) {
        depthImage.changed = 1;
        reason = flushReasonSamplesDepth;
    }
    if (reason == 0) return false;
    state->submitDrawCall();
    state->flushFramebufferPair(reason);
    return true;
}

void RDP::checkFramebuffers(const TileDescriptor& tile, bool split, uint32_t tmemMask, uint32_t start, uint32_t end,
                            uint32_t tmemWords, uint32_t lineTexels, uint32_t rows, bool palette) {
    const bool fromDrawn = samplesDrawnImage(start, end);
    FramebufferManager& framebuffers = state->framebufferManager;
    framebuffers.discardTMEMRange(tile.tmem, tmemWords, tmemMask);

    const EmulatorConfiguration* emulator = state->shared.emulatorConfig;
    if (emulator == nullptr || !emulator->copyWithGPU) return;
    Framebuffer* framebuffer = framebuffers.findMostRecentOverlapping(start, end);
    if (framebuffer == nullptr) return;
    const uint32_t words = std::min(tmemWords, lastLoadCount);
    // The region is measured in the framebuffer's pixels, the load's line in its own texels: an
    // image of smaller texels (a 16-bit framebuffer loaded as CI8) has more of them to a row.
    const uint32_t pixelBytes = (1u << framebuffer->siz) >> 1;
    const uint32_t linePixels = pixelBytes != 0 ? ((lineTexels << tile.siz) >> 1) / pixelBytes : 0;
    FramebufferTile region;
    if (palette || !framebuffers.regionFromAddress(*framebuffer, start, end, linePixels, rows, region)) {
        framebuffers.collectLoadSources(framebuffer->addressStart, tile.tmem, words, tmemMask, split, fromDrawn);
        return;
    }

    // One copy per distinct region while the framebuffer stays as it was.
    TileCopyIds& copies = tileCopyIds[framebuffer->addressStart];
    if (copies.stamp != framebuffer->modificationStamp) {
        copies.ids.clear();
        copies.stamp = framebuffer->modificationStamp;
    }
    const uint64_t key = XXH3_64bits(&region, sizeof region);
    RegionCopy& copy = copies.ids[key];
    // A copy handed out again since (once TMEM no longer named it) holds another region now.
    const TileCopy* held = copy.id != 0 ? framebuffers.findTileCopy(copy.id) : nullptr;
    if (held == nullptr || held->frameMarker != copy.frameMarker) {
        copy.id = framebuffers.findTileCopyId(region.right - region.left, region.bottom - region.top);
        copy.frameMarker = framebuffers.getFrameMarker();
        FramebufferOperation& operation = state->pendingFramebufferOperations.emplace_back();
        FramebufferOperation::makeTileCopy(operation, copy.id, region);
    }
    framebuffers.collectLoadSources(framebuffer->addressStart, tile.tmem, words, tmemMask, split, fromDrawn,
                                    &createdSources);
    for (TMEMEntry* entry : createdSources) {
        entry->tile = region;
        entry->tileCopyId = copy.id;
        // Only a tile load lays its rows out a line apart; 32-bit RGBA and YUV split each row in two.
        if (rows != 0 && !split) {
            entry->loadStart = static_cast<uint16_t>(tile.tmem & tmemMask);
            entry->loadLine = tile.line;
        }
    }
}

}  // namespace Zorv
