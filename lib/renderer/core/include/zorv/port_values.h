#pragma once

// What the port's game hooks share with the renderer: the view, race and card-box flags, the
// card box's mapping onto the native screen, the far-plane factor and the values published back
// for depth of field, the motion-blur camera, the fade and the replay flag. The renderer reads
// them through this one interface so that tests can give it values of their own; the process is
// bound to the port's own shared state unless something else was bound.
//
// Every value may change between two reads (the port writes them on its own threads); none is
// ordered against another.

#include <array>
#include <cstdint>

namespace Zorv {

class PortValues {
public:
    virtual ~PortValues() = default;

    virtual bool get_view_flag() const = 0;
    virtual bool get_race_flag() const = 0;
    virtual bool get_card_box_flag() const = 0;
    // The card box's extent over the native 320 x 240 screen.
    virtual double get_viewport_scale_x() const = 0;
    virtual double get_viewport_scale_y() const = 0;
    // Card-box coordinates onto the whole native screen: quarter pixels onto whole pixels (still
    // in quarter pixels), and float pixels to float pixels.
    virtual int32_t map_x_to_viewport(int32_t x) const = 0;
    virtual int32_t map_y_to_viewport(int32_t y) const = 0;
    virtual float to_viewport_x(float x) const = 0;
    virtual float to_viewport_y(float y) const = 0;

    // At least 1.
    virtual float get_draw_distance_factor() const = 0;
    // The extended projection's m[2][2] and m[3][2], or 0 and 0 when the far plane is not extended.
    virtual void publish_draw_distance_values(float m22, float m32) = 0;
    // The viewport's depth scale and translation while the far plane is extended.
    virtual void publish_view_pair(float scaleZ, float translateZ) = 0;
    // Depth-of-field start, m22, m32, viewport depth scale and translation; true when they describe
    // a depth of field.
    virtual bool get_view_values(std::array<float, 5>& out) const = 0;
    // The camera's position; true when it is valid.
    virtual bool get_motion_blur_camera(std::array<double, 3>& out) const = 0;
    // Brightness of the whole picture, 0 to 1.
    virtual float get_blend_amount() const = 0;
    // Replays and intros run at the game's own rate.
    virtual bool original_frame_rate_only() const = 0;
};

// The values the process is bound to.
PortValues& port();
// Binds the process to `values`, or back to the port's own with null. Only while no renderer
// thread reads them (set-up, or a test).
void bindPort(PortValues* values);

}  // namespace Zorv
