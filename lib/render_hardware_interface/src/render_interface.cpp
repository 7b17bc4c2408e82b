/*
 * Computes the byte size of formats and gathers the arrays behind descriptor set and pipeline
 * layout descriptions. Both builders follow the same course: begin() empties them, the add calls
 * collect entries in call order, and end() writes pointers and counts into the description. Those
 * pointers lead into the builder's own containers, so a finished description is good only while
 * its builder lives and is neither added to nor restarted. addDescriptorSet() copies a finished
 * set's ranges and sampler lists, so the set's builder may be reused afterwards.
 */
#include "brell/render_interface.h"

namespace brell {

// The tests run on the enum's numeric values, so renumbering the formats changes the results.
// Value 33 takes 8 bytes although its neighbours on both sides take 4. Value 0 and values above 74
// fall through to 1, so the result is never zero.
uint32_t RenderFormatSize(RenderFormat format) {
    const auto value = static_cast<uint32_t>(format);
    if (value >= 1 && value <= 4) return 16;
    if (value >= 5 && value <= 8) return 12;
    if ((value >= 9 && value <= 18) || value == 33) return 8;
    if ((value >= 19 && value <= 32) || (value >= 34 && value <= 36)) return 4;
    if (value >= 37 && value <= 48) return 2;
    if (value >= 49 && value <= 53) return 1;
    // Block-compressed formats count bytes per 4x4 block: BC1 and BC4 take 8, the others 16.
    if ((value >= 54 && value <= 56) || (value >= 63 && value <= 65)) return 8;
    // This range also covers 63 to 65, which the test before it has already answered with 8, so
    // the two must stay in this order: 64 gives 8 and 66 gives 16.
    if (value >= 57 && value <= 74) return 16;
    return 1;
}

// Starting over invalidates what an earlier end() set up: the sampler lists are destroyed here,
// and the next ranges take the place of the old ones.
void DescriptorSetBuilder::begin() {
    ranges_.clear();
    samplerCopies_.clear();
    offset_ = 0;
    setDesc_ = {};
}

// Returns the index of the range's first descriptor, counted across the whole set whatever the
// binding numbers are: counts of 2, 3 and 1 return 0, 2 and 5. A non-null immutableSamplers must
// point to at least count sampler pointers.
uint32_t DescriptorSetBuilder::addRange(RenderDescriptorRangeType type, uint32_t binding, uint32_t count,
                                        const RenderSampler* const* immutableSamplers) {
    RenderDescriptorRange range;
    range.type = type;
    range.count = count;
    range.binding = binding;
    if (immutableSamplers != nullptr) {
        // Only the list of pointers is copied. The caller's array may be temporary, but the
        // samplers it points to are still the caller's.
        range.immutableSampler = samplerCopies_.emplace_back(immutableSamplers, immutableSamplers + count).data();
    }
    ranges_.push_back(range);
    const uint32_t first = offset_;
    offset_ += count;
    return first;
}

uint32_t DescriptorSetBuilder::addConstantBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::CONSTANT_BUFFER, binding, count);
}
uint32_t DescriptorSetBuilder::addFormattedBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::FORMATTED_BUFFER, binding, count);
}
uint32_t DescriptorSetBuilder::addReadWriteFormattedBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER, binding, count);
}
uint32_t DescriptorSetBuilder::addTexture(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::TEXTURE, binding, count);
}
uint32_t DescriptorSetBuilder::addReadWriteTexture(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::READ_WRITE_TEXTURE, binding, count);
}
uint32_t DescriptorSetBuilder::addSampler(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::SAMPLER, binding, count);
}
// An immutable range still uses up count indices, so the range added after it starts that much
// higher.
uint32_t DescriptorSetBuilder::addImmutableSampler(uint32_t binding, const RenderSampler* const* samplers,
                                                   uint32_t count) {
    return addRange(RenderDescriptorRangeType::SAMPLER, binding, count, samplers);
}
uint32_t DescriptorSetBuilder::addStructuredBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::STRUCTURED_BUFFER, binding, count);
}
uint32_t DescriptorSetBuilder::addReadWriteStructuredBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, binding, count);
}
uint32_t DescriptorSetBuilder::addByteAddressBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER, binding, count);
}
uint32_t DescriptorSetBuilder::addReadWriteByteAddressBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER, binding, count);
}
uint32_t DescriptorSetBuilder::addAccelerationStructure(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::ACCELERATION_STRUCTURE, binding, count);
}

