// The direction routine on a 1-degree tangent table: the axes, the quadrants, the end of the
// search; the absolute value beside it; and the draw-list dump that prints nothing.

#include <bit>
#include <cmath>
#include <limits>

#include "view_fixture.h"

namespace {

// Checks the tangent-table angle search, the absolute-value routine and the draw-list dump by
// loading registers and memory and reading back what the routines leave. The fixture passes two
// doubles in f12 and f14 and takes the angle from f0 as a single. The dump test instead binds a
// recorder in place of the debug print, and empties its global logs before the call.
class Direction : public view_test::ViewTest {
protected:
    float direction(double a, double b) {
        ctx.f12.d = a;
        ctx.f14.d = b;
        call(atan2_degrees);
        return ctx.f0.fl;
    }
};

TEST_F(Direction, axes_and_quadrants_follow_the_game_s_convention) {
    // The search picks the first entry whose tangent reaches |a / b|, so angles round up to whole
    // degrees, and the signs then choose the quadrant: for (3, -1) the ratio 3 gives 72 and the
    // result is 180 - 72 = 108.
    const struct {
        double a, b;
        float degrees;
    } cases[] = {
        {0, 0, 90},   {1, 0, 90},    {-1, 0, 270}, {0, 1, 0},  {0, -1, 180},      {-0.0, 0, 90}, {1, 1, 45},
        {1, -1, 135}, {-1, -1, 225}, {-1, 1, 315}, {1, 2, 27}, {3, -1, 180 - 72}, {1e-9, 1, 1},  {-2, 1e-9, 270},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(direction(c.a, c.b), c.degrees) << c.a << ", " << c.b;
    }
}

TEST_F(Direction, a_ratio_exactly_at_a_tangent_gives_that_entry) {
    const float tangent_30 = rdram.read_f32(game::tangent_table_80066980 + 8 * 30 + 4);
    EXPECT_EQ(direction(tangent_30, 1.0), 30.0f);
    EXPECT_EQ(direction(std::nextafter(tangent_30, 1.0f), 1.0), 31.0f);
}

TEST_F(Direction, the_search_stops_at_the_first_angle_not_below_the_limit) {
    // An entry past the limit that any ratio would reach.
    rdram.write_f32(game::tangent_table_80066980 + 8 * 91, 91.0f);
    // The infinite tangent makes entry 91 match any ratio, so a search that ran past 90 degrees
    // would return 91 here.
    rdram.write_f32(game::tangent_table_80066980 + 8 * 91 + 4, std::numeric_limits<float>::infinity());
    EXPECT_EQ(direction(1e30, 1.0), 90.0f);
    game::tangent_search_limit_f64_800AA658.set(base(), 60.0);
    EXPECT_EQ(direction(1e30, 1.0), 60.0f) << "the first entry not below the limit, not the last below it";
    EXPECT_EQ(direction(0.5, 1.0), 27.0f) << "ratios below the limit's tangent are unchanged";
    game::tangent_search_limit_f64_800AA658.set(base(), 0.0);
    EXPECT_EQ(direction(1.0, -1.0), 180.0f) << "no search: entry 0";
}

TEST_F(Direction, the_absolute_value_keeps_zeros_and_nan_as_they_are) {
    const double nan = std::bit_cast<double>(0x7FF8000000000123ull);
    const struct { double in, out; } cases[] = {{-2.5, 2.5}, {2.5, 2.5}, {-0.0, -0.0}, {0.0, 0.0}, {nan, nan}};
    for (const auto& c : cases) {
        ctx.f12.d = c.in;
        call(abs_double);
        // Bit patterns are compared because 0.0 == -0.0 holds and NaN equals nothing: comparing
        // values would miss a lost sign and reject a kept NaN.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(ctx.f0.d), std::bit_cast<std::uint64_t>(c.out)) << c.in;
    }
}

testsupport::CallLog debug_prints;
std::vector<std::uint32_t> debug_fifth_words;

void record_debug_print(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    debug_prints.record(ctx);
    // The fifth argument lies on the stack at sp + 0x10, above the room kept for the four register
    // arguments.
    debug_fifth_words.push_back(vantor::read_u32(rdram, static_cast<std::uint32_t>(ctx->r29) + 0x10));
}

TEST_F(Direction, the_draw_list_dump_hands_each_drawn_object_to_the_debug_print) {
    debug_prints = {};
    debug_fifth_words.clear();
    bind(game::address::debug_printf_stub, record_debug_print);
    constexpr std::uint32_t first = 0x80270000, second = 0x80270040;
    constexpr std::uint32_t car = 0x80271000, wheel = 0x80271200;
    game::frame_handover_u8_8011A595.set(base(), 0x81);  // buffer 1 is drawn, and bit 7 is set
    rdram.write_u32(game::object_draw_lists_800F5DD8 + 120 + 0x70, first);
    rdram.write_u32(first, second);
    rdram.write_u32(first + 4, car);
    rdram.write_u32(second, 0);
    rdram.write_u32(second + 4, wheel);
    // The columns go to +0x5C, +0x64 and +0x60, the order in which the dump passes them. Ties
    // round to even, so 2.5 becomes 2 and 3.5 becomes 4, while -1.2 becomes -1, seen as
    // 0xFFFFFFFF.
    const float angles[][3] = {{2.5f, 3.5f, -1.2f}, {0.0f, 359.6f, 90.0f}};
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::uint32_t object = i == 0 ? car : wheel;
        rdram.write_f32(object + 0x5C, angles[i][0]);
        rdram.write_f32(object + 0x64, angles[i][1]);
        rdram.write_f32(object + 0x60, angles[i][2]);
    }
    call(print_debug_table);
    ASSERT_EQ(debug_prints.calls.size(), 2u);
    EXPECT_EQ(debug_prints.calls[0], (std::array<std::uint32_t, 4>{car + 0x26, car, 2, 4}));
    EXPECT_EQ(debug_prints.calls[1], (std::array<std::uint32_t, 4>{wheel + 0x26, wheel, 0, 360}));
    EXPECT_EQ(debug_fifth_words, (std::vector<std::uint32_t>{0xFFFFFFFF, 90}));
}

}  // namespace
