// The time texts: whole minutes, seconds and thousandths of an unsigned count of milliseconds,
// whatever the rounding mode, and the zero-time text for 0.

#include <gtest/gtest.h>

#include "presentation_fixture.h"
#include "vantor/console_math.h"

namespace {

using namespace presentation_test;

constexpr std::uint32_t buffer = 0x80300000;

class TimeTexts : public PresentationTest {};

// Sets a rounding mode for the test's scope.
class RoundingMode {
public:
    explicit RoundingMode(std::uint32_t mode) { vantor::set_fp_rounding_mode(mode); }
    ~RoundingMode() { vantor::set_fp_rounding_mode(0); }
};

TEST_F(TimeTexts, a_time_splits_into_whole_minutes_seconds_and_thousandths_in_any_rounding_mode) {
    testsupport::RecordingFakes fakes{rdram};
    fakes.bind(game::address::game_sprintf, "sprintf");
    struct Case {
        std::uint32_t milliseconds, minutes, seconds, thousandths;
    };
    const Case cases[] = {
        {1, 0, 0, 1},
        {59999, 0, 59, 999},
        {60000, 1, 0, 0},
        {0x80000000u, 35791, 23, 648},  // bit 31 set: still a positive time
        {4294967295u, 71582, 47, 295},
    };
    const RoundingMode upward{2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        call(format_time_text, {c.milliseconds, buffer});
        const testsupport::RecordedCall& printed = fakes.calls.back();
        EXPECT_EQ(printed.a[0], buffer);
        EXPECT_EQ(printed.a[1], game::time_format_800AAAB0);
        EXPECT_EQ(printed.a[2], c.minutes);
        EXPECT_EQ(printed.a[3], c.seconds);
        EXPECT_EQ(printed.stack[0], c.thousandths);
        EXPECT_EQ(vantor::get_fp_rounding_mode(), 2u);
    }
}

TEST_F(TimeTexts, zero_is_the_zero_time_text_unless_formatted_as_a_time) {
    EXPECT_EQ(call(format_time_text, {0u, buffer}), std::string(zero_time).size());
    EXPECT_EQ(rdram.read_string(buffer), zero_time);
    EXPECT_EQ(call(format_minutes_seconds_thousandths, {0u, buffer}), 8u);
    EXPECT_EQ(rdram.read_string(buffer), "0:00.000");
    call(format_time_text, {83456u, buffer});
    EXPECT_EQ(rdram.read_string(buffer), "1:23.456");
}

}  // namespace