// The range pointer is taken here because any earlier push_back may have moved the array. The
// boundless flag applies to whichever range was added last, so the order of the add calls matters.
void DescriptorSetBuilder::end(bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    setDesc_.descriptorRanges = ranges_.empty() ? nullptr : ranges_.data();
    setDesc_.descriptorRangesCount = static_cast<uint32_t>(ranges_.size());
    setDesc_.lastRangeIsBoundless = lastRangeIsBoundless;
    setDesc_.boundlessRangeSize = boundlessRangeSize;
}

void PipelineLayoutBuilder::begin(bool isLocal, bool allowInputLayout) {
    pushConstantRanges_.clear();
    descriptorRanges_.clear();
    setDescs_.clear();
    setRangeStarts_.clear();
    rootDescriptorDescs_.clear();
    samplerCopies_.clear();
    // The reset has to come before the two flags are stored, or it would wipe them.
    layoutDesc_ = {};
    layoutDesc_.isLocal = isLocal;
    layoutDesc_.allowInputLayout = allowInputLayout;
}

// Size comes before the stage flags and the offset comes last, unlike the order in which the
// fields are filled below.
void PipelineLayoutBuilder::addPushConstant(uint32_t binding, uint32_t set, uint32_t size,
                                            RenderShaderStageFlags stageFlags, uint32_t offset) {
    RenderPushConstantRange range;
    range.binding = binding;
    range.set = set;
    range.offset = offset;
    range.size = size;
    range.stageFlags = stageFlags;
    pushConstantRanges_.push_back(range);
}

// Returns the set's index in the layout, in call order. The ranges of all sets share one array,
// and a set's start is kept as an index because that array may move as it grows: sets with 2 and 3
// ranges record starts 0 and 2.
uint32_t PipelineLayoutBuilder::addDescriptorSet(const RenderDescriptorSetDesc& desc) {
    setRangeStarts_.push_back(static_cast<uint32_t>(descriptorRanges_.size()));
    setDescs_.push_back(desc);
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        RenderDescriptorRange range = desc.descriptorRanges[i];
        if (range.immutableSampler != nullptr) {
            // Without this copy the range would still point at the caller's sampler list, which a
            // set builder destroys in its next begin().
            range.immutableSampler =
                samplerCopies_.emplace_back(range.immutableSampler, range.immutableSampler + range.count).data();
        }
        descriptorRanges_.push_back(range);
    }
    // The set keeps pointing at the caller's ranges until end() points it at the copies.
    return static_cast<uint32_t>(setDescs_.size() - 1);
}

void PipelineLayoutBuilder::addRootDescriptor(uint32_t shaderRegister, uint32_t registerSpace,
                                              RenderRootDescriptorType type) {
    RenderRootDescriptorDesc desc;
    desc.shaderRegister = shaderRegister;
    desc.registerSpace = registerSpace;
    desc.type = type;
    rootDescriptorDescs_.push_back(desc);
}

void PipelineLayoutBuilder::end() {
    // Only now is the range list complete, so these pointers cannot go stale through its growth.
    for (size_t i = 0; i < setDescs_.size(); i++) {
        // Starts and sets are added in pairs, so index i matches in both. A set without ranges
        // gets null, not the address of the next set's ranges or the end of the array.
        setDescs_[i].descriptorRanges =
            setDescs_[i].descriptorRangesCount > 0 ? descriptorRanges_.data() + setRangeStarts_[i] : nullptr;
    }
    layoutDesc_.pushConstantRanges = pushConstantRanges_.empty() ? nullptr : pushConstantRanges_.data();
    layoutDesc_.pushConstantRangesCount = static_cast<uint32_t>(pushConstantRanges_.size());
    layoutDesc_.descriptorSetDescs = setDescs_.empty() ? nullptr : setDescs_.data();
    layoutDesc_.descriptorSetDescsCount = static_cast<uint32_t>(setDescs_.size());
    layoutDesc_.rootDescriptorDescs = rootDescriptorDescs_.empty() ? nullptr : rootDescriptorDescs_.data();
    layoutDesc_.rootDescriptorDescsCount = static_cast<uint32_t>(rootDescriptorDescs_.size());
}

}  // namespace brell
