#include "d3d12_descriptor_runs.h"

#include <algorithm>

namespace brell {

DescriptorRuns::DescriptorRuns(uint32_t capacity) {
    if (capacity > 0) record(0, capacity);
    freeCount_ = capacity;
}

void DescriptorRuns::record(uint32_t offset, uint32_t length) {
    const auto bySize = bySize_.emplace(length, offset);
    byOffset_.emplace(offset, Run{length, bySize});
}

void DescriptorRuns::erase(std::map<uint32_t, Run>::iterator run) {
    bySize_.erase(run->second.bySize);
    byOffset_.erase(run);
}

// Changing a run re-keys the nodes it already has instead of making new ones: allocation and freeing
// then allocate no memory once the heap has been split. A re-keyed length goes after its equals, as a
// newly recorded run would.
void DescriptorRuns::rekey(std::map<uint32_t, Run>::iterator run, uint32_t length) {
    auto sizeNode = bySize_.extract(run->second.bySize);
    sizeNode.key() = length;
    sizeNode.mapped() = run->first;
    run->second.bySize = bySize_.insert(std::move(sizeNode));
    run->second.length = length;
}

uint32_t DescriptorRuns::allocate(uint32_t count) {
    if (count > freeCount_) return NoRun;
    const auto fit = bySize_.lower_bound(count);
    if (fit == bySize_.end()) return NoRun;
    const uint32_t offset = fit->second;
    const uint32_t length = fit->first;
    const auto run = byOffset_.find(offset);
    if (length == count) {
        erase(run);
    } else {
        auto offsetNode = byOffset_.extract(run);
        offsetNode.key() = offset + count;
        rekey(byOffset_.insert(std::move(offsetNode)).position, length - count);
    }
    freeCount_ -= count;
    return offset;
}

void DescriptorRuns::free(uint32_t offset, uint32_t count) {
    freeCount_ += count;
    auto next = byOffset_.upper_bound(offset);
    const bool joinsNext = next != byOffset_.end() && next->first == offset + count;
    if (next != byOffset_.begin()) {
        const auto previous = std::prev(next);
        if (previous->first + previous->second.length == offset) {
            uint32_t length = previous->second.length + count;
            if (joinsNext) {
                length += next->second.length;
                erase(next);
            }
            rekey(previous, length);
            return;
        }
    }
    if (joinsNext) {
        // The freed run and the next one start where the freed run does.
        const uint32_t length = count + next->second.length;
        auto offsetNode = byOffset_.extract(next);
        offsetNode.key() = offset;
        rekey(byOffset_.insert(std::move(offsetNode)).position, length);
        return;
    }
    record(offset, count);
}

DescriptorSetLayout::DescriptorSetLayout(const RenderDescriptorSetDesc& desc) {
    uint32_t ranges = desc.descriptorRangesCount;
    if (desc.lastRangeIsBoundless && ranges > 0) --ranges;

    // Each slot takes the next position of its kind; `advance` is how far that kind's counter moves.
    const auto addSlot = [&](const RenderDescriptorRange& range, uint32_t advance) {
        types_.push_back(range.type);
        if (range.type == RenderDescriptorRangeType::SAMPLER && range.immutableSampler != nullptr) {
            // Immutable samplers become static samplers of the layout: no position, but the slot keeps
            // the later descriptor indices where the layout's tables put them.
            heapIndices_.push_back(NoPosition);
            return;
        }
        uint32_t& counter = range.type == RenderDescriptorRangeType::SAMPLER ? samplerCount_ : viewCount_;
        heapIndices_.push_back(counter);
        counter += advance;
    };

    for (uint32_t i = 0; i < ranges; ++i) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        for (uint32_t j = 0; j < range.count; ++j) addSlot(range, 1);
    }
    if (desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0) {
        addSlot(desc.descriptorRanges[desc.descriptorRangesCount - 1], desc.boundlessRangeSize);
    }
    if (!types_.empty()) maxIndex_ = static_cast<uint32_t>(types_.size() - 1);
}

std::optional<DescriptorSetLayout::Target> DescriptorSetLayout::target(uint32_t descriptorIndex) const {
    if (types_.empty()) return std::nullopt;
    const uint32_t slot = std::min(descriptorIndex, maxIndex_);
    if (heapIndices_[slot] == NoPosition) return std::nullopt;
    Target place;
    place.type = types_[slot];
    place.heap = place.type == RenderDescriptorRangeType::SAMPLER ? DescriptorHeapKind::SAMPLER : DescriptorHeapKind::VIEW;
    const uint64_t position = uint64_t(heapIndices_[slot]) + (descriptorIndex - slot);
    const uint32_t reserved = place.heap == DescriptorHeapKind::SAMPLER ? samplerCount_ : viewCount_;
    if (position >= reserved) return std::nullopt;
    place.position = static_cast<uint32_t>(position);
    return place;
}

}  // namespace brell
