#pragma once

// Synthetic workloads for the frame matching tests and benchmarks: a few world transforms with
// their vertices, draw calls and tiles under one camera.

#include <cmath>
#include <initializer_list>

#include "zorv/workload.h"

namespace Zorv::testing {

inline Matrix4x4 translated(float x, float y = 0.0f, float z = 0.0f) {
    Matrix4x4 m = Matrix4x4::identity();
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return m;
}

// About the y axis, by degrees.
inline Matrix4x4 turned(float degrees) {
    const float a = degrees * 3.14159265358979f / 180.0f;
    Matrix4x4 m = Matrix4x4::identity();
    m[0][0] = std::cos(a);
    m[0][2] = -std::sin(a);
    m[2][0] = std::sin(a);
    m[2][2] = std::cos(a);
    return m;
}

inline TransformGroup group(uint32_t id, uint8_t order = 0) {
    TransformGroup g;
    g.id = id;
    g.order = order;
    return g;
}

// One workload being filled: a pair with one projection whose camera is transform index 0.
class WorkloadBuilder {
public:
    WorkloadBuilder(Workload& workload, uint32_t projectionType = projectionTypePerspective) : w(workload) {
        w.begin(0);
        w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        w.framebufferPairs[0].addProjection(0, projectionType);
    }

    uint32_t addGroup(const TransformGroup& g) {
        w.drawData.transformGroups.push_back(g);
        return static_cast<uint32_t>(w.drawData.transformGroups.size() - 1);
    }

    // A world transform with `vertices` vertices at the given positions and texcoords.
    uint32_t addWorld(const Matrix4x4& m, uint32_t groupIndex, std::initializer_list<float> positions = {},
                      std::initializer_list<float> texcoords = {}) {
        DrawData& d = w.drawData;
        const uint32_t t = static_cast<uint32_t>(d.worldTransforms.size());
        d.worldTransforms.push_back(m);
        d.worldGroupIndices.push_back(groupIndex);
        d.worldFirstVertexIndices.push_back(static_cast<uint32_t>(d.worldIndices.size()));
        const size_t vertices = positions.size() / 3;
        d.positions.insert(d.positions.end(), positions);
        d.texcoords.insert(d.texcoords.end(), texcoords);
        d.texcoords.resize(d.positions.size() / 3 * 2);
        d.positionVelocities.resize(d.positions.size());
        d.texcoordVelocities.resize(d.texcoords.size());
        d.worldIndices.insert(d.worldIndices.end(), vertices, static_cast<uint16_t>(t));
        d.lookAtIndices.insert(d.lookAtIndices.end(), vertices, 0);
        return t;
    }

    // A draw call over world transforms [first, last] of the projection.
    DrawCall& addDrawCall(uint32_t first, uint32_t last, uint32_t triangles = 1) {
        DrawCall call;
        call.minWorldIndex = static_cast<uint16_t>(first);
        call.maxWorldIndex = static_cast<uint16_t>(last);
        call.triangleCount = triangles;
        projection().addDrawCall(call);
        return projection().drawCalls[projection().drawCallCount - 1];
    }

    void setCamera(const Matrix4x4& view, const Matrix4x4& projectionMatrix = Matrix4x4::identity()) {
        w.drawData.viewTransforms[0] = view;
        w.drawData.projTransforms[0] = projectionMatrix;
        w.drawData.viewProjTransforms[0] = view * projectionMatrix;
    }

    Projection& projection() { return w.framebufferPairs[0].projections[0]; }

    Workload& w;
};

}  // namespace Zorv::testing
