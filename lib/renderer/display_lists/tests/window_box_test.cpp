// Every test here runs with "VX_BOXLOG" and "VX_KEEP_WINDOW_BOX" set, which the rectangles read
// once per process.

#include <gtest/gtest.h>

#include <cstdlib>

#include "geometry_scene.h"

#include "testsupport/environment.h"

namespace Zorv::testing {
namespace {

// Initialized before main runs the tests, so both variables are in place before the first
// rectangle reads them.
const bool set = testsupport::set_environment("VX_BOXLOG", "1") && testsupport::set_environment("VX_KEEP_WINDOW_BOX", "1");

TEST(WindowBox, a_kept_window_box_is_drawn_and_the_first_fifty_are_logged) {
    ASSERT_TRUE(set);
    GeometryScene scene{GBIFamily::F3DEX2};
    scene.h.port.viewFlag = true;
    scene.h.rdram.write32(0xE8810, 0xCAFE0001);
    ::testing::internal::CaptureStderr();
    // The log prints the primitive colour's bytes over 255: 0x80 is 128 / 255 = 0.502, 0x40 is
    // 0.251.
    Commands commands = {gbi::rdp::setCombine(0x121824, 0xFF33FFFF), gbi::rdp::setPrimColor(0, 0, 0xFF800040)};
    // One more than the log's limit of fifty: the last must still be drawn but not logged.
    commands.insert(commands.end(), 51, gbi::rdp::fillRect(64, 64, 1215, 895));
    scene.run(commands);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(scene.drawCalls().size(), 51u);
    size_t lines = 0;
    for (size_t at = err.find("[windowbox] "); at != std::string::npos; at = err.find("[windowbox] ", at + 1)) lines++;
    EXPECT_EQ(lines, 50u);
    // Without a newline, npos + 1 wraps to 0 and the empty string fails the comparison.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1),
              "[windowbox] m=CAFE0001 s2d=0 tex=0 cyc=0 omL=00000000 omH=00000000 cc=FC121824 FF33FFFF prim 1.000 "
              "0.502 0.000 0.251\n");
}

}  // namespace
}  // namespace Zorv::testing
