/*
 * Turns a low-mip cache, one file holding the small mip levels of many images, into textures. The
 * file is a run of records: readRecord takes the position where one starts and moves it to the
 * next, and levelFits vets each level as it is read. loadLowMipCache then copies the whole file
 * into one upload buffer, so that a level's offset in the file is also its offset in the buffer,
 * and records one copy per level. Copies are recorded only once all textures exist, and the
 * caller's map, buffer and byte total change only on success.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "texture_bytes.h"
#include "texture_upload.h"
#include "zorv/dds.h"
#include "zorv/texture_cache.h"

namespace Zorv {

namespace {

using namespace texture_bytes;
using texture_upload::LevelCopy;

constexpr uint32_t Magic = 0x434D4F4C;  // "LOMC"
constexpr uint32_t MaxVersion = 3;
// Seven 32-bit values: magic, version, width, height, format, level count and path length. The
// table of level sizes, the table of row pitches and the path follow.
constexpr uint64_t RecordHeaderSize = 28;
constexpr uint64_t LevelAlignment = 512;  // level data starts at multiples of 512 from the file's start

// The file stores only size and pitch; the offset is worked out by readRecord from where the
// previous data ended.
struct LowMipLevel {
    uint64_t offset = 0;
    uint32_t size = 0;
    uint32_t rowPitch = 0;
};

struct LowMipRecord {
    std::string path;  // '/' separators
    uint32_t width = 0;
    uint32_t height = 0;
    brell::RenderFormat format = brell::RenderFormat::UNKNOWN;
    uint32_t mipCount = 0;
    // Only the first mipCount entries are filled. An extent of 32 bits halves to 1 within 32
    // levels, so a full chain fits.
    std::array<LowMipLevel, 32> levels;
};

// Whether level i can be copied as stored: its rows hold whole texels or blocks, are long enough
// for the level's width, and the level's bytes cover every row at that pitch.
bool levelFits(const LowMipRecord& record, uint32_t i) {
    const LowMipLevel& level = record.levels[i];
    const uint32_t unitBytes = brell::RenderFormatSize(record.format);
    const uint32_t blockSize = isBlockCompressed(record.format) ? 4 : 1;
    // With 8-byte blocks, a level of 10 x 10 texels has 3 blocks per row and 3 block rows: the
    // pitch must be at least 24, and a pitch of 32 needs 96 bytes of data.
    const uint64_t rowBytes = divideRoundingUp(mipExtent(record.width, i), blockSize) * unitBytes;
    const uint64_t blockRows = divideRoundingUp(mipExtent(record.height, i), blockSize);
    return level.rowPitch >= rowBytes && level.rowPitch % unitBytes == 0 && level.offset % unitBytes == 0 &&
           level.size >= uint64_t(level.rowPitch) * blockRows;
}

// Reads the record at position and moves position past it; none when the record is malformed or
// runs past the end of the file.
std::optional<LowMipRecord> readRecord(std::span<const uint8_t> bytes, uint64_t& position) {
    const uint64_t fileSize = bytes.size();
    // The position never lies past the end here, as the caller's loop and the level checks below
    // see to it, so the subtraction cannot wrap.
    if (fileSize - position < RecordHeaderSize) return std::nullopt;
    if (readU32(bytes, position) != Magic || readU32(bytes, position + 4) > MaxVersion) return std::nullopt;
    LowMipRecord record;
    record.width = readU32(bytes, position + 8);
    record.height = readU32(bytes, position + 12);
    record.format = dxgiToRenderFormat(readU32(bytes, position + 16));
    record.mipCount = readU32(bytes, position + 20);
    const uint32_t pathLength = readU32(bytes, position + 24);
    if (record.width == 0 || record.height == 0 || record.width > MaxImageExtent || record.height > MaxImageExtent ||
        record.format == brell::RenderFormat::UNKNOWN ||
        record.mipCount == 0 || record.mipCount > maxMipLevels(record.width, record.height)) {
        return std::nullopt;
    }
    // For a record at 0 with 2 levels, the sizes are at 28, the pitches at 36 and the path at 44.
    // A path of 20 bytes ends at 64, so level 0 starts at 512; if it has 1000 bytes, level 1
    // starts at 1536.
    const uint64_t sizes = position + RecordHeaderSize;
    const uint64_t pitches = sizes + 4 * uint64_t(record.mipCount);
    const uint64_t path = pitches + 4 * uint64_t(record.mipCount);
    if (path > fileSize || pathLength > fileSize - path) return std::nullopt;
    record.path.assign(reinterpret_cast<const char*>(bytes.data() + path), pathLength);
    std::replace(record.path.begin(), record.path.end(), '\\', '/');

    position = path + pathLength;
    for (uint32_t i = 0; i < record.mipCount; i++) {
        LowMipLevel& level = record.levels[i];
        level.offset = roundUp(position, LevelAlignment);
        level.size = readU32(bytes, sizes + 4 * i);
        level.rowPitch = readU32(bytes, pitches + 4 * i);
        // The offset is tested before the size, because the subtraction would wrap for an offset
        // past the end.
        if (level.offset > fileSize || level.size > fileSize - level.offset || !levelFits(record, i)) {
            return std::nullopt;
        }
        // The next record follows the last level's data directly, without padding.
        position = level.offset + level.size;
    }
    return record;
}

}  // namespace

bool TextureCache::loadLowMipCache(brell::RenderDevice& device, brell::RenderCommandList& commandList,
                                   std::span<const uint8_t> bytes, std::unique_ptr<brell::RenderBuffer>& uploadBuffer,
                                   LowMipTextureMap& lowMipTextures, uint64_t& byteTotal) {
    // The whole file is checked before anything is created, so a bad record anywhere leaves no
    // texture of this file behind.
    std::vector<LowMipRecord> records;
    std::unordered_set<std::string> paths;
    for (uint64_t position = 0; position < bytes.size();) {
        std::optional<LowMipRecord> record = readRecord(bytes, position);
        if (!record) return false;
        // A path that an earlier pack or an earlier record of this file gave keeps that texture.
        if (!lowMipTextures.contains(record->path) && paths.insert(record->path).second) {
            records.push_back(std::move(*record));
        }
    }
    // A file that is empty or repeats known paths only is a success, and uploadBuffer stays as it
    // was.
    if (records.empty()) return true;

    std::unique_ptr<brell::RenderBuffer> buffer = texture_upload::createUploadBuffer(device, bytes.size());
    void* mapped = buffer != nullptr ? buffer->map() : nullptr;
    if (mapped == nullptr) return false;
    std::memcpy(mapped, bytes.data(), bytes.size());
    buffer->unmap();

    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<brell::RenderTextureBarrier> barriers;
    std::vector<LevelCopy> copies;
    uint64_t createdBytes = 0;
    for (const LowMipRecord& record : records) {
        brell::RenderTextureDesc desc;
        desc.dimension = brell::RenderTextureDimension::TEXTURE_2D;
        desc.width = record.width;
        desc.height = record.height;
        desc.mipLevels = record.mipCount;
        desc.format = record.format;
        auto texture = std::make_unique<Texture>();
        texture->texture = device.createTexture(desc);
        // Leaving here frees the textures made so far, which is possible because no command refers
        // to them yet.
        if (texture->texture == nullptr) return false;
        texture->format = record.format;
        texture->width = record.width;
        texture->height = record.height;
        texture->mipLevels = record.mipCount;
        const uint32_t unitBytes = brell::RenderFormatSize(record.format);
        const uint32_t blockWidth = isBlockCompressed(record.format) ? 4 : 1;
        for (uint32_t i = 0; i < record.mipCount; i++) {
            const LowMipLevel& level = record.levels[i];
            // The copy takes its row length in texels: a pitch of 256 with 8-byte blocks is 32
            // blocks, or 128 texels. The division is exact because levelFits refused other
            // pitches.
            copies.push_back({texture->texture.get(), i, record.format, mipExtent(record.width, i),
                              mipExtent(record.height, i), level.rowPitch / unitBytes * blockWidth, level.offset});
            texture->memorySize += level.size;
        }
        barriers.push_back({texture->texture.get(), brell::RenderTextureLayout::COPY_DEST});
        createdBytes += texture->memorySize;
        textures.push_back(std::move(texture));
    }

    commandList.barriers(brell::RenderBarrierStage::COPY, nullptr, 0, barriers.data(),
                         static_cast<uint32_t>(barriers.size()));
    for (const LevelCopy& copy : copies) texture_upload::recordCopy(commandList, *buffer, copy);
    for (size_t i = 0; i < records.size(); i++) {
        lowMipTextures[records[i].path] = LowMipTexture{std::move(textures[i]), false};
    }
    // The recorded copies read this buffer when the list executes, so the caller has to keep it
    // until then.
    uploadBuffer = std::move(buffer);
    byteTotal += createdBytes;
    return true;
}

}  // namespace Zorv
