// The RSP's vertex loads and what they hand the GPU's vertex stage: untransformed attributes with
// the indices of their transforms, light set, fog and look-at entries, and the CPU's own clip and
// screen positions for culling, bounds and the depth branches. Also the lights, look-at, fog and
// texture settings, vertex edits and the branches on a vertex's depth.

#include <bit>
#include <cmath>
#include <cstring>

#include "four_wide.h"
#include "zorv/display_list_processor.h"
#include "zorv/gbi.h"
#include "zorv/renderer_settings.h"
#include "zorv/rsp.h"
#include "zorv/state.h"

namespace Zorv {
namespace {

using VertexSlot = std::array<uint8_t, 16>;

// Fields of a slot by their offset in the console's big-endian record: the slot holds the
// record's words in host order, so halfwords lie at offset XOR 2 and bytes at offset XOR 3.
int16_t slotHalf(const VertexSlot& slot, uint32_t offset) {
    int16_t value;
    // The halfword at offset 8 is read from bytes 10 and 11 of the slot. memcpy avoids an
    // unaligned or wrongly typed access.
    std::memcpy(&value, slot.data() + (offset ^ 2), sizeof value);
    return value;
}
void setSlotHalf(VertexSlot& slot, uint32_t offset, int16_t value) {
    std::memcpy(slot.data() + (offset ^ 2), &value, sizeof value);
}
uint8_t slotByte(const VertexSlot& slot, uint32_t offset) { return slot[offset ^ 3]; }
uint8_t& slotByte(VertexSlot& slot, uint32_t offset) { return slot[offset ^ 3]; }

// The same for a light record.
int16_t lightHalf(const ConsoleLight& light, uint32_t offset) {
    int16_t value;
    std::memcpy(&value, light.bytes.data() + (offset ^ 2), sizeof value);
    return value;
}
uint8_t lightByte(const ConsoleLight& light, uint32_t offset) { return light.bytes[offset ^ 3]; }

constexpr uint32_t vertexStride = 16;
constexpr uint32_t colorIndexedStride = 12;
constexpr uint32_t withPreviousStride = 24;
// Colour-indexed vertices and their colour table lie on 4-byte boundaries.
constexpr uint32_t colorIndexedMask = 0xFFFFFC;
// 0.16 scale times 10.5 coordinates, to texels.
constexpr float texcoordScale = 4.7683716e-07f;

// The sum is made in 64 bits so that a huge count cannot wrap round and seem to fit.
bool slotsFit(int32_t first, uint32_t count) {
    return first >= 0 && first < static_cast<int32_t>(RSP::vertexSlots) &&
           int64_t{first} + count <= int64_t{RSP::vertexSlots};
}

// Turns a console light into the form the GPU stage reads. A point light keeps its position as
// stored, while a direction is turned by the extension matrices to match the filed world
// transforms.
RSPLight toRSPLight(const ConsoleLight& light, bool pointLighting, const Matrix3x3& turn) {
    RSPLight out;
    for (uint32_t i = 0; i < 3; i++) {
        out.col[i] = lightByte(light, i) / 255.0f;
        out.colc[i] = lightByte(light, 4 + i) / 255.0f;
    }
    // A light whose kc is zero stays directional even with point lighting on.
    if (pointLighting && light.kc() != 0) {
        for (uint32_t i = 0; i < 3; i++) out.posDir[i] = lightHalf(light, 8 + 2 * i);
        out.kc = light.kc();
        out.kl = lightByte(light, 7);
        out.kq = lightByte(light, 14);
        return out;
    }
    const Vector3 direction = FourWide::turn(light.directionX(), light.directionY(), light.directionZ(), turn);
    out.posDir[0] = direction.x;
    out.posDir[1] = direction.y;
    out.posDir[2] = direction.z;
    return out;
}

// Lengthens a vector by count entries and returns a pointer to the first new one, which holds
// until that same vector grows again.
template <class T>
T* grow(std::vector<T>& items, size_t count) {
    const size_t start = items.size();
    items.resize(start + count);
    return items.data() + start;
}

// One entry of a per-vertex vector copied to its end.
template <class T>
void appendCopy(std::vector<T>& items, size_t index, size_t width) {
    const size_t start = items.size();
    items.resize(start + width);
    // The source address is taken after the resize, which may have moved the storage.
    std::memcpy(items.data() + start, items.data() + index * width, width * sizeof(T));
}

}  // namespace

// Fills slots from consecutive 16-byte records, then processes them. A range that does not fit is
// dropped whole.
void RSP::setVertex(uint32_t address, uint32_t count, int32_t first) {
    if (!slotsFit(first, count)) return;
    const uint32_t source = fromSegmentedMasked(address);
    for (uint32_t k = 0; k < count; k++) {
        state->rdram.copy(source + vertexStride * k, vertices[first + k].data(), vertexStride);
    }
    processVertices(source, static_cast<uint32_t>(first), first + count);
}

// Expands 12-byte records into the ordinary slot layout, so the later steps need not tell the
// formats apart.
void RSP::setVertexColorIndexed(uint32_t address, uint32_t count, int32_t first) {
    if (!slotsFit(first, count)) return;
    const RDRAM& rdram = state->rdram;
    const uint32_t source = fromSegmentedMasked(address, colorIndexedMask);
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t record = source + colorIndexedStride * k;
        VertexSlot& slot = vertices[first + k];
        for (const uint32_t offset : {0u, 2u, 4u, 8u, 10u}) {
            setSlotHalf(slot, offset, static_cast<int16_t>(rdram.readHalf(record + offset)));
        }
        // Byte 7 of the record is a byte offset into the colour table, not an entry number: 8
        // selects the third four-byte colour.
        const uint32_t color = colorTableAddress + rdram.readByte(record + 7);
        for (uint32_t i = 0; i < 4; i++) slotByte(slot, 12 + i) = rdram.readByte(color + i);
    }
    processVerticesColorIndexed(source, static_cast<uint32_t>(first), first + count);
}

