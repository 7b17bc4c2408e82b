// The page slide, in address order: the entry object's step that moves the page strip by one
// page, and its start.

#include "front_end.h"
#include "vantor/console_math.h"

namespace {

using namespace game;

// The page alpha moves with the slide and stays within 0..255.
std::int16_t step_page_alpha(const PageScroller& page) {
    std::int32_t alpha = page.page_alpha() + page.alpha_step();
    if (alpha >= 256) {
        alpha = 255;
    }
    if (alpha < 0) {
        alpha = 0;
    }
    return static_cast<std::int16_t>(alpha);
}

}  // namespace

// Slides the page strip one step; at the end it stands on the target, removes the page left
// behind and hands over to the page's controller.
GAME_FUNCTION(run_page_slide) {
    using namespace game;
    const auto page = front_end::self<PageScroller>(rdram);
    const double step = page.step();
    // Either way the remaining distance falls by the step's size.
    const double counter = page.slide_counter();
    page.set_slide_counter(vantor::trunc_to_s32(step > 0.0 ? counter - step : counter + step));
    page.set_page_alpha(step_page_alpha(page));
    const std::int32_t moved = vantor::trunc_to_s32(step);
    page.set_content_offset(static_cast<std::int32_t>(static_cast<std::uint32_t>(page.content_offset()) -
                                                      static_cast<std::uint32_t>(moved)));
    if (page.slide_counter() > 0) {
        page.set_x(page.x() + step);
        return;
    }
    page.set_x(page.target());
    page.set_arrived(1);
    if (page.kill_low() != 0) {
        call(rdram, ctx, address::queue_object_kill_range, page.kill_low(), page.kill_high());
        page.clear_kill_range();
    }
    if (page.alpha_step() > 0) {
        page.set_page_alpha(255);
    } else if (page.alpha_step() < 0) {
        page.set_page_alpha(0);
    }
    page.set_alpha_step(0);
    page.set_callback(page.return_callback());
}

// Starts a page slide from a page set-up step; the slide returns to the controller that the
// set-up has just installed.
GAME_FUNCTION(start_page_slide) {
    using namespace game;
    front_end::self<PageScroller>(rdram).set_slide_counter(PageScroller::slide_distance);
    call(rdram, ctx, address::set_object_step, address::run_page_slide, 0u);
}
