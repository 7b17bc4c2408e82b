/*
 * Checks how VI registers become a framebuffer address, a pixel size and an output size, and how
 * field periods become a refresh rate. Each VI test starts from the fixture's 320 x 240 mode and
 * overwrites the registers it is about. The rate test gives a fresh history three periods per
 * case.
 */
#include "zorv/vi.h"

#include <gtest/gtest.h>

#include "vi_fixture.h"

namespace Zorv {
namespace {

VI ntsc() { return testing::ntscShowing(0x100000); }

TEST(VI, ntsc_timing_shows_320_by_240_from_one_line_before_the_origin) {
    const VI vi = ntsc();
    EXPECT_TRUE(vi.visible());
    EXPECT_EQ(vi.fbSiz(), 2);
    EXPECT_EQ(vi.fbAddress(), 0x100000u);
    const VI::Size size = vi.outputSize();
    EXPECT_EQ(size.width, 320u);
    EXPECT_EQ(size.height, 240u);
}

TEST(VI, an_interlaced_wide_image_halves_its_width_and_takes_the_full_height) {
    VI vi = ntsc();
    vi.status |= 0x40;
    vi.width = 640;
    vi.hStart = (100u << 16) | 740u;  // a span of 640
    const VI::Size size = vi.outputSize();
    EXPECT_EQ(size.width, 320u);
    EXPECT_EQ(size.height, 476u);
    // An odd field reads two lines ahead.
    vi.current = 1;
    // Two lines of 640 pixels at 2 bytes each: 2560 bytes before the origin.
    EXPECT_EQ(vi.fbAddress(), vi.origin - 2 * 640 * 2);
}

TEST(VI, a_blank_vi_shows_nothing) {
    VI vi = ntsc();
    vi.status = 0;
    EXPECT_FALSE(vi.visible());
    EXPECT_EQ(vi.fbSiz(), 0);
    EXPECT_EQ(vi.fbAddress(), vi.origin);
    // No lines, or an end before the start, shows nothing.
    for (const uint32_t vStart : {0u, (511u << 16) | 37u}) {
        // Restores the status cleared above, so that the zero size comes from vStart alone.
        vi = ntsc();
        vi.vStart = vStart;
        EXPECT_EQ(vi.outputSize().width, 0u) << std::hex << vStart;
        EXPECT_EQ(vi.outputSize().height, 0u) << std::hex << vStart;
    }
}

TEST(VIHistory, measures_the_rate_from_three_equal_field_periods) {
    struct Case {
        uint32_t periods[3];
        uint32_t rate;
    };
    // Equal periods divide 60: 2 gives 30, 3 gives 20. Uneven or zero periods give 0.
    for (const Case& c :
         {Case{{1, 1, 1}, 60}, Case{{2, 2, 2}, 30}, Case{{3, 3, 3}, 20}, Case{{2, 3, 2}, 0}, Case{{0, 0, 0}, 0}}) {
        VIHistory history;
        for (uint32_t period : c.periods) history.pushFieldPeriod(period);
        EXPECT_EQ(history.refreshRate(), c.rate) << c.periods[0] << c.periods[1] << c.periods[2];
    }
}

}  // namespace
}  // namespace Zorv