// Each 24-byte record is an ordinary vertex followed by its previous position at offset 16.
void RSP::setVertexWithPrevious(uint32_t address, uint32_t count, int32_t first) {
    if (!slotsFit(first, count)) return;
    const RDRAM& rdram = state->rdram;
    DrawData& data = state->currentWorkload().drawData;
    const uint32_t source = fromSegmentedMasked(address);
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t record = source + withPreviousStride * k;
        for (uint32_t i = 0; i < 3; i++) {
            const auto current = static_cast<int16_t>(rdram.readHalf(record + 2 * i));
            const auto previous = static_cast<int16_t>(rdram.readHalf(record + 16 + 2 * i));
            // Velocities are appended here, before the other per-vertex data, and
            // processLoadedVertices() is told not to add its own. Without that the vectors would
            // fall out of step.
            data.positionVelocities.push_back(static_cast<float>(current - previous));
        }
        data.texcoordVelocities.insert(data.texcoordVelocities.end(), {0.0f, 0.0f});
        rdram.copy(record, vertices[first + k].data(), vertexStride);
    }
    processVerticesWithPrevious(source, static_cast<uint32_t>(first), first + count);
}

// The address is translated now, so later segment changes do not move the table.
void RSP::setVertexColorBase(uint32_t address) { colorTableAddress = fromSegmentedMasked(address, colorIndexedMask); }

void RSP::processVertices(uint32_t source, uint32_t first, uint32_t end) {
    processLoadedVertices(source, first, end, vertexStride, true);
}

void RSP::processVerticesColorIndexed(uint32_t source, uint32_t first, uint32_t end) {
    processLoadedVertices(source, first, end, colorIndexedStride, true);
}

void RSP::processVerticesWithPrevious(uint32_t source, uint32_t first, uint32_t end) {
    processLoadedVertices(source, first, end, withPreviousStride, false);
}

