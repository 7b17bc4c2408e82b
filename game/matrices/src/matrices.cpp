// The matrix library, in address order. Single-precision arithmetic in the game's order and
// grouping; the sine, cosine and square root are the game's own routines, called by address.

#include "game/matrices.h"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "game/addresses.h"
#include "game/call.h"
#include "vantor/console_math.h"

using game::argument;

namespace {

float float_argument(const std::uint8_t* rdram, const vantor::RegisterContext* ctx, unsigned index) {
    return std::bit_cast<float>(argument(rdram, ctx, index));
}

// A float matrix in RDRAM: element (r, c) at byte 4 * (4r + c).
class FloatMatrix : public game::RecordView {
public:
    using RecordView::RecordView;
    float at(unsigned row, unsigned column) const { return get<float>(4 * (4 * row + column)); }
    void set_at(unsigned row, unsigned column, float value) const { set<float>(4 * (4 * row + column), value); }
};

float sine(std::uint8_t* rdram, vantor::RegisterContext* ctx, float x) {
    return game::call_f32(rdram, ctx, game::address::game_sinf, x);
}
float cosine(std::uint8_t* rdram, vantor::RegisterContext* ctx, float x) {
    return game::call_f32(rdram, ctx, game::address::game_cosf, x);
}
float square_root(std::uint8_t* rdram, vantor::RegisterContext* ctx, float x) {
    return game::call_f32(rdram, ctx, game::address::game_sqrtf, x);
}

// Multiplies (x, y, z) by sign / length, the quotient taken in double as the view matrix does.
void scale_by_inverse_length(std::uint8_t* rdram, vantor::RegisterContext* ctx, double sign, float& x, float& y,
                             float& z) {
    const auto scale = static_cast<float>(sign / static_cast<double>(square_root(rdram, ctx, (x * x + y * y) + z * z)));
    x *= scale;
    y *= scale;
    z *= scale;
}

// The fixed builders: the float twin fills a temporary in this frame, which then converts into
// the caller's matrix. Arguments 1.. pass through unchanged.
template <std::size_t... I>
void build_fixed(std::uint8_t* rdram, vantor::RegisterContext* ctx, vantor::GameFunction* float_builder,
                 std::index_sequence<I...>) {
    const std::uint32_t fixed = argument(rdram, ctx, 0);
    const std::array<std::uint32_t, sizeof...(I)> rest{argument(rdram, ctx, I + 1)...};
    game::StackFrame frame{ctx, 0x18 + game::matrix_size};
    const std::uint32_t temporary = frame.address(0x18);
    game::call(rdram, ctx, float_builder, temporary, rest[I]...);
    game::call(rdram, ctx, float_to_fixed_matrix, temporary, fixed);
}

// The game's conversion of v * 65536: truncation, with 0x80000000 for NaN and for products
// outside the 32-bit range, so such an element reads as integer 0x8000, fraction 0.
std::int32_t to_fixed_16_16(float value) {
    const float scaled = value * 65536.0f;
    if (scaled >= -2147483648.0f && scaled < 2147483648.0f) {
        return vantor::trunc_to_s32(scaled);
    }
    return INT32_MIN;
}

}  // namespace

// Scale matrix: the identity with x, y and z on the diagonal.
GAME_FUNCTION(make_scale_matrix_float) {
    const FloatMatrix m{rdram, argument(rdram, ctx, 0)};
    const float x = float_argument(rdram, ctx, 1);
    const float y = float_argument(rdram, ctx, 2);
    const float z = float_argument(rdram, ctx, 3);
    game::call(rdram, ctx, make_identity_matrix_float, m.address());
    m.set_at(0, 0, x);
    m.set_at(1, 1, y);
    m.set_at(2, 2, z);
    m.set_at(3, 3, 1.0f);
}

// Fixed-point scale matrix.
GAME_FUNCTION(make_scale_matrix) { build_fixed(rdram, ctx, make_scale_matrix_float, std::make_index_sequence<3>{}); }

