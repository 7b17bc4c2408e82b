#pragma once

// The set-up the frame benchmarks share: a perspective camera, a viewport over 1280 x 960 and
// eight sets of 32 vertices in a grid, which the batches of a frame cycle through.

#include "geometry_scene.h"

namespace Zorv::testing {

inline constexpr uint32_t frameBatchVertices = 32;
inline constexpr uint32_t frameVertexSets = 8;

// The RDRAM address of the vertex set that batch `batch` loads.
inline uint32_t frameVertexAddress(uint32_t batch) {
    return GeometryScene::vertexAddress + (batch % frameVertexSets) * frameBatchVertices * 16;
}

// Writes the vertex sets and returns the commands that set the matrices and the viewport.
inline Commands frameSetup(GeometryScene& scene) {
    const float perspective[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1.02f, -1}, {0, 0, -20.2f, 0}};
    const float modelView[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -100, 1}};
    scene.h.rdram.writeViewport(GeometryScene::viewportAddress, {640, -480, 511}, {640, 480, 511});
    Commands commands = scene.loadMatrix(0, perspective, true);
    commands += scene.loadMatrix(1, modelView, false)[0];
    commands += gbi::f3dex2::moveMem(8, 0, GeometryScene::viewportAddress);
    for (uint32_t set = 0; set < frameVertexSets; set++) {
        std::vector<ConsoleVertex> vertices;
        for (uint32_t i = 0; i < frameBatchVertices; i++) {
            const auto x = static_cast<int16_t>(static_cast<int32_t>(i % 8) * 10 - 40 + static_cast<int32_t>(set));
            const auto y = static_cast<int16_t>(static_cast<int32_t>(i / 8) * 10 - 20);
            vertices.push_back({.x = x, .y = y, .z = 0, .s = 32, .t = 32, .r = 255, .a = 255});
        }
        scene.writeVertices(vertices, frameVertexAddress(set));
    }
    return commands;
}

// One frame: the workload and the RSP as a new frame finds them, the display list run, the last
// draw call filed.
inline void runFrame(GeometryScene& scene) {
    scene.workload().begin(0);
    scene.rsp.reset();
    scene.rdp.colorImage.changed = 1;  // a new frame opens its pair again
    scene.h.processor.processTask(GeometryScene::listAddress);
    scene.state.submitDrawCall();
}

}  // namespace Zorv::testing
