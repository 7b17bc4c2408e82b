// Ray tracing: the pipeline's state object, acceleration-structure build sizes and shader binding tables.
#include <cstring>
#include <unordered_set>

#include "d3d12_descriptors.h"
#include "d3d12_device.h"
#include "d3d12_pipeline_layout.h"
#include "d3d12_pipelines.h"
#include "d3d12_resources.h"

namespace brell {

// The geometry records are stored as raw bytes and read back as an array of this struct, so its
// size fixes the stride. Three meshes take 168 bytes.
static_assert(sizeof(D3D12_RAYTRACING_GEOMETRY_DESC) == 56);
// The instance buffer is sized with the rules constant but filled at steps of sizeof(desc). If the
// two differed, records would run past the end or leave gaps.
static_assert(sizeof(D3D12_RAYTRACING_INSTANCE_DESC) == rules::INSTANCE_RECORD_SIZE);
// Table records copy this many bytes from the pointer D3D12 returns, so a larger rules constant
// would read past the identifier.
static_assert(D3D12_SHADER_IDENTIFIER_SIZE_IN_BYTES == rules::SHADER_IDENTIFIER_SIZE);

namespace {

// Exports and associations point at names and arrays; these keep them in place while the state object
// is described.
struct StateObjectNames {
    // Must be reserved to its final size before the first insertion: short strings hold their
    // characters inside the object, so a reallocation would invalidate c_str() pointers already
    // handed out.
    std::vector<std::wstring> programs;  // every program name, symbols first
    // Splits programs in two: entries below this index are library symbols, those from it on are
    // hit groups.
    size_t symbolCount = 0;
    // Holds three entries for each hit group, in the order closest hit, any hit, intersection.
    std::vector<std::wstring> hitGroupImports;
    // Filled once programs is complete. This list receives the shader config, while symbolPrograms
    // receives the pipeline's own local root signature.
    std::vector<const wchar_t*> allPrograms;
    std::vector<const wchar_t*> symbolPrograms;
};

// A missing import must reach D3D12 as null, not as an empty name. The converted string exists
// either way, so the original pointer decides.
const wchar_t* orNull(const std::wstring& name, const char* original) {
    return original != nullptr ? name.c_str() : nullptr;
}

}  // namespace

// Describes the whole pipeline as a list of subobjects, creates or extends a state object from it,
// then indexes the shader identifiers by program name. The descriptions point into local
// containers, which therefore have to stay put until the create call returns. On failure the error
// is printed and the identifier list stays empty, which the table writer tolerates.
D3D12RaytracingPipeline::D3D12RaytracingPipeline(D3D12Device* device, const RenderRaytracingPipelineDesc& desc,
                                                 const RenderPipeline* previousPipeline)
    : D3D12Pipeline(device, Type::RAYTRACING),
      pipelineLayout(static_cast<const D3D12PipelineLayout*>(desc.pipelineLayout)) {
    StateObjectNames names;
    size_t symbolTotal = 0;
    // Symbols are counted first so that the containers below can reserve exact capacities and
    // never move their elements.
    for (uint32_t i = 0; i < desc.librariesCount; ++i) symbolTotal += desc.libraries[i].symbolsCount;
    names.programs.reserve(symbolTotal + desc.hitGroupsCount);
    names.hitGroupImports.reserve(3 * size_t(desc.hitGroupsCount));
    std::vector<std::wstring> importNames;
    importNames.reserve(symbolTotal);
    std::vector<D3D12_EXPORT_DESC> exports;
    // Each library's pExports points into this one vector, so it must not grow beyond the
    // reservation either.
    exports.reserve(symbolTotal);
    std::vector<D3D12_DXIL_LIBRARY_DESC> libraries(desc.librariesCount);
    std::vector<D3D12_HIT_GROUP_DESC> hitGroups(desc.hitGroupsCount);
    std::vector<D3D12_STATE_SUBOBJECT> subobjects;
    // The 8 covers the fixed subobjects pushed after the libraries and hit groups. The reservation
    // matters for correctness: associations keep the address of an element of this vector. Two
    // libraries and three hit groups need 13 entries. Raise the constant when adding another
    // subobject.
    subobjects.reserve(desc.librariesCount + desc.hitGroupsCount + 8);

    for (uint32_t i = 0; i < desc.librariesCount; ++i) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[i];
        // Marks where this library's run of exports begins. With libraries of 3 and 2 symbols, the
        // runs start at 0 and 3.
        const size_t firstExport = exports.size();
        for (uint32_t j = 0; j < library.symbolsCount; ++j) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[j];
            const std::wstring& program = names.programs.emplace_back(toWide(rules::programName(symbol)));
            const std::wstring& import = importNames.emplace_back(toWide(symbol.importName));
            // The first name is the one the pipeline exposes, the second is the name inside the
            // compiled library. That lets a symbol be exported under a different name from its
            // entry point.
            exports.push_back({program.c_str(), import.c_str(), D3D12_EXPORT_FLAG_NONE});
        }
        const auto* shader = static_cast<const D3D12Shader*>(library.shader);
        libraries[i].DXILLibrary = {shader->code.data(), shader->code.size()};
        libraries[i].NumExports = library.symbolsCount;
        libraries[i].pExports = exports.data() + firstExport;
        subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_DXIL_LIBRARY, &libraries[i]});
    }
    // Has to be taken here, after the last symbol and before the first hit group name is appended.
    names.symbolCount = names.programs.size();
    for (uint32_t i = 0; i < desc.hitGroupsCount; ++i) {
        const RenderRaytracingPipelineHitGroup& group = desc.hitGroups[i];
        const std::wstring& name = names.programs.emplace_back(toWide(group.hitGroupName));
        // Absent shaders still add an empty string so there is a reference to bind; orNull turns
        // them back into null below.
        const std::wstring& closest = names.hitGroupImports.emplace_back(toWide(group.closestHitName ? group.closestHitName : ""));
        const std::wstring& any = names.hitGroupImports.emplace_back(toWide(group.anyHitName ? group.anyHitName : ""));
        const std::wstring& intersection =
            names.hitGroupImports.emplace_back(toWide(group.intersectionName ? group.intersectionName : ""));
        hitGroups[i].HitGroupExport = name.c_str();
        hitGroups[i].Type = D3D12_HIT_GROUP_TYPE_TRIANGLES;
        hitGroups[i].ClosestHitShaderImport = orNull(closest, group.closestHitName);
        hitGroups[i].AnyHitShaderImport = orNull(any, group.anyHitName);
        hitGroups[i].IntersectionShaderImport = orNull(intersection, group.intersectionName);
        subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_HIT_GROUP, &hitGroups[i]});
    }
    for (size_t i = 0; i < names.programs.size(); ++i) {
        names.allPrograms.push_back(names.programs[i].c_str());
        if (i < names.symbolCount) names.symbolPrograms.push_back(names.programs[i].c_str());
    }

    const D3D12_RAYTRACING_SHADER_CONFIG shaderConfig{desc.maxPayloadSize, desc.maxAttributeSize};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_RAYTRACING_SHADER_CONFIG, &shaderConfig});
    // The association refers to the subobject pushed just before it, so back() must be taken
    // before anything else is added.
    const D3D12_SUBOBJECT_TO_EXPORTS_ASSOCIATION shaderConfigExports{
        &subobjects.back(), UINT(names.allPrograms.size()), names.allPrograms.data()};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_SUBOBJECT_TO_EXPORTS_ASSOCIATION, &shaderConfigExports});

    // The pipeline's layout is applied as a local root signature, so its arguments come from the
    // shader records that getShaderBindingTableInfo writes, not from the command list.
    const D3D12_LOCAL_ROOT_SIGNATURE localLayout{pipelineLayout != nullptr ? pipelineLayout->rootSignature.get() : nullptr};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_LOCAL_ROOT_SIGNATURE, &localLayout});
    // Associated with the library symbols only; hit group names are left out of this list.
    const D3D12_SUBOBJECT_TO_EXPORTS_ASSOCIATION localLayoutExports{
        &subobjects.back(), UINT(names.symbolPrograms.size()), names.symbolPrograms.data()};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_SUBOBJECT_TO_EXPORTS_ASSOCIATION, &localLayoutExports});

    const auto rootOf = [](const std::unique_ptr<RenderPipelineLayout>& layout) {
        return layout ? static_cast<const D3D12PipelineLayout*>(layout.get())->rootSignature.get() : nullptr;
    };
    const D3D12_GLOBAL_ROOT_SIGNATURE emptyGlobal{rootOf(device->emptyGlobalRaytracingLayout)};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_GLOBAL_ROOT_SIGNATURE, &emptyGlobal});
    // Unassociated: the default of every other export.
    const D3D12_LOCAL_ROOT_SIGNATURE emptyLocal{rootOf(device->emptyLocalRaytracingLayout)};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_LOCAL_ROOT_SIGNATURE, &emptyLocal});
    // D3D12 only lets a state object be extended later if it was created with this flag, so a
    // pipeline meant to serve as previousPipeline needs stateUpdateEnabled too.
    const D3D12_STATE_OBJECT_CONFIG config{desc.stateUpdateEnabled ? D3D12_STATE_OBJECT_FLAG_ALLOW_STATE_OBJECT_ADDITIONS
                                                                   : D3D12_STATE_OBJECT_FLAG_NONE};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_STATE_OBJECT_CONFIG, &config});
    const D3D12_RAYTRACING_PIPELINE_CONFIG pipelineConfig{desc.maxRecursionDepth};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_RAYTRACING_PIPELINE_CONFIG, &pipelineConfig});

    const D3D12_STATE_OBJECT_DESC stateDesc{D3D12_STATE_OBJECT_TYPE_RAYTRACING_PIPELINE, UINT(subobjects.size()),
                                            subobjects.data()};
    const auto* previous = static_cast<const D3D12RaytracingPipeline*>(previousPipeline);
    HRESULT result;
    // Extends the earlier object only if updates are enabled and that object was really created.
    // Otherwise a new state object is built from the same description.
    if (previous != nullptr && desc.stateUpdateEnabled && previous->stateObject) {
        result = device->d3d->AddToStateObject(&stateDesc, previous->stateObject.get(), IID_ID3D12StateObject,
                                               stateObject.out());
        if (FAILED(result)) printCallFailure("AddToStateObject", result);
    } else {
        result = device->d3d->CreateStateObject(&stateDesc, IID_ID3D12StateObject, stateObject.out());
        if (FAILED(result)) printCallFailure("CreateStateObject", result);
    }
    if (FAILED(result)) {
        // A null stateObject marks the failure for setName and for a later pipeline that gets this
        // one as its predecessor.
        stateObject.reset();
        return;
    }
    // Shader identifiers are available only through this second interface. If the query fails, the
    // state object is kept but no program is registered.
    result = stateObject->QueryInterface(IID_ID3D12StateObjectProperties, stateObjectProperties.out());
    if (FAILED(result)) {
        printCallFailure("QueryInterface", result);
        stateObjectProperties.reset();
        return;
    }

    // A name listed twice gets one index, so the map and the identifier vector stay in step: "a",
    // "b", "a" gives two entries. The set's iteration order is unspecified, so indices must be
    // looked up through getProgram, not derived from declaration order.
    std::unordered_set<std::wstring> distinct(names.programs.begin(), names.programs.end());
    for (const std::wstring& program : distinct) {
        nameProgramMap.emplace(toUtf8(program.c_str()), uint32_t(programShaderIdentifiers.size()));
        // Only the pointer is stored. The identifier bytes belong to the state object, so they are
        // valid only while it lives.
        programShaderIdentifiers.push_back(stateObjectProperties->GetShaderIdentifier(program.c_str()));
    }
}