// Translation matrix: the identity with x, y and z in row 3 (no caller in the game).
GAME_FUNCTION(make_translate_matrix_float) {
    const FloatMatrix m{rdram, argument(rdram, ctx, 0)};
    const float x = float_argument(rdram, ctx, 1);
    const float y = float_argument(rdram, ctx, 2);
    const float z = float_argument(rdram, ctx, 3);
    game::call(rdram, ctx, make_identity_matrix_float, m.address());
    m.set_at(3, 0, x);
    m.set_at(3, 1, y);
    m.set_at(3, 2, z);
}

// Fixed-point translation matrix; it stores row 3 itself instead of calling its float twin.
GAME_FUNCTION(make_translate_matrix) {
    const std::uint32_t fixed = argument(rdram, ctx, 0);
    const float x = float_argument(rdram, ctx, 1);
    const float y = float_argument(rdram, ctx, 2);
    const float z = float_argument(rdram, ctx, 3);
    game::StackFrame frame{ctx, 0x18 + game::matrix_size};
    const FloatMatrix temporary{rdram, frame.address(0x18)};
    game::call(rdram, ctx, make_identity_matrix_float, temporary.address());
    temporary.set_at(3, 0, x);
    temporary.set_at(3, 1, y);
    temporary.set_at(3, 2, z);
    game::call(rdram, ctx, float_to_fixed_matrix, temporary.address(), fixed);
}

// Rotation by an angle in degrees about an axis, which is normalised first.
GAME_FUNCTION(make_rotate_matrix_float) {
    const FloatMatrix m{rdram, argument(rdram, ctx, 0)};
    const float angle = float_argument(rdram, ctx, 1);
    // The axis is normalised where it lies: y and z in their home words, z in the caller's stack word.
    const auto sp = static_cast<std::uint32_t>(ctx->r29);
    vantor::write_u32(rdram, sp + 0x08, argument(rdram, ctx, 2));
    vantor::write_u32(rdram, sp + 0x0C, argument(rdram, ctx, 3));
    game::call(rdram, ctx, normalize_vector, sp + 0x08, sp + 0x0C, sp + 0x10);
    const float x = vantor::read_f32(rdram, sp + 0x08);
    const float y = vantor::read_f32(rdram, sp + 0x0C);
    const float z = vantor::read_f32(rdram, sp + 0x10);

    game::axis_rotation_factor_f32_801A1140.set(rdram, game::axis_rotation_factor_data_f32_800AD640.get(rdram));
    const float a = angle * game::axis_rotation_factor_f32_801A1140.get(rdram);
    const float s = sine(rdram, ctx, a);
    const float c = cosine(rdram, ctx, a);
    const float t = 1.0f - c;
    const float ab = (x * y) * t;
    const float bc = (y * z) * t;
    const float ca = (z * x) * t;

    game::call(rdram, ctx, make_identity_matrix_float, m.address());
    const float xx = x * x;
    const float yy = y * y;
    const float zz = z * z;
    m.set_at(0, 0, xx + c * (1.0f - xx));
    m.set_at(1, 1, yy + c * (1.0f - yy));
    m.set_at(2, 2, zz + c * (1.0f - zz));
    m.set_at(0, 1, ab + z * s);
    m.set_at(1, 0, ab - z * s);
    m.set_at(1, 2, bc + x * s);
    m.set_at(2, 1, bc - x * s);
    m.set_at(2, 0, ca + y * s);
    m.set_at(0, 2, ca - y * s);
}

// Fixed-point axis rotation.
GAME_FUNCTION(make_rotate_matrix) { build_fixed(rdram, ctx, make_rotate_matrix_float, std::make_index_sequence<4>{}); }

