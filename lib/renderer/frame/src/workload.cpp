/*
 * Prepares a workload record for reuse and fills in its framebuffer pairs. begin() empties the
 * record through reset() and stamps the frame number, after which addFramebufferPair() opens pairs
 * one after another. formatString() stands apart as a printf-style helper that returns a string.
 */
#include "zorv/workload.h"

#include <cstdarg>
#include <cstdio>

namespace Zorv {

void Workload::begin(uint64_t frame) {
    reset();
    submissionFrame = frame;
    // reset() leaves this flag alone, so it is set here; threadLoop ends a group at a workload
    // that has it.
    batchEnd = 1;
}

void Workload::reset() {
    submissionFrame = 0;
    framebufferPairCount = 0;
    flushedPairCount = 0;
    drawCallCount = 0;
    refreshRate = 0;
    workloadId = 0;
    vertexTestZIndexCount = 0;
    ditherNoiseStrength = 1.0f;
    warnings.clear();
    s2dCommands.clear();
    lightRecords.clear();
    changePool.reset();
    rdramSnapshot.clear();
    matrixGroupAddresses.clear();
    interpolation.resetIndex();
    if (framebufferPairs.capacity() < 2) framebufferPairs.reserve(2);
    // Pair 0 exists even while framebufferPairCount is 0.
    if (framebufferPairs.empty()) framebufferPairs.resize(1);
    framebufferPairs[0].reset();
    drawData.reset();
    drawBuffers.resetWrittenCounts();
}

bool Workload::addFramebufferPair(uint32_t colorAddress, uint8_t colorFormat, uint8_t colorSiz, uint16_t colorWidth,
                                  uint32_t depthAddress) {
    // A last pair that is still empty is overwritten instead of appending one, and the result is
    // then false.
    const bool reuse = framebufferPairCount > 0 && framebufferPairs[framebufferPairCount - 1].isEmpty();
    FramebufferPair& pair =
        reuse ? framebufferPairs[framebufferPairCount - 1] : appendReusing(framebufferPairs, framebufferPairCount);
    pair.reset();
    pair.colorAddress = colorAddress;
    pair.colorFormat = colorFormat;
    pair.colorSiz = colorSiz;
    pair.colorWidth = colorWidth;
    pair.depthAddress = depthAddress;
    return !reuse;
}

std::string formatString(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    // Measuring uses up a va_list, so it gets a copy.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        // Into the string's own terminator slot, which the standard lets us overwrite with 0.
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    }
    va_end(arguments);
    return text;
}

}  // namespace Zorv