// Turns the filled slots from first up to but not including end into workload vertices.
// Transforms, lights, fog and look-at entries are filed first, when needed, so each vertex can
// store their indices. Then the arrays grow together, overrides replace positions, and the CPU
// positions and texture coordinates are computed.
void RSP::processLoadedVertices(uint32_t source, uint32_t first, uint32_t end, uint32_t stride, bool velocities) {
    // Comes first because it brings worldIndex, viewProjIndex and modelViewProjection up to date
    // for the code below.
    updateTransforms();
    DrawData& data = state->currentWorkload().drawData;
    const uint32_t g = geometryMode();
    const bool lighting = (g & geometryLighting) != 0;
    const bool textureGeneration = lighting && (g & geometryTextureGen) != 0;

    lightIndex = 0;
    vertexLightCount = 0;
    if (lighting) {
        // The set is filed once and shared by later loads until a light, the light count or an
        // extension matrix changes.
        if (lightsDirty) {
            pushedLightIndex = static_cast<uint32_t>(data.rspLights.size());
            pushedLightCount = static_cast<uint32_t>(lightCount) + 1;
            const DisplayListProcessor* processor = state->shared.displayListProcessor;
            const GBI* gbi = processor != nullptr ? processor->currentGBI : nullptr;
            const bool pointLighting =
                (g & geometryPointLighting) != 0 && gbi != nullptr && (gbi->databaseExtra & 1) != 0;
            // The directional lights, then the ambient one.
            for (int32_t i = 0; i <= lightCount; i++) {
                data.rspLights.push_back(toRSPLight(lights[i], pointLighting, extensionABRows));
            }
            state->markAttribute(DrawAttribute::Lights);
            lightsDirty = 0;
        }
        lightIndex = static_cast<uint16_t>(pushedLightIndex);
        vertexLightCount = static_cast<uint8_t>(pushedLightCount);
    }

    fogIndex = 0;
    if ((g & geometryFog) != 0) {
        if (fogDirty) {
            pushedFogIndex = static_cast<uint32_t>(data.rspFog.size());
            // The far-plane factors turn the new depth back into the old one before the game's fog
            // applies. With multiplier 100, offset 20, scale 1.25 and far offset 0.25, the entry
            // is {125, 45}.
            data.rspFog.push_back({fogMultiplier * farFogScale, farFogOffset * fogMultiplier + fogOffset});
            fogDirty = 0;
        }
        // Shifted by one because 0 means no fog.
        fogIndex = static_cast<uint16_t>(pushedFogIndex + 1);
    }

    lookAtIndex = 0;
    if (textureGeneration) {
        if (lookAtDirty) {
            pushedLookAtIndex = static_cast<uint32_t>(data.rspLookAt.size());
            const Vector3 x = FourWide::turn(lookAtX.x, lookAtX.y, lookAtX.z, extensionABRows);
            const Vector3 y = FourWide::turn(lookAtY.x, lookAtY.y, lookAtY.z, extensionABRows);
            data.rspLookAt.push_back({{x.x, x.y, x.z}, {y.x, y.y, y.z}});
            lookAtDirty = 0;
        }
        // Bit 0 turns generation on, bit 1 selects the linear form and the remaining bits hold the
        // entry. Entry 3 with linear gives 1 + 2 + 12 = 15, and 0 means no generation.
        lookAtIndex = static_cast<uint16_t>(1 + ((g & geometryTextureGenLinear) != 0 ? 2 : 0) + 4 * pushedLookAtIndex);
    }

    const size_t count = end - first;
    // Taken before the arrays grow, this is the workload index of the load's first vertex.
    const size_t base = data.worldIndices.size();
    float* positions = grow(data.positions, 3 * count);
    uint8_t* colors = grow(data.colors, 4 * count);
    uint16_t* viewProjIndices = grow(data.viewProjIndices, count);
    uint16_t* worldIndices = grow(data.worldIndices, count);
    uint16_t* fogIndices = grow(data.fogIndices, count);
    uint16_t* lightIndices = grow(data.lightIndices, count);
    uint8_t* lightCounts = grow(data.lightCounts, count);
    uint16_t* lookAtIndices = grow(data.lookAtIndices, count);
    float* texcoords = grow(data.texcoords, 2 * count);
    float* clipPositions = grow(data.clipPositions, 4 * count);
    float* screenPositions = grow(data.screenPositions, 4 * count);
    // A load with previous positions has already appended its velocities; for the others, resize()
    // adds zeros.
    if (velocities) {
        grow(data.positionVelocities, 3 * count);
        grow(data.texcoordVelocities, 2 * count);
    }

    for (size_t k = 0; k < count; k++) {
        const uint32_t s = first + static_cast<uint32_t>(k);
        const VertexSlot& slot = vertices[s];
        for (uint32_t i = 0; i < 3; i++) positions[3 * k + i] = slotHalf(slot, 2 * i);
        for (uint32_t i = 0; i < 4; i++) colors[4 * k + i] = slotByte(slot, 12 + i);
        viewProjIndices[k] = viewProjIndex;
        worldIndices[k] = worldIndex;
        fogIndices[k] = fogIndex;
        lightIndices[k] = lightIndex;
        lightCounts[k] = vertexLightCount;
        lookAtIndices[k] = lookAtIndex;
        // Ties the slot to its newest vertex. No triangle has used that vertex yet, so
        // modifyVertex() may change it in place.
        vertexIndices[s] = static_cast<uint32_t>(base + k);
        usedVertices.reset(s);
    }

    // Tables of float positions (or velocities) standing in for the loaded ones, vertex by vertex
    // from the entry of the load's source.
    const auto applyOverride = [&](const VertexOverride& override, float* out) {
        if (!override.enabled) return;
        const uint32_t table = fromSegmentedMasked(override.tableAddress);
        // The distance from the base in vertex records gives the entry. A source 0x40 past the
        // base with stride 16 starts at entry 4, which lies 48 bytes into the table of 12-byte
        // entries.
        const int64_t entry = (int64_t{source} - int64_t{fromSegmentedMasked(override.baseAddress)}) / stride;
        for (size_t k = 0; k < count; k++) {
            // A vertex before the table's base, or whose entry lies outside RDRAM, keeps its own.
            const int64_t index = entry + static_cast<int64_t>(k);
            const int64_t offset = int64_t{table} + index * 12;
            if (index < 0 || !state->rdram.contains(static_cast<uint64_t>(offset), 12)) continue;
            for (uint32_t i = 0; i < 3; i++) {
                out[3 * k + i] = std::bit_cast<float>(state->rdram.readWord(static_cast<uint64_t>(offset) + 4 * i));
            }
        }
    };
    // Must come before the transform loop, which reads the replaced positions.
    applyOverride(positionOverride, positions);
    applyOverride(velocityOverride, data.positionVelocities.data() + 3 * base);

    // The CPU's own positions; a w of 0 gives infinities or NaN, which the triangles leave out.
    const RSPViewport& vp = viewport();
    for (size_t k = 0; k < count; k++) {
        const __m128 clip = FourWide::transform(positions[3 * k], positions[3 * k + 1], positions[3 * k + 2], 1.0f,
                                                modelViewProjection);
        float* c = clipPositions + 4 * k;
        _mm_storeu_ps(c, clip);
        float* p = screenPositions + 4 * k;
        // Dividing y by -w turns it over, since screen y grows downwards. With scale and
        // translation 120, y = 25 and w = 100 give 90.
        p[0] = c[0] / c[3] * vp.scale[0] + vp.translate[0];
        p[1] = c[1] / -c[3] * vp.scale[1] + vp.translate[1];
        p[2] = c[2] / c[3] * vp.scale[2] + vp.translate[2];
        p[3] = 0.0f;
    }

    for (size_t k = 0; k < count; k++) {
        float* tc = texcoords + 2 * k;
        if (textureGeneration) {
            // The GPU stage generates them from the look-at entry.
            tc[0] = textureScaleS;
            tc[1] = textureScaleT;
        } else {
            const VertexSlot& slot = vertices[first + k];
            // The product fits 32 bits even at the extremes. A coordinate of 1024, which is 32
            // texels in 10.5, with scale 0x4000 gives 8.
            tc[0] = static_cast<float>(int32_t{slotHalf(slot, 8)} * int32_t{textureScaleS}) * texcoordScale;
            tc[1] = static_cast<float>(int32_t{slotHalf(slot, 10)} * int32_t{textureScaleT}) * texcoordScale;
        }
    }
}