// Transforms a point by a fixed-point matrix (through a float copy of it).
GAME_FUNCTION(transform_point_fixed) {
    const std::uint32_t fixed = argument(rdram, ctx, 0);
    std::array<std::uint32_t, 6> rest{};
    for (unsigned i = 0; i < rest.size(); ++i) {
        rest[i] = argument(rdram, ctx, i + 1);
    }
    game::StackFrame frame{ctx, 0x20 + game::matrix_size};
    const std::uint32_t temporary = frame.address(0x20);
    game::call(rdram, ctx, fixed_to_float_matrix, temporary, fixed);
    game::call(rdram, ctx, transform_point_float, temporary, rest[0], rest[1], rest[2], rest[3], rest[4], rest[5]);
}

// Concatenates two fixed-point matrices; the result may be either input.
GAME_FUNCTION(concat_matrices_fixed) {
    const std::uint32_t m = argument(rdram, ctx, 0);
    const std::uint32_t n = argument(rdram, ctx, 1);
    const std::uint32_t result = argument(rdram, ctx, 2);
    game::StackFrame frame{ctx, 0x18 + 3 * game::matrix_size};
    const std::uint32_t float_m = frame.address(0x18);
    const std::uint32_t float_n = float_m + game::matrix_size;
    const std::uint32_t product = float_n + game::matrix_size;
    game::call(rdram, ctx, fixed_to_float_matrix, float_m, m);
    game::call(rdram, ctx, fixed_to_float_matrix, float_n, n);
    game::call(rdram, ctx, concat_matrices_float, float_m, float_n, product);
    game::call(rdram, ctx, float_to_fixed_matrix, product, result);
}

// Rotation from roll, pitch and yaw in degrees.
GAME_FUNCTION(make_rpy_rotate_matrix_float) {
    const FloatMatrix m{rdram, argument(rdram, ctx, 0)};
    const float roll = float_argument(rdram, ctx, 1);
    const float pitch = float_argument(rdram, ctx, 2);
    const float yaw = float_argument(rdram, ctx, 3);
    game::rpy_rotation_factor_f32_801A1150.set(rdram, game::rpy_rotation_factor_data_f32_800AD650.get(rdram));
    const float factor = game::rpy_rotation_factor_f32_801A1150.get(rdram);
    const float r = roll * factor;
    const float p = pitch * factor;
    const float h = yaw * factor;
    const float sr = sine(rdram, ctx, r);
    const float cr = cosine(rdram, ctx, r);
    const float sp = sine(rdram, ctx, p);
    const float cp = cosine(rdram, ctx, p);
    const float sh = sine(rdram, ctx, h);
    const float ch = cosine(rdram, ctx, h);

    game::call(rdram, ctx, make_identity_matrix_float, m.address());
    m.set_at(0, 0, ch * cp);
    m.set_at(0, 1, sh * cp);
    m.set_at(0, 2, -sp);
    m.set_at(1, 0, (sr * sp) * ch - cr * sh);
    m.set_at(1, 1, (sr * sp) * sh + ch * cr);
    m.set_at(1, 2, sr * cp);
    const float u = cr * sp;
    m.set_at(2, 0, sr * sh + u * ch);
    m.set_at(2, 1, u * sh - ch * sr);
    m.set_at(2, 2, cr * cp);
}

// Fixed-point roll-pitch-yaw rotation.
GAME_FUNCTION(make_rpy_rotate_matrix) {
    build_fixed(rdram, ctx, make_rpy_rotate_matrix_float, std::make_index_sequence<3>{});
}

