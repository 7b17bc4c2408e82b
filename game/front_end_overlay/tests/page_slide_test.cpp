// The page strip's slide on the entry object.

#include <gtest/gtest.h>

#include "front_end_fixture.h"

namespace {

using namespace front_end_test;

// Stands in for a page controller: the slide hands over to it.
constexpr std::uint32_t controller = 0x80700000;
void page_controller(std::uint8_t*, vantor::RegisterContext*) {}

// The tests slide one page object frame by frame and watch the slide take over its callback, then
// give it back on arrival. The constructor binds the controller first, because that address
// becomes the page's callback again once the slide ends.
class PageSlide : public FrontEndTest {
protected:
    PageSlide() { bind(controller, page_controller); }

    // A page at `from` sliding towards `target` by `step` a frame, as a set-up step starts it.
    game::PageScroller start_slide(double from, double target, double step) {
        // A PageScroller is built from a memory base and an object address, so the copy returned
        // here still refers to the same page.
        const game::PageScroller page = scroller(resting_page(from, controller));
        page.set_target(target);
        page.set_step(step);
        page.set_content_offset(288);
        run_as(page.address(), start_page_slide);
        return page;
    }
};

// A distance of 288 at 16 a frame takes 18 frames: the 17th ends at 272, not yet arrived, and the
// 18th at 288. Multiples of 16 are exact in a double, so positions can be compared for equality.
TEST_F(PageSlide, a_forward_slide_takes_eighteen_frames_and_lands_exactly_on_the_target) {
    const game::PageScroller page = start_slide(0.0, 288.0, 16.0);
    EXPECT_EQ(page.callback(), game::address::run_page_slide);
    EXPECT_EQ(page.return_callback(), controller);
    for (int frame = 1; frame <= 17; ++frame) {
        rig.run_frame();
        EXPECT_EQ(page.x(), 16.0 * frame);
        EXPECT_EQ(page.arrived(), 0);
    }
    rig.run_frame();
    EXPECT_EQ(page.x(), 288.0);
    EXPECT_EQ(page.arrived(), 1);
    EXPECT_EQ(page.content_offset(), 0);
    EXPECT_EQ(page.callback(), controller);
    EXPECT_TRUE(rig.fakes.calls_to("queue_object_kill_range").empty()) << "no block was stored";
}

TEST_F(PageSlide, a_back_slide_ends_on_the_lower_target_and_removes_the_block_left_behind) {
    const game::PageScroller page = start_slide(576.0, 288.0, -16.0);
    page.set_kill_range(0x4500, 0x45FF);
    // 0x4501 lies inside the stored range and 0x4110 below it, so the arrival must remove the
    // first and spare the second.
    rig.create(game::address::empty_step, 0x4501, page.address());
    rig.create(game::address::empty_step, 0x4110, page.address());

    rig.run_frames(17);
    EXPECT_NE(rig.object_with_id(0x4501), 0u);
    rig.run_frame();
    EXPECT_EQ(page.x(), 288.0);
    EXPECT_EQ(rig.object_with_id(0x4501), 0u);
    EXPECT_NE(rig.object_with_id(0x4110), 0u);
    EXPECT_EQ(page.kill_low(), 0);
    EXPECT_EQ(rig.fakes.calls_to("queue_object_kill_range"),
              (std::vector<testsupport::RoutineCall>{{"queue_object_kill_range", {0x4500, 0x45FF}}}));
}

TEST_F(PageSlide, the_page_alpha_moves_with_the_slide_and_ends_fully_on_or_off) {
    struct AlphaCase {
        std::int16_t from;
        std::int16_t step;
        std::int16_t after_seventeen;
        std::int16_t at_the_end;
    };
    // 255 - 17 * 14 leaves 17, and the last frame ends on 0 instead of 3. Upwards, 17 * 14 gives
    // 238, and the last frame ends on 255 instead of 252. Without an alpha step, 200 stays as it
    // is.
    for (const AlphaCase c : {AlphaCase{255, -14, 17, 0}, AlphaCase{0, 14, 238, 255}, AlphaCase{200, 0, 200, 200}}) {
        const game::PageScroller page = start_slide(0.0, 288.0, 16.0);
        page.set_page_alpha(c.from);
        page.set_alpha_step(c.step);
        rig.run_frames(17);
        EXPECT_EQ(page.page_alpha(), c.after_seventeen);
        rig.run_frame();
        EXPECT_EQ(page.page_alpha(), c.at_the_end);
        EXPECT_EQ(page.alpha_step(), 0);
        // Removes this case's page before the next case creates its own.
        page.set_callback(game::address::kill_current_object);
        rig.run_frame();
    }
}

TEST_F(PageSlide, a_slide_without_a_step_never_ends) {
    const game::PageScroller page = start_slide(288.0, 576.0, 0.0);
    // Sixty frames are over three times what a normal slide of this length needs, so the end
    // depends on movement and not on elapsed time.
    rig.run_frames(60);
    EXPECT_EQ(page.callback(), game::address::run_page_slide);
    EXPECT_EQ(page.slide_counter(), 288);
    EXPECT_EQ(page.x(), 288.0);
}

}  // namespace