D3D12RaytracingPipeline::~D3D12RaytracingPipeline() {
    stateObjectProperties.reset();
    stateObject.reset();
}

void D3D12RaytracingPipeline::setName(const std::string& name) const {
    if (stateObject) stateObject->SetName(toWide(name).c_str());
}

// An unknown name yields 0, which is also the index of the first registered program. In a pipeline
// without identifiers, 0 lies past the end of the list and the table writer skips it.
RenderPipelineProgram D3D12RaytracingPipeline::getProgram(const std::string& name) const {
    const auto found = nameProgramMap.find(name);
    return {found != nameProgramMap.end() ? found->second : 0};
}

// Fills the part that both structure levels share. The geometry pointer or instance address stays
// zero, and the caller sets it where needed.
D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS accelerationStructureInputs(
    D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE type, uint32_t count, bool preferFastBuild, bool preferFastTrace) {
    D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS inputs{};
    inputs.Type = type;
    if (preferFastBuild) inputs.Flags |= D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAG_PREFER_FAST_BUILD;
    if (preferFastTrace) inputs.Flags |= D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAG_PREFER_FAST_TRACE;
    inputs.NumDescs = count;
    inputs.DescsLayout = D3D12_ELEMENTS_LAYOUT_ARRAY;
    return inputs;
}

