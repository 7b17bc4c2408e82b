// Right-click picking: every draw call of the workload under a point of the native picture,
// nearest first, in a popup whose entries tint their call and open it in the debugger.

#include <imgui.h>

#include <algorithm>

#include "zorv/debugger_panel.h"
#include "zorv/renderer_math.h"

namespace Zorv {
namespace {

constexpr const char* popupName = "##popupCallindices";

// One call under the point, with the key pickDrawCalls sorts by. Smaller depths come first in the
// popup.
struct Hit {
    Debugger::CallIndices call;
    float depth = 0.0f;
};

// x, y and depth of a vertex; false when the record does not hold it.
bool screenVertex(const DrawData& data, bool viewport, uint32_t position, Vector4& out) {
    // With a viewport, position selects an entry of faceIndices, which in turn names the vertex.
    // Otherwise position addresses the vertex in rectPositions directly. Both arrays hold four
    // floats per vertex.
    if (viewport) {
        if (position >= data.faceIndices.size()) return false;
        const size_t i = data.faceIndices[position];
        // Vertex 5 uses floats 20 to 23, so the array must hold at least 24.
        if (i * 4 + 4 > data.screenPositions.size()) return false;
        out = {data.screenPositions[i * 4], data.screenPositions[i * 4 + 1], data.screenPositions[i * 4 + 2], 0.0f};
        return true;
    }
    if (size_t{position} * 4 + 4 > data.rectPositions.size()) return false;
    const float* p = &data.rectPositions[size_t{position} * 4];
    out = {p[0], p[1], p[2], 0.0f};
    return true;
}

// The depth of the call's first triangle under the point, if any.
bool hitTriangles(const DrawData& data, const Projection& projection, const DrawCall& call, Vector4 point,
                  float& depth) {
    const bool viewport = projection.usesViewport();
    const uint32_t first = viewport ? call.faceIndicesStart : call.rectVertexStart;
    // Each triangle takes three consecutive positions from first on, so triangle 2 reads first + 6
    // to first + 8.
    for (uint32_t t = 0; t < call.triangleCount; t++) {
        Vector4 v[3];
        if (!screenVertex(data, viewport, first + 3 * t, v[0]) ||
            !screenVertex(data, viewport, first + 3 * t + 1, v[1]) ||
            !screenVertex(data, viewport, first + 3 * t + 2, v[2])) {
            // One vertex outside the record ends the search for the whole call, not just for this
            // triangle.
            return false;
        }
        // A degenerate triangle gives non-finite coordinates, which fail every comparison.
        const Vector4 b = Math::barycentric2D(point, v[0], v[1], v[2]);
        if (!(b.x >= 0.0f && b.y >= 0.0f && b.x + b.y <= 1.0f)) continue;
        // b.x and b.y are the weights of v[1] and v[2]. With vertex depths 0.2, 0.4 and 0.6 and
        // weights 0.5 and 0.25, z is 0.2 + 0.1 + 0.1 = 0.4.
        const float z = v[0].z + b.x * (v[1].z - v[0].z) + b.y * (v[2].z - v[0].z);
        if (z >= 0.0f && z <= 1.0f) {
            depth = z;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string drawCallLabel(const Workload& workload, const Debugger::CallIndices& call) {
    return framebufferPairName(call.framebufferPairIndex) + " - " +
           projectionName(workload, call.framebufferPairIndex, call.projectionIndex) + " - Call #" +
           std::to_string(call.callIndex);
}

// Takes a point in pixels of the native picture. It collects the hits in workload order, sorts
// them by depth and hands them to drawCallPopup through popupCallIndices.
void Debugger::pickDrawCalls(const Workload& workload, float x, float y) {
    // Rectangles are tested in integer quarter pixels, so x = 10.5 goes in as 42. Triangles use
    // the unscaled point.
    const int32_t qx = quarterPixels(x * 4.0f);
    const int32_t qy = quarterPixels(y * 4.0f);
    const float total = static_cast<float>(workload.drawCallCount);
    const Vector4 point{x, y, 0.0f, 0.0f};
    std::vector<Hit> hits;
    // Counts the calls of all pairs and projections, hits or not, so that rectangles are ranked
    // across the whole workload.
    uint32_t visited = 0;
    for (uint32_t p = 0; p < workload.framebufferPairCount; p++) {
        const FramebufferPair& pair = workload.framebufferPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            for (uint32_t c = 0; c < projection.drawCallCount; c++, visited++) {
                const DrawCall& call = projection.drawCalls[c];
                float depth = 0.0f;
                // Rectangles have no depth of their own here, so the drawing order is mapped into
                // the range the triangles use. Of four calls, the first gets 1.0 and the third
                // gets 1 - 2/4 = 0.5.
                if (projection.type == projectionTypeRectangle) {
                    // Later rectangles lie nearer.
                    if (call.rect.containsPoint(qx, qy)) hits.push_back({{p, j, c}, 1.0f - visited / total});
                } else if (hitTriangles(workload.drawData, projection, call, point, depth)) {
                    hits.push_back({{p, j, c}, depth});
                }
            }
        }
    }
    // A click that hits nothing leaves the popup list as it was.
    if (hits.empty()) return;
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth < b.depth; });
    popupCallIndices.clear();
    for (const Hit& hit : hits) {
        if (std::find(popupCallIndices.begin(), popupCallIndices.end(), hit.call) == popupCallIndices.end()) {
            popupCallIndices.push_back(hit.call);
        }
    }
    ImGui::OpenPopup(popupName);
}

bool Debugger::drawCallPopup(Workload& workload) {
    // Cleared every frame, so the mark goes away as soon as the mouse leaves the entry.
    hovered = {};
    if (ImGui::BeginPopup(popupName)) {
        for (const CallIndices& entry : popupCallIndices) {
            // Entries of an older workload may name calls this one lacks.
            if (entry.framebufferPairIndex >= workload.framebufferPairCount) continue;
            FramebufferPair& pair = workload.framebufferPairs[entry.framebufferPairIndex];
            if (entry.projectionIndex >= pair.projectionCount) continue;
            Projection& projection = pair.projections[entry.projectionIndex];
            if (entry.callIndex >= projection.drawCallCount) continue;
            const bool clicked = ImGui::Selectable(drawCallLabel(workload, entry).c_str(), false);
            if (ImGui::IsItemHovered()) {
                projection.drawCalls[entry.callIndex].highlightColor = DebuggerTint::hovered();
                hovered = entry;
            }
            if (clicked) {
                // The load and tile indices go back to -1 together with the change of call, so
                // neither carries over to the new one.
                selected = entry;
                selectedLoadIndex = -1;
                selectedTileIndex = -1;
                selectionPending = true;
                ImGui::CloseCurrentPopup();
                break;
            }
        }
        ImGui::EndPopup();
    } else {
        // The list lives only while the popup is open. pickDrawCalls fills it and opens the popup
        // in one go, so a fresh list does not end up here.
        popupCallIndices.clear();
    }
    // Returns the pending flag rather than this frame's click, so the result stays true until
    // other code clears the flag.
    return selectionPending;
}

}  // namespace Zorv
