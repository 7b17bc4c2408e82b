/*
 * Checks how a display's frequency becomes a rate: interlaced modes are doubled first, so 29 gives
 * 58 and not 60, and then a rate ending in nine goes up by one.
 */
#include <gtest/gtest.h>

#include "zorv/application_window.h"

namespace Zorv {
namespace {

TEST(ApplicationWindow, display_rates_round_nine_up_and_count_interlaced_fields) {
    struct Case {
        uint32_t frequency;
        bool interlaced;
        uint32_t rate;
    };
    const Case cases[] = {{59, false, 60}, {143, false, 143}, {30, true, 60}, {119, false, 120},
                          {0, false, 0},   {60, false, 60},   {29, true, 58}, {75, false, 75}};
    for (const Case& c : cases) {
        EXPECT_EQ(ApplicationWindow::displayRate(c.frequency, c.interlaced), c.rate) << c.frequency;
    }
}

}  // namespace
}  // namespace Zorv
