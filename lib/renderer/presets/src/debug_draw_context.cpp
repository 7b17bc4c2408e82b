/*
 * Collects debug primitives and texts per layer during a frame and turns them into draw lists at
 * its end. beginFrame empties the previous frame's lists and works out key presses and active cull
 * planes; endFrame lists the unsorted vertices, has the sorted ones ordered by distance from the
 * view origin unless that has happened already, and then lists the texts. The draw lists point
 * into the layers' own arrays, so they hold only until those arrays are changed or cleared.
 */
#include "zorv/debug_draw_context.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace Zorv {

namespace {

// Grows a full array to one and a half times its entries, at least 8, rather than the library's
// doubling; what it holds stays allocated between frames.
template <class T>
void append(std::vector<T>& array, const T& value) {
    // Capacities requested run 8, 12, 18, 27. `value` must not refer into `array` itself, since
    // reserve may move the entries before the copy is made.
    if (array.size() == array.capacity()) array.reserve(std::max<size_t>(8, array.size() + array.size() / 2));
    array.push_back(value);
}

float squaredDistance(const DebugDrawContext::Vertex& v, Vector3 origin) {
    const float dx = v.x - origin.x;
    const float dy = v.y - origin.y;
    const float dz = v.z - origin.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

DebugDrawContext DebugDrawContext::defaultContext;
DebugDrawContext* DebugDrawContext::current = &DebugDrawContext::defaultContext;

// The depth restarts at the largest finite float, so any ordinary depth compares as nearer.
void DebugDrawContext::GizmoInteraction::reset() {
    hotId = 0;
    activeId = 0;
    hotDepth = FLT_MAX;
}

DebugDrawContext::DebugDrawContext() {
    // An infinite w marks a plane as unset, and beginFrame leaves such planes out.
    cullPlanes.fill({INFINITY, INFINITY, INFINITY, INFINITY});
    append(transformStack_, Matrix4x4::identity());
    append(colorStack_, 0xFFFFFFFFu);
    append(alphaStack_, 1.0f);
    append(sizeStack_, 1.0f);
    append(sortingStack_, uint8_t{0});
    pushLayer(0);
    append(idStack_, 0x811c9dc5u);
}

// Layers are created on first use and keep that order, which is also the order endFrame lists them
// in. Pushing 0, 7, 0 leaves two layers, three stack entries and current index 0.
void DebugDrawContext::pushLayer(uint32_t id) {
    auto layer = std::find_if(layers_.begin(), layers_.end(), [id](const Layer& l) { return l.id == id; });
    if (layer == layers_.end()) {
        Layer created;
        created.id = id;
        append(layers_, created);
        // The append may have moved the array, so the iterator has to be taken again.
        layer = layers_.end() - 1;
    }
    append(layerStack_, id);
    currentLayerIndex_ = static_cast<uint32_t>(layer - layers_.begin());
}

void DebugDrawContext::beginFrame() {
    primitiveMode_ = 0;
    primitiveType_ = noPrimitive;
    for (Layer& layer : layers_) {
        for (auto& list : layer.unsorted) list.clear();
        for (auto& list : layer.sorted) list.clear();
        layer.texts.clear();
    }
    drawLists_.clear();
    textBuffer_.clear();
    textDrawLists_.clear();
    sortedThisFrame_ = false;
    endFrameCalled_ = false;

    // A zero direction (nothing has set one) becomes not-a-number; nothing reads it then.
    viewDirection = viewDirection * (1.0f / length(viewDirection));

    // The copy must come before keysNow_ is overwritten, or no key would ever count as newly
    // pressed.
    keysBefore_ = keysNow_;
    keysNow_ = keyDown;

    // Planes in use are packed to the front, so their index here can differ from that in
    // cullPlanes.
    activeCullPlaneCount_ = 0;
    for (uint32_t i = 0; i < cullPlaneCount; i++) {
        const bool unbounded = std::isinf(cullPlanes[i].w);
        // An orthographic view has no near plane to cull against.
        const bool orthographicNear = i == 0 && orthographic;
        if (!unbounded && !orthographicNear) activeCullPlanes_[activeCullPlaneCount_++] = cullPlanes[i];
    }

    // True only in the frame a key goes down; holding it does not repeat the action.
    const auto pressed = [this](uint32_t key) { return keysNow_[key] && !keysBefore_[key]; };
    if (pressed(keyTranslation)) {
        gizmoMode = 0;
        gizmoInteraction.reset();
    } else if (pressed(keyRotation)) {
        gizmoMode = 1;
        gizmoInteraction.reset();
    } else if (pressed(keyScale)) {
        gizmoMode = 2;
        gizmoInteraction.reset();
    }
    // Tested apart from the mode keys, so a mode change and this toggle can both happen in one
    // frame.
    if (pressed(keyLocal)) {
        gizmoLocal = !gizmoLocal;
        gizmoInteraction.reset();
    }
}

void DebugDrawContext::endFrame() {
    endFrameCalled_ = true;
    for (const Layer& layer : layers_) {
        for (uint32_t type = 0; type < primitiveTypeCount; type++) {
            const auto& list = layer.unsorted[type];
            if (!list.empty()) append(drawLists_, {layer.id, type, list.data(), static_cast<uint32_t>(list.size())});
        }
    }
    // A second sort in the same frame would append the sorted draw lists twice.
    if (!sortedThisFrame_) sortPrimitives();
    for (const Layer& layer : layers_) {
        if (!layer.texts.empty()) {
            append(textDrawLists_,
                   {layer.id, layer.texts.data(), static_cast<uint32_t>(layer.texts.size()), &textBuffer_});
        }
    }
}

void DebugDrawContext::sortPrimitives() {
    for (Layer& layer : layers_) {
        for (uint32_t type = 0; type < primitiveTypeCount; type++) {
            std::vector<Vertex>& list = layer.sorted[type];
            std::vector<SortRecord>& records = sortScratch_[type];
            const uint32_t perPrimitive = verticesPerPrimitive[type];
            records.clear();
            // A trailing incomplete primitive gets no record and so disappears when the list is
            // rewritten: with three vertices each, seven vertices give records at 0 and 3.
            for (uint32_t first = 0; first + perPrimitive <= list.size(); first += perPrimitive) {
                float depth = 0.0f;
                for (uint32_t i = 0; i < perPrimitive; i++) depth += squaredDistance(list[first + i], viewOrigin);
                // The mean, not the sum, keeps depths comparable between types with different
                // vertex counts. Squared distances order like plain ones, so no root is taken.
                append(records, {depth / static_cast<float>(perPrimitive), first});
            }
            // Far to near; equal depths keep no particular order.
            std::sort(records.begin(), records.end(),
                      [](const SortRecord& a, const SortRecord& b) { return a.depth > b.depth; });
            // Rewrite the list in that order, so that each type's primitives lie in drawing order.
            sortedVertexScratch_.clear();
            for (SortRecord& record : records) {
                const uint32_t first = static_cast<uint32_t>(sortedVertexScratch_.size());
                for (uint32_t i = 0; i < perPrimitive; i++) append(sortedVertexScratch_, list[record.firstVertex + i]);
                // The record now points to the primitive's place in the rewritten list, which the
                // merge below relies on.
                record.firstVertex = first;
            }
            // Swapping hands the old storage to the scratch array for reuse. Draw lists take their
            // pointers after this, once all types of the layer are final.
            list.swap(sortedVertexScratch_);
        }

        // Merge the three types far to near, one draw list per run of a type.
        std::array<size_t, primitiveTypeCount> next = {};
        const auto exhausted = [&](uint32_t type) { return next[type] >= sortScratch_[type].size(); };
        // Keeps the first primitive from being joined to a draw list that belongs to an earlier
        // layer.
        bool firstOfLayer = true;
        uint32_t currentType = triangles;
        while (!(exhausted(triangles) && exhausted(lines) && exhausted(points))) {
            while (exhausted(currentType)) currentType = (currentType + 1) % primitiveTypeCount;
            // Only a strictly greater depth takes over from the current type, so ties extend the
            // current run instead of starting a new draw list.
            uint32_t candidate = currentType;
            for (uint32_t step = 1; step < primitiveTypeCount; step++) {
                const uint32_t other = (currentType + step) % primitiveTypeCount;
                if (!exhausted(other) &&
                    sortScratch_[other][next[other]].depth > sortScratch_[candidate][next[candidate]].depth) {
                    candidate = other;
                }
            }
            const SortRecord& record = sortScratch_[candidate][next[candidate]];
            const uint32_t count = verticesPerPrimitive[candidate];
            // Extending the count is enough because consecutive records of a type are adjacent in
            // its list. Triangles at depths 9 and 4 with a line at 6 give three draw lists; with
            // the line at 2 they give two.
            if (!firstOfLayer && drawLists_.back().primitiveType == candidate) {
                drawLists_.back().vertexCount += count;
            } else {
                append(drawLists_, {layer.id, candidate, layer.sorted[candidate].data() + record.firstVertex, count});
            }
            firstOfLayer = false;
            next[candidate]++;
            currentType = candidate;
        }
    }
    sortedThisFrame_ = true;
}

}  // namespace Zorv
