// The time texts of every race screen and record: a count of milliseconds as minutes, seconds and
// thousandths, or the zero-time text.

#include "presentation_steps.h"

namespace {

using namespace game;
using namespace game::presentation;

// An unsigned word as a double: the signed conversion, with 2^32 added when bit 31 is set.
double unsigned_to_double(std::uint32_t value) {
    const double converted = static_cast<std::int32_t>(value);
    return static_cast<std::int32_t>(value) < 0 ? converted + 4294967296.0 : converted;
}

// A truncating conversion to an unsigned word as the game makes it: a negative result is all ones.
std::uint32_t truncate_unsigned(double value) {
    const std::int32_t truncated = vantor::trunc_to_s32(value);
    return truncated < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(truncated);
}

}  // namespace

// Writes a non-zero time in milliseconds (a0) into a buffer (a1) as minutes, seconds and
// thousandths; v0 = the length of the text.
GAME_FUNCTION(format_minutes_seconds_thousandths) {
    const auto [value, buffer] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const double time = unsigned_to_double(value);
    const double minute = minute_milliseconds_f64_800AADC0.get(rdram);
    const std::uint32_t minutes = truncate_unsigned(time / minute);
    const std::uint32_t rest = truncate_unsigned(time - unsigned_to_double(minutes) * minute);
    const std::uint32_t seconds = rest / 1000;
    set_result(ctx, print(rdram, ctx, buffer, time_format_800AAAB0, minutes, seconds, rest - seconds * 1000));
}

// Writes a time in milliseconds (a0) into a buffer (a1), a zero time as the zero-time text; v0 =
// the length of the text.
GAME_FUNCTION(format_time_text) {
    const auto [value, buffer] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    if (value != 0) {
        set_result(ctx, call(rdram, ctx, format_minutes_seconds_thousandths, value, buffer));
        return;
    }
    // The game leaves the buffer in a2, where the text takes nothing from it.
    set_result(ctx, print(rdram, ctx, buffer, zero_time_text_800AAAC0, buffer));
}