// Perspective projection, scaled, and the normalisation value for the geometry microcode.
GAME_FUNCTION(make_perspective_matrix_float) {
    const FloatMatrix m{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t normalisation = argument(rdram, ctx, 1);
    const float fovy = float_argument(rdram, ctx, 2);
    const float aspect = float_argument(rdram, ctx, 3);
    const float near_plane = float_argument(rdram, ctx, 4);
    const float far_plane = float_argument(rdram, ctx, 5);
    const float scale = float_argument(rdram, ctx, 6);

    const auto fov =
        static_cast<float>(static_cast<double>(fovy) * game::perspective_factor_data_f64_800AD660.get(rdram));
    const float half = fov / 2.0f;
    const float cos_half = cosine(rdram, ctx, half);
    const float cot = cos_half / sine(rdram, ctx, half);

    game::call(rdram, ctx, make_identity_matrix_float, m.address());
    m.set_at(0, 0, cot / aspect);
    m.set_at(1, 1, cot);
    m.set_at(2, 2, (near_plane + far_plane) / (near_plane - far_plane));
    m.set_at(2, 3, -1.0f);
    m.set_at(3, 2, ((2.0f * near_plane) * far_plane) / (near_plane - far_plane));
    m.set_at(3, 3, 0.0f);
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned column = 0; column < 4; ++column) {
            m.set_at(row, column, m.at(row, column) * scale);
        }
    }

    if (normalisation != 0) {
        const double sum = static_cast<double>(near_plane + far_plane);
        std::uint16_t value = 0xFFFF;
        // A sum that is not a number keeps 0xFFFF too.
        if (sum > 2.0) {
            const auto low = static_cast<std::uint16_t>(vantor::trunc_to_s32(131072.0 / sum));
            value = low != 0 ? low : 1;
        }
        vantor::write_u16(rdram, normalisation, value);
    }
}

// Fixed-point perspective projection.
GAME_FUNCTION(make_perspective_matrix) {
    build_fixed(rdram, ctx, make_perspective_matrix_float, std::make_index_sequence<6>{});
}

// View matrix of an eye looking at a target, with an up direction.
GAME_FUNCTION(make_lookat_matrix_float) {
    const FloatMatrix m{rdram, argument(rdram, ctx, 0)};
    std::array<float, 9> v{};
    for (unsigned i = 0; i < v.size(); ++i) {
        v[i] = float_argument(rdram, ctx, i + 1);
    }
    const float xe = v[0], ye = v[1], ze = v[2];
    const float xu = v[6], yu = v[7], zu = v[8];

    game::call(rdram, ctx, make_identity_matrix_float, m.address());
    float xl = v[3] - xe;
    float yl = v[4] - ye;
    float zl = v[5] - ze;
    scale_by_inverse_length(rdram, ctx, -1.0, xl, yl, zl);

    float xr = yu * zl - zu * yl;
    float yr = zu * xl - xu * zl;
    float zr = xu * yl - yu * xl;
    scale_by_inverse_length(rdram, ctx, 1.0, xr, yr, zr);

    float xn = yl * zr - zl * yr;
    float yn = zl * xr - xl * zr;
    float zn = xl * yr - yl * xr;
    scale_by_inverse_length(rdram, ctx, 1.0, xn, yn, zn);

    m.set_at(0, 0, xr);
    m.set_at(1, 0, yr);
    m.set_at(2, 0, zr);
    m.set_at(3, 0, -((xe * xr + ye * yr) + ze * zr));
    m.set_at(0, 1, xn);
    m.set_at(1, 1, yn);
    m.set_at(2, 1, zn);
    m.set_at(3, 1, -((xe * xn + ye * yn) + ze * zn));
    m.set_at(0, 2, xl);
    m.set_at(1, 2, yl);
    m.set_at(2, 2, zl);
    m.set_at(3, 2, -((xe * xl + ye * yl) + ze * zl));
    m.set_at(0, 3, 0.0f);
    m.set_at(1, 3, 0.0f);
    m.set_at(2, 3, 0.0f);
    m.set_at(3, 3, 1.0f);
}

// Fixed-point view matrix.
GAME_FUNCTION(make_lookat_matrix) { build_fixed(rdram, ctx, make_lookat_matrix_float, std::make_index_sequence<9>{}); }

// Converts a float matrix (a0) into the fixed-point form (a1), two elements per word pair.
GAME_FUNCTION(float_to_fixed_matrix) {
    const FloatMatrix m{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t fixed = argument(rdram, ctx, 1);
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned pair = 0; pair < 2; ++pair) {
            const auto e1 = static_cast<std::uint32_t>(to_fixed_16_16(m.at(row, 2 * pair)));
            const auto e2 = static_cast<std::uint32_t>(to_fixed_16_16(m.at(row, 2 * pair + 1)));
            const std::uint32_t word = 4 * (2 * row + pair);
            vantor::write_u32(rdram, fixed + word, (e1 & 0xFFFF0000u) | ((e2 >> 16) & 0xFFFFu));
            vantor::write_u32(rdram, fixed + 32 + word, (e1 << 16) | (e2 & 0xFFFFu));
        }
    }
}