namespace {

// A reference without a buffer becomes address 0, D3D12's null address, and its offset is ignored.
D3D12_GPU_VIRTUAL_ADDRESS addressOf(const RenderBufferReference& reference) {
    if (reference.ref == nullptr) return 0;
    return reference.ref->getDeviceAddress() + reference.offset;
}

// Asks the driver for conservative sizes and rounds both up to the raytracing alignment, so that
// structures and scratch areas can be packed one after another.
void prebuildSizes(ID3D12Device5* device, const D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS& inputs,
                   uint64_t& scratchSize, uint64_t& resultSize) {
    D3D12_RAYTRACING_ACCELERATION_STRUCTURE_PREBUILD_INFO info{};
    device->GetRaytracingAccelerationStructurePrebuildInfo(&inputs, &info);
    scratchSize = rules::alignUp(info.ScratchDataSizeInBytes, rules::RAYTRACING_SIZE_ALIGNMENT);
    resultSize = rules::alignUp(info.ResultDataMaxSizeInBytes, rules::RAYTRACING_SIZE_ALIGNMENT);
}

// Scratch space for getShaderBindingTableInfo, one 64-bit value per root parameter. It keeps its
// capacity between calls, and each thread has its own, so concurrent calls don't overwrite each
// other.
thread_local std::vector<uint64_t> localRootArguments;

}  // namespace

