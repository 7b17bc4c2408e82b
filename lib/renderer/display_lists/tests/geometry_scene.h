#pragma once

// A scene for the geometry tests: a family installed, a colour image, and RDRAM places for the
// display list, matrices, viewports, lights and vertices; commands run as one task each.

#include <cstdint>
#include <vector>

#include "testsupport/display_list_harness.h"
#include "zorv/rdp.h"
#include "zorv/rsp.h"

namespace Zorv::testing {

namespace gbi = testsupport::gbi;
using testsupport::ConsoleVertex;
using Commands = gbi::Commands;

inline constexpr float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

struct GeometryScene {
    static constexpr uint32_t listAddress = 0x1000;
    static constexpr uint32_t matrixAddress = 0x10000;  // room for 16 matrices
    static constexpr uint32_t viewportAddress = 0x11000;
    static constexpr uint32_t lightAddress = 0x12000;
    static constexpr uint32_t vertexAddress = 0x20000;
    static constexpr uint32_t colorImageAddress = 0x100000;

    explicit GeometryScene(GBIFamily family) {
        h.useFamily(family);
        h.state.rdp->setColorImage(0, 2, 320, colorImageAddress);
    }

    bool f3dex2() const {
        const GBIFamily family = h.processor.currentGBI->family;
        return family == GBIFamily::F3DEX2 || family == GBIFamily::F3DZEX2 || family == GBIFamily::S2DEX2 ||
               family == GBIFamily::L3DEX2;
    }

    // The commands, then the end of the display list.
    void run(Commands commands) {
        commands.push_back(f3dex2() ? gbi::f3dex2::endDisplayList() : gbi::f3d::endDisplayList());
        h.run(listAddress, commands);
    }

    // The n-th matrix place, holding m.
    uint32_t matrix(uint32_t n, const float (&m)[4][4]) {
        const uint32_t address = matrixAddress + 64 * n;
        h.rdram.writeFixedMatrix(address, m);
        return address;
    }
    // The family's G_MTX loading the n-th place, without a push.
    gbi::Commands loadMatrix(uint32_t n, const float (&m)[4][4], bool projection) {
        const uint32_t address = matrix(n, m);
        if (f3dex2()) return {gbi::f3dex2::matrix(address, (projection ? 4u : 0u) | 2u | 1u)};
        return {gbi::f3d::matrix(address, (projection ? 1u : 0u) | 2u)};
    }
    // Identity projection, the modelview given, and a viewport that maps x and y onto pixels
    // unchanged (y flipped).
    Commands transforms(const float (&modelView)[4][4] = identity) {
        h.rdram.writeViewport(viewportAddress, {4, 4, 1024}, {0, 0, 0});
        Commands commands = loadMatrix(0, identity, true);
        commands += loadMatrix(1, modelView, false)[0];
        commands += f3dex2() ? gbi::f3dex2::moveMem(8, 0, viewportAddress) : gbi::f3d::moveMem(0x80, viewportAddress);
        return commands;
    }
    // Vertices written in a row from the vertex place.
    void writeVertices(const std::vector<ConsoleVertex>& vertices, uint32_t address = vertexAddress) {
        for (size_t i = 0; i < vertices.size(); i++)
            h.rdram.writeVertex(address + 16 * static_cast<uint32_t>(i), vertices[i]);
    }
    gbi::Commands loadVertices(uint32_t count, uint32_t first, uint32_t address = vertexAddress) {
        if (f3dex2()) return {gbi::f3dex2::vertex(count, first, address)};
        return {gbi::f3d::vertex(count, first, address)};
    }

    Workload& workload() { return h.workload(); }
    DrawData& data() { return h.workload().drawData; }
    FramebufferPair& pair() { return h.workload().framebufferPairs[h.workload().currentFramebufferPairIndex()]; }
    // The pending draw call filed, then the draw calls of the pair, across its projections.
    std::vector<DrawCall> drawCalls() {
        h.state.submitDrawCall();
        std::vector<DrawCall> calls;
        for (uint32_t p = 0; p < pair().projectionCount; p++) {
            const Projection& projection = pair().projections[p];
            calls.insert(calls.end(), projection.drawCalls.begin(),
                         projection.drawCalls.begin() + projection.drawCallCount);
        }
        return calls;
    }

    testsupport::DisplayListHarness h;
    State& state = h.state;
    RSP& rsp = *h.state.rsp;
    RDP& rdp = *h.state.rdp;
};

}  // namespace Zorv::testing
