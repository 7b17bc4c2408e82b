#pragma once

// The values through which the port's game hooks tell the renderer what the game is showing: the
// view and race flags, the fade brightness, the far-plane factor, depth of field, the motion-blur
// camera, the boxed menu frame ("card box") and the replay flag. The hooks write them on game
// threads and the VI thread; the display-list interpreter, the frame pipeline and the present
// pass read them on their own threads.
//
// Every value is one lock-free atomic and nothing orders one value against another: each is set
// again every frame or every VI, so a reader may see a new value beside an old one. The getters
// are single loads, inline, because the renderer asks per draw call and per command. Only the
// motion-blur camera's coordinates and flag must belong together; they share one mutex.
//
// This header has no dependencies beyond the standard library, so the renderer can include it.

#include <atomic>
#include <cstdint>

#include "platform/static_mutex.h"

namespace vantor {

// A corner pair on the native 320 x 240 screen.
struct CardBox {
    std::int32_t x0 = 16, y0 = 16, x1 = 304, y1 = 224;
};

struct ViewValues {
    float dof_start = 0.0f;
    float projection_a = 0.0f, projection_b = 0.0f;  // depth terms of the last extended projection
    float viewport_a = 0.5f, viewport_b = 0.5f;      // viewport depth scale and translation, raw / 1024
};

struct MotionBlurCamera {
    double x = 0.0, y = 0.0, z = 0.0;
    bool on = false;
};

class RendererSharedState {
public:
    constexpr RendererSharedState() = default;
    RendererSharedState(const RendererSharedState&) = delete;
    RendererSharedState& operator=(const RendererSharedState&) = delete;

    // The camera set up last draws into the whole native screen.
    void set_view_flag(bool on) { view_flag_.exchange(on ? 1 : 0); }
    bool view_flag() const { return (view_flag_.load() & 1) != 0; }

    // A race view is on screen.
    void set_race_flag(bool on) { race_flag_.exchange(on ? 1 : 0); }
    bool race_flag() const { return (race_flag_.load() & 1) != 0; }

    // Stretch the card box to the whole native screen.
    void set_card_box_flag(bool on) { card_box_flag_.exchange(on ? 1 : 0); }
    bool card_box_flag() const { return (card_box_flag_.load() & 1) != 0; }

    // The game plays a replay or its intro: no interpolated frames.
    void set_original_frame_rate_only(bool on) { original_frame_rate_only_.exchange(on ? 1 : 0); }
    bool original_frame_rate_only() const { return (original_frame_rate_only_.load() & 1) != 0; }

    // Brightness of the whole picture, 0 (black) to 1 (unchanged).
    void set_blend_amount(float value);
    float blend_amount() const { return blend_amount_.load(); }

    // Factor on the far plane of perspective projections, at least 1.
    void set_draw_distance_factor(float value);
    float draw_distance_factor() const { return draw_distance_factor_.load(); }

    // Distance at which the game's own draw distance ended; 0 is no depth of field.
    void set_dof_start(float value);
    void publish_draw_distance_values(float a, float b);
    void publish_view_pair(float a, float b);
    // All five values; true when they describe a depth of field (start > 0, pb < 0, va != 0).
    bool view_values(ViewValues& out) const;

    void set_motion_blur_camera(double x, double y, double z, bool on);
    MotionBlurCamera motion_blur_camera() const;

    void set_card_box(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    CardBox card_box() const;
    double viewport_scale_x() const;
    double viewport_scale_y() const;
    // Card-box coordinates onto the whole native screen: quarter pixels to quarter pixels on whole
    // pixels, and pixels to pixels.
    std::int32_t map_x_to_viewport(std::int32_t a) const;
    std::int32_t map_y_to_viewport(std::int32_t a) const;
    float to_viewport_x(float x) const;
    float to_viewport_y(float y) const;

private:
    std::atomic<std::uint8_t> view_flag_{0};
    std::atomic<std::uint8_t> race_flag_{0};
    std::atomic<std::uint8_t> card_box_flag_{0};
    std::atomic<std::uint8_t> original_frame_rate_only_{0};
    std::atomic<float> blend_amount_{1.0f};
    std::atomic<float> draw_distance_factor_{1.0f};
    std::atomic<float> dof_start_{0.0f};
    std::atomic<float> projection_a_{0.0f}, projection_b_{0.0f};
    std::atomic<float> viewport_a_{0.5f}, viewport_b_{0.5f};
    std::atomic<std::int32_t> box_x0_{16}, box_y0_{16}, box_x1_{304}, box_y1_{224};

    // Guards the motion-blur camera, whose four values are read and written as one.
    mutable platform::StaticMutex motion_blur_mutex_;
    MotionBlurCamera motion_blur_;
};

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<std::int32_t>::is_always_lock_free);

// The process's values.
extern constinit RendererSharedState renderer_shared_state;

inline void set_view_flag(bool on) { renderer_shared_state.set_view_flag(on); }
inline bool get_view_flag() { return renderer_shared_state.view_flag(); }
inline void set_race_flag(bool on) { renderer_shared_state.set_race_flag(on); }
inline bool get_race_flag() { return renderer_shared_state.race_flag(); }
inline void set_card_box_flag(bool on) { renderer_shared_state.set_card_box_flag(on); }
inline bool get_card_box_flag() { return renderer_shared_state.card_box_flag(); }
inline void set_original_frame_rate_only(bool on) { renderer_shared_state.set_original_frame_rate_only(on); }
inline bool get_original_frame_rate_only() { return renderer_shared_state.original_frame_rate_only(); }
inline void set_blend_amount(float value) { renderer_shared_state.set_blend_amount(value); }
inline float get_blend_amount() { return renderer_shared_state.blend_amount(); }
inline void set_draw_distance_factor(float value) { renderer_shared_state.set_draw_distance_factor(value); }
inline float get_draw_distance_factor() { return renderer_shared_state.draw_distance_factor(); }
inline void set_dof_start(float value) { renderer_shared_state.set_dof_start(value); }
inline void publish_draw_distance_values(float a, float b) { renderer_shared_state.publish_draw_distance_values(a, b); }
inline void publish_view_pair(float a, float b) { renderer_shared_state.publish_view_pair(a, b); }
bool get_view_values(float& start, float& pa, float& pb, float& va, float& vb);
inline void set_motion_blur_camera(double x, double y, double z, bool on) {
    renderer_shared_state.set_motion_blur_camera(x, y, z, on);
}
bool get_motion_blur_camera(double& x, double& y, double& z);
inline void set_card_box(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    renderer_shared_state.set_card_box(x0, y0, x1, y1);
}
inline double get_viewport_scale_x() { return renderer_shared_state.viewport_scale_x(); }
inline double get_viewport_scale_y() { return renderer_shared_state.viewport_scale_y(); }
inline std::int32_t map_x_to_viewport(std::int32_t a) { return renderer_shared_state.map_x_to_viewport(a); }
inline std::int32_t map_y_to_viewport(std::int32_t a) { return renderer_shared_state.map_y_to_viewport(a); }
inline float to_viewport_x(float x) { return renderer_shared_state.to_viewport_x(x); }
inline float to_viewport_y(float y) { return renderer_shared_state.to_viewport_y(y); }

}  // namespace vantor
