/*
 * Finds out which microcode a game has loaded and supplies the command table for it. identify()
 * hashes the text and data segments in RDRAM, looks up a row for each and takes the descriptor
 * that both rows share; its family selects a GBI record, which record() sets up on first use. The
 * constructor fills the table of extended commands that dispatchExtended() reads and sorts the
 * databases that the hashing depends on, so a manager must be built before either is used.
 */
#include "zorv/gbi_manager.h"

// The stream's state lives on the stack: identification allocates nothing.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "zorv/gbi_database.h"
#include "zorv/gbi_handlers.h"

namespace Zorv {
namespace {

// What the hash stream is fed where a segment runs past the end of the memory.
constexpr uint8_t zeros[1024] = {};

// Adds exactly length bytes to the stream, with zeros for whatever lies outside the memory. If 500
// of 3000 bytes are inside, the other 2500 go in as 1024, 1024 and 452 zeros.
void feed(XXH3_state_t& stream, const RDRAM& rdram, uint64_t offset, uint64_t length) {
    const std::span<const uint8_t> inside = rdram.bytes(offset, length);
    XXH3_64bits_update(&stream, inside.data(), inside.size());
    for (uint64_t left = length - inside.size(); left > 0;) {
        const uint64_t step = std::min<uint64_t>(left, sizeof zeros);
        XXH3_64bits_update(&stream, zeros, step);
        left -= step;
    }
}

// The table's entry whose prefix of the segment hashes to its hash, the largest such prefix
// winning. One stream over the segment serves every entry: each adds only the bytes between the
// previous size and its own.
const GBIDatabaseEntry* matchSegment(const RDRAM& rdram, uint32_t address, const std::vector<GBIDatabaseEntry>& table) {
    XXH3_state_t stream;
    XXH3_INITSTATE(&stream);
    XXH3_64bits_reset(&stream);
    uint64_t hashedLength = 0;
    uint64_t digest = XXH3_64bits_digest(&stream);
    const GBIDatabaseEntry* match = nullptr;
    for (const GBIDatabaseEntry& entry : table) {
        // Relies on the table's ascending sizes. Going from a row of 0x1390 to one of 0x1408 feeds
        // just the 0x78 bytes between them, and rows of equal size share one digest.
        if (entry.size > hashedLength) {
            feed(stream, rdram, uint64_t{address} + hashedLength, entry.size - hashedLength);
            hashedLength = entry.size;
            // Taking a digest leaves the stream's state unchanged, so the next, larger row can go
            // on from here.
            digest = XXH3_64bits_digest(&stream);
        }
        // A row with this marker hash serves to measure: it prints the digest of the segment's
        // first entry.size bytes, the two values a real row needs.
        if (entry.hash == GBIDatabaseEntry::measuringHash) {
            std::printf("HASH: 0x%016llXULL SIZE: 0x%X\n", static_cast<unsigned long long>(digest), entry.size);
        }
        // No early exit: a later row that matches covers at least as many bytes and replaces the
        // earlier match.
        if (digest == entry.hash) match = &entry;
    }
    return match;
}

// Compares descriptor pointers, not names. Of several in common, the last in the text row's order
// is returned, and nullptr when there is none.
const GBIDescriptor* sharedDescriptor(const GBIDatabaseEntry& text, const GBIDatabaseEntry& data) {
    const GBIDescriptor* shared = nullptr;
    for (const GBIDescriptor* candidate : text.descriptors()) {
        const auto inData = data.descriptors();
        if (std::find(inData.begin(), inData.end(), candidate) != inData.end()) shared = candidate;
    }
    return shared;
}

// Names the microcode by the "RSP" signature its data segment carries, and for the two families
// whose data gives it, the sizes a new database row needs.
void detectName(const RDRAM& rdram, uint32_t dataAddress) {
    constexpr size_t scanned = 2048;
    char bytes[scanned];
    for (size_t i = 0; i < scanned; i++) bytes[i] = static_cast<char>(rdram.readByte(uint64_t{dataAddress} + i));
    const std::string_view data(bytes, scanned);
    const size_t start = data.find("RSP");
    // Without the signature there is nothing to report, and identification has already failed by
    // then.
    if (start == data.npos) return;
    // The name ends at the first control byte or at the end of what was scanned.
    const auto endsName = [](char c) { return static_cast<uint8_t>(c) <= 10; };
    const std::string_view rest = data.substr(start);
    // find_if returns the end when no control byte follows, so the name then runs to the end of
    // the scanned bytes.
    const std::string_view name = rest.substr(0, std::find_if(rest.begin(), rest.end(), endsName) - rest.begin());
    if (name.empty()) return;
    std::fprintf(stderr, "Detected name in data: %.*s\n", static_cast<int>(name.size()), name.data());
    if (name.size() < 5) return;
    const auto word = [&](uint32_t offset) { return rdram.readWord(uint64_t{dataAddress} + offset); };
    const auto half = [&](uint32_t offset) { return rdram.readHalf(uint64_t{dataAddress} + offset); };
    const bool version2 = name.find("2.") != name.npos;
    // The offsets read here fit only the data layout of this family, hence the test of the name
    // before any size is printed.
    if (version2 && name.find("F3DEX") != name.npos) {
        std::fprintf(stderr, "Detected text size is 0x%X\n", word(0x410) + half(0x414) + 1);
        std::fprintf(stderr, "Estimated data size is 0x%X\n", half(0x380));
    }
    if (version2 && name.find("S2DEX") != name.npos) {
        std::fprintf(stderr, "Detected text size is 0x%X\n", word(0x31C) + half(0x320) + 1);
    }
}

bool bySize(const GBIDatabaseEntry& a, const GBIDatabaseEntry& b) { return a.size < b.size; }

}  // namespace

// Shared by all managers and empty until the first one is constructed.
std::array<DisplayListHandler, GBIManager::extendedCommandCount> GBIManager::extendedCommands = {};

GBIManager::GBIManager() {
    // The position in this list is the command's number: index 2 is extTexRect, while 0 and 1 do
    // nothing. Moving or inserting an entry renumbers all that follow it.
    extendedCommands = {
        extNoop,
        extNoop,
        extTexRect,
        extFillRect,
        extSetViewport,
        extSetScissor,
        extSetRectAlign,
        extSetViewportAlign,
        extSetScissorAlign,
        extSetRefreshRate,
        extVertexZTest,
        extEndVertexZTest,
        extMatrixGroup,
        extPopMatrixGroup,
        extForceUpscale2D,
        extForceTrueBilerp,
        extForceScaleLOD,
        extForceBranch,
        extSetRenderToRAM,
        extEditGroupByAddress,
        extVertex,
        extPushViewport,
        extPopViewport,
        extPushScissor,
        extPopScissor,
        extPushOtherMode,
        extPopOtherMode,
        extPushCombine,
        extPopCombine,
        extPushProjection,
        extPopProjection,
        extPushEnvColor,
        extPopEnvColor,
        extPushPrimColor,
        extPopPrimColor,
        extPushBlendColor,
        extPopBlendColor,
        extPushFogColor,
        extPopFogColor,
        extPushFillColor,
        extPopFillColor,
        extPushGeometryMode,
        extPopGeometryMode,
        extSetDitherNoiseStrength,
        extSetRDRAMExtended,
        extSetExtensionMatrixB,
        extSetExtensionMatrixA,
        extSetNearClipping,
        extMatrixFloat,
        extSetVertexOverride,
        extSetInterpolationWrap,
        extSetRectangleKind,
    };
    static std::once_flag sorted;
    // The databases are global, so one sort serves every manager. Rows added later through
    // addGBIDatabaseEntry are put in their place and need no new sort.
    std::call_once(sorted, [] {
        std::sort(gbiTextDatabase.begin(), gbiTextDatabase.end(), bySize);
        std::sort(gbiDataDatabase.begin(), gbiDataDatabase.end(), bySize);
    });
}

// Returns nullptr when either segment is unknown or the two have no microcode in common. Otherwise
// the result points to a record held in gbis, whose flags the next identify() of the same family
// may overwrite.
GBI* GBIManager::identify(const RDRAM& rdram, uint32_t textAddress, uint32_t dataAddress) {
    const GBIDatabaseEntry* text = matchSegment(rdram, textAddress, gbiTextDatabase);
    const GBIDatabaseEntry* data = matchSegment(rdram, dataAddress, gbiDataDatabase);
    if (text == nullptr || data == nullptr) {
        std::fprintf(stderr,
                     "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
        // Only a help for adding the microcode to the database: what it prints does not change the
        // result.
        detectName(rdram, dataAddress);
        return nullptr;
    }
    const GBIDescriptor* descriptor = sharedDescriptor(*text, *data);
    // Both segments are known here, but no single microcode is listed for the two together.
    if (descriptor == nullptr) {
        std::fprintf(stderr,
                     "Unable to find a GBI that is shared between the text and data segment. Is the GBI database "
                     "configured incorrectly?\n");
        return nullptr;
    }
    GBI& gbi = record(descriptor->family);
    // Microcodes of one family share the record: the flags are those of the one identified last.
    gbi.databaseFlags = descriptor->flags;
    gbi.databaseExtra = descriptor->pointLighting;
    return &gbi;
}

// Builds a family's command table on first request and returns the same record afterwards. The
// record's own family field tells whether this has happened, None meaning not yet.
GBI& GBIManager::record(GBIFamily family) {
    GBI& gbi = gbis[static_cast<uint32_t>(family)];
    // The record for None itself never counts as built, so its RDP commands are installed again on
    // each request.
    if (gbi.family != GBIFamily::None) return gbi;
    gbi.family = family;
    // Comes before the family's set-up, so the set-up has the last word on any entry that both
    // write.
    gbi.installRDPCommands();
    // A new family needs a case here, or its record is left with the RDP commands alone.
    switch (family) {
        case GBIFamily::None:
            break;
        case GBIFamily::RDP:
            break;
        case GBIFamily::F3D:
            gbi.setupF3D();
            break;
        case GBIFamily::F3DGE007:
            gbi.setupF3DGE007();
            break;
        case GBIFamily::F3DPD:
            gbi.setupF3DPD();
            break;
        case GBIFamily::F3DWaveRace:
            gbi.setupF3DWaveRace();
            break;
        case GBIFamily::F3DEX:
            gbi.setupF3DEX();
            break;
        case GBIFamily::F3DEX2:
            gbi.setupF3DEX2();
            break;
        case GBIFamily::F3DZEX2:
            gbi.setupF3DZEX2();
            break;
        case GBIFamily::S2DEX:
            gbi.setupS2DEX();
            break;
        case GBIFamily::S2DEX2:
            gbi.setupS2DEX2();
            break;
        case GBIFamily::L3DEX2:
            gbi.setupL3DEX2();
            break;
    }
    return gbi;
}

void GBIManager::dispatchExtended(State& state, DisplayListCommand*& cursor) {
    // The low 24 bits select the extended command and the top byte is masked off, so a word ending
    // in 000002 runs extTexRect.
    const uint32_t index = cursor->w0 & 0xFFFFFF;
    // Numbers beyond the table are ignored. The handler gets the cursor by reference, so it can
    // move it past further words that belong to its command.
    if (index < extendedCommandCount) extendedCommands[index](state, cursor);
}

}  // namespace Zorv