// Selector 0 replaces positions and 1 velocities. The addresses are stored as given and translated
// at each load, so they follow later segment changes.
void RSP::setVertexOverride(bool enable, uint32_t selector, uint32_t tableAddress, uint32_t baseAddress) {
    if (selector > 1) return;
    VertexOverride& override = selector == 0 ? positionOverride : velocityOverride;
    override = {tableAddress, baseAddress, static_cast<uint8_t>(enable)};
}

// Changes one attribute of the vertex a slot names. The change is made in place unless a triangle
// has used the vertex; then a copy is appended and the slot is pointed at it.
void RSP::modifyVertex(uint32_t slot, uint32_t attribute, uint32_t value) {
    if (slot >= vertexSlots) return;
    DrawData& data = state->currentWorkload().drawData;
    size_t index = vertexIndices[slot];
    // No vertex of this workload lies there (none was loaded since the workload began).
    if (index >= data.worldIndices.size()) return;

    if (usedVertices.test(slot)) {
        // Triangles already drawn keep the vertex as it was.
        appendCopy(data.positions, index, 3);
        // Each per-vertex vector must gain its entry here, or the shared vertex index would no
        // longer match across them.
        appendCopy(data.positionVelocities, index, 3);
        appendCopy(data.texcoords, index, 2);
        appendCopy(data.texcoordVelocities, index, 2);
        appendCopy(data.colors, index, 4);
        appendCopy(data.viewProjIndices, index, 1);
        appendCopy(data.worldIndices, index, 1);
        appendCopy(data.fogIndices, index, 1);
        appendCopy(data.lightIndices, index, 1);
        appendCopy(data.lightCounts, index, 1);
        appendCopy(data.lookAtIndices, index, 1);
        appendCopy(data.clipPositions, index, 4);
        appendCopy(data.screenPositions, index, 4);
        index = data.worldIndices.size() - 1;
        vertexIndices[slot] = static_cast<uint32_t>(index);
        // The copy is not used by a triangle yet, so further edits change it without another copy.
        usedVertices.reset(slot);
    }

    switch (attribute) {
        case 0x10:
            // The top byte comes first: 0xFF8000FF gives 255, 128, 0, 255.
            for (uint32_t i = 0; i < 4; i++) data.colors[4 * index + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
            // A colour, as a vertex loaded with fog and lighting off has.
            data.fogIndices[index] = 0;
            data.lightIndices[index] = 0;
            data.lightCounts[index] = 0;
            break;
        case 0x14:
            // Both halves are signed 10.5 values, so 64 means 2 texels. The texture scale is not
            // applied, and clearing the look-at index keeps the GPU stage from generating
            // coordinates over them.
            data.texcoords[2 * index] = static_cast<int16_t>(value >> 16) / 32.0f;
            data.texcoords[2 * index + 1] = static_cast<int16_t>(value) / 32.0f;
            data.lookAtIndices[index] = 0;
            break;
        case 0x18:
            // The record's key is twice the vertex index, plus 1 for depth: vertex 5 uses 10 for
            // its position and 11 for its depth. The CPU's copy is changed as well, because bounds
            // and culling read it.
            data.modifyRecords.insert(data.modifyRecords.end(), {static_cast<uint32_t>(2 * index), value});
            data.screenPositions[4 * index] = static_cast<int16_t>(value >> 16) / 4.0f;
            data.screenPositions[4 * index + 1] = static_cast<int16_t>(value) / 4.0f;
            break;
        case 0x1C:
            data.modifyRecords.insert(data.modifyRecords.end(), {static_cast<uint32_t>(2 * index + 1), value});
            data.screenPositions[4 * index + 2] = static_cast<float>(value) / 65536.0f;
            break;
        default:
            break;
    }
}

// Either the user's configuration or bit 0 of forceBranch is enough. A missing configuration
// counts as off.
bool RSP::branchForced() const {
    const EnhancementConfiguration* enhancements = state->shared.enhancementConfig;
    return (enhancements != nullptr && enhancements->forceBranch) || (forceBranch & 1) != 0;
}

void RSP::takeBranch(uint32_t address, DisplayListCommand*& cursor) const {
    state->jumpTo(cursor, fromSegmentedMasked(address));
}

// Jumps when the vertex is nearer than the given depth; otherwise the cursor is left alone and the
// list continues.
void RSP::branchZ(uint32_t address, uint32_t slot, uint32_t depth, DisplayListCommand*& cursor) {
    if (slot >= vertexSlots) return;
    // The depths of an extended far plane no longer match the game's, so its level-of-detail
    // branches always take the near model.
    bool taken = branchForced() || farPlaneExtended;
    if (!taken) {
        const std::vector<float>& screen = state->currentWorkload().drawData.screenPositions;
        const size_t index = vertexIndices[slot];
        // A slot no load of this workload filled has no depth: the branch is not taken.
        if (4 * index + 2 < screen.size()) {
            // The given depth is 16.16, and multiplying by 1024 undoes the viewport's division.
            // 0x01000000 is 256, so a screen depth of 0.2, or 204.8, takes the branch.
            taken = static_cast<float>(depth) / 65536.0f > screen[4 * index + 2] * 1024.0f;
        }
    }
    if (taken) takeBranch(address, cursor);
}

// Compares clip-space w with a whole number. An extended far plane needs no exception here,
// because extending it changes the depth terms and not w.
void RSP::branchW(uint32_t address, uint32_t slot, uint32_t value, DisplayListCommand*& cursor) {
    if (slot >= vertexSlots) return;
    bool taken = branchForced();
    if (!taken) {
        const std::vector<float>& clip = state->currentWorkload().drawData.clipPositions;
        const size_t index = vertexIndices[slot];
        if (4 * index + 3 < clip.size()) taken = static_cast<float>(value) > clip[4 * index + 3];
    }
    if (taken) takeBranch(address, cursor);
}

void RSP::setLight(uint32_t index, uint32_t address) {
    if (index >= lightRecords) return;
    state->rdram.copy(fromSegmentedMasked(address), lights[index].bytes.data(), sizeof(ConsoleLight));
    lightsDirty = 1;
}

// The word is stored in host order, the layout in which lightByte() reads the record. toRSPLight()
// reads both copies.
void RSP::setLightColor(uint32_t index, uint32_t color) {
    if (index >= lightRecords) return;
    // The colour word and its copy.
    std::memcpy(lights[index].bytes.data(), &color, sizeof color);
    std::memcpy(lights[index].bytes.data() + 4, &color, sizeof color);
    lightsDirty = 1;
}

void RSP::setLightCount(uint32_t count) {
    // Just the low byte counts, so 0x102 means 2 directional lights with the ambient one in record
    // 2.
    count &= 0xFF;
    // The ambient light follows the directional ones in eight records.
    if (count >= lightRecords) return;
    lightCount = static_cast<int32_t>(count);
    lightsDirty = 1;
}

// Reads a signed byte direction at offset 8 and gives it unit length. A zero vector is kept as it
// is, which avoids dividing by zero. Any which other than 1 sets the x vector.
void RSP::setLookAt(uint32_t which, uint32_t address) {
    const uint32_t physical = fromSegmentedMasked(address);
    Vector3 direction;
    direction.x = static_cast<int8_t>(state->rdram.readByte(physical + 8));
    direction.y = static_cast<int8_t>(state->rdram.readByte(physical + 9));
    direction.z = static_cast<int8_t>(state->rdram.readByte(physical + 10));
    const float norm = length(direction);
    if (norm > 0.0f) direction = direction * (1.0f / norm);
    (which == 1 ? lookAtY : lookAtX) = direction;
    lookAtDirty = 1;
}

// The vectors are stored as given, without being brought to unit length.
void RSP::setLookAtVectors(const Vector3& x, const Vector3& y) {
    lookAtX = x;
    lookAtY = y;
    lookAtDirty = 1;
}

// The raw values are kept and combined with the far-plane factors at the next fogged load, so
// either side can change alone.
void RSP::setFog(int16_t multiplier, int16_t offset) {
    fogMultiplier = multiplier;
    fogOffset = offset;
    fogDirty = 1;
}

// The level is a highest number, so 0 becomes one level. Tile, levels and on reach the draw call
// with the next triangle, while the scales act on vertices loaded after this.
void RSP::setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT) {
    textureTile = tile;
    textureLevels = static_cast<uint8_t>(level + 1);
    textureOn = on;
    textureScaleS = scaleS;
    textureScaleT = scaleT;
}

}  // namespace Zorv
