/*
 * Drives a debug drawing context through its frame cycle and checks what each end of the frame
 * does. beginFrame takes the inputs set on the context (keys, cull planes, view direction) and
 * derives the gizmo state, the active planes and a unit direction from them. Primitives then go
 * into the layers, and endFrame turns them into draw lists, which are read only after it. Key
 * handling depends on the frame before, so the order and number of beginFrame calls matter in
 * these tests.
 */
#include "zorv/debug_draw_context.h"

#include <gtest/gtest.h>

#include <cmath>

#include "allocation_counter.h"

namespace Zorv {
namespace {

using Vertex = DebugDrawContext::Vertex;

// The checks look only at positions; the last two members are the same for each vertex.
Vertex at(float x, float y, float z) { return {x, y, z, 1.0f, 0xFFFFFFFF}; }

TEST(DebugDrawContext, AFrameWithoutPrimitivesGivesNoListsAndAllocatesNothing) {
    DebugDrawContext context;
    // One whole frame runs with the extra layer before counting starts, so whatever is allocated
    // on first use stays out of the count.
    context.pushLayer(7);
    context.beginFrame();
    context.endFrame();

    const uint64_t before = testing::allocationCount();
    for (int frame = 0; frame < 3; frame++) {
        context.beginFrame();
        context.endFrame();
    }
    EXPECT_EQ(testing::allocationCount(), before);
    EXPECT_TRUE(context.drawLists().empty());
    EXPECT_TRUE(context.textDrawLists().empty());
    EXPECT_TRUE(context.endFrameCalled());
}

TEST(DebugDrawContext, ALayerIsCreatedOnceAndMadeCurrentByItsId) {
    DebugDrawContext context;
    ASSERT_EQ(context.layers().size(), 1u);
    context.pushLayer(5);
    // Id 0 already belongs to the layer a new context starts with, so this selects it and adds
    // nothing. The current layer is given as an index: id 5 sits at index 1.
    context.pushLayer(0);
    ASSERT_EQ(context.layers().size(), 2u);
    EXPECT_EQ(context.layers()[1].id, 5u);
    EXPECT_EQ(context.currentLayerIndex(), 0u);
    // A context built locally does not take over the shared current pointer.
    EXPECT_EQ(DebugDrawContext::current, &DebugDrawContext::defaultContext);
}

TEST(DebugDrawContext, GizmoKeysActWhenPressedNotWhileHeld) {
    DebugDrawContext context;
    context.gizmoMode = 2;
    context.keyDown[DebugDrawContext::keyTranslation] = true;
    context.beginFrame();
    EXPECT_EQ(context.gizmoMode, 0);
    EXPECT_EQ(context.gizmoInteraction.hotDepth, FLT_MAX);

    // The translation key is still down from the frame before, so it counts as held and the mode
    // set here by hand must survive both frames. The active id survives too, whereas hotDepth was
    // reset to FLT_MAX by beginFrame.
    context.gizmoMode = 1;
    context.gizmoInteraction.activeId = 9;
    context.beginFrame();
    context.beginFrame();
    EXPECT_EQ(context.gizmoMode, 1);
    EXPECT_EQ(context.gizmoInteraction.activeId, 9u);

    // Rotation wins over scale pressed in the same frame; local space toggles beside it.
    context.keyDown = {false, true, true, true, false};
    context.beginFrame();
    EXPECT_EQ(context.gizmoMode, 1);
    EXPECT_TRUE(context.gizmoLocal);
    // A frame with the keys up is needed here; without it scale and local would still count as
    // held, and neither would act.
    context.keyDown = {};
    context.beginFrame();
    context.keyDown[DebugDrawContext::keyScale] = true;
    context.keyDown[DebugDrawContext::keyLocal] = true;
    context.beginFrame();
    EXPECT_EQ(context.gizmoMode, 2);
    EXPECT_FALSE(context.gizmoLocal);
}

TEST(DebugDrawContext, CullPlanesWithAFiniteDistanceAreKeptAndTheNearOneOnlyInPerspective) {
    DebugDrawContext context;
    context.beginFrame();
    EXPECT_TRUE(context.activeCullPlanes().empty());

    context.cullPlanes[0] = {0.0f, 0.0f, 1.0f, 2.0f};
    context.cullPlanes[3] = {1.0f, 0.0f, 0.0f, -4.0f};
    // An infinite distance marks a plane as unused, so of the three set here just 0 and 3 become
    // active, in index order. Plane 0 is the near one, which an orthographic view drops.
    context.cullPlanes[5] = {1.0f, 0.0f, 0.0f, -INFINITY};
    context.beginFrame();
    ASSERT_EQ(context.activeCullPlanes().size(), 2u);
    EXPECT_EQ(context.activeCullPlanes()[0], context.cullPlanes[0]);
    EXPECT_EQ(context.activeCullPlanes()[1], context.cullPlanes[3]);

    context.orthographic = true;
    context.beginFrame();
    ASSERT_EQ(context.activeCullPlanes().size(), 1u);
    EXPECT_EQ(context.activeCullPlanes()[0], context.cullPlanes[3]);
}

TEST(DebugDrawContext, TheViewDirectionIsMadeUnitLength) {
    DebugDrawContext context;
    // A direction that was never set comes out as NaN, not as zero or some default axis.
    context.beginFrame();
    EXPECT_TRUE(std::isnan(context.viewDirection.x));

    // The length is sqrt(9 + 16) = 5, which gives 3/5 and 4/5.
    context.viewDirection = {0.0f, 3.0f, 4.0f};
    context.beginFrame();
    EXPECT_FLOAT_EQ(context.viewDirection.y, 0.6f);
    EXPECT_FLOAT_EQ(context.viewDirection.z, 0.8f);
}

TEST(DebugDrawContext, SortedPrimitivesAreDrawnFarToNearInRunsOfOneType) {
    DebugDrawContext context;
    context.pushLayer(3);
    context.beginFrame();
    // Layer 0: an unsorted point and, sorted, a near and a far triangle and a line between them.
    DebugDrawContext::Layer& layer = context.layers()[0];
    layer.unsorted[DebugDrawContext::points] = {at(0, 0, 1)};
    // Depth is the mean of the squared vertex distances: 1 for the near triangle, 100 for the far
    // one and (16 + 36) / 2 = 26 for the line. The line falls between the triangles and splits
    // them into two lists.
    layer.sorted[DebugDrawContext::triangles] = {at(0, 0, 1),  at(0, 0, 1),  at(0, 0, 1),
                                                 at(0, 0, 10), at(0, 0, 10), at(0, 0, 10)};
    layer.sorted[DebugDrawContext::lines] = {at(0, 0, 4), at(0, 0, 6)};
    // Layer 3: two points, the near one first.
    context.layers()[1].sorted[DebugDrawContext::points] = {at(1, 0, 0), at(2, 0, 0)};
    context.endFrame();

    struct Expected {
        uint32_t layer;
        uint32_t type;
        uint32_t count;
        float firstZ;
        float firstX;
    };
    const Expected expected[] = {
        {0, DebugDrawContext::points, 1, 1.0f, 0.0f},      // unsorted lists come first
        {0, DebugDrawContext::triangles, 3, 10.0f, 0.0f},  // the far triangle
        {0, DebugDrawContext::lines, 2, 4.0f, 0.0f},       // depth 26, between the two
        {0, DebugDrawContext::triangles, 3, 1.0f, 0.0f},
        {3, DebugDrawContext::points, 2, 0.0f, 2.0f},  // one run, the far point first
    };
    const auto& lists = context.drawLists();
    ASSERT_EQ(lists.size(), std::size(expected));
    for (size_t i = 0; i < lists.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lists[i].layerId, expected[i].layer);
        EXPECT_EQ(lists[i].primitiveType, expected[i].type);
        EXPECT_EQ(lists[i].vertexCount, expected[i].count);
        EXPECT_EQ(lists[i].vertices[0].z, expected[i].firstZ);
        EXPECT_EQ(lists[i].vertices[0].x, expected[i].firstX);
    }
    EXPECT_EQ(lists[4].vertices[1].x, 1.0f);
}

}  // namespace
}  // namespace Zorv
