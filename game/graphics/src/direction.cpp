// The game's direction routine, which looks angles up in a table of tangents instead of computing
// an arctangent, its absolute value, and a leftover dump of the draw list, in address order.

#include <cmath>

#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"
#include "vantor/console_math.h"

using game::TangentEntry;

namespace {

constexpr float along_a = 90.0f;
constexpr float against_a = 270.0f;
constexpr float along_b = 0.0f;
constexpr float against_b = 180.0f;

TangentEntry tangent_entry(std::uint8_t* rdram, std::uint32_t index) {
    return {rdram, game::tangent_table_80066980 + TangentEntry::size * index};
}

// The first entry whose tangent reaches the ratio; the search stops at the first entry whose angle
// is not below the limit, which a ratio above every tangent before it gets.
float first_quadrant_angle(std::uint8_t* rdram, float ratio) {
    const double limit = game::tangent_search_limit_f64_800AA658.get(rdram);
    std::uint32_t i = 0;
    if (limit > tangent_entry(rdram, 0).angle()) {
        while (!(tangent_entry(rdram, i).tangent() >= ratio)) {
            ++i;
            if (!(limit > tangent_entry(rdram, i).angle())) {
                break;
            }
        }
    }
    return tangent_entry(rdram, i).angle();
}

}  // namespace

// The direction of the vector (a, b) in degrees from 0 up to 360: 0 along +b, 90 along +a, 180
// along -b, 270 along -a, in the table's steps.
GAME_FUNCTION(atan2_degrees) {
    using namespace game;
    const auto [a, b] = arguments<double, double>(rdram, ctx);
    if (b == 0.0) {
        set_result_f32(ctx, a >= 0.0 ? along_a : against_a);
        return;
    }
    if (a == 0.0) {
        set_result_f32(ctx, b >= 0.0 ? along_b : against_b);
        return;
    }
    const double ratio = call_f64(rdram, ctx, abs_double, a) / call_f64(rdram, ctx, abs_double, b);
    const double angle = first_quadrant_angle(rdram, static_cast<float>(ratio));
    double direction = angle;
    if (b < 0.0) {
        direction =
            a > 0.0 ? second_quadrant_f64_800AA660.get(rdram) - angle : angle + third_quadrant_f64_800AA668.get(rdram);
    } else if (a < 0.0) {
        direction = fourth_quadrant_f64_800AA670.get(rdram) - angle;
    }
    set_result_f32(ctx, static_cast<float>(direction));
}

// The absolute value of a double; 0.0, -0.0 and NaN come back as they are.
GAME_FUNCTION(abs_double) {
    const auto [x] = game::arguments<double>(rdram, ctx);
    game::set_result_f64(ctx, x < 0.0 ? -x : x);
}

// Hands each object of the drawn buffer's draw list (its name, address and angles in whole
// degrees) to the game's debug print, which prints nothing.
GAME_FUNCTION(print_debug_table) {
    using namespace game;
    const std::uint32_t drawn = frame_handover_u8_8011A595.get(rdram) & 0x7F;
    const GraphicsTaskRecord list{rdram, object_draw_lists_800F5DD8 + GraphicsTaskRecord::size * drawn};
    for (std::uint32_t entry = list.first_entry(); entry != 0; entry = load<std::uint32_t>(rdram, entry)) {
        const ModelObject object{rdram, load<std::uint32_t>(rdram, entry + 0x04)};
        const auto whole = [](float degrees) { return static_cast<std::uint32_t>(vantor::convert_to_s32(degrees)); };
        call(rdram, ctx, address::debug_printf_stub, object.name(), object.address(), whole(object.angle_x()),
             whole(object.angle_y()), whole(object.angle_z()));
    }
}
