// Every test here runs with "VX_NO_SHADOW_FIX" set, which the draw-call state reads once per
// process.

#include <gtest/gtest.h>

#include <cstdlib>

#include "testsupport/display_list_harness.h"
#include "testsupport/environment.h"
#include "zorv/rdp.h"

namespace Zorv {
namespace {

// Set while namespace-scope objects are initialised, so before main runs a test body; a call
// inside a test could come after the process's single read. The result is kept for the test to
// assert.
const bool disabled = testsupport::set_environment("VX_NO_SHADOW_FIX", "1");

// The pair and projection are added by hand because no display list runs here, and the submitted
// call is then read from that projection. Tile coordinates are in quarter texels, so 47 * 4 ends a
// 48-texel side. Only the first combine word and the low other-mode word are compared with what
// was set.
TEST(NoShadowFix, the_shadow_blob_is_submitted_as_the_game_drew_it) {
    ASSERT_TRUE(disabled);
    testsupport::DisplayListHarness h;
    State& state = h.state;
    h.workload().addFramebufferPair(0x100000, 0, 2, 320, 0);
    h.workload().framebufferPairs[0].addProjection(0, projectionTypePerspective);
    state.rdp->setCombine(0xFC127E24, 0xFFFFF3F9);
    state.rdp->setOtherMode(0, 0x00553078);
    state.rdp->setTile(0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    state.rdp->setTileSize(0, 0, 0, 47 * 4, 47 * 4);
    state.drawCall.textureOn = 1;
    state.updateDrawCall();
    state.drawCall.triangleCount = 1;
    state.submitDrawCall();
    const DrawCall& submitted = h.workload().framebufferPairs[0].projections[0].drawCalls[0];
    EXPECT_EQ(submitted.ccL, 0xFC127E24u);
    EXPECT_EQ(submitted.omL, 0x00553078u);
}

}  // namespace
}  // namespace Zorv