// Writes one geometry record per mesh into buildData and queries the sizes for them. The records
// capture GPU addresses at this moment, so the vertex and index buffers must still be the same
// ones when the structure is built.
void D3D12Device::getBottomLevelASBuildSizes(RenderBottomLevelASBuildInfo& buildInfo,
                                             const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                             bool preferFastBuild, bool preferFastTrace) {
    buildInfo.buildData.resize(sizeof(D3D12_RAYTRACING_GEOMETRY_DESC) * meshCount);
    auto* geometry = reinterpret_cast<D3D12_RAYTRACING_GEOMETRY_DESC*>(buildInfo.buildData.data());
    for (uint32_t i = 0; i < meshCount; ++i) {
        const RenderBottomLevelASMesh& mesh = meshes[i];
        // Starting from zero leaves the optional transform address null. The full copy below also
        // overwrites whatever an earlier use left in buildData.
        D3D12_RAYTRACING_GEOMETRY_DESC desc{};
        desc.Type = D3D12_RAYTRACING_GEOMETRY_TYPE_TRIANGLES;
        // Any-hit shaders may otherwise run more than once for the same triangle and ray; this
        // flag rules that out.
        desc.Flags = D3D12_RAYTRACING_GEOMETRY_FLAG_NO_DUPLICATE_ANYHIT_INVOCATION;
        if (mesh.isOpaque) desc.Flags |= D3D12_RAYTRACING_GEOMETRY_FLAG_OPAQUE;
        desc.Triangles.IndexFormat = toDxgiFormat(mesh.indexFormat);
        desc.Triangles.VertexFormat = toDxgiFormat(mesh.vertexFormat);
        desc.Triangles.IndexCount = mesh.indexCount;
        desc.Triangles.VertexCount = mesh.vertexCount;
        desc.Triangles.IndexBuffer = addressOf(mesh.indexBuffer);
        desc.Triangles.VertexBuffer = {addressOf(mesh.vertexBuffer), mesh.vertexStride};
        std::memcpy(&geometry[i], &desc, sizeof(desc));
    }
    D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS inputs = accelerationStructureInputs(
        D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL, meshCount, preferFastBuild, preferFastTrace);
    inputs.pGeometryDescs = geometry;
    // The sizes hold only for this count and these preferences, so they are recorded together.
    buildInfo.meshCount = meshCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    prebuildSizes(d3d.get(), inputs, buildInfo.scratchSize, buildInfo.accelerationStructureSize);
}

