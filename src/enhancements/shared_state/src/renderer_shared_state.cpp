/*
 * Holds the current display values and converts card-box coordinates to the full native screen.
 * Setters limit or store what the game side reports, and getters hand back snapshots. The mapping
 * methods load the two box edges of their axis and pass them by value to one shared helper. The
 * free functions at the end unpack struct results into separate output arguments for their
 * callers.
 */
#include "enhancements/renderer_shared_state.h"

#include <algorithm>
#include <cmath>

namespace vantor {

namespace {

constexpr double native_width = 320.0;
constexpr double native_height = 240.0;

// (a - 4 lo) / extent-scale / 4, rounded half away from zero, back in quarter pixels. A box of
// no extent would divide by zero; coordinates then pass unchanged.
std::int32_t map_quarter_pixels(std::int32_t a, std::int32_t lo, std::int32_t hi, double native) {
    // Widening to double before the subtraction keeps far-apart edges from overflowing 32 bits.
    const double scale = (static_cast<double>(hi) - lo) / native;
    if (scale == 0.0) {
        return a;
    }
    // With the default box 16..304 the scale is 0.9, so a = 1216 (pixel 304) gives (1216 - 64) /
    // 0.9 / 4 = 320 and returns 1280.
    const double pixels = (static_cast<double>(a) - 4.0 * lo) / scale * 0.25;
    return static_cast<std::int32_t>(std::lround(pixels) * 4);
}

// Same mapping in plain pixels and without rounding: for the default box 16 becomes 0 and 304
// becomes 320.
float map_pixels(float v, std::int32_t lo, std::int32_t hi, double native) {
    const double scale = (static_cast<double>(hi) - lo) / native;
    if (scale == 0.0) {
        return v;
    }
    return static_cast<float>((static_cast<double>(v) - lo) / scale);
}

}  // namespace

// Constant initialisation makes the object usable by code that runs during other files' static
// initialisation.
constinit RendererSharedState renderer_shared_state;

void RendererSharedState::set_blend_amount(float value) { blend_amount_.exchange(std::clamp(value, 0.0f, 1.0f)); }

void RendererSharedState::set_draw_distance_factor(float value) {
    // With 1 as the first argument, a NaN also ends up as 1, because the comparison fails.
    draw_distance_factor_.exchange(std::max(1.0f, value));
}

void RendererSharedState::set_dof_start(float value) { dof_start_.exchange(std::max(0.0f, value)); }

void RendererSharedState::publish_draw_distance_values(float a, float b) {
    projection_a_.exchange(a);
    projection_b_.exchange(b);
}

void RendererSharedState::publish_view_pair(float a, float b) {
    viewport_a_.exchange(a);
    viewport_b_.exchange(b);
}

// Fills all of out even when the result is false. The initial projection_b of 0 keeps the result
// false until a negative one is published.
bool RendererSharedState::view_values(ViewValues& out) const {
    out = {dof_start_.load(), projection_a_.load(), projection_b_.load(), viewport_a_.load(), viewport_b_.load()};
    return out.dof_start > 0.0f && out.projection_b < 0.0f && out.viewport_a != 0.0f;
}

void RendererSharedState::set_motion_blur_camera(double x, double y, double z, bool on) {
    std::lock_guard lock{motion_blur_mutex_};
    motion_blur_ = {x, y, z, on};
}

MotionBlurCamera RendererSharedState::motion_blur_camera() const {
    std::lock_guard lock{motion_blur_mutex_};
    return motion_blur_;
}

// The edges are stored one after another and neither ordered nor checked, so a reader in between
// can combine old and new edges.
void RendererSharedState::set_card_box(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    box_x0_.exchange(x0);
    box_y0_.exchange(y0);
    box_x1_.exchange(x1);
    box_y1_.exchange(y1);
}

CardBox RendererSharedState::card_box() const {
    return {box_x0_.load(), box_y0_.load(), box_x1_.load(), box_y1_.load()};
}

double RendererSharedState::viewport_scale_x() const {
    // The box's share of the native width, 288 / 320 = 0.9 by default; it is 0 for an empty box
    // and negative for swapped edges.
    return (static_cast<double>(box_x1_.load()) - box_x0_.load()) / native_width;
}

double RendererSharedState::viewport_scale_y() const {
    return (static_cast<double>(box_y1_.load()) - box_y0_.load()) / native_height;
}

std::int32_t RendererSharedState::map_x_to_viewport(std::int32_t a) const {
    return map_quarter_pixels(a, box_x0_.load(), box_x1_.load(), native_width);
}

std::int32_t RendererSharedState::map_y_to_viewport(std::int32_t a) const {
    return map_quarter_pixels(a, box_y0_.load(), box_y1_.load(), native_height);
}

float RendererSharedState::to_viewport_x(float x) const {
    return map_pixels(x, box_x0_.load(), box_x1_.load(), native_width);
}

float RendererSharedState::to_viewport_y(float y) const {
    return map_pixels(y, box_y0_.load(), box_y1_.load(), native_height);
}

bool get_view_values(float& start, float& pa, float& pb, float& va, float& vb) {
    ViewValues values;
    const bool usable = renderer_shared_state.view_values(values);
    start = values.dof_start;
    pa = values.projection_a;
    pb = values.projection_b;
    va = values.viewport_a;
    vb = values.viewport_b;
    return usable;
}

// The coordinates are written even when the camera is off; the return value tells whether to use
// them.
bool get_motion_blur_camera(double& x, double& y, double& z) {
    const MotionBlurCamera camera = renderer_shared_state.motion_blur_camera();
    x = camera.x;
    y = camera.y;
    z = camera.z;
    return camera.on;
}

}  // namespace vantor
