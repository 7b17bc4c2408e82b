/*
 * Pins down a rectangle whose edges are integers in quarter pixels, so 41 means 10.25 pixels. A
 * rectangle with crossed edges counts as null, and merging, intersecting and scaling are checked
 * for that case as well as for ordinary ones. Scaling builds on the same outward rounding to whole
 * pixels that the edge tests check.
 */
#include "zorv/fixed_rect.h"

#include <gtest/gtest.h>

#include <ostream>

namespace Zorv {

// GoogleTest finds this through the argument's namespace, so it must stay out of the unnamed one
// below.
void PrintTo(const FixedRect& r, std::ostream* out) {
    *out << "(" << r.ulx << ", " << r.uly << ", " << r.lrx << ", " << r.lry << ")";
}

namespace {

// With the upper-left at the largest int and the lower-right at the smallest, a merge by minimum
// and maximum yields the other rectangle unchanged.
const FixedRect nullRect(2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1);

TEST(FixedRect, the_null_rectangle_is_null_and_empty_and_zero_width_is_only_empty) {
    EXPECT_EQ(FixedRect(), nullRect);
    EXPECT_TRUE(nullRect.isNull());
    EXPECT_TRUE(nullRect.isEmpty());
    EXPECT_FALSE(FixedRect(0, 0, 0, 10).isNull());
    EXPECT_TRUE(FixedRect(0, 0, 0, 10).isEmpty());
    EXPECT_FALSE(FixedRect(0, 0, 1, 1).isEmpty());

    FixedRect r(1, 2, 3, 4);
    EXPECT_EQ(r.reset(), nullRect);
    EXPECT_EQ(r, nullRect);
}

TEST(FixedRect, merging_into_the_null_rectangle_gives_the_other) {
    FixedRect r;
    r.merge({4, 8, 40, 80});
    EXPECT_EQ(r, FixedRect(4, 8, 40, 80));
    r.merge({-4, 12, 20, 100});
    EXPECT_EQ(r, FixedRect(-4, 8, 40, 100));
}

TEST(FixedRect, intersections) {
    // The larger upper-left and the smaller lower-right are kept, here 80 and 40. Crossed edges
    // make the result null; it need not equal nullRect.
    const FixedRect apart = FixedRect(0, 0, 40, 40).intersection({80, 80, 120, 120});
    EXPECT_EQ(apart, FixedRect(80, 80, 40, 40));
    EXPECT_TRUE(apart.isNull());
    EXPECT_EQ(FixedRect(0, 0, 40, 40).intersection({20, 10, 60, 30}), FixedRect(20, 10, 40, 30));
    EXPECT_EQ(FixedRect(0, 0, 40, 40).intersection(FixedRect()), nullRect);
    EXPECT_EQ(FixedRect().intersection({0, 0, 40, 40}), nullRect);
}

TEST(FixedRect, containment_includes_both_edges) {
    const FixedRect r(4, 8, 40, 80);
    EXPECT_TRUE(r.containsPoint(40, 80));
    EXPECT_TRUE(r.containsPoint(4, 8));
    EXPECT_FALSE(r.containsPoint(41, 80));
    EXPECT_FALSE(r.containsPoint(3, 8));
    EXPECT_FALSE(nullRect.containsPoint(0, 0));
    EXPECT_TRUE(r.contains({4, 8, 40, 80}));
    EXPECT_FALSE(r.contains({4, 8, 41, 80}));
}

TEST(FixedRect, edges_round_down_or_up_to_whole_pixels) {
    struct Case {
        int32_t edge;
        int32_t down;
        int32_t up;
    };
    // -5 is -1.25 pixels: down gives -2, where plain integer division would give -1.
    const Case cases[] = {{41, 10, 11}, {40, 10, 10}, {-1, -1, 0}, {-4, -1, -1}, {-5, -2, -1}, {0, 0, 0}};
    for (const Case& c : cases) {
        const FixedRect r(c.edge, c.edge, c.edge, c.edge);
        EXPECT_EQ(r.right(false), c.down) << c.edge;
        EXPECT_EQ(r.right(true), c.up) << c.edge;
        EXPECT_EQ(r.left(false), c.down) << c.edge;
        EXPECT_EQ(r.top(true), c.up) << c.edge;
        EXPECT_EQ(r.bottom(false), c.down) << c.edge;
    }
    // The pixels a rectangle touches: upper-left rounded down, lower-right up.
    const FixedRect r(2, 5, 41, 18);
    // The left edge 2 goes down to pixel 0 and the right edge 41 up to 11.
    EXPECT_EQ(r.width(false, true), 11);
    EXPECT_EQ(r.height(false, true), 4);
    EXPECT_EQ(r.width(true, false), 9);
    // Rounding up the null rectangle's edges must not overflow.
    EXPECT_EQ(nullRect.left(true), 536870912);
}

TEST(FixedRect, scaling_grows_to_whole_pixels_and_rounds_outwards) {
    EXPECT_EQ(FixedRect(1, 1, 5, 5).scaled(2.0f, 2.0f), FixedRect(0, 0, 16, 16));
    // Edges go out to whole pixels before the scale and again after it: x from 4 to 12 is pixels 1
    // to 3, times 1.5 is 1.5 to 4.5, out to 1 and 5, stored as 4 and 20.
    EXPECT_EQ(FixedRect(4, 8, 12, 13).scaled(1.5f, 0.5f), FixedRect(4, 4, 20, 8));
    EXPECT_EQ(FixedRect(-6, 0, 4, 4).scaled(3.0f, 1.0f), FixedRect(-24, 0, 12, 4));
    EXPECT_TRUE(FixedRect().scaled(2.0f, 2.0f).isNull());
}

}  // namespace
}  // namespace Zorv