// Converts the instances to D3D12 records in CPU memory and queries the sizes. The inputs carry no
// instance address because the records are not in a GPU buffer yet; the count is what the query
// uses.
void D3D12Device::getTopLevelASBuildSizes(RenderTopLevelASBuildInfo& buildInfo,
                                          const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                          bool preferFastBuild, bool preferFastTrace) {
    // Widening before the multiplication avoids a 32-bit wrap: at 64 bytes each, 67,108,864
    // instances would come out as 0.
    const uint64_t size = rules::alignUp(uint64_t(rules::INSTANCE_RECORD_SIZE) * instanceCount,
                                         rules::RAYTRACING_SIZE_ALIGNMENT);
    // Drops earlier contents and zeroes the padding between the last record and the aligned end.
    buildInfo.instancesBufferData.assign(size, 0);
    for (uint32_t i = 0; i < instanceCount; ++i) {
        const RenderTopLevelASInstance& instance = instances[i];
        D3D12_RAYTRACING_INSTANCE_DESC desc{};
        std::memcpy(desc.Transform, instance.transform, sizeof(desc.Transform));
        // The ID and hit group contribution are 24-bit fields, the mask and flags 8-bit ones.
        // Higher bits are dropped, so an ID of 0x1000005 is stored as 5.
        desc.InstanceID = instance.instanceID & 0xFFFFFFu;
        desc.InstanceMask = instance.instanceMask & 0xFFu;
        desc.InstanceContributionToHitGroupIndex = instance.instanceContributionToHitGroupIndex & 0xFFFFFFu;
        desc.Flags = instance.cullDisable & 0xFFu;
        desc.AccelerationStructure = addressOf(instance.bottomLevelAS);
        std::memcpy(buildInfo.instancesBufferData.data() + size_t(i) * sizeof(desc), &desc, sizeof(desc));
    }
    const D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS inputs = accelerationStructureInputs(
        D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL, instanceCount, preferFastBuild, preferFastTrace);
    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    prebuildSizes(d3d.get(), inputs, buildInfo.scratchSize, buildInfo.accelerationStructureSize);
}

// Lays out the four groups, collects the descriptor table handles once, then writes each program's
// record as its identifier followed by those handles. When the pipeline has a layout,
// descriptorSets must hold at least setCount entries, though single entries may be null.
void D3D12Device::getShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                            const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                            RenderDescriptorSet* const* descriptorSets, uint32_t) {
    const auto* raytracing = static_cast<const D3D12RaytracingPipeline*>(pipeline);
    const D3D12PipelineLayout* layout = raytracing->pipelineLayout;
    const uint32_t rootCount = layout != nullptr ? layout->rootCount : 0;
    // One stride serves all groups. With four root parameters a record needs at least 32 + 4 * 8 =
    // 64 bytes.
    const uint32_t stride = rules::shaderRecordStride(rootCount);
    tableInfo.groups = rules::shaderBindingGroupsLayout(groups, stride);
    // Clearing first makes resize zero the whole buffer; without it, bytes from an earlier table
    // would survive in skipped records and padding.
    tableInfo.tableBufferData.clear();
    tableInfo.tableBufferData.resize(rules::shaderBindingTableSize(tableInfo.groups), 0);

    // Parameters that no set fills, because it is null or has no descriptors of that kind, keep
    // the value 0.
    localRootArguments.assign(rootCount, 0);
    for (uint32_t i = 0; layout != nullptr && i < layout->setCount; ++i) {
        const auto* set = static_cast<const D3D12DescriptorSet*>(descriptorSets[i]);
        if (set == nullptr) continue;
        // Views and samplers live in separate heaps, so one set can supply up to two table
        // handles, each with its own root index.
        if (set->viewAllocation.count > 0) {
            localRootArguments[layout->setViewRootIndices[i]] =
                viewHeapAllocator->getGPUHandleAt(set->viewAllocation.offset).ptr;
        }
        if (set->samplerAllocation.count > 0) {
            localRootArguments[layout->setSamplerRootIndices[i]] =
                samplerHeapAllocator->getGPUHandleAt(set->samplerAllocation.offset).ptr;
        }
    }

    // Every record gets the same root arguments; only the identifier differs. Record 2 at a stride
    // of 64 starts 128 bytes after the group's offset.
    const auto write = [&](const RenderShaderBindingGroup& group, const RenderShaderBindingGroupInfo& info) {
        for (uint32_t k = 0; k < group.programsCount; ++k) {
            // A pipeline whose state object failed has no identifiers: its records stay zero.
            if (group.programs[k] >= raytracing->programShaderIdentifiers.size()) continue;
            uint8_t* record = tableInfo.tableBufferData.data() + info.offset + uint64_t(k) * stride;
            std::memcpy(record, raytracing->programShaderIdentifiers[group.programs[k]], rules::SHADER_IDENTIFIER_SIZE);
            if (rootCount > 0) {
                std::memcpy(record + rules::SHADER_IDENTIFIER_SIZE, localRootArguments.data(), 8 * size_t(rootCount));
            }
        }
    };
    write(groups.rayGen, tableInfo.groups.rayGen);
    write(groups.miss, tableInfo.groups.miss);
    write(groups.hitGroup, tableInfo.groups.hitGroup);
    write(groups.callable, tableInfo.groups.callable);
}

}  // namespace brell
