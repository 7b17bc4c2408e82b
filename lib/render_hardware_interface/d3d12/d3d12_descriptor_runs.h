#pragma once

// The bookkeeping of one descriptor heap and of the descriptor sets placed in it, without the heap:
// free runs of positions, and where each descriptor of a set lands. Builds on every host.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "brell/render_interface.h"

namespace brell {

// Contiguous runs of free positions, best fit by length. Not synchronised: the heap allocator that owns
// one holds its lock around every call.
class DescriptorRuns {
public:
    static constexpr uint32_t NoRun = 0xFFFFFFFFu;

    DescriptorRuns() = default;
    explicit DescriptorRuns(uint32_t capacity);

    // The first position of a run of `count`, or NoRun when no free run is that long.
    uint32_t allocate(uint32_t count);
    // Gives back a run handed out before; merges it with the free runs it touches.
    void free(uint32_t offset, uint32_t count);

    uint32_t freeCount() const { return freeCount_; }
    size_t freeRunCount() const { return byOffset_.size(); }

private:
    using BySize = std::multimap<uint32_t, uint32_t>;  // length -> first position
    struct Run {
        uint32_t length = 0;
        BySize::iterator bySize;
    };

    void record(uint32_t offset, uint32_t length);
    void erase(std::map<uint32_t, Run>::iterator run);
    void rekey(std::map<uint32_t, Run>::iterator run, uint32_t length);

    std::map<uint32_t, Run> byOffset_;
    // Equal lengths keep the order of recording: the multimap inserts after its equals.
    BySize bySize_;
    uint32_t freeCount_ = 0;
};

enum class DescriptorHeapKind : uint8_t { VIEW, SAMPLER };

// Where a set's descriptors go: one run in the view heap and one in the sampler heap, and per descriptor
// slot its type and position in its run. Slots of immutable-sampler ranges take no position.
class DescriptorSetLayout {
public:
    explicit DescriptorSetLayout(const RenderDescriptorSetDesc& desc);

    struct Target {
        RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
        DescriptorHeapKind heap = DescriptorHeapKind::VIEW;
        uint32_t position = 0;  // inside the set's run of that heap
    };

    // The place of a descriptor index, or none when the index reaches no position the set reserved
    // (past its runs, or an immutable sampler's slot): writes through it must be dropped, so that one
    // set never reaches another set's positions.
    std::optional<Target> target(uint32_t descriptorIndex) const;

    uint32_t viewCount() const { return viewCount_; }
    uint32_t samplerCount() const { return samplerCount_; }
    const std::vector<RenderDescriptorRangeType>& descriptorTypes() const { return types_; }

private:
    static constexpr uint32_t NoPosition = 0xFFFFFFFFu;

    std::vector<RenderDescriptorRangeType> types_;
    std::vector<uint32_t> heapIndices_;
    uint32_t maxIndex_ = 0;
    uint32_t viewCount_ = 0;
    uint32_t samplerCount_ = 0;
};

}  // namespace brell