// The float identity, written row by row.
GAME_FUNCTION(make_identity_matrix_float) {
    const FloatMatrix m{rdram, argument(rdram, ctx, 0)};
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned column = 0; column < 4; ++column) {
            m.set_at(row, column, row == column ? 1.0f : 0.0f);
        }
    }
}

// The fixed-point identity (no caller in the game).
GAME_FUNCTION(make_identity_matrix) {
    build_fixed(rdram, ctx, make_identity_matrix_float, std::make_index_sequence<0>{});
}

// Converts a fixed-point matrix (a1) back into a float matrix (a0).
GAME_FUNCTION(fixed_to_float_matrix) {
    const FloatMatrix m{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t fixed = argument(rdram, ctx, 1);
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned pair = 0; pair < 2; ++pair) {
            const std::uint32_t word = 4 * (2 * row + pair);
            const std::uint32_t integer = vantor::read_u32(rdram, fixed + word);
            const std::uint32_t fraction = vantor::read_u32(rdram, fixed + 32 + word);
            const auto e1 = static_cast<std::int32_t>((integer & 0xFFFF0000u) | (fraction >> 16));
            const auto e2 = static_cast<std::int32_t>((integer << 16) | (fraction & 0xFFFFu));
            m.set_at(row, 2 * pair, static_cast<float>(e1) / 65536.0f);
            m.set_at(row, 2 * pair + 1, static_cast<float>(e2) / 65536.0f);
        }
    }
}

// Scales the vector whose components lie at a0, a1 and a2 to length 1, in place.
GAME_FUNCTION(normalize_vector) {
    const std::uint32_t px = argument(rdram, ctx, 0);
    const std::uint32_t py = argument(rdram, ctx, 1);
    const std::uint32_t pz = argument(rdram, ctx, 2);
    const float x = vantor::read_f32(rdram, px);
    const float y = vantor::read_f32(rdram, py);
    const float z = vantor::read_f32(rdram, pz);
    const float inverse = 1.0f / square_root(rdram, ctx, (x * x + y * y) + z * z);
    vantor::write_f32(rdram, px, x * inverse);
    vantor::write_f32(rdram, py, y * inverse);
    vantor::write_f32(rdram, pz, z * inverse);
}

// Transforms the point (a1, a2, a3) by a float matrix into the floats at the three stack pointers.
GAME_FUNCTION(transform_point_float) {
    const FloatMatrix m{rdram, argument(rdram, ctx, 0)};
    const float x = float_argument(rdram, ctx, 1);
    const float y = float_argument(rdram, ctx, 2);
    const float z = float_argument(rdram, ctx, 3);
    // Each result is stored before the next is computed, as the game does.
    for (unsigned column = 0; column < 3; ++column) {
        const float value = ((x * m.at(0, column) + y * m.at(1, column)) + z * m.at(2, column)) + m.at(3, column);
        vantor::write_f32(rdram, argument(rdram, ctx, 4 + column), value);
    }
}

// result = m * n for float matrices; the product is built aside, so the result may be m or n.
GAME_FUNCTION(concat_matrices_float) {
    const FloatMatrix m{rdram, argument(rdram, ctx, 0)};
    const FloatMatrix n{rdram, argument(rdram, ctx, 1)};
    const FloatMatrix result{rdram, argument(rdram, ctx, 2)};
    std::array<float, 16> product{};
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (unsigned k = 0; k < 4; ++k) {
                sum = sum + m.at(row, k) * n.at(k, column);
            }
            product[4 * row + column] = sum;
        }
    }
    for (unsigned i = 0; i < product.size(); ++i) {
        result.set_at(i / 4, i % 4, product[i]);
    }
}
