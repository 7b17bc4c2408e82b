/*
 * Hashes TMEM contents and queues a texture upload the first time a hash turns up. The methods
 * share the uploadedHashes set: one insert both tests and records a hash, so a hash queued through
 * one method is not queued again through another. The hashing methods return the hash on a repeat
 * too, so the caller can name the texture either way.
 */
#include "zorv/texture_manager.h"

// The streaming state lives on the stack.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace Zorv {

uint64_t TextureManager::hashAndUploadTile(std::span<const uint8_t, TMEMSize> tmem, const LoadTile& tile,
                                           TextureUploadQueue& queue, uint64_t creationFrame, uint32_t width,
                                           uint32_t height, int32_t tlut) {
    const uint64_t hash = hashTMEM(tmem, tile, width, height, tlut, CurrentHashVersion);
    if (uploadedHashes.insert(hash).second) {
        queue.queueGPUUploadTMEM(hash, creationFrame, tmem.data(), TMEMSize, uint16_t(width), uint16_t(height),
                                 static_cast<uint32_t>(tlut), tile, true);
    }
    return hash;
}

uint64_t TextureManager::hashAndUploadRaw(std::span<const uint8_t, TMEMSize> tmem, TextureUploadQueue& queue,
                                          uint64_t creationFrame, uint16_t offset, uint16_t byteCount, uint16_t width,
                                          uint16_t height) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    // The range never reads past TMEM, whatever the load replay asks.
    const uint32_t start = offset < TMEMSize ? offset : TMEMSize;
    // Clamping start first keeps the subtraction from wrapping. With a TMEM of 4096 bytes, offset
    // 4000 and byteCount 200 leave 96 bytes to hash, and offset 5000 leaves none.
    const uint32_t count = byteCount < TMEMSize - start ? byteCount : TMEMSize - start;
    XXH3_64bits_update(&state, tmem.data() + start, count);
    // The values go in as requested, not as clamped, and low byte first whatever the host's byte
    // order: 0x0102 becomes 02, 01.
    const uint8_t parameters[4] = {uint8_t(offset), uint8_t(offset >> 8), uint8_t(byteCount), uint8_t(byteCount >> 8)};
    XXH3_64bits_update(&state, parameters, sizeof(parameters));
    const uint64_t hash = XXH3_64bits_digest(&state);
    if (uploadedHashes.insert(hash).second) {
        queue.queueGPUUploadTMEM(hash, creationFrame, tmem.data(), TMEMSize, width, height, 0, LoadTile{}, false);
    }
    return hash;
}

void TextureManager::uploadByHash(TextureUploadQueue& queue, uint64_t creationFrame, uint16_t width, uint16_t height,
                                  uint64_t hash) {
    if (uploadedHashes.insert(hash).second) {
        // No TMEM goes along: the pointer is null and the size 0.
        queue.queueGPUUploadTMEM(hash, creationFrame, nullptr, 0, width, height, 0, LoadTile{}, false);
    }
}

}  // namespace Zorv
